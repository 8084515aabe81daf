// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>
#include <vector>

#include "presets/preset_types.h"

namespace vesk::engine {

struct UserPresets {
    std::vector<PrinterPreset> printers;
    std::vector<InkPreset> inks;
    std::vector<QualityPreset> qualities;
};

// The operator's presets: one JSON file each under <user root>/presets/{printers,inks,qualities}/,
// named "<uuid>.json" after the engine-made id of the preset's reference. Nothing else there is
// read, and no name comes from anywhere but a reference the engine made.
class UserPresetFolder {
public:
    explicit UserPresetFolder(std::filesystem::path userRoot);

    // Every file that reads back as a preset of its folder, its id equal to its name; a damaged
    // file is passed over and left where it is.
    UserPresets load() const;

    // Atomic writes; throw std::runtime_error with the reason.
    void write(const PrinterPreset& printer) const;
    void write(const InkPreset& ink) const;
    void write(const QualityPreset& quality) const;
    // False when the file could not be removed (a missing one counts as removed).
    bool remove(PresetKind kind, const PresetRef& ref) const;

private:
    std::filesystem::path file(PresetKind kind, const PresetRef& ref) const;

    const std::filesystem::path _root;
};

}  // namespace vesk::engine
