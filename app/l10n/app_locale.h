// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <utility>

#include <QString>
#include <QStringView>

namespace vesk::l10n {

// A locale as language, script and country codes, each kept exactly as given. Unlike QLocale
// it neither folds case nor fills in a likely script or country, which the catalogue choice
// depends on.
class AppLocale {
public:
    AppLocale() = default;
    explicit AppLocale(QString language, QString country = {})
        : _language(std::move(language)), _country(std::move(country)) {}
    static AppLocale fromSubtags(QString language, QString script, QString country);

    // A POSIX locale name such as "de_DE.UTF-8" or "sr_RS@latin": the codeset and modifier are
    // dropped, "-" is accepted for "_". "C", "POSIX" and the empty name mean English.
    static AppLocale fromPosixName(QStringView name);
    // The locale for messages from the environment: LC_ALL, else LC_MESSAGES, else LANG.
    static AppLocale system();

    const QString& language() const noexcept { return _language; }
    const QString& script() const noexcept { return _script; }
    const QString& country() const noexcept { return _country; }

    // The codes present, joined by "_": "zh_Hant_TW", "pt_BR", "en".
    QString toString() const;

    friend bool operator==(const AppLocale&, const AppLocale&) = default;

private:
    QString _language;
    QString _script;
    QString _country;
};

}  // namespace vesk::l10n
