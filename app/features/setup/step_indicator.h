// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QWidget>

class QPainter;

namespace vesk::setup {

// The wizard's progress: one bar per step, the current one long, those up to it in the primary
// colour and the later ones in the outline-variant colour.
class StepIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSteps = 5;
    static constexpr int kBarHeight = 6;
    static constexpr int kGap = 6;
    static constexpr int kCurrentWidth = 28;
    static constexpr int kOtherWidth = 10;

    explicit StepIndicator(QWidget* parent = nullptr);

    int current() const noexcept { return _current; }
    void setCurrent(int step);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Draws the bars for `current` from the left edge of `box`, centred in its height.
    static void paint(QPainter& painter, const QRect& box, int current);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _current = 0;
};

}  // namespace vesk::setup
