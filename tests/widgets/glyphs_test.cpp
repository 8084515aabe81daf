// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/glyphs.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "core/errors.h"
#include "support/widget_test.h"

using namespace vesk::widgets;

// Follows an icon name to painted pixels: the name resolves to a codepoint, the codepoint becomes
// text in the icon font, and an icon paints that glyph in a fixed colour or in a theme role. The
// plain lookup answers an unknown name with an empty optional, while asking for its text or icon
// throws RangeError. The last test switches the current theme in place and leaves the light one
// applied.
TEST(GlyphsTest, KnownNamesResolveToGlyphsTheLoadedFontDraws) {
    const std::pair<const char16_t*, char32_t> known[] = {
        {u"home", 0xe88a},     {u"folder_open", 0xe2c8}, {u"delete", 0xe872},
        {u"settings", 0xe8b8}, {u"10k", 0xe951},         {u"zoom_out_map", 0xe56b},
    };
    const QFont font = glyphFont(48);
    // QFontInfo gives the family that was really matched, so a fallback font fails here although
    // the request named the right one.
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Material Icons"));
    const QFontMetrics metrics(font);
    for (const auto& [name, codepoint] : known) {
        const QString glyphName = QString::fromUtf16(name);
        EXPECT_EQ(glyphCodepoint(glyphName), codepoint) << glyphName.toStdString();
        EXPECT_TRUE(metrics.inFontUcs4(codepoint)) << glyphName.toStdString();
        EXPECT_EQ(glyphText(glyphName), QString::fromUcs4(&codepoint, 1));
    }
}

TEST(GlyphsTest, UnknownNamesFailClearly) {
    // A misspelling, an empty name and a wrong capital: the lookup is exact, so "Home" fails
    // although "home" is known.
    for (const QString& name :
         {QStringLiteral("hoem"), QStringLiteral(""), QStringLiteral("Home")}) {
        EXPECT_FALSE(glyphCodepoint(name).has_value()) << name.toStdString();
        try {
            glyphText(name);
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const vesk::core::RangeError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("\"%1\"").arg(name)));
        }
        EXPECT_THROW(glyphIcon(name, ColorRole::primary), vesk::core::RangeError);
    }
}

TEST(GlyphsTest, IconsPaintTheGlyphInTheirColourAndDimWhenDisabled) {
    const QColor red(200, 20, 30);
    const QIcon icon = glyphIcon(u"home", red);
    const QImage normal = icon.pixmap(QSize(24, 24)).toImage();
    const QImage disabled = icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage();
    ASSERT_EQ(normal.size(), QSize(24, 24));

    int inked = 0;
    int maximumAlpha = 0;
    int maximumDisabledAlpha = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const QColor pixel = normal.pixelColor(x, y);
            // Antialiased edge pixels are only partly opaque and their colour can shift in
            // conversion, so just the solid ones are compared.
            if (pixel.alpha() == 255) {
                ++inked;
                EXPECT_TRUE(vesk::test::nearColor(pixel, red, 2));
            }
            maximumAlpha = std::max(maximumAlpha, pixel.alpha());
            maximumDisabledAlpha =
                std::max(maximumDisabledAlpha, disabled.pixelColor(x, y).alpha());
        }
    }
    // A house fills a fair part of its box, yet not all of it.
    EXPECT_GT(inked, 24 * 24 / 5);
    // In whole numbers the bounds are 115 and 460 of the 576 pixels.
    EXPECT_LT(inked, 24 * 24 * 4 / 5);
    EXPECT_EQ(maximumAlpha, 255);
    EXPECT_NEAR(maximumDisabledAlpha, 97, 3);

    // A role follows the theme at paint time.
    const QIcon themed = glyphIcon(u"home", ColorRole::onSurface);
    // One icon object is drawn under both themes, so a pixmap kept from the dark one would make
    // the images equal.
    Theme::apply(Theme::standard(Brightness::dark));
    const QImage dark = themed.pixmap(QSize(24, 24)).toImage();
    Theme::apply(Theme::standard(Brightness::light));
    const QImage light = themed.pixmap(QSize(24, 24)).toImage();
    EXPECT_NE(dark, light);
}
