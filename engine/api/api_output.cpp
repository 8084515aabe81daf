// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Printing, print files, the timing log and maintenance. Every start is answered at once: a
// refusal that can be known before the run starts comes back as "error: …"; the run itself then
// takes place on the controller's output thread and reports through status, busy and progress.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "abi/rip_setting_choices.h"
#include "api/engine_exports.h"
#include "api/export_guard.h"
#include "controller.h"
#include "jobs/preset_output_selection.h"
#include "knobs/engine_knobs.h"
#include "settings/page_settings.h"
#include "text/engine_text.h"
#include "timing/timing_log.h"

using vesk::engine::answered;
using vesk::engine::copyText;
using vesk::engine::exported;
using vesk::engine::guarded;
using vesk::engine::PageSettings;
using vesk::engine::PresetOutputSelection;
using vesk::engine::readText;
using vesk::engine::RuntimeSequence;
namespace output = vesk::engine::output;

namespace {

// Already carries the "error: " mark, so it is returned as it stands and not through failure(),
// which would mark it twice.
constexpr const char* kNotReady = "error: The print worker is not ready.";

std::string failure(const std::string& reason) {
    return "error: " + reason;
}

// The suggested print file name: the project's name, made safe for a file name.
std::string defaultFileName(const RipController& controller) {
    std::string name = controller.projects.name();
    for (char& c : name) {
        // The cast keeps bytes from 0x80 up, as in UTF-8 letters, from counting as control
        // characters where char is signed. With the separators replaced, the name stays a single
        // path component when rip_controller_save_prn_to_folder joins it to a folder: "A/B: 1"
        // becomes "A_B_ 1" and is answered as "A_B_ 1.prn".
        if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == ':') {
            c = '_';
        }
    }
    if (name.empty() || name == "." || name == "..") {
        name = vesk::engine::ProjectStore::kUntitled;
    }
    return name + ".prn";
}

std::string compatibilityError(RipController& controller) {
    char* text = rip_controller_preset_compatibility_error(&controller);
    std::string why = readText(text);
    rip_free_string(text);
    return why;
}

// Printing to the printer's own connection, or to a file when `file` is given.
std::string startPrint(RipController& controller,
                       const std::optional<std::filesystem::path>& file) {
    // The checks run from the engine's state to the preset, the page and the connection, and the
    // first that fails gives the answer. No start is attempted before all have passed.
    if (controller.runtime.code() != RuntimeSequence::ready) {
        return kNotReady;
    }
    if (controller.output.running()) {
        return output::PrintOutput::kAlreadyRunning;
    }
    const vesk::engine::PageJobBuilder jobs = vesk::engine::activePageJobs(controller);
    const output::SelectedOutput& selected = jobs.selected();
    // A preset that does not fit the printer is reported before what is still to be chosen,
    // which the compatibility names as well but a start answers without the error mark.
    if (const std::string why = compatibilityError(controller);
        !why.empty() && why != selected.missing) {
        return failure(why);
    }
    if (!selected.missing.empty()) {
        return selected.missing;
    }
    const std::optional<vesk::engine::ProjectPage> page =
        controller.projects.page(controller.projects.activeIndex());
    if (!page) {
        return failure("The project has no page to print.");
    }
    if (const std::string why = jobs.printRefusal(); !why.empty()) {
        return failure(why);
    }
    const output::PageJob job =
        jobs.printJob(page->artworkFile, controller.projects.name() + " - " + page->name,
                      controller.settings.printCopies());
    output::Target target = selected.target;
    // A given file replaces whatever connection the printer has. Without one, a target of kind
    // file or none has nowhere to send the job and is refused; the remaining kinds keep the
    // selected target.
    if (file) {
        target = output::Target{output::Target::Kind::file, *file, {}, {}, 0};
    } else if (target.kind == output::Target::Kind::file) {
        return failure("This printer prints to a file: choose where to save it.");
    } else if (target.kind == output::Target::Kind::none) {
        return failure("The printer has no output connection.");
    }
    // outputDelay() is asked anew for each start, and before printPage, so the run does not begin
    // with a delay left from an earlier one.
    controller.output.setStartDelay(vesk::engine::outputDelay());
    return controller.output.printPage(job, target, selected.printerKey);
}

// The selected printer for maintenance, or null with why in `why`.
std::optional<output::MaintainedPrinter> maintainedPrinter(RipController& controller,
                                                           std::string& why) {
    const vesk::engine::PageJobBuilder jobs = vesk::engine::activePageJobs(controller);
    const output::SelectedOutput& selected = jobs.selected();
    // Only printerSelected is asked; unlike in startPrint, a non-empty missing does not stop the
    // maintenance of a selected printer.
    if (!selected.printerSelected) {
        why = selected.missing;
        return std::nullopt;
    }
    return output::MaintainedPrinter{jobs.printerJob("Printer maintenance"), selected.target,
                                     selected.printerKey};
}

// Changes the selected printer's cleaning state: "" when done, else why not.
template <typename Change>
std::string changeCleaning(RipController& controller, bool valid, const char* invalid,
                           Change&& change) {
    // The caller has already worked out valid, but a missing printer is reported first: an
    // out-of-range value with no printer selected answers with what is missing.
    std::string why;
    const std::optional<output::MaintainedPrinter> printer = maintainedPrinter(controller, why);
    if (!printer) {
        return why;
    }
    if (!valid) {
        return failure(invalid);
    }
    // The whole record is read, changed and written back under the printer's key, so setting the
    // hours keeps the stored white area and the other way round.
    output::PrinterMaintenance state = controller.output.maintenance().get(printer->key);
    change(state);
    controller.output.maintenance().set(printer->key, state);
    return {};
}

// A bit mask of the actions on offer. It is 0 without a printer, so every bit test against it
// fails.
int maintenanceActions(RipController& controller) {
    const output::SelectedOutput selected = PresetOutputSelection(controller).current();
    return selected.printerSelected ? selected.maintenanceActions : 0;
}

}  // namespace

char* rip_controller_save_prn(RipController* controller, char* path) noexcept {
    return answered(controller, [&](RipController& c) {
        return startPrint(c, std::filesystem::path(readText(path)));
    });
}

char* rip_controller_print_prn(RipController* controller) noexcept {
    return answered(controller, [](RipController& c) { return startPrint(c, std::nullopt); });
}

char* rip_controller_save_prn_to_folder(RipController* controller, char* folder) noexcept {
    return answered(controller, [&](RipController& c) -> std::string {
        const std::string where = readText(folder);
        // Joined to an empty folder, the file name would be a relative path and land in the
        // process's working directory.
        if (where.empty()) {
            return failure("PRN output path is empty.");
        }
        return startPrint(c, std::filesystem::path(where) / defaultFileName(c));
    });
}

char* rip_controller_default_prn_file_name(RipController* controller) noexcept {
    return guarded(controller, static_cast<char*>(nullptr),
                   [](RipController& c) { return copyText(defaultFileName(c)); });
}

char* rip_take_print_timing_log(void) noexcept {
    return exported(static_cast<char*>(nullptr), [] {
        const std::string lines = output::TimingLog::instance().take();
        return lines.empty() ? nullptr : copyText(lines);
    });
}

int rip_controller_maintenance_actions(RipController* controller) noexcept {
    return guarded(controller, 0, [](RipController& c) { return maintenanceActions(c); });
}

double rip_controller_timed_cleaning_hours(RipController* controller) noexcept {
    return guarded(controller, 0.0, [](RipController& c) {
        const output::SelectedOutput selected = PresetOutputSelection(c).current();
        return selected.printerSelected
                   ? c.output.maintenance().get(selected.printerKey).timedCleaningHours
                   : 0.0;
    });
}

char* rip_controller_set_timed_cleaning_hours(RipController* controller, double hours) noexcept {
    return answered(controller, [&](RipController& c) {
        // Both ends count as valid, so 0 is accepted; NaN and the infinities are refused before
        // they can reach the store.
        const bool valid =
            std::isfinite(hours) && hours >= 0 && hours <= output::MaintenanceStore::kMaxHours;
        return changeCleaning(
            c, valid, "The timed cleaning interval must be from 0 to 100000 hours.",
            [&](output::PrinterMaintenance& state) { state.timedCleaningHours = hours; });
    });
}

char* rip_controller_set_auto_head_clean_white_area_mm2(RipController* controller,
                                                        int32_t area) noexcept {
    return answered(controller, [&](RipController& c) {
        std::string answer = changeCleaning(
            c, area >= 0 && area <= output::MaintenanceStore::kMaxAreaMM2,
            "The automatic cleaning area must be from 0 to 100000000 mm².",
            [&](output::PrinterMaintenance& state) { state.autoCleanWhiteAreaMM2 = area; });
        // Only an empty answer means that the store took the value. After a refusal the settings
        // stay as they were, so the two do not drift apart.
        if (answer.empty()) {
            // The settings carry the value too, so the page shows what the printer keeps.
            PageSettings settings = c.settings.current();
            settings.autoHeadCleanWhiteAreaMM2 = area;
            c.settings.setCurrent(settings);
        }
        return answer;
    });
}

bool rip_controller_check_timed_maintenance(RipController* controller) noexcept {
    return guarded(controller, false, [](RipController& c) {
        // The call needs a place for the reason, but the answer here is only yes or no, so it is
        // dropped. The conditions below run from left to right: printer is tested before it is
        // dereferenced, and checkTimedMaintenance is reached only when the engine is ready and the
        // printer offers head cleaning.
        std::string why;
        const std::optional<output::MaintainedPrinter> printer = maintainedPrinter(c, why);
        return c.runtime.code() == RuntimeSequence::ready && printer &&
               (maintenanceActions(c) & rip_choice::kHeadCleaningBit) &&
               c.output.checkTimedMaintenance(*printer);
    });
}

char* rip_controller_run_maintenance(RipController* controller, char* action) noexcept {
    return answered(controller, [&](RipController& c) -> std::string {
        const std::string name = readText(action);
        // Looked up first but judged last, so an unready worker or a missing printer is reported
        // ahead of an unknown action.
        const int bit = rip_choice::maintenanceBit(name);
        if (c.runtime.code() != RuntimeSequence::ready) {
            return kNotReady;
        }
        std::string why;
        const std::optional<output::MaintainedPrinter> printer = maintainedPrinter(c, why);
        if (!printer) {
            return why;
        }
        // The mask must contain the bit: with a mask of 5, a bit of 4 passes while a bit of 2
        // gives 0 and is refused. A bit of 0 would fail any mask and is refused as well.
        if (bit == 0 || !(maintenanceActions(c) & bit)) {
            return failure("This printer does not offer the maintenance action \"" + name + "\".");
        }
        c.output.setStartDelay(vesk::engine::outputDelay());
        // The cast holds only as long as the values of MaintenanceAction are the bits that
        // maintenanceBit answers.
        return c.output.runMaintenance(*printer, static_cast<output::MaintenanceAction>(bit));
    });
}
