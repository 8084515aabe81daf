// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/vesk_studio_app.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "l10n/app_language.h"
#include "models_test_support.h"
#include "platform/desktop_color_scheme.h"
#include "widgets/theme.h"

using namespace vesk;
using platform::ColorScheme;

namespace {

// Checks that VeskStudioApp carries the theme mode, the desktop's colour scheme and the language
// over to the running Qt application. Each test calls initializeState, builds the app on the
// resulting state, then changes the state or the desktop and reads the palette or the language.
// The palette belongs to the whole process, so the fixture notes the theme in force when it is
// constructed and applies it again in TearDown.
class VeskStudioAppTest : public test::ModelsTest {
protected:
    void TearDown() override {
        widgets::Theme::apply(original);
        ModelsTest::TearDown();
    }

    static bool darkPalette() {
        const widgets::Theme& dark = widgets::Theme::standard(widgets::Brightness::dark);
        const bool applied = QApplication::palette() == dark.palette();
        // Palette and current theme must agree whichever answer the caller expects, so switching
        // one without the other fails here.
        EXPECT_EQ(applied, &widgets::Theme::current() == &dark);
        return applied;
    }

    const widgets::Theme& original = widgets::Theme::current();
    l10n::AppLanguage language;
    platform::DesktopColorScheme desktop{false};
};

TEST_F(VeskStudioAppTest, TheStoredDarkThemeGivesTheDarkPalette) {
    // Stored before initializeState, so the state starts out dark and building the app is enough
    // to show it.
    engine.preferences["theme"] = "dark";
    initializeState();
    widgets::VeskStudioApp app(*state, language, desktop);
    EXPECT_TRUE(darkPalette());
    state->setThemeMode(models::ThemeMode::light);
    EXPECT_EQ(QApplication::palette(),
              widgets::Theme::standard(widgets::Brightness::light).palette());
}

TEST_F(VeskStudioAppTest, TheSystemThemeFollowsTheDesktop) {
    initializeState();
    ASSERT_EQ(state->themeMode(), models::ThemeMode::system);
    widgets::VeskStudioApp app(*state, language, desktop);
    EXPECT_FALSE(darkPalette()) << "light without a preference";
    desktop.setScheme(ColorScheme::dark);
    EXPECT_TRUE(darkPalette());
    desktop.setScheme(ColorScheme::light);
    EXPECT_FALSE(darkPalette());
}

TEST_F(VeskStudioAppTest, TheLocaleIsInstalledOnlyWhenItChanges) {
    initializeState();
    widgets::VeskStudioApp app(*state, language, desktop);
    // The spy is attached after the app is built, so a language set during construction is not
    // counted.
    QSignalSpy installed(&language, &l10n::AppLanguage::languageChanged);
    state->refreshStatus();
    state->setUnitSystem("imperial");
    EXPECT_EQ(installed.count(), 0);
    state->setLanguageTag("de");
    EXPECT_EQ(installed.count(), 1);
    EXPECT_EQ(language.locale().language(), "de");
    // The tag is still de, so this refresh must not install the locale again.
    state->refreshStatus();
    EXPECT_EQ(installed.count(), 1);
}

}  // namespace
