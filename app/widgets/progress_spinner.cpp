// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/progress_spinner.h"

#include <cmath>
#include <numbers>

#include <QPainter>

#include "widgets/theme.h"

namespace vesk::widgets {

namespace {

// Paints an arc whose shape depends only on the time elapsed, so a late or dropped frame does not
// disturb the motion. showEvent() notes the start and has the scheduler ask for a repaint every 16
// ms; paintEvent() measures the time since then and hands it to the static paint(). hideEvent()
// stops the repaints.
constexpr double turnMilliseconds = 1568.0;
constexpr double sweepMilliseconds = 1333.0;
constexpr double minimumSweep = 12.0;
constexpr double maximumSweep = 270.0;

}  // namespace

ProgressSpinner::ProgressSpinner(core::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), _scheduler(scheduler) {
    setObjectName(QStringLiteral("progress-spinner"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProgressSpinner::paint(QPainter& painter, const QRectF& box, core::Duration elapsed,
                            const QColor& color) {
    const double ms = static_cast<double>(elapsed.count());
    // The sweep grows over the first half of each cycle and shrinks over the second, while its
    // head keeps moving; the whole arc turns on top of that.
    const double cycle = std::fmod(ms, 2 * sweepMilliseconds) / sweepMilliseconds;  // 0..2
    // Runs from 0 to 1 over each half of the cycle, slow at both ends. At 666.5 ms cycle is 0.5
    // and ease 0.5, so the sweep is 12 + 258 * 0.5 = 141 degrees.
    const double ease = (1 - std::cos(std::numbers::pi * std::fmod(cycle, 1.0))) / 2;
    const double growth = maximumSweep - minimumSweep;
    const double sweep = cycle < 1 ? minimumSweep + growth * ease : maximumSweep - growth * ease;
    // While shrinking, the tail moves on by just what the sweep loses, so the head keeps to the
    // steady turn.
    const double tailAdvance = cycle < 1 ? 0.0 : growth * ease;
    const double cycles = std::floor(ms / (2 * sweepMilliseconds));
    // Each finished cycle leaves the tail 258 degrees further on; without adding that up the arc
    // would jump back when a new cycle begins.
    const double rotation = 360.0 * ms / turnMilliseconds + cycles * growth + tailAdvance;

    const qreal stroke = std::max<qreal>(2.0, box.width() / 8);
    // The pen is centred on its path, so half a stroke of inset keeps the arc inside the box.
    const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts angles anticlockwise from three o'clock in sixteenths of a degree.
    const int start = static_cast<int>(std::lround(-(rotation - 90) * 16)) % (360 * 16);
    // A rotation of 0 starts at 90 * 16 = 1440, twelve o'clock, and the negative span runs
    // clockwise from there.
    painter.drawArc(ring, start, static_cast<int>(std::lround(-sweep * 16)));
    painter.restore();
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto elapsed = std::chrono::duration_cast<core::Duration>(_scheduler.now() - _start);
    paint(painter, QRectF(rect()), elapsed, Theme::current().color(ColorRole::primary));
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    _start = _scheduler.now();
    _frames = _scheduler.every(core::Duration(16), [this] { update(); });
    QWidget::showEvent(event);
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    _frames.cancel();
    QWidget::hideEvent(event);
}

}  // namespace vesk::widgets
