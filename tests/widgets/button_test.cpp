// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/button.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>

#include "core/errors.h"
#include "support/widget_test.h"
#include "widgets/switch_row.h"
#include "widgets/theme.h"

using namespace vesk::widgets;

using ButtonTest = vesk::test::WindowTest;

// Renders real buttons offscreen and checks their painted colours, names, click behaviour and
// focus ring. Expected colours are read from the current theme, and the fixture's window serves as
// parent and as the background behind styles without a fill of their own. The pixel tests build
// one probe per style or state inside a loop and remove it before the next, so each is measured
// alone. The focus test repeats its probes under the light and the dark theme.
TEST_F(ButtonTest, EachStyleFillsWithItsRoleAndDimsWhenDisabled) {
    const Theme& theme = Theme::current();
    const QColor window = theme.color(ColorRole::surface);
    const std::pair<ButtonStyle, QColor> cases[] = {
        {ButtonStyle::filled, theme.color(ColorRole::primary)},
        {ButtonStyle::tonal, theme.color(ColorRole::secondaryContainer)},
        {ButtonStyle::outlined, window},
        {ButtonStyle::text, window},
    };
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    // The local colour `window` hides the fixture's member of that name, hence `this->`.
    this->window.setPalette(palette);
    this->window.setAutoFillBackground(true);
    for (const auto& [style, fill] : cases) {
        auto* button = new Button(QStringLiteral("probe-button"), style,
                                  QStringLiteral("Open Project"), &this->window);
        button->resize(button->sizeHint());
        button->show();
        // The text fits without eliding.
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 24);
        // Sampled left of the text, inside the pill.
        const QRect sample(4, button->height() / 2 - 2, 4, 4);
        // The sample holds 16 pixels, so a share above 0.9 needs at least 15 of them to match
        // (15/16 = 0.94). The style is cast because a scoped enum has no stream output.
        EXPECT_GT(vesk::test::colorShare(vesk::test::grabImage(*button), sample, fill), 0.9)
            << static_cast<int>(style);
        button->setEnabled(false);
        if (style == ButtonStyle::filled) {
            EXPECT_EQ(vesk::test::colorShare(vesk::test::grabImage(*button), sample, fill), 0.0);
        }
        // Probes are never moved from the window's origin, so one left alive would lie under the
        // next.
        delete button;
    }
}

TEST_F(ButtonTest, IconButtonsAreNamedForAssistiveTechnologyAndClickLikeButtons) {
    auto* button = new IconButton(QStringLiteral("settings_button"), QStringLiteral("settings"),
                                  QStringLiteral("Settings"), ButtonStyle::text, &window);
    button->move(10, 10);
    button->show();
    EXPECT_EQ(button->size(), QSize(40, 40));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Settings"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Settings"));
    EXPECT_EQ(accessible->role(), QAccessible::Button);

    QSignalSpy clicked(button, &QAbstractButton::clicked);
    vesk::test::click(button);
    EXPECT_EQ(clicked.count(), 1);
    // The click goes through the window, so the disabled state must stop it: the count stays at 1.
    button->setEnabled(false);
    vesk::test::click(button);
    EXPECT_EQ(clicked.count(), 1);

    EXPECT_THROW(
        IconButton(QStringLiteral("x"), QStringLiteral("no_such_glyph"), QStringLiteral("X")),
        vesk::core::RangeError);
}

// A control reached by Tab shows where the focus is in both themes, whatever its fill: a ring
// in a colour close to the fill under it shows nothing, and Space or Enter then acts on a
// control the operator cannot see.
TEST_F(ButtonTest, TheFocusRingShowsOnEveryFillInBothThemes) {
    const Theme& original = Theme::current();
    // Keyboard focus needs an active window; without one, Tab would bring no ring to count.
    QApplication::setActiveWindow(&window);
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        Theme::apply(Theme::standard(brightness));
        const char* mode = brightness == Brightness::light ? "light" : "dark";
        for (const ButtonStyle style :
             {ButtonStyle::filled, ButtonStyle::tonal, ButtonStyle::outlined, ButtonStyle::text}) {
            // Lives on the stack, so it leaves the window at the end of each pass, before the
            // switches are probed.
            Button button(QStringLiteral("focus-button"), style, QStringLiteral("Delete file"),
                          &window);
            button.resize(button.sizeHint());
            button.show();
            // At least the length of a ring around the pill's straight sides.
            EXPECT_GE(vesk::test::focusPixels(button), 2 * button.width())
                << mode << static_cast<int>(style);
        }
        for (const bool on : {false, true}) {
            SwitchButton toggle(QStringLiteral("focus-switch"), &window);
            toggle.setChecked(on);
            toggle.resize(toggle.sizeHint());
            toggle.show();
            // The same bar as for the buttons: a switch 50 pixels wide would need 100 changed
            // pixels.
            EXPECT_GE(vesk::test::focusPixels(toggle), 2 * toggle.width())
                << mode << (on ? " on" : " off");
        }
    }
    Theme::apply(original);
}
