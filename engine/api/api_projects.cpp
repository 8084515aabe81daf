// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Projects, pages, recent projects and recovery: the controller's project store across the C
// interface. Every function tolerates a null controller and null arguments and answers in its
// failure form then; a text handed in that is not UTF-8 is refused; nothing here lets an
// exception out.
#include <exception>
#include <string>
#include <vector>

#include "api/engine_exports.h"
#include "api/export_guard.h"
#include "controller.h"
#include "project/document_load.h"
#include "text/engine_text.h"

using vesk::engine::answered;
using vesk::engine::copyText;
using vesk::engine::exported;
using vesk::engine::guarded;
using vesk::engine::handOut;
using vesk::engine::JobRow;
using vesk::engine::noRows;
using vesk::engine::ProjectStore;
using vesk::engine::readText;
using vesk::engine::RecentProject;
using vesk::engine::reported;
using vesk::engine::writeError;

namespace {

// An operation the operator reads the outcome of: "" for success, "error: …" otherwise.
template <typename Operation>
char* answer(RipController* controller, Operation&& operation) noexcept {
    // Narrows the controller to its project store, so the exports below only name the store
    // operation. The operation's text passes through answered, which also covers what it throws.
    return answered(controller, [&](RipController& guardedController) {
        return operation(guardedController.projects);
    });
}

// A getter or command without a result text; failures leave `fallback`.
template <typename Result, typename Operation>
Result read(RipController* controller, Result fallback, Operation&& operation) {
    // Result is deduced from the fallback, which is why callers spell out types such as
    // static_cast<char*>(nullptr): a bare nullptr would deduce the wrong type.
    return guarded(controller, fallback, [&](RipController& guardedController) {
        return operation(guardedController.projects);
    });
}

template <typename Operation>
void run(RipController* controller, Operation&& operation) {
    // read needs a value to return, so a dummy 0 stands in for the missing result. A failed
    // command therefore ends silently, and the caller has to query the state to see its effect.
    read(controller, 0, [&](ProjectStore& projects) {
        operation(projects);
        return 0;
    });
}

int textArray(const std::vector<std::string>& texts, char*** out) {
    // The row is a reference to one slot of the char* array, so the assignment stores the copied
    // text in the array itself.
    return handOut(texts, out, [](char*& row, const std::string& text) { row = copyText(text); });
}

}  // namespace

// --- Project file ---

char* rip_project_new(RipController* controller, char* name) noexcept {
    // The name is read inside the callback on purpose: a refused text then becomes an "error: …"
    // answer. Read outside, an exception would leave a noexcept function and end the process.
    return answer(controller,
                  [&](ProjectStore& projects) { return projects.newProject(readText(name)); });
}

// The synchronous open is not offered: projects open through the polled document load.
char* rip_project_open(RipController*, char*) noexcept {
    // Neither argument is looked at. The text is still made with copyText, so the caller can
    // release it like the answer of any other project operation.
    return copyText("error: Projects open through rip_project_begin_open.");
}

char* rip_project_save(RipController* controller) noexcept {
    return answer(controller, [](ProjectStore& projects) { return projects.save(); });
}

char* rip_project_save_as(RipController* controller, char* path) noexcept {
    return answer(controller,
                  [&](ProjectStore& projects) { return projects.saveAs(readText(path)); });
}

char* rip_project_begin_open(RipController* controller, char* path) noexcept {
    // This only starts the load. Its outcome is fetched later through
    // rip_controller_poll_document_load, so the text returned here speaks for the start alone.
    return answer(controller,
                  [&](ProjectStore& projects) { return projects.beginOpen(readText(path)); });
}

char* rip_controller_begin_pdf_import(RipController* controller, char* path) noexcept {
    // Uses the same polling as opening a project: the poll takes no argument that says which load
    // is meant.
    return answer(controller,
                  [&](ProjectStore& projects) { return projects.beginPdfImport(readText(path)); });
}

char* rip_controller_begin_import(RipController* controller, char* path) noexcept {
    return answer(controller,
                  [&](ProjectStore& projects) { return projects.beginImport(readText(path)); });
}

// NULL only while the load runs.
char* rip_controller_poll_document_load(RipController* controller) noexcept {
    // Checked by hand because null means "still running" here. A null answer for a missing
    // controller would keep the application polling forever.
    if (controller == nullptr) {
        return copyText("error: No controller.");
    }
    // The null fallback is only reached if something escapes the handlers below, for example a
    // failure while the error text itself is being copied.
    return exported(static_cast<char*>(nullptr), [&] {
        // Exceptions are turned into text inside the guard, since its null fallback would report a
        // failed load as one that is still running.
        try {
            // No value means the load is still running and gives null. A value ends the polling,
            // even when it is "", the text for success.
            const std::optional<std::string> result = controller->projects.pollDocumentLoad();
            return result ? copyText(*result) : nullptr;
        } catch (const std::exception& error) {
            return copyText(vesk::engine::errorResult(error));
        } catch (...) {
            // Something other than a std::exception carries no message to pass on, so a fixed text
            // is used.
            return copyText("error: The engine failed.");
        }
    });
}

char* rip_controller_import_file(RipController* controller, char* path) noexcept {
    return answer(controller,
                  [&](ProjectStore& projects) { return projects.importFile(readText(path)); });
}

// --- Project state ---

bool rip_project_is_dirty(RipController* controller) noexcept {
    // False also covers a null controller or a failure, so it does not prove by itself that a
    // project has nothing to save.
    return read(controller, false, [](ProjectStore& projects) { return projects.dirty(); });
}

uint64_t rip_project_revision(RipController* controller) noexcept {
    // The fallback is written as uint64_t{0} because it decides the result type: with a plain 0
    // the revision would be squeezed through an int.
    return read(controller, uint64_t{0},
                [](ProjectStore& projects) { return projects.revision(); });
}

bool rip_project_queue_binding_required(RipController*) noexcept {
    return false;  // the stand-in prints without binding projects to queues; nothing can fail
}

bool rip_project_preset_remap_required(RipController* controller) noexcept {
    return read(controller, false,
                [](ProjectStore& projects) { return projects.presetRemapRequired(); });
}

char* rip_project_preset_remap_reason(RipController* controller) noexcept {
    // Unlike the operations that go through answer, a failure here gives null and no "error: …"
    // text, so a caller cannot mistake an error for a reason.
    return read(controller, static_cast<char*>(nullptr),
                [](ProjectStore& projects) { return copyText(projects.presetRemapReason()); });
}

char* rip_project_accept_current_preset_remap(RipController* controller) noexcept {
    // Goes through answer and not run, so a refusal to accept the remap reaches the operator as
    // text.
    return answer(controller, [](ProjectStore& projects) { return projects.acceptPresetRemap(); });
}

char* rip_project_path(RipController* controller) noexcept {
    // A failure gives null. The name and the identifier below follow the same rule.
    return read(controller, static_cast<char*>(nullptr),
                [](ProjectStore& projects) { return copyText(projects.path()); });
}

char* rip_project_name(RipController* controller) noexcept {
    return read(controller, static_cast<char*>(nullptr),
                [](ProjectStore& projects) { return copyText(projects.name()); });
}

char* rip_project_uuid(RipController* controller) noexcept {
    return read(controller, static_cast<char*>(nullptr),
                [](ProjectStore& projects) { return copyText(projects.uuid()); });
}

// --- Recovery ---

char* rip_project_write_recovery(RipController* controller) noexcept {
    return answer(controller, [](ProjectStore& projects) { return projects.writeRecovery(); });
}

char* rip_project_restore_recovery(RipController* controller, char* path) noexcept {
    // The path is read inside the guard, so a text that is not UTF-8 is answered with an error
    // before the store is asked to restore anything.
    return answer(controller,
                  [&](ProjectStore& projects) { return projects.restoreRecovery(readText(path)); });
}

void rip_project_discard_recovery(RipController* controller) noexcept {
    run(controller, [](ProjectStore& projects) { projects.discardRecovery(); });
}

// The interface fixes the parameter as char*; the engine only reads it.
void rip_project_discard_recovery_path(  // NOLINT(readability-non-const-parameter)
    RipController* controller, char* path) noexcept {
    // A null path names nothing; only "" means the open project's package.
    if (path != nullptr) {
        // An empty path passes the null test and reaches the store with its special meaning. No
        // outcome is reported to the caller.
        run(controller,
            [&](ProjectStore& projects) { projects.discardRecoveryPath(readText(path)); });
    }
}

int rip_project_recovery_count(RipController* controller) noexcept {
    // The count is a snapshot. When the paths are fetched afterwards, the number returned with
    // them is the one that fits the array.
    return read(controller, 0, [](ProjectStore& projects) {
        return static_cast<int>(projects.recoveries().size());
    });
}

int rip_project_get_recoveries(RipController* controller, char*** paths) noexcept {
    // The return value is the number of rows handed out, taken from the same list that fills the
    // array.
    return read(controller, noRows(paths),
                [&](ProjectStore& projects) { return textArray(projects.recoveries(), paths); });
}

// --- Pages ---

int rip_controller_job_count(RipController* controller) noexcept {
    return read(controller, 0, [](ProjectStore& projects) { return projects.jobCount(); });
}

int rip_controller_active_job_index(RipController* controller) noexcept {
    // The fallback is -1 because 0 is a real page: with three pages the valid indexes are 0, 1 and
    // 2.
    return read(controller, -1, [](ProjectStore& projects) { return projects.activeIndex(); });
}

void rip_controller_activate_job(RipController* controller, int index) noexcept {
    // The index is passed on unchecked and nothing comes back, so a caller that needs certainty
    // reads the active index afterwards.
    run(controller, [&](ProjectStore& projects) { projects.activate(index); });
}

void rip_controller_remove_job(RipController* controller, int index) noexcept {
    // Indexes the caller kept from before may name other pages after a removal, so the count, the
    // rows and the active index should be fetched again.
    run(controller, [&](ProjectStore& projects) { projects.remove(index); });
}

int rip_controller_get_jobs(RipController* controller, RipJobInfo** rows) noexcept {
    return read(controller, noRows(rows), [&](ProjectStore& projects) {
        // Each row gets its own copies of the texts, so it stays valid when the store changes its
        // pages later.
        return handOut(projects.jobs(), rows, [](RipJobInfo& row, const JobRow& job) {
            row.name = copyText(job.name);
            row.engineText8 = copyText(job.pageId);
            row.subtitle = copyText(job.subtitle);
            row.engineText24 = copyText(job.artworkPath);
            row.engineText32 = copyText(job.format);
            row.thumbnailPath = copyText(job.thumbnailPath);
            row.active = job.active;
            row.cacheKeyFirst = copyText(job.cacheKeyFirst);
            row.cacheKeySecond = copyText(job.cacheKeySecond);
            row.cacheKeyNumber = job.cacheKeyNumber;
            row.sourceIccMissing = job.sourceIccMissing;
        });
    });
}

// --- Recent projects ---

int rip_project_get_recent_projects(RipController* controller, char*** paths) noexcept {
    // Gives paths only, and a failure looks like an empty list. The variant below also carries
    // names, times and availability, and reports errors separately.
    return read(controller, noRows(paths), [&](ProjectStore& projects) {
        return textArray(projects.recent().paths(), paths);
    });
}

int32_t rip_controller_get_recent_projects(RipController* controller, RipRecentProjectItem** rows,
                                           int32_t* count, char** error) noexcept {
    // Both pointers are written to right after this, so they are tested first, before the
    // controller is looked at.
    if (rows == nullptr || count == nullptr) {
        writeError(error, "The recent projects need somewhere to go.");
        return -1;
    }
    *rows = nullptr;
    *count = 0;
    // The return value is a status, not a count: with five projects it is 0 and *count is 5. On
    // failure it is -1, and the count keeps the 0 set above because it is only assigned once
    // handOut has returned.
    return reported(controller, error, int32_t{-1}, [&](RipController& guardedController) {
        *count = handOut(guardedController.projects.recent().list(), rows,
                         [](RipRecentProjectItem& row, const RecentProject& project) {
                             row.path = copyText(project.path);
                             row.name = copyText(project.name);
                             row.lastOpenedAt = copyText(project.lastOpenedAt);
                             row.thumbnailPath = copyText(project.thumbnailPath);
                             // A project that is not available is still listed, with this flag
                             // false; leaving it out is up to the application.
                             row.available = project.available;
                         });
        return int32_t{0};
    });
}

// The interface fixes the parameter as char*; the engine only reads it.
bool rip_controller_remove_recent_project(  // NOLINT(readability-non-const-parameter)
    RipController* controller, char* path, char** error) noexcept {
    // Only null is refused here. An empty path goes on to the list like any other text.
    if (path == nullptr) {
        writeError(error, "No recent project was named.");
        return false;
    }
    // The path is read inside the guard, so a text that cannot be read is reported through error
    // and the list is left as it was.
    return reported(controller, error, false, [&](RipController& guardedController) {
        // A path not listed is removed already.
        guardedController.projects.recent().remove(readText(path));
        return true;
    });
}

bool rip_controller_clear_recent_projects(RipController* controller, char** error) noexcept {
    // True means the clearing ran without an exception; an already empty list is no special case
    // here.
    return reported(controller, error, false, [](RipController& guardedController) {
        guardedController.projects.recent().clear();
        return true;
    });
}
