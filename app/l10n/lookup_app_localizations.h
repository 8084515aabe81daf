// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <memory>

#include <QList>

#include "core/errors.h"
#include "l10n/app_locale.h"

namespace vesk::l10n {

class AppLocalizations;

// A locale whose language has no catalogue. Never shown; AppStrings falls back to English.
class UnsupportedLocaleError : public core::Error {
public:
    using Error::Error;
    QString text() const override { return message(); }
};

// A new catalogue for the locale, chosen by its language and country exactly as written (the
// script is not read): zh with CN or TW picks that region, otherwise the language decides.
// Throws UnsupportedLocaleError for any other language, including one in the wrong case.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale);

// en, de, es, fr, it, ja, ko, pt, ru, zh, zh_CN, zh_TW, in the order that resolution prefers.
const QList<AppLocale>& supportedLocales();

// Whether the language has a catalogue; country and script are not looked at.
bool isSupportedLanguage(const AppLocale& locale);

// The supported locale to show for a preferred one, the first in supportedLocales() that
// matches exactly, then by language and script, by language and country, by language alone;
// English when none does. Codes compare case-sensitively.
AppLocale resolveSupportedLocale(const AppLocale& preferred);

}  // namespace vesk::l10n
