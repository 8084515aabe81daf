// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <string>

#include "project/project_document.h"

namespace vesk::engine {

// How a new page is laid out: like the current page (its turn, mirror and repeats), or as its
// artwork was drawn (upright, unmirrored, once, at its own size), for charts the engine draws.
enum class NewPageLayout { likeCurrentPage, asDrawn };

// What the project store needs of the controller's print settings, which always belong to the
// active page. The project store keeps each page's settings as an opaque table (StoredSettings) and
// swaps them in and out through here. Called on the thread that drives the controller; revision()
// and invalidReason() from any thread. An implementation must not call back into the project store.
class PageSettingsBridge {
public:
    virtual ~PageSettingsBridge() = default;

    // The current settings, as a page keeps them in its project file.
    virtual StoredSettings capture() const = 0;
    // Makes a page's saved settings the current ones.
    virtual void restore(const StoredSettings& settings) = 0;
    // Changes whenever the current settings change (restore included); never blocks.
    virtual std::uint64_t revision() const = 0;

    // Why settings read from a file cannot be used; "" when they can.
    virtual std::string invalidReason(const StoredSettings&) const { return {}; }
    // The settings a page starts with when its artwork is imported.
    virtual StoredSettings settingsForArtwork(const ArtworkExtent&, NewPageLayout) const {
        return capture();
    }
    // Saved settings of a page read back from a file, with the sizes it lacks (0, as older files
    // have them) filled in from its artwork.
    virtual StoredSettings completedSettings(const StoredSettings& settings,
                                             const ArtworkExtent&) const {
        return settings;
    }
    // Why saved settings cannot be used with the presets at hand; "" when they can.
    virtual std::string presetRemapReason(const StoredSettings&) const { return {}; }
    // Saved settings moved onto the presets at hand.
    virtual StoredSettings remapPresets(const StoredSettings& settings) const { return settings; }
    // The current settings with the selected presets over them.
    virtual StoredSettings selectionOverCurrent() const { return capture(); }
    // Saved settings moved onto the presets at hand as the active page was, `before` being the
    // former selection over it: only the values the presets now give differently change.
    virtual StoredSettings followSelection(const StoredSettings& settings,
                                           const StoredSettings& /*before*/) const {
        return remapPresets(settings);
    }
    // Makes the current settings those of the presets the workspace has selected.
    virtual void takeSelection() {}
};

}  // namespace vesk::engine
