// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "settings_store_bridge.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

#include "abi/rip_setting_choices.h"
#include "presets/workspace_selection.h"
#include "project/stored_settings_toml.h"
#include "settings/driver_catalog_loader.h"
#include "settings/page_settings_toml.h"
#include "settings/settings_store.h"

namespace vesk::engine {

namespace {

// Carries print settings between the store's live record and the TOML tables the project keeps,
// going through PageSettings in both directions. Pages that need a size get it from
// takeDefaultPage first, and only then does placeArtwork fit the artwork to it. The remap methods
// share one test, presetRemapReason: an empty reason means the settings pass through unchanged.
// Only restore and takeSelection write to the store; the other methods hand back a table or a text
// and leave the store as it was.
bool sized(double width, double height) {
    return width > 0 && height > 0;
}

// The remainder is taken twice because % keeps the sign in C++: -90 gives -90, then 270, and
// counts as turned. 450 becomes 90 and counts too, while 180 does not.
bool turnedOnItsSide(int32_t degrees) {
    const int32_t normalised = ((degrees % 360) + 360) % 360;
    return normalised == 90 || normalised == 270;
}

// The artwork at its own size in the orientation it is placed in, at the page's corner and
// scaled down to fit the page.
void placeArtwork(PageSettings& s, const ArtworkExtent& artwork) {
    // The record holds the size of the artwork as placed, so a quarter turn swaps the sides before
    // the fit is worked out. If either size is unknown (0), the scaling is skipped, which also
    // avoids a division by zero.
    double width = artwork.widthMM;
    double height = artwork.heightMM;
    if (turnedOnItsSide(s.imageRotationDegrees)) {
        std::swap(width, height);
    }
    if (sized(width, height) && sized(s.pageWidthMM, s.pageHeightMM)) {
        // One factor for both sides keeps the proportions, and the 1.0 stops small artwork from
        // being enlarged. Artwork of 400 x 200 on a page of 300 x 1000 gives min(1, 0.75, 5) =
        // 0.75, so 300 x 150.
        const double scale = std::min({1.0, s.pageWidthMM / width, s.pageHeightMM / height});
        width *= scale;
        height *= scale;
    }
    s.imageXMM = 0;
    s.imageYMM = 0;
    s.imageWidthMM = width;
    s.imageHeightMM = height;
}

void takeRatio(PageSettings& s, const ArtworkExtent& artwork) {
    if (artwork.width > 0 && artwork.height > 0) {
        // The cast comes before the division, so whole-number sizes of 3 by 2 give 1.5 and not 1.
        // The sides are not swapped for rotation here; with an unknown size the earlier ratio
        // stays.
        s.imageSourceAspectRatio = static_cast<double>(artwork.width) / artwork.height;
    }
}

}  // namespace

void SettingsStoreBridge::takeDefaultPage(PageSettings& s) const {
    // Held in a local for the whole method, because the selected profile below is looked up in it.
    const auto catalog = _catalog.catalog();
    if (catalog == nullptr) {
        return;
    }
    const std::optional<PrinterPreset> printer = _selection.selectedPrinter();
    const DriverProfile* selected = printer ? catalog->profile(printer->driverId) : nullptr;
    // A selected printer whose driver is not in the catalogue counts as no printer: the driver
    // then comes from the settings, and `preferred` passes over the printer's own sizes as well.
    const DriverProfile& driver = selected != nullptr ? *selected : profileInUse(s, *catalog);
    const auto preferred = [&](double own, double ofDriver) {
        return selected != nullptr && own > 0 ? own : ofDriver;
    };
    const double widest = preferred(printer ? printer->maxPageWidthMM : 0, driver.maxPageWidthMM);
    const double width =
        preferred(printer ? printer->defaultPageWidthMM : 0, driver.defaultPageWidthMM);
    const double height =
        preferred(printer ? printer->defaultPageHeightMM : 0, driver.defaultPageHeightMM);
    // Width and height are replaced together or not at all. A default width of 1000 with a widest
    // page of 600 gives 600; a widest page of 0 means no limit. The height is not limited.
    if (sized(width, height)) {
        s.pageWidthMM = widest > 0 ? std::min(width, widest) : width;
        s.pageHeightMM = height;
    }
}

StoredSettings SettingsStoreBridge::capture() const {
    return storedSettings(toToml(_settings.current()));
}

// Restoring settings equal to the current ones does not raise the revision, since setCurrent marks
// nothing when nothing changed.
void SettingsStoreBridge::restore(const StoredSettings& settings) {
    // The project store has checked the table with invalidReason before it gets here. A page
    // coming back takes the colour of the ink selected now, which is what it prints with.
    _settings.setCurrent(
        withEngineFields(_selection.withSelectedCalibration(pageSettingsFromToml(tomlOf(settings))),
                         _catalog.catalog().get()));
}

std::uint64_t SettingsStoreBridge::revision() const {
    return _settings.revision();
}

std::string SettingsStoreBridge::invalidReason(const StoredSettings& settings) const {
    try {
        // The qualified name is needed: inside the class the plain name finds this member, not the
        // free function that checks a PageSettings.
        return vesk::engine::invalidReason(pageSettingsFromToml(tomlOf(settings)));
    } catch (const std::exception& error) {
        // Settings that cannot be read are reported as a reason like any other, so the caller has
        // one kind of answer to handle.
        return error.what();
    }
}

StoredSettings SettingsStoreBridge::settingsForArtwork(const ArtworkExtent& artwork,
                                                       NewPageLayout layout) const {
    // A new page keeps the current settings but is a page of its own: the printer's default
    // page (the one it carries where none is known yet) and its artwork's own size on it.
    PageSettings settings = _settings.current();
    // The page has to be settled before placeArtwork runs, since the artwork is scaled to whatever
    // page size the record holds by then.
    takeDefaultPage(settings);
    takeRatio(settings, artwork);
    // This must come before placeArtwork, which reads the rotation: a leftover 90 degrees would
    // swap the sides of artwork meant to be placed as drawn. Other layouts keep the rotation,
    // mirroring and repeats of the current settings.
    if (layout == NewPageLayout::asDrawn) {
        settings.imageRotationDegrees = 0;
        settings.imageMirrorHorizontal = false;
        settings.autoMirrorByLayerOrder = false;
        settings.layoutRepeatMode = rip_choice::kSingle;
        settings.layoutArrayColumns = 1;
        settings.layoutArrayRows = 1;
    }
    placeArtwork(settings, artwork);
    return storedSettings(toToml(settings));
}

StoredSettings SettingsStoreBridge::completedSettings(const StoredSettings& saved,
                                                      const ArtworkExtent& artwork) const {
    PageSettings settings;
    try {
        settings = pageSettingsFromToml(tomlOf(saved));
    } catch (const std::exception&) {
        // A table that cannot be read goes back untouched instead of being replaced by defaults.
        return saved;
    }
    // The ratio is the artwork's, whatever the file says; sizes the file carries stay.
    takeRatio(settings, artwork);
    // One missing side is enough to replace the whole page size. The page is completed before the
    // artwork, which may need it for its scale.
    if (!sized(settings.pageWidthMM, settings.pageHeightMM)) {
        takeDefaultPage(settings);
    }
    // Placing the artwork anew also moves it to the page's corner, so a saved position survives
    // only together with a saved size.
    if (!sized(settings.imageWidthMM, settings.imageHeightMM)) {
        placeArtwork(settings, artwork);
    }
    return storedSettings(toToml(settings));
}

std::string SettingsStoreBridge::presetRemapReason(const StoredSettings& settings) const {
    const auto catalog = _catalog.catalog();
    const PageSettings page = pageSettingsFromToml(tomlOf(settings));
    if (catalog == nullptr) {
        return {};
    }
    // A page that names no driver was set up for the catalogue's default one.
    const DriverProfile* driver = page.printerDriver.empty() ? &catalog->defaultProfile()
                                                             : catalog->profile(page.printerDriver);
    const std::optional<PrinterPreset> printer = _selection.selectedPrinter();
    // Tested before the comparison below, which reads the driver's id.
    if (driver == nullptr) {
        return "The project was set up for the printer \"" + page.printerDriver +
               "\", which is not available; its pages will use \"" +
               (printer ? printer->name : catalog->defaultProfile().name) + "\".";
    }
    // The comparison is by driver, so two printers of the same driver need no remap. Without a
    // selected printer, a known driver is kept.
    if (printer && printer->driverId != driver->id) {
        return "The project was set up for a printer of the driver \"" + driver->name +
               "\"; its pages will use the selected printer \"" + printer->name + "\".";
    }
    return {};
}

StoredSettings SettingsStoreBridge::remapPresets(const StoredSettings& settings) const {
    // The reason is also empty while there is no catalogue, so the steps below are reached only
    // after one was found.
    if (presetRemapReason(settings).empty()) {
        return settings;
    }
    const auto catalog = _catalog.catalog();
    PageSettings page = pageSettingsFromToml(tomlOf(settings));
    if (_selection.selectedPrinter()) {
        page = _selection.withSelection(std::move(page));
    } else {
        // The new driver id goes in first, so that withEngineFields works on the driver the page
        // will use.
        page.printerDriver = catalog->defaultProfile().id;
        page = withEngineFields(std::move(page), catalog.get());
    }
    return storedSettings(toToml(page));
}

StoredSettings SettingsStoreBridge::selectionOverCurrent() const {
    // The same combination as takeSelection, but returned to the caller instead of stored.
    return storedSettings(toToml(_selection.withSelection(_settings.current())));
}

StoredSettings SettingsStoreBridge::followSelection(const StoredSettings& settings,
                                                    const StoredSettings& before) const {
    // `before` matters only when a remap is due and a printer is selected. Otherwise remapPresets
    // decides: it returns the settings unchanged or moves them to the default driver.
    if (presetRemapReason(settings).empty() || !_selection.selectedPrinter()) {
        return remapPresets(settings);
    }
    return storedSettings(toToml(_selection.withSelectionChanges(
        pageSettingsFromToml(tomlOf(settings)), pageSettingsFromToml(tomlOf(before)))));
}

void SettingsStoreBridge::takeSelection() {
    _settings.setCurrent(_selection.withSelection(_settings.current()));
}

}  // namespace vesk::engine
