// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/shell/logic/shortcut_table.h"

#include <array>

namespace vesk::shell {

namespace {

// Looks a key press up in a small fixed table. The held modifiers are first cut down to the four
// that count and then compared for equality with each row, so one extra modifier prevents a match.
struct Entry {
    int key;
    Qt::KeyboardModifiers modifiers;
    ShortcutCommand command;
};

constexpr Qt::KeyboardModifiers kCompared =
    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;

// No two rows share both key and modifiers, so their order does not change the result today.
const std::array<Entry, 7> kTable = {{
    {Qt::Key_N, Qt::ControlModifier, ShortcutCommand::newProject},
    {Qt::Key_O, Qt::ControlModifier, ShortcutCommand::openProject},
    {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, ShortcutCommand::saveProjectAs},
    {Qt::Key_S, Qt::ControlModifier, ShortcutCommand::saveProject},
    {Qt::Key_I, Qt::ControlModifier, ShortcutCommand::import},
    {Qt::Key_R, Qt::NoModifier, ShortcutCommand::rotateClockwise},
    {Qt::Key_R, Qt::ShiftModifier, ShortcutCommand::rotateCounterClockwise},
}};

}  // namespace

std::optional<ShortcutCommand> matchShortcut(int key, Qt::KeyboardModifiers modifiers) {
    // Ctrl plus the keypad flag becomes Ctrl alone; Ctrl+Alt with S stays as it is, equals no row
    // and gives no command.
    const Qt::KeyboardModifiers held = modifiers & kCompared;
    for (const Entry& entry : kTable) {
        if (entry.key == key && entry.modifiers == held) {
            return entry.command;
        }
    }
    return std::nullopt;
}

int rotationDegrees(ShortcutCommand command) {
    switch (command) {
        case ShortcutCommand::rotateClockwise:
            return 90;
        case ShortcutCommand::rotateCounterClockwise:
            return -90;
        default:
            return 0;
    }
}

}  // namespace vesk::shell
