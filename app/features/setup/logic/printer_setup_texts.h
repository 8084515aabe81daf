// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

namespace vesk::l10n {
class AppStrings;
}

namespace vesk::setup {

// What the wizard's error line says for its error: the two queue codes have texts of their own,
// anything else (another code, a repository failure's text) follows "Could not create printer: ".
QString setupErrorText(const l10n::AppStrings& strings, const QString& error);

}  // namespace vesk::setup
