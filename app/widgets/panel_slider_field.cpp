// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/panel_slider_field.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include "core/numbers.h"
#include "widgets/panel_field_frame.h"
#include "widgets/state_layer.h"
#include "widgets/theme.h"

namespace vesk::widgets {

namespace {

// Draws a slider with whole-number positions and maps them to a caller's range of doubles.
// PanelSlider turns pointer positions into slider positions, and PanelSliderField converts between
// those and values with valueOf() and stepOf(). Operator moves arrive through valueChanged, which
// updates the shown value; complete() then tells the caller, after a release or straight away for
// a key. Values from the caller go through show(), where _moving keeps them from being reported
// back.
constexpr qreal kThumbRadius = 10;
constexpr qreal kTrackHeight = 4;
constexpr int kLabelWidth = 100;
constexpr int kValueWidth = 44;
constexpr int kSpaceBelow = 4;

}  // namespace

PanelSlider::PanelSlider(QWidget* parent) : QAbstractSlider(parent) {
    setOrientation(Qt::Horizontal);
    setFocusPolicy(Qt::StrongFocus);
    setSingleStep(1);
    setPageStep(1);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PanelSlider::sizeHint() const {
    return {160, 40};
}

QSize PanelSlider::minimumSizeHint() const {
    return {int(4 * kThumbRadius), 40};
}

// Inset by the thumb's radius at both ends, so the thumb's centre can reach each end without being
// cut off. A 160 px wide slider has its track from 10 to 150.
QRectF PanelSlider::track() const {
    return QRectF(kThumbRadius, height() / 2.0 - kTrackHeight / 2,
                  std::max(0.0, width() - 2 * kThumbRadius), kTrackHeight);
}

// Gives the position nearest to x; a pointer beyond either end counts as that end. On a 160 px
// wide slider with range 0..4, x = 50 is a share of 40 / 140, times 4 is 1.14, so position 1. A
// track without width yields the minimum.
int PanelSlider::valueAt(double x) const {
    const QRectF t = track();
    const double share = t.width() > 0 ? std::clamp((x - t.left()) / t.width(), 0.0, 1.0) : 0;
    return minimum() + static_cast<int>(std::lround(share * (maximum() - minimum())));
}

void PanelSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Down before the position changes: the valueChanged that follows must find isSliderDown()
    // true, or PanelSliderField takes the press for a key move and completes at once.
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().x()));
}

void PanelSlider::mouseMoveEvent(QMouseEvent* event) {
    if (isSliderDown()) {
        setSliderPosition(valueAt(event->position().x()));
    }
}

void PanelSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isSliderDown()) {
        // The last position goes in before the slider is let up, because setSliderDown(false)
        // emits sliderReleased and complete() then reports the value as it stands.
        setSliderPosition(valueAt(event->position().x()));
        setSliderDown(false);
    }
}

void PanelSlider::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    const QColor accent = isEnabled() ? theme.color(ColorRole::primary)
                                      : withOpacity(theme.color(ColorRole::onSurface), 0.38);
    const QColor rest = isEnabled() ? theme.color(ColorRole::secondaryContainer)
                                    : withOpacity(theme.color(ColorRole::onSurface), 0.12);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF t = track();
    // At least 1, so an empty range does not divide by zero below.
    const int span = std::max(1, maximum() - minimum());
    const double share = static_cast<double>(sliderPosition() - minimum()) / span;
    const double thumbX = t.left() + share * t.width();
    painter.setBrush(rest);
    painter.drawRoundedRect(t, kTrackHeight / 2, kTrackHeight / 2);
    painter.setBrush(accent);
    painter.drawRoundedRect(QRectF(t.left(), t.top(), thumbX - t.left(), t.height()),
                            kTrackHeight / 2, kTrackHeight / 2);
    // Stops, where they lie far enough apart to tell.
    if (t.width() / span >= 6) {
        // On the 140 px track of a 160 px wide slider the stops show for up to 23 steps: 140 / 23
        // is 6.09, while 140 / 24 is 5.83. Both ends get a dot, hence the <=.
        for (int i = 0; i <= span; ++i) {
            const double x = t.left() + t.width() * i / span;
            painter.setBrush(x <= thumbX ? theme.color(ColorRole::onPrimary) : accent);
            painter.drawEllipse(QPointF(x, t.center().y()), 1, 1);
        }
    }
    // Drawn before the thumb so that the thumb lies on top of it; its 40 px diameter just fills
    // the hinted height.
    if (hasFocus()) {
        painter.setBrush(withOpacity(accent, StateLayer::pressed));
        painter.drawEllipse(QPointF(thumbX, t.center().y()), kThumbRadius * 2, kThumbRadius * 2);
    }
    painter.setBrush(accent);
    painter.drawEllipse(QPointF(thumbX, t.center().y()), kThumbRadius, kThumbRadius);
}

PanelSliderField::PanelSliderField(const QString& objectName, Arguments arguments, QWidget* parent)
    : QWidget(parent)
    , _arguments(std::move(arguments))
    , _value(0)
    , _slider(new PanelSlider(this))
    , _label(new QLabel(this))
    , _valueText(new QLabel(this)) {
    setObjectName(objectName);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _slider->setObjectName(objectName + QStringLiteral("_slider"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, kSpaceBelow);
    row->setSpacing(0);
    for (QLabel* text : {_label, _valueText}) {
        text->setFont(Theme::font(TextStyle::bodySmall));
        text->setForegroundRole(QPalette::PlaceholderText);  // the on-surface-variant colour
    }
    // A label longer than its column wraps rather than running under the slider.
    _label->setFixedWidth(kLabelWidth);
    _label->setWordWrap(true);
    _valueText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(_label);
    row->addWidget(_slider, 1);
    row->addWidget(_valueText);

    // Pointer and key moves both end up here, and so does setValue() from show(), which has
    // already stored the exact value and must not have it replaced by the step's.
    connect(_slider, &QAbstractSlider::valueChanged, this, [this](int step) {
        if (_moving) {
            return;
        }
        _value = valueOf(step);
        _valueText->setText(_arguments.formatter ? _arguments.formatter(_value) : QString());
        // A key moves the thumb without a drag: that is a change of its own.
        if (!_slider->isSliderDown()) {
            complete();
        }
    });
    connect(_slider, &QAbstractSlider::sliderReleased, this, &PanelSliderField::complete);
    // Taken by value, so setArguments() works on a copy and can move it back into _arguments.
    // Label, range and thumb get their first content here.
    setArguments(_arguments);
}

void PanelSliderField::setArguments(Arguments arguments) {
    _arguments = std::move(arguments);
    _label->setText(_arguments.label);
    _slider->setAccessibleName(_arguments.label);
    // 44 px, or what the widest value needs, so the value is never cut.
    int valueWidth = kValueWidth;
    if (_arguments.formatter) {
        for (const double end : {_arguments.min, _arguments.max}) {
            valueWidth = std::max(
                valueWidth,
                _valueText->fontMetrics().horizontalAdvance(_arguments.formatter(end)) + 2);
        }
    }
    _valueText->setFixedWidth(valueWidth);
    setEnabled(_arguments.enabled);
    {
        // Shrinking the range can move the thumb: from position 10, a new maximum of 4 pulls it to
        // 4. Unblocked, that valueChanged would reach the handler above and be reported as the
        // operator's change.
        const QSignalBlocker quiet(_slider);
        _slider->setRange(0, std::max(1, _arguments.divisions));
    }
    // The caller owns the value, so the thumb shows it again even where a drag's result was not
    // taken; only a drag in progress keeps its own position.
    if (!isDragging()) {
        show(core::clampTolerant(_arguments.value, _arguments.min, _arguments.max));
    }
}

bool PanelSliderField::isDragging() const {
    return _slider->isSliderDown();
}

// The double product comes first, so this is no integer division: with 10..20 in 4 divisions, step
// 3 gives 10 + 10 * 3 / 4 = 17.5. The lower bound of 1 matches the slider's range and rules out
// dividing by zero.
double PanelSliderField::valueOf(int step) const {
    const int divisions = std::max(1, _arguments.divisions);
    return _arguments.min + (_arguments.max - _arguments.min) * step / divisions;
}

// The nearest step, so it is not an exact inverse of valueOf(): in 10..20 with 4 divisions, 18 is
// a share of 0.8, times 4 is 3.2, so step 3. An empty or reversed range gives step 0.
int PanelSliderField::stepOf(double value) const {
    const int divisions = std::max(1, _arguments.divisions);
    const double span = _arguments.max - _arguments.min;
    const double share = span > 0 ? (value - _arguments.min) / span : 0;
    return static_cast<int>(std::lround(core::clampTolerant(share, 0, 1) * divisions));
}

// Keeps the caller's value as it is, even between two steps: 18 stays 18 though the thumb stands
// at the step for 17.5. The text is set here because the valueChanged handler returns early, and
// does not run at all when the step is unchanged.
void PanelSliderField::show(double value) {
    _value = value;
    _moving = true;
    _slider->setValue(stepOf(value));
    _moving = false;
    _valueText->setText(_arguments.formatter ? _arguments.formatter(_value) : QString());
}

void PanelSliderField::complete() {
    // Copied first: _onChanged may call setArguments(), which changes _value through show(), and
    // both callbacks must get the same number.
    const double value = _value;
    if (_onChanged) {
        _onChanged(value);
    }
    if (_onChangeEnd) {
        _onChangeEnd(value);
    }
}

}  // namespace vesk::widgets
