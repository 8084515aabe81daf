// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <gtest/gtest.h>
#include <map>
#include <optional>

#include <QByteArray>

#include "l10n/app_localizations.h"
#include "l10n/app_strings.h"
#include "l10n/lookup_app_localizations.h"
#include "qstring_printer.h"

namespace vesk::l10n {
namespace {

// Checks which catalogue a locale leads to on three paths: the direct lookup, the AppStrings
// facade and the standard resolution to a supported locale. Each case names one input and what
// each path must give, because the paths treat region, letter case and unknown languages
// differently. Further tests cover the lookup's error and ownership, and how a locale is read from
// POSIX names and environment variables. Those variables belong to the whole process, so the
// SystemLocale fixture puts them back after each test.
AppLocale locale(const char* language, const char* script = "", const char* country = "") {
    return AppLocale::fromSubtags(QString::fromUtf8(language), QString::fromUtf8(script),
                                  QString::fromUtf8(country));
}

// The expected results are separate because one input can give different answers: zh_HK gives zh
// by lookup, zh_TW through the facade and zh by resolution.
struct ResolutionCase {
    AppLocale locale;
    // localeName from lookupAppLocalizations, or "" when it must refuse the locale
    const char* lookup;
    // localeName behind AppStrings::fromLocale (canonical form, English fallback)
    const char* facade;
    // the supported locale that the standard resolution picks
    AppLocale resolved;
};

class LocaleResolution : public testing::TestWithParam<ResolutionCase> {};

TEST_P(LocaleResolution, ChoosesCatalogueOnEachPath) {
    const ResolutionCase& c = GetParam();
    // The lookup is the only path that refuses a locale. An empty name marks such a case, and then
    // the exception is expected instead of a catalogue.
    if (*c.lookup == '\0') {
        EXPECT_THROW(lookupAppLocalizations(c.locale), UnsupportedLocaleError);
    } else {
        EXPECT_EQ(lookupAppLocalizations(c.locale)->localeName(), QString::fromUtf8(c.lookup));
    }
    EXPECT_EQ(AppStrings::fromLocale(c.locale).localeName(), QString::fromUtf8(c.facade));
    // Resolution always has an answer in these cases: for nl, which the lookup refuses, it gives
    // en.
    EXPECT_EQ(resolveSupportedLocale(c.locale), c.resolved);
}

const AppLocale en = locale("en");
const AppLocale zh = locale("zh");

// Follow ZH_CN through the table: the lookup refuses the upper-case language, the facade lowers it
// and finds zh_CN, and resolution finds no match and gives en. With zh_cn only the country fails
// to match, so the lookup still gives zh.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleResolution,
    testing::Values(
        // Hong Kong is Traditional only through the facade; the delegate path needs TW exactly.
        ResolutionCase{locale("zh", "", "HK"), "zh", "zh_TW", zh},
        ResolutionCase{locale("zh", "", "MO"), "zh", "zh_TW", zh},
        // The script is never read.
        ResolutionCase{locale("zh", "Hant"), "zh", "zh_CN", zh},
        ResolutionCase{locale("zh", "Hant", "TW"), "zh_TW", "zh_TW", locale("zh", "", "TW")},
        // No case folding on the delegate path; the facade lower-cases the language only.
        ResolutionCase{locale("ZH", "", "CN"), "", "zh_CN", en},
        ResolutionCase{locale("zh", "", "cn"), "zh", "zh_CN", zh},
        ResolutionCase{locale("FR"), "", "fr", en},
        ResolutionCase{locale("zh", "", "CN"), "zh_CN", "zh_CN", locale("zh", "", "CN")},
        ResolutionCase{locale("zh", "", "SG"), "zh", "zh_CN", zh},
        ResolutionCase{zh, "zh", "zh_CN", zh},
        ResolutionCase{locale("pt", "", "BR"), "pt", "pt", locale("pt")},
        ResolutionCase{locale("es", "", "419"), "es", "es", locale("es")},
        ResolutionCase{locale("de", "", "AT"), "de", "de", locale("de")},
        ResolutionCase{locale("en", "", "US"), "en", "en", en},
        ResolutionCase{locale("nl"), "", "en", en},
        ResolutionCase{locale("nl", "", "NL"), "", "en", en}));

TEST(LocaleLookup, UnsupportedLocaleNamesTheLocale) {
    try {
        // Has to throw. If it returns, the next line fails the test.
        lookupAppLocalizations(locale("nl", "", "BE"));
        FAIL() << "nl_BE has no catalogue";
    } catch (const UnsupportedLocaleError& error) {
        // Only the start of the message is fixed, so the text after the locale name may change.
        EXPECT_TRUE(error.message().startsWith(QStringLiteral(
            "AppLocalizations.delegate failed to load unsupported locale \"nl_BE\"")))
            << error.message().toStdString();
    }
}

TEST(LocaleLookup, ChineseRegionsAreChineseCatalogues) {
    const auto tw = lookupAppLocalizations(locale("zh", "", "TW"));
    const auto cn = lookupAppLocalizations(locale("zh", "", "CN"));
    // The zh_TW catalogue is a kind of zh catalogue, which is how it shows the zh text for keys it
    // does not replace. The casts check the class itself, not just the name it reports.
    EXPECT_NE(dynamic_cast<const AppLocalizationsZhTw*>(tw.get()), nullptr);
    EXPECT_NE(dynamic_cast<const AppLocalizationsZh*>(tw.get()), nullptr);
    EXPECT_NE(dynamic_cast<const AppLocalizationsZhCn*>(cn.get()), nullptr);
}

TEST(LocaleLookup, EveryLookupMakesANewCatalogue) {
    const auto first = lookupAppLocalizations(locale("ja"));
    const auto second = lookupAppLocalizations(locale("ja"));
    // Both objects are still alive here, so different addresses prove that the lookup does not
    // hand out a shared one.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->settings(), second->settings());
}

TEST(LocaleLookup, SupportDependsOnTheLanguageAlone) {
    // There is no zh_HK catalogue, but the language is enough. Support therefore does not mean an
    // exact match.
    EXPECT_TRUE(isSupportedLanguage(locale("zh", "", "HK")));
    EXPECT_TRUE(isSupportedLanguage(locale("en", "", "GB")));
    EXPECT_FALSE(isSupportedLanguage(locale("nl")));
    // Twelve: ten languages, plus zh_CN and zh_TW beside plain zh. Adding a locale means changing
    // this number.
    EXPECT_EQ(supportedLocales().size(), 12);
    EXPECT_EQ(supportedLocales().first(), en);
}

// Sets the locale variables for one test and puts the old values back.
class SystemLocale : public testing::Test {
protected:
    void TearDown() override {
        for (const auto& [name, value] : _saved) {
            // A variable that was not set before is removed again, not left behind as an empty
            // one.
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }

    // Changes a variable and keeps the earlier value for TearDown(). A null value removes the
    // variable, while "" leaves it set but empty, and the tests need both.
    void set(const char* name, const char* value) {
        if (_saved.find(name) == _saved.end()) {
            // The optional keeps "not set" apart from "set to an empty text", which qgetenv()
            // alone cannot do.
            _saved[name] = qEnvironmentVariableIsSet(name)
                               ? std::optional<QByteArray>(qgetenv(name))
                               : std::nullopt;
        }
        if (value == nullptr) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }

private:
    std::map<const char*, std::optional<QByteArray>> _saved;
};

TEST_F(SystemLocale, CLocaleIsEnglish) {
    set("LC_ALL", nullptr);
    set("LC_MESSAGES", nullptr);
    set("LANG", "C");
    // LC_ALL and LC_MESSAGES are removed first, so the answer comes from LANG and not from the
    // machine running the test.
    EXPECT_EQ(AppLocale::system(), en);
    EXPECT_EQ(resolveSupportedLocale(AppLocale::system()), en);
}

TEST_F(SystemLocale, MessagesFollowLcAllThenLcMessagesThenLang) {
    set("LC_ALL", nullptr);
    set("LC_MESSAGES", "");
    set("LANG", "de_DE.UTF-8");
    // LC_MESSAGES is set but empty, which counts as not set, so LANG decides. The encoding after
    // the dot is dropped.
    EXPECT_EQ(AppLocale::system(), locale("de", "", "DE"));
    set("LC_MESSAGES", "ja_JP.UTF-8");
    // LANG still says de_DE, so this shows that LC_MESSAGES goes before it. The next step leaves
    // both in place and shows that LC_ALL goes before them.
    EXPECT_EQ(AppLocale::system(), locale("ja", "", "JP"));
    set("LC_ALL", "zh_TW.UTF-8");
    EXPECT_EQ(AppLocale::system(), locale("zh", "", "TW"));
}

TEST(AppLocaleTest, PosixNamesKeepTheirCodesAsWritten) {
    // A part of four letters between language and country is taken as the script, and the encoding
    // is cut off.
    EXPECT_EQ(AppLocale::fromPosixName(u"zh_Hant_TW.UTF-8"), locale("zh", "Hant", "TW"));
    // The part after @ is dropped and does not become a script, even when it names one.
    EXPECT_EQ(AppLocale::fromPosixName(u"sr_RS@latin"), locale("sr", "", "RS"));
    // A hyphen separates as well as an underscore, and a region may be three digits.
    EXPECT_EQ(AppLocale::fromPosixName(u"es-419"), locale("es", "", "419"));
    // Letter case is kept, so this locale is later refused by the direct lookup, which does not
    // fold case.
    EXPECT_EQ(AppLocale::fromPosixName(u"ZH_cn"), locale("ZH", "", "cn"));
    EXPECT_EQ(AppLocale::fromPosixName(u"POSIX"), en);
    // Writing the locale out puts the parts back in the same order, joined by underscores.
    EXPECT_EQ(locale("zh", "Hant", "TW").toString(), QStringLiteral("zh_Hant_TW"));
}

}  // namespace
}  // namespace vesk::l10n
