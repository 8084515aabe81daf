// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/step_indicator.h"

#include <QPainter>

#include "widgets/theme.h"

namespace vesk::setup {

using widgets::ColorRole;
using widgets::Theme;

// Draws the wizard's progress as a row of rounded bars. setCurrent() stores the step and asks for
// a repaint, and paintEvent() passes the whole widget to the static paint(), which can draw the
// same bars on another painter. The fixed size policy holds the widget at sizeHint().
StepIndicator::StepIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("setup_step_indicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StepIndicator::setCurrent(int step) {
    if (step != _current) {
        _current = step;
        update();
    }
}

QSize StepIndicator::sizeHint() const {
    // One long bar and four short ones with their gaps: 28 + 4 * (10 + 6) = 92 pixels wide.
    return {kCurrentWidth + (kSteps - 1) * (kOtherWidth + kGap), kBarHeight};
}

void StepIndicator::paint(QPainter& painter, const QRect& box, int current) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const Theme& theme = Theme::current();
    qreal x = box.left();
    const qreal y = box.top() + (box.height() - kBarHeight) / 2.0;
    for (int step = 0; step < kSteps; ++step) {
        const int width = step == current ? kCurrentWidth : kOtherWidth;
        painter.setBrush(
            theme.color(step <= current ? ColorRole::primary : ColorRole::outlineVariant));
        painter.drawRoundedRect(QRectF(x, y, width, kBarHeight), kBarHeight / 2.0,
                                kBarHeight / 2.0);
        // With step 2 current the bars start at 0, 16, 32, 66 and 82 from the left edge, and the
        // last ends at 92.
        x += width + kGap;
    }
    painter.restore();
}

void StepIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), _current);
}

}  // namespace vesk::setup
