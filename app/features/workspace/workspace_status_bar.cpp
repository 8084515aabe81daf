// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/workspace_status_bar.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>

#include "core/numbers.h"
#include "l10n/app_strings.h"
#include "models/app_state.h"
#include "widgets/progress_spinner.h"
#include "widgets/themed_label.h"

namespace vesk::workspace {

namespace {

// Shows the workspace's status text, with a small progress indicator while the application state
// reports busy. Control runs one way: sync() takes a snapshot of the state, compares it with the
// last one shown, and calls rebuild() only when they differ. rebuild() works from that stored
// snapshot alone, so a language change can redraw the texts without reading the state again. The
// indicator switches between a spinner for progress that isn't above zero and a ring that draws
// the finished fraction.
constexpr int kIndicatorPx = 12;

}  // namespace

ProgressRing::ProgressRing(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kIndicatorPx, kIndicatorPx);
}

// Takes a fraction, not a percentage: 1.2 is held at 1. An unchanged value asks for no repaint.
void ProgressRing::setValue(double value) {
    value = std::clamp(value, 0.0, 1.0);
    if (value != _value) {
        _value = value;
        update();
    }
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const widgets::Theme& theme = widgets::Theme::current();
    constexpr qreal stroke = 2;
    // The pen is centred on its path, so the circle moves in by half the stroke; otherwise its
    // outer edge would be cut off. The 12 px widget leaves a 10 px circle.
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.setPen(QPen(theme.color(widgets::ColorRole::surfaceContainerHighest), stroke));
    painter.drawEllipse(ring);
    QPen arc(theme.color(widgets::ColorRole::primary), stroke);
    // Qt's default square cap would reach past both ends of the arc and overstate the progress.
    arc.setCapStyle(Qt::FlatCap);
    painter.setPen(arc);
    // From twelve o'clock, clockwise; Qt counts sixteenths of a degree anticlockwise.
    painter.drawArc(ring, 90 * 16, -qRound(_value * 360 * 16));
}

WorkspaceStatusBar::WorkspaceStatusBar(core::Scheduler& scheduler, models::AppState& state,
                                       QWidget* parent)
    : QWidget(parent)
    , _state(state)
    , _text(new widgets::ThemedLabel(QStringLiteral("workspace_status_text"),
                                     widgets::TextStyle::bodySmall,
                                     widgets::ColorRole::onSurfaceVariant))
    , _progressBox(new QWidget)
    , _indicator(new QStackedWidget)
    , _spinner(new widgets::ProgressSpinner(scheduler))
    , _ring(new ProgressRing)
    , _percent(new widgets::ThemedLabel(QStringLiteral("workspace_print_percent"),
                                        widgets::TextStyle::bodySmall,
                                        widgets::ColorRole::onSurfaceVariant)) {
    setObjectName(QStringLiteral("workspace_status_bar"));
    setFixedHeight(kHeight);
    _text->setElided(true);
    _indicator->setObjectName(QStringLiteral("workspace_print_progress"));
    _indicator->setFixedSize(kIndicatorPx, kIndicatorPx);
    _spinner->setFixedSize(kIndicatorPx, kIndicatorPx);
    _indicator->addWidget(_spinner);
    _indicator->addWidget(_ring);

    auto* progress = new QHBoxLayout(_progressBox);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(6);
    progress->addWidget(_indicator);
    progress->addWidget(_percent);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(12);
    // The stretch gives the text all the width the progress box leaves, and a longer text is
    // elided.
    row->addWidget(_text, 1);
    row->addWidget(_progressBox);
    // Comes last because rebuild() may show the progress box, which without a parent would open as
    // its own window.
    sync();
}

std::optional<double> WorkspaceStatusBar::shownProgress() const {
    // isHidden() tests the box's own flag, so the answer holds even before the bar's window is on
    // screen.
    if (_progressBox->isHidden() || _indicator->currentWidget() != _ring) {
        return std::nullopt;
    }
    return _ring->value();
}

void WorkspaceStatusBar::sync() {
    const Selected selected{_state.busy(), _state.pollError(), _state.progressPercent(),
                            _state.shownStatus()};
    if (selected != _shown) {
        _shown = selected;
        rebuild();
    }
}

void WorkspaceStatusBar::retranslate() {
    // Without a first snapshot there is nothing to translate.
    if (_shown) {
        rebuild();
    }
}

void WorkspaceStatusBar::rebuild() {
    const Selected& shown = *_shown;
    const l10n::AppStrings texts = l10n::AppStrings::current();
    // A poll error takes precedence over any status. Both branches set the role, so the error
    // colour doesn't outlast the error.
    if (shown.pollError) {
        _text->setRole(widgets::ColorRole::error);
        _text->setText(*shown.pollError);
    } else {
        _text->setRole(widgets::ColorRole::onSurfaceVariant);
        // Nothing to say while a run is under way is not "Ready".
        _text->setText(!shown.status.isEmpty() ? texts.nativeStatus(shown.status)
                       : shown.busy            ? QString()
                                               : texts.ready());
    }
    _progressBox->setVisible(shown.busy);
    // Progress arrives in percent: 45 sets the ring to 0.45, while 0 keeps the spinner.
    if (shown.progress > 0) {
        _ring->setValue(shown.progress / 100);
        _indicator->setCurrentWidget(_ring);
    } else {
        _indicator->setCurrentWidget(_spinner);
    }
    // Negative progress reads 0%, and halves round up, so 42.5 reads 43%.
    _percent->setText(
        QString::number(qint64(core::roundHalfAwayFromZero(std::max(shown.progress, 0.0)))) + u'%');
}

void WorkspaceStatusBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void WorkspaceStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const widgets::Theme& theme = widgets::Theme::current();
    painter.fillRect(rect(), theme.color(widgets::ColorRole::surfaceContainerLow));
    painter.setPen(theme.color(widgets::ColorRole::outlineVariant));
    painter.drawLine(0, 0, width(), 0);
}

}  // namespace vesk::workspace
