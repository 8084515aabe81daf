// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "presets/preset_types.h"

namespace vesk::engine {

// What the workspace remembers between sessions, kept in <user root>/workspace.toml: the selected
// printer, ink and quality (reference texts, "" for none), each printer's output target, the flag
// stored with the local settings and the width of the settings dock. A printer's queue is part of
// the printer preset itself.
struct WorkspaceState {
    static constexpr double kDefaultDockWidth = 380;

    std::string printerRef;
    std::string inkRef;
    std::string qualityRef;
    // By printer reference; a printer without an entry prints to its physical output.
    std::map<std::string, OutputTarget> outputTargets;
    bool localSettingsSaved = false;
    double dockWidth = kDefaultDockWidth;

    OutputTarget outputTarget(const std::string& printerRef) const;
    bool operator==(const WorkspaceState&) const = default;
};

// A missing or damaged file reads as the defaults; values of the wrong type are dropped.
WorkspaceState readWorkspaceState(const std::filesystem::path& file);
// Atomic; throws std::runtime_error with the reason.
void writeWorkspaceState(const std::filesystem::path& file, const WorkspaceState& state);

}  // namespace vesk::engine
