// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/placeholder_page.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

using vesk::screens::PlaceholderPage;

// Checks the title label's properties, then renders the page offscreen to see that it draws.
TEST(PlaceholderPageTest, ShowsTheProductNameFoundByObjectName) {
    PlaceholderPage page;
    page.resize(640, 400);

    auto* title = page.findChild<QLabel*>(QStringLiteral("placeholder-title"));
    // Stops the test here on null, since title is dereferenced below.
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Vesk Studio");
    EXPECT_EQ(title->textFormat(), Qt::PlainText);

    // Something is painted where the title sits.
    const QImage image = page.grab().toImage();
    // Relative to the label's parent, so it matches image pixels only for a direct child at device
    // pixel ratio 1.
    const QRect area = title->geometry();
    const QRgb background = image.pixel(2, 2);
    bool inked = false;
    // QRect's bottom() is top + height - 1, hence <=.
    for (int y = area.top(); y <= area.bottom() && !inked; ++y) {
        for (int x = area.left(); x <= area.right() && !inked; ++x) {
            inked = image.pixel(x, y) != background;
        }
    }
    EXPECT_TRUE(inked);
}
