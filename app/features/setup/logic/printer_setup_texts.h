// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <initializer_list>

#include <QString>

namespace vesk::l10n {
class AppStrings;
}
namespace vesk::records {
struct SupportedPrinterQueue;
}

namespace vesk::setup {

// What the wizard's error line says for its error: the two queue codes have texts of their own,
// anything else (another code, a repository failure's text) follows "Could not create printer: ".
QString setupErrorText(const l10n::AppStrings& strings, const QString& error);
// A queue as the wizard names it: its display name, else its id.
QString queueTitle(const records::SupportedPrinterQueue& queue);
// The parts that are not empty, joined with " · ".
QString joinedNonEmpty(std::initializer_list<QString> parts);

}  // namespace vesk::setup
