// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "l10n/app_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "l10n/app_strings.h"
#include "l10n/lookup_app_localizations.h"

namespace vesk::l10n {

// Keeps the interface language in step in three places: the locale stored here, the process-wide
// one in AppStrings and the Qt translator of the application. install() resolves the request,
// updates them and only then emits languageChanged(), so slots that re-read their texts find the
// new language.
AppLanguage::AppLanguage(QObject* parent) : QObject(parent) {}

AppLanguage::~AppLanguage() {
    // Removing a translator needs a living application; otherwise the unique_ptr just frees it.
    if (_qtTranslator && QCoreApplication::instance() != nullptr) {
        QCoreApplication::removeTranslator(_qtTranslator.get());
    }
}

void AppLanguage::install(const std::optional<AppLocale>& localeOverride) {
    const AppLocale resolved = resolveSupportedLocale(localeOverride.value_or(AppLocale::system()));
    // Repeating a choice neither reloads the translator nor makes screens re-read their texts.
    if (_installed == resolved) {
        return;
    }
    _installed = resolved;
    AppStrings::setCurrentLocale(resolved);
    loadQtTranslations(resolved);
    emit languageChanged();
}

AppLocale AppLanguage::locale() const {
    return _installed.value_or(AppStrings::currentLocale());
}

AppStrings AppLanguage::strings() const {
    return AppStrings(lookupAppLocalizations(locale()));
}

void AppLanguage::loadQtTranslations(const AppLocale& locale) {
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    // The old translator leaves first, so a language without a qtbase file does not keep the
    // previous one's dialogs.
    if (_qtTranslator) {
        QCoreApplication::removeTranslator(_qtTranslator.get());
        _qtTranslator.reset();
    }
    // QLocale fills in the likely country, so "pt" finds qtbase_pt_BR and "zh" qtbase_zh_CN.
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QLocale(locale.toString()), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        // installTranslator() takes no ownership, so the object must live here until it is
        // removed.
        _qtTranslator = std::move(translator);
    }
}

}  // namespace vesk::l10n
