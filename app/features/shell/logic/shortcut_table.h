// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <Qt>

namespace vesk::shell {

enum class ShortcutCommand {
    newProject,
    openProject,
    saveProjectAs,
    saveProject,
    import,
    rotateClockwise,
    rotateCounterClockwise
};

// The application's key table, tried in order; the first entry whose key and modifiers match
// wins. A combination matches only with exactly its modifiers held: Control, Alt, Shift and
// Meta are all compared, the keypad and group-switch flags ignored.
//   Ctrl+N new, Ctrl+O open, Ctrl+Shift+S save as, Ctrl+S save, Ctrl+I import,
//   R rotate by +90 degrees, Shift+R rotate by -90 degrees.
std::optional<ShortcutCommand> matchShortcut(int key, Qt::KeyboardModifiers modifiers);

// The degrees a rotate command turns by; 0 for the other commands.
int rotationDegrees(ShortcutCommand command);

}  // namespace vesk::shell
