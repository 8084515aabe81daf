// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QWidget>

#include "core/scheduler.h"

namespace vesk::widgets {

// An indeterminate circular progress indicator: an arc in the primary colour that turns and
// grows and shrinks. It animates through the scheduler while it is visible.
class ProgressSpinner : public QWidget {
    Q_OBJECT

public:
    ProgressSpinner(core::Scheduler& scheduler, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {32, 32}; }

    // Draws the arc as it stands `elapsed` into the animation; the widget paints with this.
    static void paint(QPainter& painter, const QRectF& box, core::Duration elapsed,
                      const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    core::Scheduler& _scheduler;
    core::TimePoint _start{};
    core::TimerHandle _frames;
};

}  // namespace vesk::widgets
