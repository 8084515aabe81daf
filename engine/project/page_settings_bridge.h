// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <string>
#include <toml++/toml.h>

#include "project/project_document.h"

namespace vesk::engine {

// What the project store needs of the controller's print settings, which always belong to the
// active page. The project store keeps each page's settings as an opaque table and swaps them
// in and out through here. Called on the thread that drives the controller; revision() and
// invalidReason() from any thread. An implementation must not call back into the project store.
class PageSettingsBridge {
public:
    virtual ~PageSettingsBridge() = default;

    // The current settings, as a page keeps them in its project file.
    virtual toml::table capture() const = 0;
    // Makes a page's saved settings the current ones.
    virtual void restore(const toml::table& settings) = 0;
    // Changes whenever the current settings change (restore included); never blocks.
    virtual std::uint64_t revision() const = 0;

    // Why settings read from a file cannot be used; "" when they can.
    virtual std::string invalidReason(const toml::table&) const { return {}; }
    // The settings a page starts with when its artwork is imported.
    virtual toml::table settingsForArtwork(const ArtworkExtent&) const { return capture(); }
    // Saved settings of a page read back from a file, with the sizes it lacks (0, as older files
    // have them) filled in from its artwork.
    virtual toml::table completedSettings(const toml::table& settings, const ArtworkExtent&) const {
        return settings;
    }
    // Why saved settings cannot be used with the presets at hand; "" when they can.
    virtual std::string presetRemapReason(const toml::table&) const { return {}; }
    // Saved settings moved onto the presets at hand.
    virtual toml::table remapPresets(const toml::table& settings) const { return settings; }
};

}  // namespace vesk::engine
