// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Print settings, copies, the option lists of the driver catalogue and the print-engine options
// of a printer at a resolution.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "controller.h"
#include "driver_catalog.h"
#include "engine_exports.h"
#include "engine_text.h"
#include "page_settings.h"

using vesk::engine::CatalogOption;
using vesk::engine::copyText;
using vesk::engine::DriverCatalog;
using vesk::engine::DriverProfile;
using vesk::engine::DriverResolution;
using vesk::engine::PageSettings;
using vesk::engine::readText;
using vesk::engine::RuntimeSequence;
using vesk::engine::writeError;

namespace {

// Serves two cases: the runtime has not reached `ready`, or it has but there is neither a
// catalogue nor a recorded failure.
constexpr const char* kNotReady = "Driver catalogue is not ready.";

// The catalogue once the runtime has finished reading it; otherwise null, with why in `why`.
std::shared_ptr<const DriverCatalog> readyCatalog(RipController* controller, std::string* why) {
    // The readiness codes are compared by order, so every code from `ready` upwards goes on to the
    // catalogue itself, which can still be null.
    if (controller->runtime.code() < RuntimeSequence::ready) {
        *why = kNotReady;
        return nullptr;
    }
    // The shared pointer keeps this catalogue alive for as long as the caller holds it. Callers
    // keep it in a local while they use profiles, since those are references or pointers into it.
    std::shared_ptr<const DriverCatalog> catalog = controller->catalog.catalog();
    if (catalog == nullptr) {
        const std::string failure = controller->catalog.failure();
        *why = failure.empty() ? kNotReady : failure;
    }
    return catalog;
}

// For callers that answer with an empty result and have no place to put the reason.
std::shared_ptr<const DriverCatalog> readyCatalog(RipController* controller) {
    std::string ignored;
    return readyCatalog(controller, &ignored);
}

// Hands out rows the application releases with rip_free_option_array.
int optionRows(const std::vector<CatalogOption>& options, RipOptionItem** rows) {
    *rows = nullptr;
    // Leaves before calloc, which may return a non-null block for zero items; no options must come
    // out as a count of 0 with null rows.
    if (options.empty()) {
        return 0;
    }
    // calloc zeroes the block, so a field not set below is zero or null when the application reads
    // it.
    auto* block = static_cast<RipOptionItem*>(std::calloc(options.size(), sizeof(RipOptionItem)));
    if (block == nullptr) {
        return 0;
    }
    for (size_t i = 0; i < options.size(); ++i) {
        // Each row gets copies of its texts, because `options` is often a temporary list that is
        // gone once the export returns.
        block[i].value = copyText(options[i].value);
        block[i].label = copyText(options[i].label);
        block[i].number = options[i].number;
    }
    *rows = block;
    return static_cast<int>(options.size());
}

// A list drawn from the catalogue; empty (count 0, no rows) until it is ready.
template <typename Pick>
int catalogList(RipController* controller, RipOptionItem** rows, Pick pick) {
    // `rows` is checked and set to null before anything else is looked at, so every later early
    // return leaves the caller with a count of 0 and no stale pointer.
    if (rows == nullptr) {
        return 0;
    }
    *rows = nullptr;
    if (controller == nullptr) {
        return 0;
    }
    const std::shared_ptr<const DriverCatalog> catalog = readyCatalog(controller);
    if (catalog == nullptr) {
        return 0;
    }
    // One copy of the settings serves both the choice of profile and `pick`, so the two cannot see
    // different pages if the settings change meanwhile.
    const PageSettings settings = controller->settings.current();
    return optionRows(pick(*catalog, profileInUse(settings, *catalog), settings), rows);
}

// Lists the whole catalogue, whichever profile is in use; `number` has no meaning for a profile
// and is 0.
int profileList(RipController* controller, RipOptionItem** rows) {
    return catalogList(controller, rows,
                       [](const DriverCatalog& catalog, const DriverProfile&, const PageSettings&) {
                           std::vector<CatalogOption> options;
                           for (const DriverProfile& profile : catalog.profiles()) {
                               options.push_back({profile.id, profile.name, 0});
                           }
                           return options;
                       });
}

// User printers are kept as one JSON file each; the setup is needed until there is one.
bool userPrinterExists(const std::string& userRoot) {
    // The error code replaces exceptions: a folder that does not exist sets it, the loop never
    // starts and the answer is false. An error while stepping to the next entry ends the search
    // the same way.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(userRoot) / "presets" / "printers";
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        // The extension is compared exactly, so "a.json" counts while "a.JSON" or a folder called
        // "b.json" does not. The content is not read.
        if (it->path().extension() == ".json" && it->is_regular_file(error)) {
            return true;
        }
    }
    return false;
}

// Why the current settings do not fit the printer in use; "" when they do.
std::string incompatibility(RipController* controller) {
    // The checks run from the general to the particular and the first that fails gives the text:
    // catalogue, then driver, then resolution. A catalogue that is not ready therefore counts as a
    // misfit too.
    std::string why;
    const std::shared_ptr<const DriverCatalog> catalog = readyCatalog(controller, &why);
    if (catalog == nullptr) {
        return why;
    }
    const PageSettings settings = controller->settings.current();
    // An empty driver is no choice and passes. A named one is looked up here because
    // `profileInUse` returns a reference and so cannot report that the id is unknown.
    if (!settings.printerDriver.empty() && catalog->profile(settings.printerDriver) == nullptr) {
        return "Unknown printer driver: \"" + settings.printerDriver + "\".";
    }
    const DriverProfile& profile = profileInUse(settings, *catalog);
    // An empty resolution passes in the same way; a named one must belong to the profile in use,
    // not merely to some profile in the catalogue.
    if (!settings.resolution.empty() && profile.resolution(settings.resolution) == nullptr) {
        return "\"" + profile.name + "\" does not offer the resolution \"" + settings.resolution +
               "\".";
    }
    return {};
}

// A printer reference is "<origin>:<id>". Driver and system printers are the catalogue's own
// profiles.
const DriverProfile* referencedProfile(const DriverCatalog& catalog, const std::string& ref) {
    // Splits at the first colon, so an id may hold colons itself: "driver:abc:1" gives the origin
    // "driver" and the id "abc:1". Without a colon there is no origin and the reference is
    // unknown.
    const size_t colon = ref.find(':');
    if (colon == std::string::npos) {
        return nullptr;
    }
    const std::string origin = ref.substr(0, colon);
    // Any other origin, such as "user", is refused even when its id matches a catalogue profile.
    if (origin != "driver" && origin != "system") {
        return nullptr;
    }
    return catalog.profile(std::string_view(ref).substr(colon + 1));
}

}  // namespace

void rip_controller_get_settings(RipController* controller, RipPrintSettings* settings) {
    if (controller == nullptr || settings == nullptr) {
        return;
    }
    // Takes the catalogue without asking for readiness, so settings can be read while the runtime
    // is still starting; `withEngineFields` is then given a null catalogue. The local pointer
    // keeps the catalogue alive during that call.
    const std::shared_ptr<const DriverCatalog> catalog = controller->catalog.catalog();
    writePageSettings(withEngineFields(controller->settings.current(), catalog.get()), *settings);
}

// Gives 0 when the settings were stored and -1 with a reason in the slot when they were refused.
// All checks come before the store is touched, so a refusal leaves the current settings as they
// were.
int32_t rip_controller_set_settings(RipController* controller, RipPrintSettings* settings,
                                    char** error) {
    if (controller == nullptr) {
        writeError(error, "No controller.");
        return -1;
    }
    if (settings == nullptr) {
        writeError(error, "No print settings were given.");
        return -1;
    }
    // Only read: the block and its texts stay the application's.
    const PageSettings received = vesk::engine::readPageSettings(*settings);
    const std::string reason = vesk::engine::invalidReason(received);
    if (!reason.empty()) {
        writeError(error, reason);
        return -1;
    }
    // Stored with the engine's own fields already decided, so an unchanged page resent with
    // what the engine reported does not count as an edit.
    const std::shared_ptr<const DriverCatalog> catalog = controller->catalog.catalog();
    controller->settings.setCurrent(withEngineFields(received, catalog.get()));
    return 0;
}

bool rip_controller_save_settings(RipController* controller) {
    return controller != nullptr && controller->settings.save();
}

// Tells whether saved settings exist, not whether the current ones match them: an unsaved edit
// does not change the answer.
char* rip_controller_settings_level(RipController* controller) {
    if (controller == nullptr) {
        return nullptr;
    }
    return copyText(controller->settings.hasSaved() ? "user" : "system");
}

int rip_controller_print_copies(RipController* controller) {
    // Without a controller the answer is the smallest permitted count, so the caller still gets a
    // usable number.
    return controller == nullptr ? vesk::engine::SettingsStore::kMinCopies
                                 : controller->settings.printCopies();
}

void rip_controller_set_print_copies(RipController* controller, int copies) {
    if (controller != nullptr) {
        controller->settings.setPrintCopies(copies);
    }
}

int rip_controller_get_resolution_options(RipController* controller, RipOptionItem** rows) {
    return catalogList(controller, rows,
                       [](const DriverCatalog&, const DriverProfile& profile, const PageSettings&) {
                           std::vector<CatalogOption> options;
                           for (const DriverResolution& resolution : profile.resolutions) {
                               options.push_back({resolution.id, resolution.label, 0});
                           }
                           return options;
                       });
}

// Gives a single row, the profile in use. The full choice of profiles comes from the
// printer-profile lists.
int rip_controller_get_driver_options(RipController* controller, RipOptionItem** rows) {
    return catalogList(controller, rows,
                       [](const DriverCatalog&, const DriverProfile& profile, const PageSettings&) {
                           return std::vector<CatalogOption>{{profile.id, profile.name, 0}};
                       });
}

// The catalogue already keeps these as options, so they are copied out whole, with their `number`,
// where the lists built here set it to 0.
int rip_controller_get_layer_order_options(RipController* controller, RipOptionItem** rows) {
    return catalogList(controller, rows,
                       [](const DriverCatalog&, const DriverProfile& profile, const PageSettings&) {
                           return profile.layerOrders;
                       });
}

// Every profile so far is a system one: the catalogue's.
int rip_controller_get_printer_profile_options(RipController* controller, RipOptionItem** rows) {
    return profileList(controller, rows);
}

int rip_controller_get_system_printer_profile_options(RipController* controller,
                                                      RipOptionItem** rows) {
    return profileList(controller, rows);
}

int rip_controller_enumerate_printers(RipController* controller, RipPrinterInfo** rows) {
    if (rows == nullptr) {
        return 0;
    }
    *rows = nullptr;
    // A missing controller is turned into a null catalogue, so the one test below covers both
    // cases.
    const std::shared_ptr<const DriverCatalog> catalog =
        controller == nullptr ? nullptr : readyCatalog(controller);
    if (catalog == nullptr || catalog->profiles().empty()) {
        return 0;
    }
    const std::vector<DriverProfile>& profiles = catalog->profiles();
    auto* block =
        static_cast<RipPrinterInfo*>(std::calloc(profiles.size(), sizeof(RipPrinterInfo)));
    if (block == nullptr) {
        return 0;
    }
    // The id in use is found once, before the loop, so all rows are flagged against the same
    // settings.
    const std::string inUse = profileInUse(controller->settings.current(), *catalog).id;
    for (size_t i = 0; i < profiles.size(); ++i) {
        block[i].engineText0 = copyText(profiles[i].id);
        block[i].engineText8 = copyText(profiles[i].name);
        block[i].engineText16 = copyText(profiles[i].printerClass);
        block[i].engineFlag = profiles[i].id == inUse;
    }
    *rows = block;
    return static_cast<int>(profiles.size());
}

char* rip_controller_printer_profile_name(RipController* controller) {
    const std::shared_ptr<const DriverCatalog> catalog =
        controller == nullptr ? nullptr : readyCatalog(controller);
    if (catalog == nullptr) {
        return nullptr;
    }
    return copyText(profileInUse(controller->settings.current(), *catalog).name);
}

bool rip_controller_current_printer_profile_is_system(RipController* controller) {
    // Every profile so far comes from the catalogue.
    return controller != nullptr && readyCatalog(controller) != nullptr;
}

// Looks only at the user's folder on disk, on each call, and does not depend on the catalogue
// being ready.
bool rip_controller_printer_setup_required(RipController* controller) {
    return controller != nullptr && !userPrinterExists(controller->roots.user);
}

// Uses the same threshold as `readyCatalog`. False means that the reading is over, not that there
// is a catalogue: it may have failed.
bool rip_controller_driver_catalog_loading(RipController* controller) {
    return controller != nullptr && controller->runtime.code() < RuntimeSequence::ready;
}

// False while the catalogue is still loading, because `incompatibility` then returns the not-ready
// text.
bool rip_controller_preset_selection_compatible(RipController* controller) {
    return controller != nullptr && incompatibility(controller).empty();
}

// Null means the settings fit, so a missing controller answers with a text here as well.
char* rip_controller_preset_compatibility_error(RipController* controller) {
    if (controller == nullptr) {
        return copyText("No controller.");
    }
    const std::string why = incompatibility(controller);
    return why.empty() ? nullptr : copyText(why);
}

// Works on the printer and resolution given, not on the current settings. Every refusal happens
// before `options` is written, so on false the block is unchanged.
bool rip_controller_get_print_engine_options(RipController* controller, char* printerRef,
                                             char* resolution, RipPrintEngineOptions* options,
                                             char** error) {
    if (controller == nullptr || options == nullptr) {
        writeError(error, "No controller or options block was given.");
        return false;
    }
    std::string why;
    const std::shared_ptr<const DriverCatalog> catalog = readyCatalog(controller, &why);
    if (catalog == nullptr) {
        writeError(error, why);
        return false;
    }
    const std::string ref = readText(printerRef);
    const DriverProfile* profile = referencedProfile(*catalog, ref);
    if (profile == nullptr) {
        writeError(error, "Unknown printer: \"" + ref + "\".");
        return false;
    }
    const std::string wanted = readText(resolution);
    const DriverResolution* mode = profile->resolution(wanted);
    // Unlike the check of the current settings, an empty resolution is not passed over here: it is
    // looked up like any other, since the options belong to one particular resolution.
    if (mode == nullptr) {
        writeError(error, "\"" + profile->name + "\" has no options for this resolution: \"" +
                              wanted + "\".");
        return false;
    }
    *options = RipPrintEngineOptions{};
    // The block was just reset without releasing anything, so lists from an earlier call must be
    // freed before the block is used again. Each list is its own allocation with its own count,
    // and an empty one is a count of 0 with null rows.
    options->inputSlotCount = optionRows(mode->inputSlots, &options->inputSlots);
    options->ditherCount = optionRows(mode->dithers, &options->dithers);
    options->weaveCount = optionRows(mode->weaves, &options->weaves);
    options->directionCount = optionRows(mode->directions, &options->directions);
    options->featherSupported = mode->featherSupported;
    return true;
}
