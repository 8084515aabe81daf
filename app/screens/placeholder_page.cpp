// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/placeholder_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_strings.h"

namespace vesk::screens {

// Builds a page that shows just the product name, as plain text at twice the label's initial point
// size.
PlaceholderPage::PlaceholderPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("placeholder-page"));
    auto* title = new QLabel(l10n::AppStrings::current().productName(), this);
    title->setObjectName(QStringLiteral("placeholder-title"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    title->setFont(font);

    auto* layout = new QVBoxLayout(this);
    // Equal stretches above and below keep the title at mid-height, while its own alignment
    // centres it across the width.
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
}

}  // namespace vesk::screens
