// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/welcome_step.h"

#include <algorithm>

#include <QResizeEvent>
#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "widgets/themed_label.h"

namespace vesk::setup {

using widgets::ColorRole;
using widgets::TextStyle;
using widgets::ThemedLabel;

namespace {

// Shows an icon, a title and a message in a column that stands in the middle of the view. The
// constructor builds the two labels without their texts, and sync() puts in those of the current
// language. resizeEvent() keeps the column centred and no wider than about 520 pixels by changing
// the outer layout's side margins.
constexpr int kWelcomeWidth = 520;
constexpr int kInset = 24;

}  // namespace

WelcomeStep::WelcomeStep(PrinterSetupViewModel& model, QWidget* parent)
    : SetupStepView(model, parent) {
    setObjectName(QStringLiteral("setup_welcome_step"));
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(16);
    column->addWidget(ThemedLabel::glyph(QStringLiteral("setup_welcome_icon"),
                                         QStringLiteral("tune"), 64, ColorRole::primary, content),
                      0, Qt::AlignHCenter);
    _title = new ThemedLabel(QStringLiteral("setup_welcome_title"), TextStyle::headlineSmall,
                             ColorRole::onSurface, content);
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    _message = new ThemedLabel(QStringLiteral("setup_welcome_message"), TextStyle::bodyLarge,
                               ColorRole::onSurfaceVariant, content);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    column->addWidget(_title);
    column->addWidget(_message);
    // Centred by its side margins, not by an alignment: an aligned item is given the height its
    // wrapped texts take at the full width, which is too little at its own narrower width.
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(kInset, kInset, kInset, kInset);
    // Equal stretches above and below keep the column in the middle of the height.
    _outer->addStretch(1);
    _outer->addWidget(content);
    _outer->addStretch(1);
}

void WelcomeStep::resizeEvent(QResizeEvent* event) {
    // At a width of 800 each side gets (800 - 520) / 2 = 140. At 560 the result would be 20, so
    // the inset of 24 counts and the column shrinks to 512. A view narrower than 520 would
    // otherwise give a negative margin.
    const int side = std::max(kInset, (event->size().width() - kWelcomeWidth) / 2);
    _outer->setContentsMargins(side, kInset, side, kInset);
    SetupStepView::resizeEvent(event);
}

void WelcomeStep::sync() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    _title->setText(texts.welcomeTitle());
    _message->setText(texts.welcomeMessage());
}

}  // namespace vesk::setup
