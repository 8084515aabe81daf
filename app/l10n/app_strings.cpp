// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "l10n/app_strings.h"

#include <mutex>
#include <optional>
#include <span>

#include "l10n/lookup_app_localizations.h"

namespace vesk::l10n {

namespace {

// Supplies the interface texts of a locale: those inherited from its catalogue and a set of own
// ones held here in Chinese and English. current() uses the process-wide locale, which a mutex
// guards and which is filled from the system's locale on first need, while fromLocale() takes any
// locale and falls back to English. Engine and settings codes get their names from small tables of
// member pointers that labelFor() searches, so a label has the language of the object it is asked
// of.
std::mutex& currentLocaleMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hold currentLocaleMutex() while reading or writing through the returned reference. Being a
// function-local static, the slot also exists for code that runs during static initialization.
std::optional<AppLocale>& currentLocaleSlot() {
    static std::optional<AppLocale> locale;
    return locale;
}

// An engine or settings code and the catalogue text that names it.
struct CodeLabel {
    const char16_t* code;
    // A pointer to a member and not a text, so one constexpr table serves every locale; labelFor()
    // calls it on the texts it was given.
    QString (CatalogueTexts::*text)() const;
};

// The text of the row whose code is exactly `code`; a code no row names is shown as it is.
QString labelFor(const CatalogueTexts& texts, std::span<const CodeLabel> labels,
                 const QString& code) {
    for (const CodeLabel& label : labels) {
        // Case counts: "zh-cn" does not match the row "zh-CN" and is shown as written.
        if (code == QStringView(label.code)) {
            return (texts.*label.text)();
        }
    }
    return code;
}

}  // namespace

// The catalogue must not be null, since the base is copied from it. Bases are initialized before
// members, so the pointer is moved only after that copy.
AppStrings::AppStrings(std::shared_ptr<const AppLocalizations> catalogue)
    : CatalogueTexts(static_cast<const CatalogueTexts&>(*catalogue))
    , _catalogue(std::move(catalogue)) {}

// currentLocale() returns a copy and has released the lock before the catalogue is looked up. The
// result keeps its language when the current locale changes later.
AppStrings AppStrings::current() {
    return AppStrings(lookupAppLocalizations(currentLocale()));
}

// The catalogue from _lookup() passes into shared ownership, so copies of the result share it.
AppStrings AppStrings::fromLocale(const AppLocale& locale) {
    return AppStrings(_lookup(locale));
}

AppLocale AppStrings::currentLocale() {
    // The lock covers the check, the filling and the copy for the return value. std::mutex is not
    // recursive, so nothing called under it may come back to currentLocale() or
    // setCurrentLocale().
    std::lock_guard lock(currentLocaleMutex());
    std::optional<AppLocale>& slot = currentLocaleSlot();
    if (!slot) {
        // Resolved once and kept, so a later change of LANG in the process has no effect here.
        slot = resolveSupportedLocale(AppLocale::system());
    }
    return *slot;
}

// The locale is stored as given and current() has no English fallback, so callers pass one that
// resolveSupportedLocale() has returned, as AppLanguage::install() does.
void AppStrings::setCurrentLocale(const AppLocale& supportedLocale) {
    std::lock_guard lock(currentLocaleMutex());
    currentLocaleSlot() = supportedLocale;
}

AppLocale AppStrings::_canonicalLocale(const AppLocale& locale) {
    // AppLocale keeps the case it was given, so "DE" has to be folded to "de" before the lookup.
    const QString language = locale.language().toLower();
    if (language != u"zh") {
        // Script and country are dropped outside Chinese: pt_BR is looked up as pt, de_AT as de.
        return AppLocale(language);
    }
    const QString& country = locale.country();
    // The country picks the Chinese catalogue: zh_HK and zh_MO are looked up as zh_TW, plain zh
    // and zh_SG as zh_CN.
    const bool traditional = country == u"TW" || country == u"HK" || country == u"MO";
    return AppLocale(language, traditional ? QStringLiteral("TW") : QStringLiteral("CN"));
}

std::unique_ptr<AppLocalizations> AppStrings::_lookup(const AppLocale& locale) {
    try {
        // A language without a catalogue is reported by an exception. Only that error leads to
        // English; any other goes on to the caller.
        return lookupAppLocalizations(_canonicalLocale(locale));
    } catch (const UnsupportedLocaleError&) {
        return lookupAppLocalizations(AppLocale(QStringLiteral("en")));
    }
}

bool AppStrings::isChinese() const {
    return localeName().startsWith(u"zh");
}

// Both texts must end in a null character, because fromUtf16() is given no length.
QString AppStrings::ownText(const char16_t* chinese, const char16_t* english) const {
    return QString::fromUtf16(isChinese() ? chinese : english);
}

// Each own text from here on carries both languages in the code, so a change of wording has to
// touch both. A French interface shows the English one.
QString AppStrings::directPrinterConnection() const {
    return ownText(u"直连", u"Direct connection");
}

QString AppStrings::systemPrinterQueue() const {
    return ownText(u"系统队列", u"System queue");
}

QString AppStrings::noSupportedDirectPrinters() const {
    return ownText(u"未发现兼容的直连打印机。", u"No compatible direct printers found.");
}

QString AppStrings::noSupportedSystemQueues() const {
    return ownText(u"未发现兼容的系统打印队列。请在系统设置中添加打印机，或选择直连。",
                   u"No compatible system print queues. Add a printer in System Settings or "
                   u"choose Direct connection.");
}

QString AppStrings::noMatchingPrinters() const {
    return ownText(u"没有与搜索条件匹配的打印机。", u"No printers match your search.");
}

QString AppStrings::matchingPrintersAlreadyAdded() const {
    return ownText(u"匹配的打印机已添加，请在工作区打印机列表中选择。",
                   u"Matching printers have already been added. Select one from the printer "
                   u"list in the workspace.");
}

QString AppStrings::iccBuiltInProfiles() const {
    return ownText(u"内置 ICC", u"Built-in ICC");
}

QString AppStrings::iccImportedProfiles() const {
    return ownText(u"已导入 ICC", u"Imported ICC");
}

QString AppStrings::iccLegacyProfile() const {
    return ownText(u"当前 ICC（需导入）", u"Current ICC (import required)");
}

QString AppStrings::iccImportOption() const {
    return ownText(u"导入 ICC…", u"Import ICC…");
}

QString AppStrings::iccDeleteOption() const {
    return ownText(u"删除 ICC", u"Delete ICC");
}

QString AppStrings::iccImportedCopyHelp() const {
    return ownText(u"导入的 ICC 保存在应用数据中，重启和正常更新后保留，无需再次授权。",
                   u"Imported ICC profiles are saved in app data and retained across restarts "
                   u"and normal updates without repeated permission requests.");
}

QString AppStrings::iccProfileInUse() const {
    return ownText(u"请先在墨水预设中替换此 ICC，再删除。",
                   u"Replace this ICC in ink presets before deleting it.");
}

QString AppStrings::iccImportFailed() const {
    return ownText(u"导入 ICC 失败", u"ICC import failed");
}

QString AppStrings::iccDeleteFailed() const {
    return ownText(u"删除 ICC 失败", u"ICC deletion failed");
}

QString AppStrings::clearUnusedInputSlot() const {
    return ownText(u"清除无效进纸槽", u"Clear unused input slot");
}

QString AppStrings::projectFileAccessFailed() const {
    return ownText(u"无法恢复或保留工程文件的访问权限。请通过“打开工程”重新选择文件。",
                   u"Unable to restore or retain access to the project file. Select it again "
                   u"with Open Project.");
}

QString AppStrings::maintenanceSystemQueueUnavailable() const {
    return ownText(u"此系统队列暂不支持发送维护指令。",
                   u"Maintenance commands are unavailable for this system queue.");
}

// This text also tells that automatic cleaning is paused, which the next one does not.
// nativeStatus() maps a separate engine message to each, so the two should not be merged.
QString AppStrings::maintenanceSubmissionUncertain() const {
    return ownText(u"维护指令提交结果不确定。已暂停自动清洗；请检查打印机后再手动重试。",
                   u"Printer maintenance submission is uncertain. Automatic cleaning is paused; "
                   u"check the printer before retrying manually.");
}

QString AppStrings::maintenanceDiagnosticUncertain() const {
    return ownText(u"维护指令提交结果不确定。请检查打印机后再重试。",
                   u"Printer maintenance submission is uncertain. Check the printer before "
                   u"retrying.");
}

QString AppStrings::maintenanceStateRestoring() const {
    return ownText(u"正在恢复维护状态…", u"Restoring maintenance state...");
}

QString AppStrings::maintenanceStateChecked() const {
    return ownText(u"维护状态已检查。", u"Maintenance state checked.");
}

QString AppStrings::maintenanceStateRestored() const {
    return ownText(u"维护状态已恢复。", u"Maintenance state restored.");
}

// This text and the two after it end without punctuation, because nativeStatus() adds the colon
// that leads to the detail.
QString AppStrings::maintenanceStateUpdateFailed() const {
    return ownText(u"维护状态保存失败", u"Maintenance state update failed");
}

QString AppStrings::incompletePrnCleanupFailed() const {
    return ownText(u"未完成的 PRN 文件清理失败", u"Incomplete PRN cleanup failed");
}

QString AppStrings::postSubmissionUpdateFailed() const {
    return ownText(u"打印任务已发送，后续记录更新失败", u"Post-submission update failed");
}

// nativeStatus() calls this with the two halves of an incompatible-preset report. Code "icc" with
// detail "a.icc" gives "ICC: a.icc (", then incompatibleMarker() and ")".
QString AppStrings::presetMismatch(const QString& code, const QString& detail) const {
    static constexpr CodeLabel fields[] = {
        {u"driver", &CatalogueTexts::printer},
        {u"resolution", &CatalogueTexts::resolution},
        {u"inputSlot", &CatalogueTexts::inputSlot},
        {u"dither", &CatalogueTexts::dither},
        {u"weave", &CatalogueTexts::weave},
        {u"printingDirection", &CatalogueTexts::bidirectionalPrinting},
        {u"feather", &CatalogueTexts::feather},
        {u"layerOrder", &CatalogueTexts::layerOrder},
    };
    // The table can only point to catalogue methods, so the fixed label "ICC" is handled apart
    // from it. A code with no row, such as "speed", becomes its own label.
    const QString label = code == u"icc" ? QStringLiteral("ICC") : labelFor(*this, fields, code);
    return label + QStringLiteral(": ") + detail + QStringLiteral(" (") + incompatibleMarker() +
           u')';
}

// The codes are matched in full: "relative_colorimetric" finds its row, "relative" alone comes
// back unchanged.
QString AppStrings::renderingIntentLabel(const QString& code) const {
    static constexpr CodeLabel intents[] = {
        {u"perceptual", &CatalogueTexts::renderingIntentPerceptual},
        {u"relative_colorimetric", &CatalogueTexts::renderingIntentRelative},
        {u"saturation", &CatalogueTexts::renderingIntentSaturation},
        {u"absolute_colorimetric", &CatalogueTexts::renderingIntentAbsolute},
    };
    return labelFor(*this, intents, code);
}

// Tags are written with a hyphen here, unlike the result of AppLocale::toString(), so "zh_CN"
// finds no row and is returned as it is.
QString AppStrings::languageLabelForTag(const QString& tag) const {
    static constexpr CodeLabel languages[] = {
        {u"system", &CatalogueTexts::languageSystem},
        {u"zh-CN", &CatalogueTexts::languageSimplifiedChinese},
        {u"zh-TW", &CatalogueTexts::languageTraditionalChinese},
        {u"en", &CatalogueTexts::languageEnglish},
        {u"ja", &CatalogueTexts::languageJapanese},
        {u"ko", &CatalogueTexts::languageKorean},
        {u"de", &CatalogueTexts::languageGerman},
        {u"fr", &CatalogueTexts::languageFrench},
        {u"es", &CatalogueTexts::languageSpanish},
        {u"pt", &CatalogueTexts::languagePortuguese},
        {u"it", &CatalogueTexts::languageItalian},
        {u"ru", &CatalogueTexts::languageRussian},
    };
    return labelFor(*this, languages, tag);
}

QString AppStrings::presetRemapRequired(const QString& detail) const {
    const QString trimmed = detail.trimmed();
    if (trimmed.isEmpty()) {
        // Without an argument this is the catalogue's overload, not a recursion. The
        // using-declaration in the class keeps it visible beside this one.
        return presetRemapRequired();
    }
    return presetRemapRequired() + u'\n' + trimmed;
}

QString AppStrings::customInputSlotConflict(const QString& value) const {
    if (isChinese()) {
        // The value stands inside the sentence, so each language joins its own two halves around
        // it. It is inserted as given, without trimming.
        return QStringLiteral("此自定义打印机不使用进纸槽，但预设保存了“") + value +
               QStringLiteral("”。请清除后保存预设。");
    }
    return QStringLiteral(
               "This custom printer does not use an input slot, but the preset contains \"") +
           value + QStringLiteral("\". Clear it, then save the preset.");
}

}  // namespace vesk::l10n
