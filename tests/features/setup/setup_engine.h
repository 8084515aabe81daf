// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// A driver catalogue for the add-printer wizard on top of the preset test engine: each driver
// answers its own printer draft, inks and qualities (with each quality's resolution), and every
// created printer gets a reference of its own. The preset engine's queue list, loading flag,
// selection, output-target and workspace-state functions stay as they are.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "preset_engine.h"

namespace vesk::test {

struct SetupDriver {
    std::string id = "driver-a";
    std::string name = "Driver A";
    std::string printerClass = "generic";
    std::vector<std::string> channels = {"C", "M", "Y", "K", "W"};
    std::vector<int> editableChannels = {1, 2, 3, 4, 5};
    std::string defaultQualityId = "";
    std::string tcpHost = "";
    int tcpPort = 0;
    // Rows the engine lists for the driver; the owner reference is filled in.
    std::vector<PresetRowSpec> inks;
    std::vector<PresetRowSpec> qualities;
    // Quality reference text to the resolution of its draft.
    std::map<std::string, std::string> resolutions;
};

class SetupEngine {
public:
    SetupEngine(FakeEngine& engine, PresetEngine& presets);
    SetupEngine(const SetupEngine&) = delete;
    SetupEngine& operator=(const SetupEngine&) = delete;
    ~SetupEngine();
    static SetupEngine& current();

    // Also gives the preset engine the driver profiles.
    void setDrivers(std::vector<SetupDriver> drivers);
    const SetupDriver* driver(const std::string& id) const;

    PresetEngine& presets;
    std::vector<SetupDriver> drivers;
    // Kinds (0 printer, 1 ink, 2 quality) whose lists the engine refuses with "list refused".
    std::set<int> refusedLists;
    // Creations answered before the engine refuses every further one; unlimited by default.
    int creationsAllowed = 1 << 30;
    // Each creation as the engine saw it, and the reference it answered.
    std::vector<std::map<std::string, std::string>> created;
    std::vector<std::string> createdRefs;
};

}  // namespace vesk::test
