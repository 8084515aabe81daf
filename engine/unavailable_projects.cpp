// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Projects, pages, recent projects and recovery: not carried by this build yet. Each function
// answers in its failure form.
#include "engine_exports.h"
#include "engine_text.h"

using vesk::engine::copyText;
using vesk::engine::unavailableMessage;
using vesk::engine::unavailableResult;
using vesk::engine::writeError;

namespace {

// Answers project, page and recovery calls with fixed results and keeps no state. Operations
// report failure as an "error: " text, or as false or -1 with a message in the error slot. Queries
// answer as if no project were open: counts of 0, an active index of -1 and null names. The two
// sides agree, so an application that only asks sees a consistent empty state.
constexpr const char* kProjects = "Projects";

// Shared by the functions that list paths. Clearing the caller's pointer keeps it from reading or
// releasing an old value, and a null argument is accepted.
int noTexts(char*** texts) {
    if (texts != nullptr) {
        *texts = nullptr;
    }
    return 0;
}

}  // namespace

char* rip_controller_import_file(RipController*, char*) {
    // The text is a fresh copy from copyText that the application releases; it is null when there
    // is no memory for it.
    return unavailableResult("Import");
}

char* rip_controller_begin_pdf_import(RipController*, char*) {
    return unavailableResult("Import");
}

char* rip_project_begin_open(RipController*, char*) {
    return unavailableResult(kProjects);
}

char* rip_controller_poll_document_load(RipController*) {
    // This names the state and not a lacking feature: neither begin function above starts a load,
    // so there is none to poll.
    return copyText("error: No document is loading.");
}

void rip_controller_activate_job(RipController*, int) {}

void rip_controller_remove_job(RipController*, int) {}

int rip_controller_job_count(RipController*) {
    return 0;
}

int rip_controller_active_job_index(RipController*) {
    // 0 would name the first job, while the job count is 0.
    return -1;
}

int rip_controller_get_jobs(RipController*, RipJobInfo** rows) {
    // The same rule as noTexts, for rows of another type.
    if (rows != nullptr) {
        *rows = nullptr;
    }
    return 0;
}

char* rip_project_new(RipController*, char*) {
    return unavailableResult(kProjects);
}

char* rip_project_open(RipController*, char*) {
    return unavailableResult(kProjects);
}

char* rip_project_save(RipController*) {
    return unavailableResult(kProjects);
}

char* rip_project_save_as(RipController*, char*) {
    return unavailableResult(kProjects);
}

char* rip_project_write_recovery(RipController*) {
    return unavailableResult("Recovery");
}

char* rip_project_restore_recovery(RipController*, char*) {
    return unavailableResult("Recovery");
}

// The discard functions have no way to report anything, so they simply do nothing.
void rip_project_discard_recovery(RipController*) {}

void rip_project_discard_recovery_path(RipController*, char*) {}

bool rip_project_is_dirty(RipController*) {
    // With no project there is no unsaved work to hold up closing.
    return false;
}

uint64_t rip_project_revision(RipController*) {
    // Constant, so a caller comparing revisions sees no change.
    return 0;
}

bool rip_project_queue_binding_required(RipController*) {
    return false;
}

bool rip_project_preset_remap_required(RipController*) {
    return false;
}

char* rip_project_preset_remap_reason(RipController*) {
    // Goes with the false above: no remap is required, so there is no reason to give. Accepting
    // one is still answered as an error.
    return nullptr;
}

char* rip_project_accept_current_preset_remap(RipController*) {
    return unavailableResult(kProjects);
}

char* rip_project_path(RipController*) {
    // Path, name and uuid are null, not empty texts, so callers must test for null.
    return nullptr;
}

char* rip_project_name(RipController*) {
    return nullptr;
}

char* rip_project_uuid(RipController*) {
    return nullptr;
}

int rip_project_recovery_count(RipController*) {
    return 0;
}

int rip_project_get_recoveries(RipController*, char*** paths) {
    return noTexts(paths);
}

int rip_project_get_recent_projects(RipController*, char*** paths) {
    return noTexts(paths);
}

int32_t rip_controller_get_recent_projects(RipController*, RipRecentProjectItem** rows,
                                           int32_t* count, char** error) {
    if (rows != nullptr) {
        *rows = nullptr;
    }
    // Set to 0 so that a caller that goes on to loop over the rows finds none.
    if (count != nullptr) {
        *count = 0;
    }
    writeError(error, unavailableMessage("Recent projects"));
    // Unlike rip_project_get_recent_projects, which returns 0 for an empty list, this one reports
    // a failure.
    return -1;
}

bool rip_controller_remove_recent_project(RipController*, char*, char** error) {
    writeError(error, unavailableMessage("Recent projects"));
    return false;
}

bool rip_controller_clear_recent_projects(RipController*, char** error) {
    writeError(error, unavailableMessage("Recent projects"));
    return false;
}
