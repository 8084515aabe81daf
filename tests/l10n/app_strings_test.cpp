// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "l10n/app_strings.h"

#include <gtest/gtest.h>
#include <utility>

#include "qstring_printer.h"

namespace vesk::l10n {
namespace {

// Checks the texts that AppStrings picks or puts together for a locale: labels for codes,
// sentences with a value in them, and messages with their own wording outside the translated
// catalogues. The strings() helper goes through AppStrings::fromLocale(), so a language and
// country pass through the same mapping as in the application. Most tests compare such values
// without touching shared state. The last one changes the current locale and has to restore it
// itself.
AppStrings strings(const char* language, const char* country = "") {
    return AppStrings::fromLocale(
        AppLocale(QString::fromUtf8(language), QString::fromUtf8(country)));
}

TEST(AppStringsTest, OwnTextsAreSimplifiedChineseInEveryChineseLocale) {
    const AppStrings tw = strings("zh", "TW");
    EXPECT_EQ(tw.iccImportFailed(), QStringLiteral("导入 ICC 失败"));
    // The import message does differ between zh_TW and zh, so the simplified ICC text above is not
    // the result of zh_TW falling back to zh as a whole.
    EXPECT_NE(tw.importFailed(), strings("zh").importFailed());
    EXPECT_EQ(strings("zh").projectFileAccessFailed(),
              QStringLiteral("无法恢复或保留工程文件的访问权限。请通过“打开工程”重新选择文件。"));
    // French stands for the locales outside Chinese, where these texts appear in English.
    const AppStrings fr = strings("fr");
    EXPECT_EQ(fr.iccImportFailed(), QStringLiteral("ICC import failed"));
    EXPECT_EQ(fr.maintenanceStateRestoring(), QStringLiteral("Restoring maintenance state..."));
    EXPECT_EQ(fr.projectFileAccessFailed(),
              QStringLiteral("Unable to restore or retain access to the project file. Select it "
                             "again with Open Project."));
}

TEST(AppStringsTest, PresetMismatchLabelsTheFieldCode) {
    const AppStrings en = strings("en");
    // The code is replaced by its label, then the value and the marker follow: "icc" and "a.icc"
    // give "ICC: a.icc (Incompatible)".
    EXPECT_EQ(en.presetMismatch(QStringLiteral("icc"), QStringLiteral("a.icc")),
              QStringLiteral("ICC: a.icc (Incompatible)"));
    EXPECT_EQ(en.presetMismatch(QStringLiteral("printingDirection"), QStringLiteral("uni")),
              QStringLiteral("Bi-directional printing: uni (Incompatible)"));
    EXPECT_EQ(en.presetMismatch(QStringLiteral("Dither"), QStringLiteral("x")),
              QStringLiteral("Dither: x (Incompatible)"));  // unknown code, shown as it is
    // No label is put in for "media" either, so the code itself appears in lower case.
    EXPECT_EQ(en.presetMismatch(QStringLiteral("media"), QStringLiteral("x")),
              QStringLiteral("media: x (Incompatible)"));
    const AppStrings de = strings("de");
    // The expected text is built from the marker's own accessor, so this checks the order of the
    // parts and does not depend on the German wording.
    EXPECT_EQ(de.presetMismatch(QStringLiteral("icc"), QStringLiteral("a")),
              QStringLiteral("ICC: a (") + de.incompatibleMarker() + u')');
    EXPECT_EQ(de.presetMismatch(QStringLiteral("layerOrder"), QStringLiteral("a")),
              de.layerOrder() + QStringLiteral(": a (") + de.incompatibleMarker() + u')');
    // Without this, the German check above would also pass if the label were still the English
    // one.
    EXPECT_NE(de.layerOrder(), en.layerOrder());
}

TEST(AppStringsTest, PresetRemapRequiredAddsTheTrimmedDetail) {
    const AppStrings en = strings("en");
    // A detail of nothing but white space counts as no detail, so no empty second line is added.
    EXPECT_EQ(en.presetRemapRequired(QStringLiteral(" \n\t ")), en.presetRemapRequired());
    // Only the ends are trimmed: "  ink missing \n" becomes "ink missing" with its inner space
    // kept, and goes on a line of its own.
    EXPECT_EQ(en.presetRemapRequired(QStringLiteral("  ink missing \n")),
              en.presetRemapRequired() + QStringLiteral("\nink missing"));
}

TEST(AppStringsTest, LanguageLabels) {
    // Every tag the language setting offers.
    const std::pair<const char*, const char*> tags[] = {
        {"system", "System"}, {"zh-CN", "简体中文"}, {"zh-TW", "繁體中文"}, {"en", "English"},
        {"ja", "日本語"},     {"ko", "한국어"},      {"de", "Deutsch"},     {"fr", "Français"},
        {"es", "Español"},    {"pt", "Português"},   {"it", "Italiano"},    {"ru", "Русский"},
    };
    // The tag is streamed into the failure message, since the loop would otherwise not show which
    // entry failed.
    for (const auto& [tag, label] : tags) {
        EXPECT_EQ(strings("en").languageLabelForTag(QString::fromUtf8(tag)),
                  QString::fromUtf8(label))
            << tag;
    }
    // Languages are listed under their own names, so these labels stay the same whichever language
    // the interface uses.
    for (const AppStrings& s : {strings("en"), strings("ja"), strings("zh", "TW")}) {
        EXPECT_EQ(s.languageLabelForTag(QStringLiteral("zh-TW")), QStringLiteral("繁體中文"));
        EXPECT_EQ(s.languageLabelForTag(QStringLiteral("ru")), QStringLiteral("Русский"));
        // Tags are written with a hyphen. The underscore form is not recognised and comes back
        // unchanged.
        EXPECT_EQ(s.languageLabelForTag(QStringLiteral("zh_TW")), QStringLiteral("zh_TW"));
    }
    // The exception to the rule above: a zh_TW interface writes the name of Simplified Chinese in
    // traditional characters, while the Korean one keeps 简体中文.
    EXPECT_EQ(strings("zh", "TW").languageLabelForTag(QStringLiteral("zh-CN")),
              QStringLiteral("簡體中文"));
    EXPECT_EQ(strings("ko").languageLabelForTag(QStringLiteral("zh-CN")),
              QStringLiteral("简体中文"));
    // "system" names no language, so its label is translated with the interface.
    EXPECT_EQ(strings("zh").languageLabelForTag(QStringLiteral("system")), QStringLiteral("系统"));
    EXPECT_EQ(strings("en").languageLabelForTag(QStringLiteral("system")),
              QStringLiteral("System"));
}

TEST(AppStringsTest, RenderingIntentCodesCompareCaseSensitively) {
    const AppStrings en = strings("en");
    EXPECT_EQ(en.renderingIntentLabel(QStringLiteral("relative_colorimetric")),
              QStringLiteral("Relative colorimetric"));
    // An upper-case code matches nothing and is returned as it came, in the same way as an unknown
    // one.
    EXPECT_EQ(en.renderingIntentLabel(QStringLiteral("PERCEPTUAL")), QStringLiteral("PERCEPTUAL"));
    EXPECT_EQ(strings("zh").renderingIntentLabel(QStringLiteral("perceptual")),
              strings("zh").renderingIntentPerceptual());
}

TEST(AppStringsTest, CustomInputSlotConflictQuotesTheValue) {
    // Italian gets the English sentence with straight quotes around the value. The zh_TW case
    // below gets the simplified Chinese one with curly quotes.
    EXPECT_EQ(strings("it").customInputSlotConflict(QStringLiteral("Tray 2")),
              QStringLiteral("This custom printer does not use an input slot, but the preset "
                             "contains \"Tray 2\". Clear it, then save the preset."));
    EXPECT_EQ(
        strings("zh", "TW").customInputSlotConflict(QStringLiteral("Tray 2")),
        QStringLiteral("此自定义打印机不使用进纸槽，但预设保存了“Tray 2”。请清除后保存预设。"));
}

TEST(AppStringsTest, CurrentFollowsTheInstalledLocale) {
    // There is no fixture here to restore the locale. The checks below are EXPECT, which does not
    // leave the function on failure, so the last line still runs.
    const AppLocale before = AppStrings::currentLocale();
    AppStrings::setCurrentLocale(AppLocale(QStringLiteral("zh"), QStringLiteral("TW")));
    EXPECT_EQ(AppStrings::current().localeName(), QStringLiteral("zh_TW"));
    AppStrings::setCurrentLocale(AppLocale(QStringLiteral("ko")));
    EXPECT_EQ(AppStrings::current().localeName(), QStringLiteral("ko"));
    // The name alone could be right while the texts are stale, so one text is compared as well.
    EXPECT_EQ(AppStrings::current().catalogue().retry(), strings("ko").retry());
    AppStrings::setCurrentLocale(before);
}

}  // namespace
}  // namespace vesk::l10n
