// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/startup/progress_spinner.h"

#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPen>

namespace vesk::startup {

namespace {

// Draws a turning arc whose length swells and shrinks, computed afresh from the time since the
// widget was last shown. The repeating timer only asks for repaints, so late or lost frames do not
// slow the motion. Showing restarts the clock and the timer; hiding cancels the timer.
constexpr double kTurnSeconds = 1.6;
constexpr double kBreathSeconds = 1.333;
constexpr double kMinSweep = 12.0;
constexpr double kMaxSweep = 270.0;
constexpr core::Duration kFrameInterval{16};

}  // namespace

void ProgressSpinnerPainter::paint(QPainter& painter, const QRectF& bounds) const {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // At 0.4 s the fraction is 0.25, so the arc starts 90 degrees clockwise from the top, at three
    // o'clock.
    const double turn = std::fmod(seconds / kTurnSeconds, 1.0) * 360.0;
    // Swings smoothly between 0 and 1: the sweep is 12 degrees at 0 s and 270 at about 0.667 s.
    const double breath = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * seconds / kBreathSeconds);
    const double sweep = kMinSweep + (kMaxSweep - kMinSweep) * breath;

    // The pen is centred on the arc's path, half its width on either side; a 48-pixel square
    // therefore gets a 44-pixel arc and the stroke stays inside.
    const qreal side = std::min(bounds.width(), bounds.height()) - kStrokeWidth;
    QRectF arc(0, 0, side, side);
    arc.moveCenter(bounds.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, kStrokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // QPainter angles are sixteenths of a degree, counter-clockwise from three o'clock.
    painter.drawArc(arc, static_cast<int>(std::lround((90.0 - turn) * 16.0)),
                    static_cast<int>(std::lround(-sweep * 16.0)));
    painter.restore();
}

ProgressSpinner::ProgressSpinner(core::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), _scheduler(scheduler) {
    setFixedSize(sizeHint());
}

QSize ProgressSpinner::sizeHint() const {
    return {ProgressSpinnerPainter::kSize, ProgressSpinnerPainter::kSize};
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ProgressSpinnerPainter{_scheduler.now() - _started}.paint(painter, QRectF(rect()));
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _started = _scheduler.now();
    _frames = _scheduler.every(kFrameInterval, [this] { update(); });
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    _frames.cancel();
    QWidget::hideEvent(event);
}

}  // namespace vesk::startup
