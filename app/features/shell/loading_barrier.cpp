// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/shell/loading_barrier.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "widgets/input_barrier.h"
#include "widgets/progress_spinner.h"

namespace vesk::shell {

// Keeps a translucent sheet with a spinner exactly over the covered widget: it is that widget's
// child, takes its size at construction and follows later resizes through an event filter. Pointer
// events that `swallowInput` takes stop in `event` and do not reach QWidget's own handling.
LoadingBarrier::LoadingBarrier(core::Scheduler& scheduler, QWidget& covered) : QWidget(&covered) {
    setObjectName(QStringLiteral("loading-barrier"));
    auto* spinner = new widgets::ProgressSpinner(scheduler, this);
    spinner->setObjectName(QStringLiteral("loading-barrier-spinner"));
    spinner->setFixedSize(40, 40);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    setGeometry(covered.rect());
    covered.installEventFilter(this);
}

bool LoadingBarrier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    // False lets the covered widget still handle its own resize.
    return false;
}

bool LoadingBarrier::event(QEvent* event) {
    return widgets::swallowInput(event, widgets::BarredInput::pointer) || QWidget::event(event);
}

void LoadingBarrier::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Alpha 66 of 255 is about 26 %.
    painter.fillRect(rect(), QColor(0, 0, 0, 66));
}

}  // namespace vesk::shell
