// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QColor>
#include <QWidget>

#include "core/scheduler.h"

class QPainter;

namespace vesk::startup {

// An indeterminate circular progress indicator at one moment of its animation.
struct ProgressSpinnerPainter {
    static constexpr int kSize = 48;
    static constexpr qreal kStrokeWidth = 4.0;

    core::TimePoint elapsed{0};
    QColor color{0xFF, 0x67, 0x50, 0xA4};

    // Draws the arc inside `bounds`: a head that runs ahead and a tail that catches up.
    void paint(QPainter& painter, const QRectF& bounds) const;
};

// Turns while it is visible; its frames come from the scheduler.
class ProgressSpinner : public QWidget {
    Q_OBJECT

public:
    explicit ProgressSpinner(core::Scheduler& scheduler, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    core::Scheduler& _scheduler;
    core::TimePoint _started{0};
    core::TimerHandle _frames;
};

}  // namespace vesk::startup
