// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/button.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QHBoxLayout>

#include "core/errors.h"
#include "support/widget_test.h"
#include "widgets/theme.h"

using namespace vesk::widgets;

using ButtonTest = vesk::test::WindowTest;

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
        EXPECT_GT(vesk::test::colorShare(vesk::test::grabImage(*button), sample, fill), 0.9)
            << static_cast<int>(style);
        button->setEnabled(false);
        if (style == ButtonStyle::filled) {
            EXPECT_EQ(vesk::test::colorShare(vesk::test::grabImage(*button), sample, fill), 0.0);
        }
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
    button->setEnabled(false);
    vesk::test::click(button);
    EXPECT_EQ(clicked.count(), 1);

    EXPECT_THROW(
        IconButton(QStringLiteral("x"), QStringLiteral("no_such_glyph"), QStringLiteral("X")),
        vesk::core::RangeError);
}
