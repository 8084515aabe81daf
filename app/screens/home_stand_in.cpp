// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/home_stand_in.h"

#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_strings.h"

namespace vesk::screens {

// Builds a page with one centred line saying that there are no recent projects. The constructor
// takes its first text from retranslate(), which must be called again after a language change.
HomeStandIn::HomeStandIn(QWidget* parent) : QWidget(parent), _empty(new QLabel(this)) {
    setObjectName(QStringLiteral("home-page"));
    _empty->setObjectName(QStringLiteral("recent-project-empty"));
    _empty->setTextFormat(Qt::PlainText);
    _empty->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_empty);
    retranslate();
}

void HomeStandIn::retranslate() {
    _empty->setText(l10n::AppStrings::current().noRecentProjects());
}

}  // namespace vesk::screens
