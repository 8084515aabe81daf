// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Print settings, copies, the option lists of the driver catalogue and the print-engine options
// of a printer at a resolution. Every function tolerates a null controller and null arguments;
// nothing here lets an exception out.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/engine_exports.h"
#include "api/export_guard.h"
#include "controller.h"
#include "jobs/preset_output_selection.h"
#include "jobs/print_refusal.h"
#include "presets/preset_library.h"
#include "presets/workspace_selection.h"
#include "settings/driver_catalog.h"
#include "settings/page_settings.h"
#include "text/engine_text.h"

using vesk::engine::CatalogOption;
using vesk::engine::copyText;
using vesk::engine::DriverCatalog;
using vesk::engine::DriverProfile;
using vesk::engine::DriverResolution;
using vesk::engine::guarded;
using vesk::engine::handOut;
using vesk::engine::noRows;
using vesk::engine::PageSettings;
using vesk::engine::PresetRef;
using vesk::engine::readText;
using vesk::engine::reported;
using vesk::engine::RuntimeSequence;
using vesk::engine::writeError;

namespace {

// Shared by the catalogue check and the preset library check, so the application sees one sentence
// for both kinds of waiting.
constexpr const char* kNotReady = "Driver catalogue is not ready.";

// The catalogue once the runtime has finished reading it; otherwise null, with why in `why`.
std::shared_ptr<const DriverCatalog> readyCatalog(const RipController& controller,
                                                  std::string* why) {
    // The runtime codes are compared by order: any code from ready upwards passes. A new state has
    // to be placed on the correct side of ready.
    if (controller.runtime.code() < RuntimeSequence::ready) {
        *why = kNotReady;
        return nullptr;
    }
    // Past the ready state the catalogue can still be null because reading it failed. `why` is
    // only written when null is returned, so callers must not read it otherwise.
    std::shared_ptr<const DriverCatalog> catalog = controller.catalog.catalog();
    if (catalog == nullptr) {
        // An empty failure text is replaced, so a null catalogue always comes with a non-empty
        // reason. incompatibility relies on this, because its empty text means that everything
        // fits.
        const std::string failure = controller.catalog.failure();
        *why = failure.empty() ? kNotReady : failure;
    }
    return catalog;
}

std::shared_ptr<const DriverCatalog> readyCatalog(const RipController& controller) {
    // For callers that answer "not ready" with an empty list or null and have nowhere to put the
    // reason.
    std::string ignored;
    return readyCatalog(controller, &ignored);
}

// Hands out rows the application releases with rip_free_option_array.
int optionRows(const std::vector<CatalogOption>& options, RipOptionItem** rows) {
    return handOut(options, rows, [](RipOptionItem& row, const CatalogOption& option) {
        row.value = copyText(option.value);
        row.label = copyText(option.label);
        // Lists built in this file set the number to 0; layer orders and the lists of a resolution
        // bring theirs from the catalogue.
        row.number = option.number;
    });
}

// A list drawn from the catalogue; empty (count 0, no rows) until it is ready.
template <typename Pick>
int catalogList(RipController* controller, RipOptionItem** rows, Pick pick) {
    return guarded(controller, noRows(rows), [&](RipController& guardedController) {
        // This pointer has to live until the rows are copied: the profile given to pick is a
        // reference that may lead into the catalogue.
        const std::shared_ptr<const DriverCatalog> catalog = readyCatalog(guardedController);
        if (catalog == nullptr) {
            return 0;
        }
        // Taken once, so the profile in use and pick both work from the same settings.
        const PageSettings settings = guardedController.settings.current();
        // pick is only called with a catalogue present, so it needs no null check of its own. It
        // returns the options by value, and they last until optionRows has copied them.
        return optionRows(pick(*catalog, profileInUse(settings, *catalog), settings), rows);
    });
}

int profileList(RipController* controller, RipOptionItem** rows) {
    return catalogList(controller, rows,
                       [](const DriverCatalog& catalog, const DriverProfile&, const PageSettings&) {
                           // The profile in use and the settings are ignored here: the list covers
                           // the whole catalogue, with the id as value and the name as label.
                           std::vector<CatalogOption> options;
                           for (const DriverProfile& profile : catalog.profiles()) {
                               options.push_back({profile.id, profile.name, 0});
                           }
                           return options;
                       });
}

// Why the current settings do not fit the selected presets, or the selected printer lacks the
// quality or ink a print needs; "" when they fit.
std::string incompatibility(const RipController& controller) {
    std::string why;
    // Only whether there is a catalogue matters here, and why not; the pointer itself is dropped.
    if (readyCatalog(controller, &why) == nullptr) {
        return why;
    }
    // The catalogue and the preset library become ready separately, so a usable catalogue is not
    // enough to judge the selection.
    if (!controller.presets.ready()) {
        return kNotReady;
    }
    // Known before any print starts, so the application can say so instead of printing: a
    // missing printer as much as a missing quality or ink.
    return vesk::engine::presetRefusal(
               controller.selection, controller.settings.current(),
               vesk::engine::PresetOutputSelection(controller.selection).current())
        .reason;
}

// A printer reference is "<origin>:<id>": a user printer, or a driver profile of the catalogue
// ("driver:" or "system:").
const DriverProfile* referencedProfile(const RipController& controller,
                                       const DriverCatalog& catalog, const std::string& ref) {
    // A text such as "driver:abc" is split into its origin and the id "abc"; a text that does not
    // parse names no printer and gives null.
    const std::optional<PresetRef> parsed = PresetRef::parse(ref);
    if (!parsed) {
        return nullptr;
    }
    // The id of a user printer names the printer and not its driver, so the library has to
    // translate it first. The other origins carry the profile id directly.
    if (parsed->origin == vesk::engine::PresetOrigin::user) {
        try {
            return catalog.profile(controller.presets.driverIdOf(ref));
        } catch (const vesk::engine::PresetError&) {
            // A user printer the library does not know is treated like an unknown profile, so the
            // caller has one case to report. Other exceptions pass through to the guard.
            return nullptr;
        }
    }
    // The result points into the catalogue, so the caller must keep its shared pointer for as long
    // as it uses the profile. Null means the id is unknown.
    return catalog.profile(parsed->id);
}

}  // namespace

void rip_controller_get_settings(RipController* controller, RipPrintSettings* settings) noexcept {
    // Without a block there is nothing to fill. If the guarded part fails instead, the caller gets
    // no sign of it, as the function returns void.
    if (settings == nullptr) {
        return;
    }
    guarded(controller, false, [&](RipController& guardedController) {
        // Taken directly and not through readyCatalog, so settings can be read while the catalogue
        // is still loading; withEngineFields is then given a null pointer.
        const std::shared_ptr<const DriverCatalog> catalog = guardedController.catalog.catalog();
        writePageSettings(withEngineFields(guardedController.settings.current(), catalog.get()),
                          *settings);
        return true;
    });
}

int32_t rip_controller_set_settings(RipController* controller, RipPrintSettings* settings,
                                    char** error) noexcept {
    return reported(controller, error, int32_t{-1}, [&](RipController& guardedController) {
        // Tested inside the guard, so a missing controller is dealt with before missing settings.
        if (settings == nullptr) {
            writeError(error, "No print settings were given.");
            return int32_t{-1};
        }
        // Only read: the block and its texts stay the application's.
        const PageSettings received = vesk::engine::readPageSettings(*settings);
        // An empty reason means the values are valid. Each refusal below returns before
        // setCurrent, so rejected settings leave the current ones unchanged.
        const std::string reason = vesk::engine::invalidReason(received);
        if (!reason.empty()) {
            writeError(error, reason);
            return int32_t{-1};
        }
        // A profile is looked at as it is chosen, not first when a page is printed through it.
        if (received.cmykProfilePath != guardedController.settings.current().cmykProfilePath) {
            // Only a changed path is examined. Resending the current one, say with just another
            // resolution, is not refused because of the profile file.
            const std::string why = guardedController.icc.choiceRefusal(received.cmykProfilePath);
            if (!why.empty()) {
                writeError(error,
                           "Invalid print settings: \"cmykProfilePath\" names no usable ICC "
                           "profile: " +
                               why);
                return int32_t{-1};
            }
        }
        // Stored with the engine's own fields already decided, so an unchanged page resent with
        // what the engine reported does not count as an edit.
        const std::shared_ptr<const DriverCatalog> catalog = guardedController.catalog.catalog();
        // This replaces the current settings; rip_controller_save_settings is the separate call
        // for saving them.
        guardedController.settings.setCurrent(withEngineFields(received, catalog.get()));
        return int32_t{0};
    });
}

bool rip_controller_save_settings(RipController* controller) noexcept {
    return guarded(controller, false, [](RipController& guardedController) {
        return guardedController.settings.save();
    });
}

char* rip_controller_settings_level(RipController* controller) noexcept {
    return guarded(controller, static_cast<char*>(nullptr), [](RipController& guardedController) {
        // Decided by whether saved settings exist, not by comparing values: saved settings equal
        // to the defaults still count as "user".
        return copyText(guardedController.settings.hasSaved() ? "user" : "system");
    });
}

int rip_controller_print_copies(RipController* controller) noexcept {
    return guarded(
        controller, vesk::engine::SettingsStore::kMinCopies,
        [](RipController& guardedController) { return guardedController.settings.printCopies(); });
}

void rip_controller_set_print_copies(RipController* controller, int copies) noexcept {
    guarded(controller, false, [&](RipController& guardedController) {
        // The number goes to the store as given and no refusal comes back;
        // rip_controller_print_copies tells which value is in force.
        guardedController.settings.setPrintCopies(copies);
        return true;
    });
}

int rip_controller_get_resolution_options(RipController* controller,
                                          RipOptionItem** rows) noexcept {
    // These are the resolutions of the profile the settings lead to, not of the selected printer,
    // which only the driver options below take into account.
    return catalogList(controller, rows,
                       [](const DriverCatalog&, const DriverProfile& profile, const PageSettings&) {
                           std::vector<CatalogOption> options;
                           for (const DriverResolution& resolution : profile.resolutions) {
                               options.push_back({resolution.id, resolution.label, 0});
                           }
                           return options;
                       });
}

// The driver the pages may print with: the selected printer's, else the one the settings name.
// It follows the selection, not the page shown, so a page of another driver reads as such.
int rip_controller_get_driver_options(RipController* controller, RipOptionItem** rows) noexcept {
    // Does not use catalogList, because that helper takes the profile from the settings while here
    // the selected printer comes first.
    return guarded(controller, noRows(rows), [&](RipController& guardedController) {
        const std::shared_ptr<const DriverCatalog> catalog = readyCatalog(guardedController);
        if (catalog == nullptr) {
            return 0;
        }
        const std::optional<vesk::engine::PrinterPreset> printer =
            guardedController.selection.selectedPrinter();
        // Null in two cases: no printer is selected, or its driver is not in the catalogue. Both
        // fall back to the profile in use.
        const DriverProfile* selected = printer ? catalog->profile(printer->driverId) : nullptr;
        const DriverProfile& profile =
            selected != nullptr ? *selected
                                : profileInUse(guardedController.settings.current(), *catalog);
        // Once the catalogue is ready the list holds exactly one row, so the application has a
        // driver to show but no choice to offer.
        return optionRows(std::vector<CatalogOption>{{profile.id, profile.name, 0}}, rows);
    });
}

int rip_controller_get_layer_order_options(RipController* controller,
                                           RipOptionItem** rows) noexcept {
    return catalogList(controller, rows,
                       [](const DriverCatalog&, const DriverProfile& profile, const PageSettings&) {
                           // The lambda returns a copy of the list, so the catalogue's own list is
                           // not touched.
                           return profile.layerOrders;
                       });
}

// The user printers, by reference.
int rip_controller_get_printer_profile_options(RipController* controller,
                                               RipOptionItem** rows) noexcept {
    return guarded(controller, noRows(rows), [&](RipController& guardedController) {
        // The rows come from the preset library, yet the list also waits for the catalogue, so
        // printers do not appear before their drivers can be looked up.
        if (readyCatalog(guardedController) == nullptr || !guardedController.presets.ready()) {
            return 0;
        }
        std::vector<CatalogOption> options;
        for (const vesk::engine::PresetRow& row :
             guardedController.presets.rows(vesk::engine::PresetKind::printer, "")) {
            // The value is the full reference, the form rip_controller_get_print_engine_options
            // expects for its printer.
            options.push_back({row.ref, row.name, 0});
        }
        return optionRows(options, rows);
    });
}

int rip_controller_get_system_printer_profile_options(RipController* controller,
                                                      RipOptionItem** rows) noexcept {
    // The values are profile ids of the catalogue, not references with an origin like those of the
    // user printers above.
    return profileList(controller, rows);
}

int rip_controller_enumerate_printers(RipController* controller, RipPrinterInfo** rows) noexcept {
    return guarded(controller, noRows(rows), [&](RipController& guardedController) {
        const std::shared_ptr<const DriverCatalog> catalog = readyCatalog(guardedController);
        if (catalog == nullptr) {
            return 0;
        }
        // The id is copied once, and the row whose profile has the same id gets the flag.
        const std::string inUse = profileInUse(guardedController.settings.current(), *catalog).id;
        return handOut(catalog->profiles(), rows,
                       [&](RipPrinterInfo& row, const DriverProfile& profile) {
                           row.engineText0 = copyText(profile.id);
                           row.engineText8 = copyText(profile.name);
                           row.engineText16 = copyText(profile.printerClass);
                           row.engineFlag = profile.id == inUse;
                       });
    });
}

// The selected user printer; without one, the catalogue's profile in use.
char* rip_controller_printer_profile_name(RipController* controller) noexcept {
    return guarded(controller, static_cast<char*>(nullptr), [](RipController& guardedController) {
        // Asked before the catalogue, so the name of a selected printer is available even while
        // the catalogue is loading.
        if (const auto printer = guardedController.selection.selectedPrinter()) {
            return copyText(printer->name);
        }
        const std::shared_ptr<const DriverCatalog> catalog = readyCatalog(guardedController);
        // Null tells the application that there is no name yet; it is not an error text.
        return catalog == nullptr
                   ? nullptr
                   : copyText(profileInUse(guardedController.settings.current(), *catalog).name);
    });
}

bool rip_controller_current_printer_profile_is_system(RipController* controller) noexcept {
    return guarded(controller, false, [](RipController& guardedController) {
        // False while the catalogue is not ready, even with no printer selected, so false alone
        // does not mean that a user printer is in use.
        return readyCatalog(guardedController) != nullptr &&
               !guardedController.selection.selectedPrinter().has_value();
    });
}

bool rip_controller_printer_setup_required(RipController* controller) noexcept {
    return guarded(controller, false, [](RipController& guardedController) {
        return guardedController.presets.setupRequired();
    });
}

bool rip_controller_driver_catalog_loading(RipController* controller) noexcept {
    return guarded(controller, false, [](RipController& guardedController) {
        // Judged by the runtime code alone. If reading the catalogue failed but the code has
        // reached ready, this is false, and the reason comes from
        // rip_controller_preset_compatibility_error.
        return guardedController.runtime.code() < RuntimeSequence::ready;
    });
}

bool rip_controller_preset_selection_compatible(RipController* controller) noexcept {
    return guarded(controller, false, [](RipController& guardedController) {
        // Uses the same check as the error text below, so the flag and the message follow the same
        // rules. A null controller counts as not compatible.
        return incompatibility(guardedController).empty();
    });
}

char* rip_controller_preset_compatibility_error(RipController* controller) noexcept {
    // Null means "compatible" in this function, so a missing controller has to be answered with a
    // text.
    if (controller == nullptr) {
        return copyText("No controller.");
    }
    return guarded(controller, static_cast<char*>(nullptr), [](RipController& guardedController) {
        const std::string why = incompatibility(guardedController);
        // The empty reason becomes null, so the application tests for null and never has to show a
        // blank message.
        return why.empty() ? nullptr : copyText(why);
    });
}

bool rip_controller_get_print_engine_options(RipController* controller, char* printerRef,
                                             char* resolution, RipPrintEngineOptions* options,
                                             char** error) noexcept {
    // Tested before the guard, so a missing block is reported even when the controller is missing
    // too.
    if (options == nullptr) {
        writeError(error, "No options block was given.");
        return false;
    }
    return reported(controller, error, false, [&](RipController& guardedController) {
        std::string why;
        // Takes the form that gives a reason, since this function can pass it on through error.
        const std::shared_ptr<const DriverCatalog> catalog = readyCatalog(guardedController, &why);
        if (catalog == nullptr) {
            writeError(error, why);
            return false;
        }
        const std::string ref = readText(printerRef);
        // The profile and the resolution found below both point into the catalogue held above, so
        // they are only used within this callback.
        const DriverProfile* profile = referencedProfile(guardedController, *catalog, ref);
        if (profile == nullptr) {
            writeError(error, "Unknown printer: \"" + ref + "\".");
            return false;
        }
        const std::string wanted = readText(resolution);
        // The resolution is looked up within this printer's profile, so an id known only to
        // another driver is refused.
        const DriverResolution* mode = profile->resolution(wanted);
        if (mode == nullptr) {
            writeError(error, "\"" + profile->name + "\" has no options for this resolution: \"" +
                                  wanted + "\".");
            return false;
        }
        *options = RipPrintEngineOptions{};
        // The block is cleared only after every refusal has passed, so a refused call leaves it as
        // it was. Should a later list fail, the lists not yet filled read as count 0 without rows.
        // Clearing overwrites old row pointers without releasing them, so the caller has to
        // release earlier rows first.
        options->inputSlotCount = optionRows(mode->inputSlots, &options->inputSlots);
        options->ditherCount = optionRows(mode->dithers, &options->dithers);
        options->weaveCount = optionRows(mode->weaves, &options->weaves);
        options->directionCount = optionRows(mode->directions, &options->directions);
        options->featherSupported = mode->featherSupported;
        return true;
    });
}
