// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace vesk::widgets {

class ThemedLabel;

// An on/off switch: a 52 × 32 track with a round thumb. Only the operator's clicks emit
// clicked(); setChecked() from code does not.
class SwitchButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchButton(const QString& objectName, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A dense row: a title, an optional help line under it, and a switch at its end.
class SwitchRow : public QWidget {
    Q_OBJECT

public:
    explicit SwitchRow(const QString& switchName, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& help = {});
    // No space above and below the row and a smaller title: for columns that space their rows
    // themselves.
    void setTight();
    SwitchButton* button() const { return _switch; }
    ThemedLabel* title() const { return _title; }

private:
    ThemedLabel* _title;
    ThemedLabel* _help;
    SwitchButton* _switch;
};

}  // namespace vesk::widgets
