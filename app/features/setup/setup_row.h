// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QFrame>

namespace vesk::setup {

// A row or card of the wizard that reacts to a click, to Space and to Return: it shows hover,
// and, when selected, the theme's primary-container colour. A disabled one ignores all of it.
class SetupRow : public QFrame {
    Q_OBJECT

public:
    explicit SetupRow(const QString& objectName, QWidget* parent = nullptr);

    bool isSelected() const noexcept { return _selected; }
    void setSelected(bool selected);
    // Cards are rounded and outlined; plain rows are neither.
    void setCard(bool card);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool _selected = false;
    bool _card = false;
    bool _pressed = false;
};

}  // namespace vesk::setup
