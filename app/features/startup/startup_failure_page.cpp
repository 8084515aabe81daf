// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/startup/startup_failure_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "widgets/glyphs.h"
#include "widgets/theme.h"

namespace vesk::startup {

namespace {

using widgets::ColorRole;

// The page keeps its own light colours: it must read the same whatever theme the operator chose
// or the start never reached.
const widgets::Theme& failureTheme() {
    return widgets::Theme::of(widgets::ThemeSeed::startupFailure, widgets::Brightness::light);
}

// Makes a centred, wrapping label owned by `parent`, coloured from the page's own theme. The
// caller sets the text later; the plain-text format keeps it from being read as markup.
QLabel* addLabel(QWidget* parent, const char* name, ColorRole role, qreal pointScale) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, failureTheme().color(role));
    label->setPalette(palette);
    QFont font = label->font();
    // A 10-point default scaled by 1.6 gives 16 points. This needs a default font sized in points,
    // since Qt reports -1 for one sized in pixels.
    font.setPointSizeF(font.pointSizeF() * pointScale);
    label->setFont(font);
    return label;
}

}  // namespace

// Builds the labels first, then the layouts, and fills in the texts last, because `retranslate`
// needs `_title` and `_body` to exist.
StartupFailurePage::StartupFailurePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("startup-failure-page"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, failureTheme().color(ColorRole::surface));
    setPalette(palette);
    // Without this a plain child widget does not fill its own background, and the Window colour
    // set above would not show.
    setAutoFillBackground(true);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("startup-failure-content"));
    content->setMaximumWidth(kMaxContentWidth);

    QLabel* icon = addLabel(content, "startup-failure-icon", ColorRole::error, 1.0);
    QFont iconFont(QStringLiteral("Material Icons"));
    iconFont.setPixelSize(56);
    // Replaces the label's whole font, so the scale of 1.0 passed above has no effect on the icon.
    icon->setFont(iconFont);
    icon->setText(widgets::glyphText(u"error"));
    _title = addLabel(content, "startup-failure-title", ColorRole::onSurface, 1.6);
    // Starts from the label's own font, so the 1.6 scale stays and only the weight changes.
    QFont titleFont = _title->font();
    titleFont.setWeight(QFont::DemiBold);
    _title->setFont(titleFont);
    _body = addLabel(content, "startup-failure-body", ColorRole::onSurfaceVariant, 1.0);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(icon);
    column->addWidget(_title);
    column->addWidget(_body);

    // The content takes the width there is, up to its maximum, centred between two stretches.
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // In a 408-pixel row the stretches 1, 100 and 1 leave the content about 400; in a much wider
    // row it stops at its maximum and the two sides share the rest equally.
    row->addWidget(content, 100);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    retranslate();
}

// Reads the current strings afresh, so it can be called again after a language change. The icon is
// a glyph and needs no update.
void StartupFailurePage::retranslate() {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    _title->setText(strings.startupFailureTitle());
    _body->setText(strings.startupFailureBody());
}

}  // namespace vesk::startup
