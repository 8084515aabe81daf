// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "platform/desktop_color_scheme.h"

#include <gtest/gtest.h>

#include <QDBusVariant>

using vesk::platform::ColorScheme;

namespace {

// Feeds colorSchemeFromPortalValue a table of values: 1 is dark, 2 is light, while 0, an unlisted
// 7, a text and an invalid variant all mean no preference. A 1 inside two QDBusVariant layers must
// still come out as dark, so unwrapping cannot stop at the first.
TEST(DesktopColorScheme, PortalValuesAreReadThroughTheirVariants) {
    const std::pair<QVariant, ColorScheme> cases[] = {
        {QVariant(1u), ColorScheme::dark},
        {QVariant(2u), ColorScheme::light},
        {QVariant(0u), ColorScheme::noPreference},
        {QVariant(7u), ColorScheme::noPreference},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))),
         ColorScheme::dark},
        {QVariant(QStringLiteral("dark")), ColorScheme::noPreference},
        {QVariant(), ColorScheme::noPreference},
    };
    for (const auto& [value, scheme] : cases) {
        EXPECT_EQ(vesk::platform::colorSchemeFromPortalValue(value), scheme) << value.typeName();
    }
}

}  // namespace
