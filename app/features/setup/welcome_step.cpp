// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/welcome_step.h"

#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "widgets/themed_label.h"

namespace vesk::setup {

using widgets::ColorRole;
using widgets::TextStyle;
using widgets::ThemedLabel;

namespace {

constexpr int kWelcomeWidth = 520;

}  // namespace

WelcomeStep::WelcomeStep(PrinterSetupViewModel& model, QWidget* parent)
    : SetupStepView(model, parent) {
    setObjectName(QStringLiteral("setup_welcome_step"));
    auto* content = new QWidget(this);
    content->setMaximumWidth(kWelcomeWidth);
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
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    outer->addWidget(content, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

void WelcomeStep::sync() {
    const l10n::AppStrings texts = l10n::AppStrings::current();
    _title->setText(texts.welcomeTitle());
    _message->setText(texts.welcomeMessage());
}

}  // namespace vesk::setup
