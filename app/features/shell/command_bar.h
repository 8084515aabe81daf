// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QWidget>

#include "features/shell/shell_state.h"

class QLabel;

namespace vesk::shell {

// The middle of the title bar: a drag there moves the window, a double click maximises it or
// restores it when it is maximised.
class ProjectTitleDragArea : public QWidget {
    Q_OBJECT

public:
    explicit ProjectTitleDragArea(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;

signals:
    // A drag began here; the window has been asked to follow the pointer.
    void dragStarted(bool moving);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _elide();

    QLabel* _label;
    QString _title;
    // Where the left button went down, while it is held and no move has started.
    std::optional<QPoint> _pressedAt;
};

// The 32-pixel title bar above the rail and pages: the project's title centred between two
// equal insets, no buttons.
class CommandBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 32;
    static constexpr int kInset = 88;

    explicit CommandBar(QWidget* parent = nullptr);

    void setState(const ShellState& state);
    void retranslate();
    ProjectTitleDragArea* dragArea() const { return _dragArea; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ProjectTitleDragArea* _dragArea;
    ShellState _state;
};

}  // namespace vesk::shell
