// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <memory>

#include <QString>

#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"

namespace vesk::l10n {

// The texts of one locale as screens and view models read them: every catalogue key (inherited
// from CatalogueTexts), the facade's own texts, a few formatting helpers, and the translation of
// engine status texts. Cheap to copy; make a new one for each build or operation rather than
// keeping it, so a language change reaches the next one.
class AppStrings : public CatalogueTexts {
public:
    explicit AppStrings(std::shared_ptr<const AppLocalizations> catalogue);

    // The texts of the locale currently installed for the interface (AppLanguage::install),
    // or of the system's locale before anything was installed.
    static AppStrings current();
    // The texts for any locale, English when its language has no catalogue.
    static AppStrings fromLocale(const AppLocale& locale);

    // The supported locale behind current(). Set by AppLanguage; resolved from the system's
    // locale until then.
    static AppLocale currentLocale();
    static void setCurrentLocale(const AppLocale& supportedLocale);

    const AppLocalizations& catalogue() const noexcept { return *_catalogue; }
    const QString& localeName() const noexcept { return _catalogue->localeName(); }

    // Own texts: Simplified Chinese in every Chinese locale (zh_TW included), else English.
    QString directPrinterConnection() const;
    QString systemPrinterQueue() const;
    QString noSupportedDirectPrinters() const;
    QString noSupportedSystemQueues() const;
    QString noMatchingPrinters() const;
    QString matchingPrintersAlreadyAdded() const;
    QString iccBuiltInProfiles() const;
    QString iccImportedProfiles() const;
    QString iccLegacyProfile() const;
    QString iccImportOption() const;
    QString iccDeleteOption() const;
    QString iccImportedCopyHelp() const;
    QString iccProfileInUse() const;
    QString iccImportFailed() const;
    QString iccDeleteFailed() const;
    QString clearUnusedInputSlot() const;
    QString projectFileAccessFailed() const;
    QString maintenanceSystemQueueUnavailable() const;
    QString maintenanceSubmissionUncertain() const;
    QString maintenanceDiagnosticUncertain() const;
    QString maintenanceStateRestoring() const;
    QString maintenanceStateChecked() const;
    QString maintenanceStateRestored() const;
    QString maintenanceStateUpdateFailed() const;
    QString incompletePrnCleanupFailed() const;
    QString postSubmissionUpdateFailed() const;

    // "<label>: <detail> (<incompatible>)", the label being the field code's display name.
    QString presetMismatch(const QString& code, const QString& detail) const;
    // The display name of an engine rendering-intent code; unknown codes unchanged.
    QString renderingIntentLabel(const QString& code) const;
    // The display name of an interface-language setting ("system", "zh-CN", ...).
    QString languageLabelForTag(const QString& tag) const;
    // The catalogue text, followed by a line break and the trimmed detail when there is one.
    using CatalogueTexts::presetRemapRequired;
    QString presetRemapRequired(const QString& detail) const;
    QString customInputSlotConflict(const QString& value) const;

    // The text to show for an engine status or error text: the "error: " prefix removed, known
    // engine texts in the interface language, anything else as the engine wrote it.
    QString nativeStatus(const QString& text) const;
    // A save or print status: the application's refusal of print settings the engine would not
    // take ("error: print settings could not be applied" and maybe ": " and the engine's reason)
    // in the interface language, without the "error: " mark; any other status as it is.
    QString operationStatus(const QString& status) const;

private:
    static AppLocale _canonicalLocale(const AppLocale& locale);
    static std::unique_ptr<AppLocalizations> _lookup(const AppLocale& locale);

    bool isChinese() const;
    QString ownText(const char16_t* chinese, const char16_t* english) const;

    std::shared_ptr<const AppLocalizations> _catalogue;
};

}  // namespace vesk::l10n
