// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/shell/logic/shortcut_table.h"

#include <gtest/gtest.h>

namespace vesk::shell {
namespace {

// Checks the shortcut lookup on its own, without widgets or an event loop: a table of key and
// modifier pairs goes through matchShortcut, and the commands it can return are then turned into
// angles by rotationDegrees. Modifiers must match exactly, so Ctrl+Shift+S gives saveProjectAs and
// never saveProject.
TEST(ShortcutTableTest, ExactModifiersFirstMatchWins) {
    using C = ShortcutCommand;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        // nullopt stands for a combination that must match nothing.
        std::optional<ShortcutCommand> command;
    } cases[] = {
        {Qt::Key_N, ctrl, C::newProject},
        {Qt::Key_O, ctrl, C::openProject},
        {Qt::Key_S, ctrl | shift, C::saveProjectAs},
        {Qt::Key_S, ctrl, C::saveProject},
        {Qt::Key_I, ctrl, C::import},
        {Qt::Key_R, Qt::NoModifier, C::rotateClockwise},
        {Qt::Key_R, shift, C::rotateCounterClockwise},
        // Extra modifiers never match a shorter combination.
        {Qt::Key_S, ctrl | Qt::AltModifier, std::nullopt},
        {Qt::Key_S, ctrl | Qt::MetaModifier, std::nullopt},
        {Qt::Key_N, ctrl | shift, std::nullopt},
        {Qt::Key_R, ctrl, std::nullopt},
        {Qt::Key_R, Qt::AltModifier, std::nullopt},
        {Qt::Key_S, Qt::NoModifier, std::nullopt},
        // The keypad and group-switch flags are not modifiers of the table.
        {Qt::Key_N, ctrl | Qt::KeypadModifier, C::newProject},
        {Qt::Key_R, Qt::GroupSwitchModifier, C::rotateClockwise},
    };
    for (const auto& c : cases) {
        // The key and modifiers are printed as numbers, since the cases carry no name to tell a
        // failing one apart.
        EXPECT_EQ(matchShortcut(c.key, c.modifiers), c.command)
            << "key " << c.key << " modifiers " << c.modifiers.toInt();
    }
    EXPECT_EQ(rotationDegrees(C::rotateClockwise), 90);
    EXPECT_EQ(rotationDegrees(C::rotateCounterClockwise), -90);
    // A command that does not rotate gives 0 rather than an error.
    EXPECT_EQ(rotationDegrees(C::saveProject), 0);
}

}  // namespace
}  // namespace vesk::shell
