// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The three preferences the engine stores: theme mode, interface language and unit system.
#include <QHash>

#include "ffi/rip_ffi_wrapper.h"
#include "models/app_state.h"

namespace vesk::models {

namespace {

// Keeps theme mode, language and unit system in AppState and passes changes on to the engine.
// Stored text is normalized on the way in, so an unknown value ends as a known one: system for
// theme and language, metric for units. _loadLocalPreferences fills the fields from the engine;
// the setters update the field first, then the engine if it is initialized, then the listeners.
// The locale override is derived from the language tag, so the two are set together.
const QString kSystemTag = QStringLiteral("system");
const QString kMetric = QStringLiteral("metric");
const QString kImperial = QStringLiteral("imperial");

}  // namespace

QString themeModeName(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::light:
            return QStringLiteral("light");
        case ThemeMode::dark:
            return QStringLiteral("dark");
        // Leaves the switch for the return below, which also serves a value outside the
        // enumeration.
        case ThemeMode::system:
            break;
    }
    return kSystemTag;
}

ThemeMode themeModeFromName(QStringView name) {
    return name == u"dark"    ? ThemeMode::dark
           : name == u"light" ? ThemeMode::light
                              : ThemeMode::system;
}

const QStringList& supportedLanguageTags() {
    static const QStringList tags = {
        QStringLiteral("system"), QStringLiteral("zh-CN"), QStringLiteral("zh-TW"),
        QStringLiteral("en"),     QStringLiteral("ja"),    QStringLiteral("ko"),
        QStringLiteral("de"),     QStringLiteral("fr"),    QStringLiteral("es"),
        QStringLiteral("pt"),     QStringLiteral("it"),    QStringLiteral("ru"),
    };
    return tags;
}

QString normalizeLanguageTag(const QString& tag) {
    // The match is exact: "zh-CN" is kept, while "zh-cn" and "en-US" become "system".
    return supportedLanguageTags().contains(tag) ? tag : kSystemTag;
}

std::optional<l10n::AppLocale> localeOverrideForLanguageTag(const QString& tag) {
    const QString normalized = normalizeLanguageTag(tag);
    if (normalized == kSystemTag) {
        return std::nullopt;
    }
    // "zh-TW" has its dash at 2 and splits into "zh" and "TW". "en" gives -1 and becomes a locale
    // with a language only.
    const qsizetype dash = normalized.indexOf(u'-');
    if (dash > 0) {
        return l10n::AppLocale(normalized.left(dash), normalized.mid(dash + 1));
    }
    return l10n::AppLocale(normalized);
}

QString defaultUnitSystemFor(const l10n::AppLocale& locale) {
    static const QHash<QString, QString> replaced = {
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    QString region = locale.country().toUpper();
    // Withdrawn region codes are replaced before the test, and a code not in the table stays as it
    // is. "bu" becomes "BU", then "MM", and so counts as imperial.
    region = replaced.value(region, region);
    const bool imperial = region == u"US" || region == u"LR" || region == u"MM";
    return imperial ? kImperial : kMetric;
}

void AppState::_loadLocalPreferences() {
    _themeMode = themeModeFromName(_ffi.themeMode());
    _languageTag = normalizeLanguageTag(_ffi.language());
    _localeOverride = localeOverrideForLanguageTag(_languageTag);
    const QString unit = _ffi.unitSystem();
    // Nothing stored yet: the system's locale decides, not the language chosen in the application.
    // The result stays in the field and is not written to the engine here.
    if (unit.isEmpty()) {
        _unitSystem = defaultUnitSystemFor(l10n::AppLocale::system());
    } else {
        _unitSystem = unit == kImperial ? kImperial : kMetric;
    }
    // Recovery scheduling is off, so a project that is already dirty at load does not ask for a
    // snapshot by itself.
    _refreshProjectState(true, false);
}

void AppState::setThemeMode(ThemeMode mode) {
    if (mode == _themeMode) {
        return;
    }
    _themeMode = mode;
    // Before initialization the change lives only in the field, and a later _loadLocalPreferences
    // replaces it with the engine's value.
    if (_isInitialized) {
        _ffi.setThemeMode(themeModeName(mode));
    }
    notifyListeners();
}

void AppState::setLanguageTag(const QString& tag) {
    const QString normalized = normalizeLanguageTag(tag);
    if (normalized == _languageTag) {
        return;
    }
    _languageTag = normalized;
    _localeOverride = localeOverrideForLanguageTag(normalized);
    if (_isInitialized) {
        _ffi.setLanguage(normalized);
    }
    notifyListeners();
}

void AppState::setUnitSystem(const QString& unit) {
    const QString value = unit == kImperial ? kImperial : kMetric;
    const bool changed = value != _unitSystem;
    _unitSystem = value;
    // Written even when the value is unchanged, since the current one may be only the locale's
    // default. With nothing stored and metric shown, choosing metric stores it without notifying
    // anyone.
    if (_isInitialized) {
        _ffi.setUnitSystem(value);
    }
    if (changed) {
        notifyListeners();
    }
}

}  // namespace vesk::models
