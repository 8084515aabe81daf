// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/settings_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "l10n/app_language.h"
#include "support/widget_test.h"

namespace vesk::screens {
namespace {

// Runs the settings dialog against a plain struct instead of the application's state. The
// binding's read callback hands out that struct, and each setter both logs the choice and stores
// it, so a test can tell what was shown from what was applied. The dialog keeps callbacks into the
// fixture, so each test deletes it before it ends.
class SettingsDialogTest : public test::WindowTest {
protected:
    SettingsDialog* open() {
        SettingsDialog::Binding binding;
        binding.read = [this] { return settings; };
        // The comma operator runs both halves: the log entry first, then the stored value.
        binding.setTheme = [this](const QString& v) { set << "theme " + v, settings.theme = v; };
        binding.setLanguageTag = [this](const QString& v) {
            set << "language " + v;
            settings.languageTag = v;
        };
        binding.setUnitSystem = [this](const QString& v) {
            set << "unit " + v;
            settings.unitSystem = v;
        };
        // The order matters to the tests, which address the entries by index: 3 is "de".
        binding.languageTags = {"system", "zh-CN", "en", "de"};
        auto* dialog = new SettingsDialog(&window, std::move(binding));
        dialog->open();
        test::processEvents();
        return dialog;
    }

    // In the order theme, language tag, unit system.
    GeneralSettings settings{"system", "system", "metric"};
    QStringList set;
};

TEST_F(SettingsDialogTest, ShowsTheSettingsAndAppliesEachChoiceAtOnce) {
    SettingsDialog* dialog = open();
    EXPECT_EQ(test::findByName(dialog, "general-settings")->width(), 520);
    auto* combo = test::findByName<QComboBox>(dialog, "settings_language_tag");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentData().toString(), "system");
    EXPECT_TRUE(
        test::findByName<QAbstractButton>(dialog, "settings_theme_mode-system")->isChecked());
    EXPECT_TRUE(
        test::findByName<QAbstractButton>(dialog, "settings_unit_system-metric")->isChecked());
    EXPECT_EQ(test::findByName<QAbstractButton>(dialog, "settings_unit_system-imperial")->text(),
              "inch");

    test::click(test::findByName(dialog, "settings_theme_mode-dark"));
    test::click(test::findByName(dialog, "settings_unit_system-imperial"));
    combo->setCurrentIndex(3);  // a programmatic change is no choice
    EXPECT_EQ(set, (QStringList{"theme dark", "unit imperial"}));
    // Qt emits activated() for a user's choice and not for setCurrentIndex(), so the test emits it
    // by hand to stand in for the user.
    emit combo->activated(3);
    EXPECT_EQ(set.last(), "language de");

    // Changes made elsewhere show without being applied again.
    set.clear();
    // Replaced behind the dialog's back; refresh() has to fetch it through binding.read, and an
    // empty log afterwards shows that no setter ran.
    settings = {"light", "en", "metric"};
    dialog->refresh();
    EXPECT_TRUE(
        test::findByName<QAbstractButton>(dialog, "settings_theme_mode-light")->isChecked());
    EXPECT_EQ(combo->currentData().toString(), "en");
    EXPECT_TRUE(set.isEmpty());

    test::click(test::findByName(dialog, "settings-close"));
    test::processEvents();
    EXPECT_FALSE(dialog->isVisible());
    delete dialog;
}

TEST_F(SettingsDialogTest, TextsFollowTheLanguage) {
    SettingsDialog* dialog = open();
    l10n::AppLanguage language;
    language.install(l10n::AppLocale(QStringLiteral("de")));
    dialog->retranslate();
    EXPECT_EQ(test::findByName<QLabel>(dialog, "dialog-title")->text(), "Einstellungen");
    EXPECT_EQ(test::findByName<QComboBox>(dialog, "settings_language_tag")->itemText(3), "Deutsch");
    // English goes back in before the snapshot, so the saved picture has English texts.
    language.install(l10n::AppLocale(QStringLiteral("en")));
    dialog->retranslate();
    EXPECT_EQ(test::findByName<QLabel>(dialog, "dialog-title")->text(), "Settings");
    test::saveSnapshot(*dialog, "settings_dialog");
    delete dialog;
}

}  // namespace
}  // namespace vesk::screens
