// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "presets/workspace_state.h"

#include <cmath>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <toml++/toml.h>

#include "base/file_io.h"

namespace vesk::engine {

namespace {

// Turns the workspace's remembered selection into a TOML document and back. Reading starts from a
// default state and overwrites it key by key, so an unusable file or value costs only what it
// held, while writing builds the whole text first and reports a failure by throwing. Both
// directions share these two words, and a respelled one would make stored entries unreadable. The
// other keys are spelled out once in the reader and once in the writer and must stay the same in
// both.
constexpr const char* kPhysical = "physicalQueue";
constexpr const char* kFile = "printToFile";

}  // namespace

OutputTarget WorkspaceState::outputTarget(const std::string& printer) const {
    const auto found = outputTargets.find(printer);
    return found == outputTargets.end() ? OutputTarget::physicalQueue : found->second;
}

WorkspaceState readWorkspaceState(const std::filesystem::path& file) {
    WorkspaceState state;
    std::error_code error;
    // The error_code overload keeps an unreachable path from throwing; a directory at this path
    // also reads as the defaults.
    if (!std::filesystem::is_regular_file(file, error)) {
        return state;
    }
    toml::table root;
    try {
        root = readTomlFile(file, kMostStoredSettingsBytes);
    } catch (const std::exception&) {
        return state;  // a damaged file is no remembered state
    }
    state.printerRef = root["printer"].value_or(std::string());
    state.inkRef = root["ink"].value_or(std::string());
    state.qualityRef = root["quality"].value_or(std::string());
    state.localSettingsSaved = root["local_settings_saved"].value_or(false);
    const double width = root["dock_width"].value_or(WorkspaceState::kDefaultDockWidth);
    // TOML can spell inf and nan, which value_or returns as ordinary doubles, so they are replaced
    // here.
    state.dockWidth = std::isfinite(width) ? width : WorkspaceState::kDefaultDockWidth;
    if (const toml::table* targets = root["output_targets"].as_table()) {
        for (const auto& [printer, node] : *targets) {
            const std::string target = node.value_or(std::string());
            // An unknown word, or a value that is no string and so reads as "", makes no entry;
            // outputTarget then answers physicalQueue for that printer.
            if (target == kFile || target == kPhysical) {
                state.outputTargets[std::string(printer.str())] =
                    target == kFile ? OutputTarget::printToFile : OutputTarget::physicalQueue;
            }
        }
    }
    return state;
}

void writeWorkspaceState(const std::filesystem::path& file, const WorkspaceState& state) {
    toml::table targets;
    for (const auto& [printer, target] : state.outputTargets) {
        targets.insert(printer, target == OutputTarget::printToFile ? kFile : kPhysical);
    }
    toml::table root{
        {"printer", state.printerRef},   {"ink", state.inkRef},
        {"quality", state.qualityRef},   {"local_settings_saved", state.localSettingsSaved},
        {"dock_width", state.dockWidth}, {"output_targets", std::move(targets)},
    };
    std::ostringstream text;
    text << "# The workspace's selection, kept by the engine between sessions.\n" << root << "\n";
    try {
        writeFileAtomically(file, text.str());
    } catch (const std::exception& failure) {
        throw std::runtime_error(std::string("The workspace state could not be saved: ") +
                                 failure.what());
    }
}

}  // namespace vesk::engine
