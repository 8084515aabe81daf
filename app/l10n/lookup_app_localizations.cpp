// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "l10n/lookup_app_localizations.h"

#include <algorithm>
#include <functional>

#include <QStringList>

#include "l10n/app_localizations.h"

namespace vesk::l10n {

namespace {

// Turns a preferred locale into one that has texts, and a locale into a newly built catalogue.
// What resolveSupportedLocale answers can go straight to lookupAppLocalizations without a throw,
// since the language of each listed locale has a row in the factory table there. The languages are
// written out three times, here, in that table and in supportedLocales(), and nothing checks that
// they agree, so a new language must go into all three. Each list is a function-local static,
// built on first use and then shared by reference.
const QStringList& supportedLanguages() {
    static const QStringList languages{
        QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("fr"),
        QStringLiteral("it"), QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("pt"),
        QStringLiteral("ru"), QStringLiteral("zh")};
    return languages;
}

}  // namespace

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const AppLocale& locale) {
    const QString& language = locale.language();
    // The regions are tried before the table because its zh row ignores the country. A zh locale
    // with another country, such as HK, or with none falls through to that row.
    if (language == u"zh") {
        if (locale.country() == u"CN") {
            return std::make_unique<AppLocalizationsZhCn>();
        }
        if (locale.country() == u"TW") {
            return std::make_unique<AppLocalizationsZhTw>();
        }
    }
    using Factory = std::function<std::unique_ptr<AppLocalizations>()>;
    // The table keeps factories, not catalogues, so each lookup builds a new object that the
    // caller owns.
    static const std::pair<const char16_t*, Factory> byLanguage[] = {
        {u"de", [] { return std::make_unique<AppLocalizationsDe>(); }},
        {u"en", [] { return std::make_unique<AppLocalizationsEn>(); }},
        {u"es", [] { return std::make_unique<AppLocalizationsEs>(); }},
        {u"fr", [] { return std::make_unique<AppLocalizationsFr>(); }},
        {u"it", [] { return std::make_unique<AppLocalizationsIt>(); }},
        {u"ja", [] { return std::make_unique<AppLocalizationsJa>(); }},
        {u"ko", [] { return std::make_unique<AppLocalizationsKo>(); }},
        {u"pt", [] { return std::make_unique<AppLocalizationsPt>(); }},
        {u"ru", [] { return std::make_unique<AppLocalizationsRu>(); }},
        {u"zh", [] { return std::make_unique<AppLocalizationsZh>(); }},
    };
    for (const auto& [code, make] : byLanguage) {
        if (language == QStringView(code)) {
            return make();
        }
    }
    throw UnsupportedLocaleError(
        QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                       "The message catalogue has no texts for this language.")
            .arg(locale.toString()));
}

const QList<AppLocale>& supportedLocales() {
    // The order matters to resolveSupportedLocale: en stands first because it is the fallback, and
    // plain zh stands before its regions so that a match by language alone, as for zh_HK, gives zh
    // and not zh_CN.
    static const QList<AppLocale> locales{
        AppLocale(QStringLiteral("en")),
        AppLocale(QStringLiteral("de")),
        AppLocale(QStringLiteral("es")),
        AppLocale(QStringLiteral("fr")),
        AppLocale(QStringLiteral("it")),
        AppLocale(QStringLiteral("ja")),
        AppLocale(QStringLiteral("ko")),
        AppLocale(QStringLiteral("pt")),
        AppLocale(QStringLiteral("ru")),
        AppLocale(QStringLiteral("zh")),
        AppLocale(QStringLiteral("zh"), QStringLiteral("CN")),
        AppLocale(QStringLiteral("zh"), QStringLiteral("TW")),
    };
    return locales;
}

bool isSupportedLanguage(const AppLocale& locale) {
    return supportedLanguages().contains(locale.language());
}

AppLocale resolveSupportedLocale(const AppLocale& preferred) {
    const QList<AppLocale>& supported = supportedLocales();
    const auto first = [&](const std::function<bool(const AppLocale&)>& matches) {
        return std::find_if(supported.begin(), supported.end(), matches);
    };
    const QString& language = preferred.language();
    auto match = first([&](const AppLocale& s) { return s == preferred; });
    // Each step runs only while the ones before found nothing. An empty script is skipped, or it
    // would match an entry merely for having no script either.
    if (match == supported.end() && !preferred.script().isEmpty()) {
        match = first([&](const AppLocale& s) {
            return s.language() == language && s.script() == preferred.script();
        });
    }
    // With script Hant and country TW, zh gets zh_TW here, while de_AT finds nothing and goes on
    // to plain de.
    if (match == supported.end() && !preferred.country().isEmpty()) {
        match = first([&](const AppLocale& s) {
            return s.language() == language && s.country() == preferred.country();
        });
    }
    if (match == supported.end()) {
        match = first([&](const AppLocale& s) { return s.language() == language; });
    }
    return match == supported.end() ? supported.first() : *match;
}

}  // namespace vesk::l10n
