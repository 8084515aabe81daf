// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/shell/command_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "l10n/app_strings.h"
#include "widgets/theme.h"

namespace vesk::shell {

using widgets::ColorRole;
using widgets::Theme;

// Shows the project's title in the window's top bar and lets the operator move or maximise the
// window by it. CommandBar keeps the last ShellState and composes the title again for a new state
// or language, then hands it to ProjectTitleDragArea, which cuts it to the width there is. A left
// press there is remembered until the pointer has travelled far enough to start a window move, and
// a double click switches between maximised and normal size. A changed project named Lamp reads
// "Lamp *".
QString shellTitle(const ShellState& state, const QString& untitled) {
    QString title = state.projectName.isEmpty() ? untitled : state.projectName;
    if (state.projectDirty) {
        title += QStringLiteral(" *");
    }
    return title;
}

ProjectTitleDragArea::ProjectTitleDragArea(QWidget* parent)
    : QWidget(parent), _label(new QLabel(this)) {
    setObjectName(QStringLiteral("window-drag-area"));
    _label->setObjectName(QStringLiteral("project-title"));
    // A project name that looks like HTML is shown as typed instead of being rendered.
    _label->setTextFormat(Qt::PlainText);
    _label->setAlignment(Qt::AlignCenter);
    _label->setFont(Theme::font(widgets::TextStyle::titleMedium));
    // The label shows what the area holds; the area takes the pointer.
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With another policy the text's own width would count as the label's minimum, and a long
    // title could keep the window from getting narrower.
    _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_label);
}

void ProjectTitleDragArea::setTitle(const QString& title) {
    _title = title;
    setAccessibleName(title);
    _elide();
}

QString ProjectTitleDragArea::title() const {
    return _title;
}

void ProjectTitleDragArea::_elide() {
    // Cut from _title and not from the label's text, so the whole title returns when the area gets
    // wider.
    _label->setText(_label->fontMetrics().elidedText(_title, Qt::ElideRight, width()));
}

void ProjectTitleDragArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _elide();
}

void ProjectTitleDragArea::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        _elide();
    }
}

void ProjectTitleDragArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    _pressedAt = event->position().toPoint();
}

// The window system takes the pointer once a move starts, so the move waits for the pointer to
// travel: a press alone must leave a double click to arrive.
void ProjectTitleDragArea::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressedAt || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // The distance is the sum of both axes: from (100, 10) to (106, 13) it is 6 + 3 = 9, still a
    // press when the start distance is 10.
    if ((event->position().toPoint() - *_pressedAt).manhattanLength() <
        QApplication::startDragDistance()) {
        return;
    }
    // Forgotten before the move starts, so later pointer moves in the same press do not start
    // another.
    _pressedAt.reset();
    QWindow* handle = window()->windowHandle();
    // Sent in either case: false means that the window has no native handle or that the system did
    // not start the move.
    emit dragStarted(handle != nullptr && handle->startSystemMove());
}

void ProjectTitleDragArea::mouseReleaseEvent(QMouseEvent* event) {
    _pressedAt.reset();
    QWidget::mouseReleaseEvent(event);
}

void ProjectTitleDragArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // _pressedAt is left empty here, so moving the pointer with the button still held after a
    // double click starts no window move.
    event->accept();
    QWidget* top = window();
    if (top->isMaximized()) {
        top->showNormal();
    } else {
        top->showMaximized();
    }
}

CommandBar::CommandBar(QWidget* parent) : QWidget(parent), _dragArea(new ProjectTitleDragArea) {
    setObjectName(QStringLiteral("integrated-title-bar"));
    setFixedHeight(kHeight);
    auto* inset = new QWidget;
    inset->setObjectName(QStringLiteral("window-controls-inset"));
    inset->setFixedWidth(kInset);
    // As wide as the inset on the other side, so the title is centred in the whole bar and not
    // just in the space beside the inset.
    auto* spacer = new QWidget;
    spacer->setFixedWidth(kInset);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(inset);
    layout->addWidget(_dragArea, 1);
    layout->addWidget(spacer);
    retranslate();
}

void CommandBar::setState(const ShellState& state) {
    // Kept so that retranslate() can compose the title in a new language without being given the
    // state again.
    _state = state;
    retranslate();
}

void CommandBar::retranslate() {
    _dragArea->setTitle(shellTitle(_state, l10n::AppStrings::current().untitled()));
}

void CommandBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().color(ColorRole::surfaceContainer));
}

}  // namespace vesk::shell
