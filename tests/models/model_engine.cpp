// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "model_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vesk::test {

namespace {

namespace kind = records::print_setting;

// Answers the engine's C functions from the plain fields of one ModelEngine, so a test sets up
// engine state and reads back what was asked. The constructor registers a table of functions with
// the FakeEngine; they are bare function pointers that cannot carry an object, so each finds its
// state through this pointer. Getters copy fields out, while applies, saves and page calls change
// them and leave a trace in `applied`, `operations` or `appliedAtPageCalls`. Strings returned on
// their own go through `handOut`; those inside arrays are plain heap copies, freed by the matching
// array function.
ModelEngine* g_current = nullptr;

ModelEngine& model() {
    return ModelEngine::current();
}

void count(const char* name) {
    ++FakeEngine::current().calls[name];
}

char* handOut(const std::string& text) {
    return FakeEngine::current().handOut(text);
}

char* handOut(const QString& text) {
    return handOut(text.toStdString());
}

// Texts inside arrays go back through the array's own release function.
char* plainCopy(const std::string& text) {
    // Allocated with malloc, so it must be released with std::free, as the array release functions
    // below do. The copy ends at the first zero byte.
    return strdup(text.c_str());
}

char* plainCopy(const QString& text) {
    return plainCopy(text.toStdString());
}

std::string text(const char* value) {
    // A null pointer becomes an empty string, because building a std::string from null is
    // undefined.
    return value != nullptr ? std::string(value) : std::string();
}

void saw(const char* operation, const char* argument = nullptr) {
    // The entry is the C name, followed by a space and the argument if there is one:
    // "rip_project_save_as /a.prn", or just "rip_controller_print_prn".
    model().operations.push_back(argument != nullptr ? std::string(operation) + " " + argument
                                                     : std::string(operation));
}

// --- The settings block both ways, one overload per kind of field ---

void put(kind::Text, char*& slot, const QString& value) {
    // The unnamed first parameter only selects the overload. C++ types alone would not do: a
    // Direction and a Flag are both bool in the record, yet one crosses as text and the other as a
    // bool. A new kind of field needs both a `put` and a `take`, or the expansions of the field
    // list below stop compiling.
    slot = handOut(value);
}
void put(kind::EngineText, char*& slot, const QString& value) {
    slot = handOut(value);
}
void put(kind::Direction, char*& slot, bool value) {
    slot = handOut(kind::Direction::toEngineText(value));
}
void put(kind::Channels, char*& slot, const QStringList& value) {
    slot = handOut(kind::Channels::toEngineText(value));
}
void put(kind::Flag, bool& slot, bool value) {
    slot = value;
}
void put(kind::Mirror, bool& slot, bool value) {
    slot = value;
}
void put(kind::Integer, std::int32_t& slot, qint64 value) {
    // The record holds 64 bits and the block 32, so only values within the 32-bit range come back
    // unchanged through `take`.
    slot = static_cast<std::int32_t>(value);
}
void put(kind::Real, double& slot, double value) {
    slot = value;
}

void take(kind::Text, QString& field, const char* slot) {
    // A null slot reads as an empty text, so a block with unset strings can still be taken.
    field = QString::fromUtf8(text(slot));
}
void take(kind::EngineText, QString& field, const char* slot) {
    field = QString::fromUtf8(text(slot));
}
void take(kind::Direction, bool& field, const char* slot) {
    field = kind::Direction::fromEngineText(QString::fromUtf8(text(slot)));
}
void take(kind::Channels, QStringList& field, const char* slot) {
    field = kind::Channels::fromEngineText(QString::fromUtf8(text(slot)));
}
void take(kind::Flag, bool& field, bool slot) {
    field = slot;
}
void take(kind::Mirror, bool& field, bool slot) {
    field = slot;
}
void take(kind::Integer, qint64& field, std::int32_t slot) {
    field = slot;
}
void take(kind::Real, double& field, double slot) {
    field = slot;
}

int optionRows(const std::vector<records::OptionItem>& options, RipOptionItem** out) {
    // With no options `out` is left untouched, so the caller must go by the returned count before
    // it looks at the rows.
    if (options.empty()) {
        return 0;
    }
    // Rows and their texts come from the C heap because rip_free_option_array hands them to
    // std::free; the caller owns them and must pass back the same count.
    auto* rows = static_cast<RipOptionItem*>(std::calloc(options.size(), sizeof(RipOptionItem)));
    for (std::size_t i = 0; i < options.size(); ++i) {
        rows[i] = {plainCopy(options[i].value), plainCopy(options[i].label), true,
                   options[i].number};
    }
    *out = rows;
    return static_cast<int>(options.size());
}

int textRows(const std::vector<std::string>& texts, char*** out) {
    if (texts.empty()) {
        return 0;
    }
    // Same ownership as the option rows: rip_free_string_array frees each text and then the array,
    // using the count returned here.
    auto** rows = static_cast<char**>(std::calloc(texts.size(), sizeof(char*)));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        rows[i] = plainCopy(texts[i]);
    }
    *out = rows;
    return static_cast<int>(texts.size());
}

char* projectAction(const char* operation, const std::string& answer, const char* path = nullptr) {
    // Refused operations are counted and recorded too, since neither step looks at the answer.
    count(operation);
    saw(operation, path);
    return handOut(answer);
}

}  // namespace

ModelEngine::ModelEngine(FakeEngine& engine) {
    // A second engine would take over the functions' state while the first is still in use.
    // Throwing here leaves the first one registered, as the destructor does not run for an object
    // whose constructor threw.
    if (g_current != nullptr) {
        throw std::logic_error("one model engine at a time");
    }
    g_current = this;
    using RC = RipController*;
    engine.define({
        // Project state.
        {"rip_project_is_dirty", symbolAddress(+[](RC) {
             count("rip_project_is_dirty");
             return model().dirty;
         })},
        {"rip_project_revision", symbolAddress(+[](RC) {
             count("rip_project_revision");
             return model().revision;
         })},
        {"rip_project_preset_remap_required", symbolAddress(+[](RC) {
             count("rip_project_preset_remap_required");
             return model().remapRequired;
         })},
        {"rip_project_preset_remap_reason", symbolAddress(+[](RC) {
             count("rip_project_preset_remap_reason");
             return handOut(model().remapReason);
         })},
        {"rip_project_queue_binding_required", symbolAddress(+[](RC) {
             count("rip_project_queue_binding_required");
             return model().queueBindingRequired;
         })},
        {"rip_project_path", symbolAddress(+[](RC) {
             count("rip_project_path");
             return handOut(model().path);
         })},
        {"rip_project_name", symbolAddress(+[](RC) {
             count("rip_project_name");
             return handOut(model().name);
         })},
        {"rip_project_uuid", symbolAddress(+[](RC) {
             count("rip_project_uuid");
             return handOut(model().uuid);
         })},
        {"rip_project_get_recoveries", symbolAddress(+[](RC, char*** out) {
             count("rip_project_get_recoveries");
             return textRows(model().recoveries, out);
         })},
        {"rip_project_get_recent_projects", symbolAddress(+[](RC, char*** out) {
             count("rip_project_get_recent_projects");
             return textRows(model().recent, out);
         })},
        {"rip_free_string_array", symbolAddress(+[](char** rows, int n) {
             for (int i = 0; i < n; ++i) {
                 std::free(rows[i]);
             }
             std::free(rows);
         })},

        // Project operations.
        {"rip_project_new", symbolAddress(+[](RC, char*) {
             return projectAction("rip_project_new", model().newAnswer);
         })},
        {"rip_project_save", symbolAddress(+[](RC) {
             // An empty answer means success. Only then is the project clean and its revision
             // moved, say from 1 to 2; a refused save leaves both as they were.
             if (model().saveAnswer.empty()) {
                 model().dirty = false;
                 ++model().revision;
             }
             return projectAction("rip_project_save", model().saveAnswer);
         })},
        {"rip_project_save_as", symbolAddress(+[](RC, char* path) {
             if (model().saveAsAnswer.empty()) {
                 model().dirty = false;
                 // The project takes on the new path only when the save succeeds; its name stays
                 // as it was.
                 model().path = path;
                 ++model().revision;
             }
             return projectAction("rip_project_save_as", model().saveAsAnswer, path);
         })},
        {"rip_project_write_recovery", symbolAddress(+[](RC) {
             // Has no answer field: writing a recovery always succeeds here.
             return projectAction("rip_project_write_recovery", std::string());
         })},
        {"rip_project_restore_recovery", symbolAddress(+[](RC, char* path) {
             return projectAction("rip_project_restore_recovery", model().restoreAnswer, path);
         })},
        {"rip_project_discard_recovery", symbolAddress(+[](RC) {
             // Returns nothing, so it counts and records by itself instead of going through
             // `projectAction`.
             count("rip_project_discard_recovery");
             saw("rip_project_discard_recovery");
         })},
        {"rip_project_discard_recovery_path", symbolAddress(+[](RC, char* path) {
             count("rip_project_discard_recovery_path");
             saw("rip_project_discard_recovery_path", path);
         })},
        {"rip_controller_begin_import", symbolAddress(+[](RC, char* path) {
             // Notes how many applies came before this import: 1 if a pending edit was pushed
             // first, 0 if none was. Imports and project opens share `openBeginAnswer` and are
             // finished by the same poll.
             model().appliedAtPageCalls.push_back(model().applied.size());
             return projectAction("rip_controller_begin_import", model().openBeginAnswer, path);
         })},
        {"rip_project_begin_open", symbolAddress(+[](RC, char* path) {
             return projectAction("rip_project_begin_open", model().openBeginAnswer, path);
         })},
        {"rip_controller_poll_document_load", symbolAddress(+[](RC) -> char* {
             count("rip_controller_poll_document_load");
             // Null means still loading. With `openPollsPending` at 2, two polls return null and
             // the third and later ones return `openResult`.
             if (model().openPollsPending > 0) {
                 --model().openPollsPending;
                 return nullptr;
             }
             return handOut(model().openResult);
         })},

        // Print settings and option lists.
        {"rip_controller_get_settings", symbolAddress(+[](RC, RipPrintSettings* block) {
             count("rip_controller_get_settings");
             const records::PrintSettings& s = model().settings;
// Expands to one `put` for each field in the shared list, with the field's kind choosing the
// conversion. Block and record are thus filled from the same list that the apply below reads.
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) \
    put(kind::app{}, block->name, s.name);
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
         })},
        {"rip_controller_set_settings",
         symbolAddress(+[](RC, RipPrintSettings* block, char** error) -> std::int32_t {
             count("rip_controller_set_settings");
             ModelEngine& m = model();
             // A refusal returns before the block is read, so settings, `applied`, the dirty mark
             // and the revision all stay unchanged. The status goes back as set, with the reason
             // in `error`.
             if (m.applyStatus != 0) {
                 *error = handOut(m.applyError);
                 return m.applyStatus;
             }
             records::PrintSettings s;
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) \
    take(kind::app{}, s.name, block->name);
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
             // Stored before the driver is put back, so `applied` shows the settings exactly as
             // they were sent.
             m.applied.push_back(s);
             // An apply cannot change the driver profile: the current one is kept, whatever the
             // block says.
             s.driverProfileId = m.settings.driverProfileId;
             m.settings = s;
             m.dirty = true;
             ++m.revision;
             return 0;
         })},
        {"rip_controller_save_settings", symbolAddress(+[](RC) {
             // Only reports the prepared result; the dirty mark and the revision do not move.
             count("rip_controller_save_settings");
             return model().saveSettingsAnswer;
         })},
        {"rip_controller_get_resolution_options", symbolAddress(+[](RC, RipOptionItem** out) {
             count("rip_controller_get_resolution_options");
             return optionRows(model().resolutions, out);
         })},
        {"rip_controller_get_driver_options", symbolAddress(+[](RC, RipOptionItem** out) {
             count("rip_controller_get_driver_options");
             return optionRows(model().drivers, out);
         })},
        {"rip_controller_get_layer_order_options", symbolAddress(+[](RC, RipOptionItem** out) {
             count("rip_controller_get_layer_order_options");
             return optionRows(model().layerOrders, out);
         })},
        {"rip_free_option_array", symbolAddress(+[](RipOptionItem* rows, int n) {
             for (int i = 0; i < n; ++i) {
                 std::free(rows[i].value);
                 std::free(rows[i].label);
             }
             std::free(rows);
         })},
        {"rip_controller_enumerate_printers", symbolAddress(+[](RC, RipPrinterInfo**) {
             // Finds no printers and leaves the output pointer untouched.
             count("rip_controller_enumerate_printers");
             return 0;
         })},
        {"rip_controller_printer_queue_loading", symbolAddress(+[](RC) {
             count("rip_controller_printer_queue_loading");
             return model().printerQueueLoading;
         })},
        {"rip_controller_printer_setup_required", symbolAddress(+[](RC) {
             count("rip_controller_printer_setup_required");
             return model().printerSetupRequired;
         })},
        {"rip_controller_preset_selection_compatible", symbolAddress(+[](RC) {
             count("rip_controller_preset_selection_compatible");
             return model().presetCompatible;
         })},
        {"rip_controller_preset_compatibility_error", symbolAddress(+[](RC) {
             count("rip_controller_preset_compatibility_error");
             return handOut(model().presetCompatibilityError);
         })},
        {"rip_controller_print_copies", symbolAddress(+[](RC) {
             count("rip_controller_print_copies");
             return model().copies;
         })},
        {"rip_controller_set_print_copies", symbolAddress(+[](RC, int copies) {
             count("rip_controller_set_print_copies");
             // With the default limit of 999, a request for 0 gives 1 and one for 5000 gives 999.
             // The limit must be at least 1, since std::clamp needs ordered bounds.
             model().copies = std::clamp(copies, 1, model().copiesLimit);
         })},

        // Pages.
        {"rip_controller_get_jobs", symbolAddress(+[](RC, RipJobInfo** out) {
             count("rip_controller_get_jobs");
             const std::vector<records::JobInfo>& jobs = model().jobs;
             // The count is returned without touching `out`. For an empty list that is a plain 0;
             // with `jobRowsMissing` two pages give 2 and no rows, the mismatch a reader has to
             // detect.
             if (jobs.empty() || model().jobRowsMissing) {
                 return static_cast<int>(jobs.size());
             }
             auto* rows = static_cast<RipJobInfo*>(std::calloc(jobs.size(), sizeof(RipJobInfo)));
             for (std::size_t i = 0; i < jobs.size(); ++i) {
                 const records::JobInfo& job = jobs[i];
                 // Filled by position, so the order must follow the members of RipJobInfo. The
                 // null members are texts the record does not supply.
                 rows[i] = RipJobInfo{plainCopy(job.name),
                                      nullptr,
                                      plainCopy(job.subtitle),
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      plainCopy(job.thumbnailPath),
                                      job.active,
                                      plainCopy(job.cacheKeyFirst),
                                      plainCopy(job.cacheKeySecond),
                                      job.cacheKeyNumber,
                                      job.sourceIccMissing};
             }
             *out = rows;
             return static_cast<int>(jobs.size());
         })},
        {"rip_free_job_array", symbolAddress(+[](RipJobInfo* rows, int n) {
             for (int i = 0; i < n; ++i) {
                 // Must name the same five texts that rip_controller_get_jobs allocates; one left
                 // out would leak. The row block goes last because the pointers are read from it.
                 for (char* t : {rows[i].name, rows[i].subtitle, rows[i].thumbnailPath,
                                 rows[i].cacheKeyFirst, rows[i].cacheKeySecond}) {
                     std::free(t);
                 }
             }
             std::free(rows);
         })},
        {"rip_controller_active_job_index", symbolAddress(+[](RC) {
             count("rip_controller_active_job_index");
             return model().activeJobIndex;
         })},
        {"rip_controller_activate_job", symbolAddress(+[](RC, int index) {
             count("rip_controller_activate_job");
             model().appliedAtPageCalls.push_back(model().applied.size());
             // The index is stored unchecked, and the pages' own `active` marks are left alone.
             model().activeJobIndex = index;
         })},
        {"rip_controller_remove_job", symbolAddress(+[](RC, int index) {
             count("rip_controller_remove_job");
             // Noted even when the index names no page, so a test can see that the engine was
             // asked.
             model().appliedAtPageCalls.push_back(model().applied.size());
             std::vector<records::JobInfo>& jobs = model().jobs;
             // An index outside the list removes nothing. After a removal `activeJobIndex` keeps
             // its value, although later pages have moved down by one.
             if (index >= 0 && index < int(jobs.size())) {
                 jobs.erase(jobs.begin() + index);
             }
         })},

        // Printing and maintenance.
        {"rip_controller_print_prn", symbolAddress(+[](RC) {
             return projectAction("rip_controller_print_prn", model().printAnswer);
         })},
        {"rip_controller_save_prn", symbolAddress(+[](RC, char* path) {
             return projectAction("rip_controller_save_prn", model().savePrnAnswer, path);
         })},
        {"rip_controller_default_prn_file_name", symbolAddress(+[](RC) {
             count("rip_controller_default_prn_file_name");
             return handOut(model().defaultPrnName);
         })},
        {"rip_controller_maintenance_actions", symbolAddress(+[](RC) {
             count("rip_controller_maintenance_actions");
             return model().maintenanceActions;
         })},
        {"rip_controller_check_timed_maintenance", symbolAddress(+[](RC) {
             count("rip_controller_check_timed_maintenance");
             return false;
         })},
        // Soft proofs: a request's id is its place in `proofRequests`, counted from 1.
        {"rip_controller_request_preview", symbolAddress(+[](RC, char* plane) -> std::uint64_t {
             count("rip_controller_request_preview");
             // Added before the size is read, so the first request gets id 1 and the second 2,
             // even for the same plane.
             model().proofRequests.emplace_back(plane);
             return model().proofRequests.size();
         })},
        {"rip_controller_poll_preview_checked",
         symbolAddress(+[](RC, std::uint64_t id, RipImageData* image, char** error) {
             // Undoes the count from 1. An id that was not handed out, 0 included, makes `at`
             // throw instead of reading another request.
             const std::string& plane = model().proofRequests.at(id - 1);
             // Looked up at each poll, so a test can let a plane render first and give it an image
             // later. A plane without an entry gets a default one, which is ready at once.
             const ModelEngine::Proof& proof = model().proofs[plane];
             if (proof.rendering) {
                 return 0;
             }
             if (proof.error) {
                 *error = handOut(*proof.error);
                 return 2;
             }
             // The caller gets its own copy, to be released through rip_free_pixels, so later
             // changes to the proof do not reach an image already delivered.
             auto* pixels = static_cast<std::uint8_t*>(std::malloc(proof.rgba.size()));
             std::memcpy(pixels, proof.rgba.data(), proof.rgba.size());
             *image = RipImageData{proof.width, proof.height, 4, pixels};
             return 1;
         })},
        {"rip_free_pixels", symbolAddress(+[](std::uint8_t* pixels) { std::free(pixels); })},
        {"rip_controller_set_auto_head_clean_white_area_mm2",
         symbolAddress(+[](RC, std::int32_t area) {
             count("rip_controller_set_auto_head_clean_white_area_mm2");
             // Kept whatever the answer is, so a refused value can be seen as well.
             model().lastWhiteArea = area;
             return handOut(model().maintenanceAnswer);
         })},
    });
}

ModelEngine::~ModelEngine() {
    // Lets the next test create its own engine; from here on, a call to a registered function that
    // needs the model throws in `current()`.
    g_current = nullptr;
}

ModelEngine& ModelEngine::current() {
    if (g_current == nullptr) {
        // Fails with a clear message when an engine function runs outside a ModelEngine's
        // lifetime, where using the null pointer would be undefined.
        throw std::logic_error("no model engine");
    }
    return *g_current;
}

}  // namespace vesk::test
