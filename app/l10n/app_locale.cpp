// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "l10n/app_locale.h"

#include <algorithm>
#include <cstdlib>

#include <QRegularExpression>
#include <QStringList>

namespace vesk::l10n {

// Builds locales from separate codes, a POSIX name or the environment, and writes them back as
// text. system() picks a variable and hands its value to fromPosixName(), which cuts the suffix,
// splits the rest and sorts the parts after the language by their shape.
AppLocale AppLocale::fromSubtags(QString language, QString script, QString country) {
    AppLocale locale(std::move(language), std::move(country));
    locale._script = std::move(script);
    return locale;
}

AppLocale AppLocale::fromPosixName(QStringView name) {
    // Cuts at the first of the two marks, so "C.UTF-8" becomes "C" and reads as English below.
    const qsizetype end = name.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    const QStringView base = end < 0 ? name : name.first(end);
    if (base.isEmpty() || base == u"C" || base == u"POSIX") {
        return AppLocale(QStringLiteral("en"));
    }
    static const QRegularExpression separator(QStringLiteral("[_-]"));
    const QList<QStringView> parts = base.split(separator);
    AppLocale locale(parts.first().toString());
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringView part = parts[i];
        const bool letters = std::all_of(
            part.begin(), part.end(), [](QChar c) { return c.isLetter() && c.unicode() < 0x80; });
        const bool digits =
            std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        // A script counts only before a country, and the first of each wins: "zh_Hant_TW" gives
        // Hant and TW, "es_419" the country 419. A part of another shape is dropped, an empty one
        // included, as in "de__DE".
        if (part.size() == 4 && letters && locale._script.isEmpty() && locale._country.isEmpty()) {
            locale._script = part.toString();
        } else if (((part.size() == 2 && letters) || (part.size() == 3 && digits)) &&
                   locale._country.isEmpty()) {
            locale._country = part.toString();
        }
    }
    return locale;
}

AppLocale AppLocale::system() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to nothing counts as unset, so the next one decides.
        if (value != nullptr && *value != '\0') {
            return fromPosixName(QString::fromLocal8Bit(value));
        }
    }
    return fromPosixName(QStringView());
}

QString AppLocale::toString() const {
    QStringList parts{_language};
    if (!_script.isEmpty()) {
        parts << _script;
    }
    if (!_country.isEmpty()) {
        parts << _country;
    }
    return parts.join(u'_');
}

}  // namespace vesk::l10n
