// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/theme.h"

#include <cmath>
#include <gtest/gtest.h>

#include <QApplication>

#include "core/errors.h"
#include "support/widget_test.h"

using namespace vesk::widgets;

namespace {

using vesk::test::contrast;
using vesk::test::luminance;

// Checks the colour themes: how content roles contrast with their backgrounds, how light and dark
// relate, how roles are looked up by name, and what a theme puts into the Qt palette. The contrast
// test walks the table of seed and brightness combinations below, while the others fetch their
// themes through Theme::of or Theme::standard. The last test applies themes to the whole
// application, so it changes state shared by the process and ends with the standard light theme in
// force.
struct Scheme {
    ThemeSeed seed;
    Brightness brightness;
    const char* name;
};

constexpr Scheme schemes[] = {
    {ThemeSeed::standard, Brightness::light, "standard light"},
    {ThemeSeed::standard, Brightness::dark, "standard dark"},
    {ThemeSeed::startupFailure, Brightness::light, "failure light"},
    {ThemeSeed::startupFailure, Brightness::dark, "failure dark"},
};

}  // namespace

TEST(ThemeTest, TextRolesAreReadableOnTheirBackgroundsInEveryScheme) {
    using R = ColorRole;
    struct Pair {
        R content;
        R background;
        double minimum;
    };
    // Two floors apply: 3.0 for inversePrimary and outline, 4.5 for the rest. onSurface and
    // onSurfaceVariant appear with several backgrounds, since a colour that reads on one container
    // tone may fail on another.
    const Pair pairs[] = {
        {R::onPrimary, R::primary, 4.5},
        {R::onPrimaryContainer, R::primaryContainer, 4.5},
        {R::onSecondary, R::secondary, 4.5},
        {R::onSecondaryContainer, R::secondaryContainer, 4.5},
        {R::onTertiary, R::tertiary, 4.5},
        {R::onTertiaryContainer, R::tertiaryContainer, 4.5},
        {R::onError, R::error, 4.5},
        {R::onErrorContainer, R::errorContainer, 4.5},
        {R::onSurface, R::surface, 4.5},
        {R::onSurface, R::surfaceContainerLowest, 4.5},
        {R::onSurface, R::surfaceContainerHighest, 4.5},
        {R::onSurfaceVariant, R::surfaceVariant, 4.5},
        {R::onSurfaceVariant, R::surfaceContainerHigh, 4.5},
        {R::onInverseSurface, R::inverseSurface, 4.5},
        {R::primary, R::surface, 4.5},
        {R::error, R::surface, 4.5},
        {R::inversePrimary, R::inverseSurface, 3.0},
        {R::outline, R::surface, 3.0},
    };
    for (const Scheme& scheme : schemes) {
        const Theme& theme = Theme::of(scheme.seed, scheme.brightness);
        for (const Pair& pair : pairs) {
            // EXPECT rather than ASSERT lets one run report each failing pair, and the message
            // names the scheme and both roles because the loops hide them.
            EXPECT_GE(contrast(theme.color(pair.content), theme.color(pair.background)),
                      pair.minimum)
                << scheme.name << ": " << colorRoleName(pair.content).toStdString() << " on "
                << colorRoleName(pair.background).toStdString();
        }
    }
}

TEST(ThemeTest, LightAndDarkSchemesAreTheRightWayRound) {
    for (const ThemeSeed seed : {ThemeSeed::standard, ThemeSeed::startupFailure}) {
        const Theme& light = Theme::of(seed, Brightness::light);
        const Theme& dark = Theme::of(seed, Brightness::dark);
        // The two limits lie far apart, so a seed whose light and dark schemes were swapped fails
        // both.
        EXPECT_GT(luminance(light.color(ColorRole::surface)), 0.8);
        EXPECT_LT(luminance(dark.color(ColorRole::surface)), 0.02);
        // The surface containers step away from the surface: darker in light, lighter in dark.
        EXPECT_LT(luminance(light.color(ColorRole::surfaceContainerHighest)),
                  luminance(light.color(ColorRole::surfaceContainerLowest)));
        EXPECT_GT(luminance(dark.color(ColorRole::surfaceContainerHighest)),
                  luminance(dark.color(ColorRole::surfaceContainerLowest)));
        // The light scheme's inverse primary is the dark scheme's primary.
        EXPECT_EQ(light.color(ColorRole::inversePrimary), dark.color(ColorRole::primary));
        // The cast relies on the roles being numbered from 0 to colorRoleCount - 1 without gaps.
        for (int i = 0; i < colorRoleCount; ++i) {
            const auto role = static_cast<ColorRole>(i);
            // These two roles are exempt from the rule that a role differs between light and dark.
            if (role == ColorRole::shadow || role == ColorRole::scrim) {
                continue;
            }
            EXPECT_NE(light.color(role), dark.color(role)) << colorRoleName(role).toStdString();
        }
    }
    // The seed shows: the two seeds' primaries differ, and each is blue.
    const QColor standard = Theme::standard(Brightness::light).color(ColorRole::primary);
    const QColor failure =
        Theme::of(ThemeSeed::startupFailure, Brightness::light).color(ColorRole::primary);
    EXPECT_NE(standard, failure);
    // Blue must be strictly the largest channel, so a grey, with its three channels equal, fails.
    for (const QColor& primary : {standard, failure}) {
        EXPECT_GT(primary.blue(), primary.red());
        EXPECT_GT(primary.blue(), primary.green());
    }
}

TEST(ThemeTest, RolesAreFoundByTheirNames) {
    for (int i = 0; i < colorRoleCount; ++i) {
        const auto role = static_cast<ColorRole>(i);
        // The lookup gives an optional, so a name that is not found compares unequal to the role
        // and fails here too.
        EXPECT_EQ(colorRoleFromName(colorRoleName(role)), role);
    }
    const Theme& theme = Theme::standard(Brightness::dark);
    EXPECT_EQ(theme.color(u"primaryContainer"), theme.color(ColorRole::primaryContainer));
    // Names match by exact case: primaryContainer is found above, Primary is not. An unknown name
    // gives an empty optional here, but throws when a theme is asked for its colour.
    EXPECT_FALSE(colorRoleFromName(u"Primary").has_value());
    EXPECT_THROW(theme.color(u"accent"), vesk::core::RangeError);
}

TEST(ThemeTest, PaletteCarriesTheRolesAndApplyingItReachesTheApplication) {
    const Theme& dark = Theme::standard(Brightness::dark);
    const QPalette palette = dark.palette();
    using R = ColorRole;
    const std::pair<QPalette::ColorRole, R> mapped[] = {
        {QPalette::Window, R::surface},
        {QPalette::WindowText, R::onSurface},
        {QPalette::Text, R::onSurface},
        {QPalette::Highlight, R::primary},
        {QPalette::HighlightedText, R::onPrimary},
        {QPalette::ToolTipBase, R::inverseSurface},
        {QPalette::ToolTipText, R::onInverseSurface},
        {QPalette::Link, R::primary},
    };
    // Only the Active group is compared with the roles directly; the Disabled group has its own
    // check below.
    for (const auto& [paletteRole, role] : mapped) {
        EXPECT_EQ(palette.color(QPalette::Active, paletteRole), dark.color(role))
            << colorRoleName(role).toStdString();
    }
    // Disabled text is dimmed towards the surface, not left at full strength.
    const QColor disabled = palette.color(QPalette::Disabled, QPalette::Text);
    // Both ratios use the same background, so a lower one means that the disabled text has moved
    // closer to the surface.
    EXPECT_LT(contrast(disabled, dark.color(R::surface)),
              contrast(dark.color(R::onSurface), dark.color(R::surface)));

    Theme::apply(dark);
    // The addresses are compared, so current() must return the very object given to apply, not an
    // equal copy.
    EXPECT_EQ(&Theme::current(), &dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), dark.color(R::surface));
    // A second apply shows that the palette is replaced, not just set once.
    Theme::apply(Theme::standard(Brightness::light));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              Theme::standard(Brightness::light).color(R::surface));
}
