// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Release functions. Everything the engine hands out is malloc'd: texts one by one, arrays as one
// block. Structures the application allocated keep their block; only their contents go.
#include <cstdlib>
#include <initializer_list>

#include "api/engine_exports.h"

namespace {

// Frees each text and then the array that holds them; the order matters because the pointers are
// read out of the array. A null entry does no harm, since std::free ignores null, and with a count
// of 0 only the array itself goes.
void freeTexts(char** texts, int32_t count) {
    if (texts == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        std::free(texts[i]);
    }
    std::free(texts);
}

// Gives each row to freeRow, which frees what the row points to, and then frees the block. The
// rows lie inside that one block, so freeRow must not free a row itself. The count has to be the
// one handed out with the block: a smaller one leaves texts behind, a larger one reads past the
// end.
template <typename Row, typename FreeRow>
void freeRows(Row* rows, int32_t count, FreeRow freeRow) {
    if (rows == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        freeRow(rows[i]);
    }
    std::free(rows);
}

void freeOptionRows(RipOptionItem* rows, int32_t count) {
    freeRows(rows, count, [](RipOptionItem& row) {
        std::free(row.value);
        std::free(row.label);
    });
}

}  // namespace

void rip_free_pixels(uint8_t* pixels) noexcept {
    std::free(pixels);
}

void rip_free_string(char* text) noexcept {
    std::free(text);
}

void rip_free_string_array(char** texts, int count) noexcept {
    freeTexts(texts, count);
}

void rip_free_printer_array(RipPrinterInfo* rows, int count) noexcept {
    freeRows(rows, count, [](RipPrinterInfo& row) {
        std::free(row.engineText0);
        std::free(row.engineText8);
        std::free(row.engineText16);
    });
}

void rip_free_option_array(RipOptionItem* rows, int count) noexcept {
    freeOptionRows(rows, count);
}

void rip_free_driver_profiles(RipDriverProfile* rows, int count) noexcept {
    freeRows(rows, count, [](RipDriverProfile& row) {
        // The list copies the pointers, so the row still holds the old addresses after the loop;
        // nothing reads them again, because the block is freed once the rows are done.
        for (char* text : {row.id, row.name, row.engineText16, row.engineText24, row.printerClass,
                           row.engineText56, row.engineText64}) {
            std::free(text);
        }
        // engineTexts is an array of its own, with its own count, and must go before freeRows
        // drops the block that holds the pointer to it.
        freeTexts(row.engineTexts, row.engineTextCount);
    });
}

void rip_free_supported_printer_queues(RipSupportedPrinterQueue* rows, int count) noexcept {
    freeRows(rows, count, [](RipSupportedPrinterQueue& row) {
        for (char* text : {row.id, row.model, row.driverRef, row.detail, row.displayName}) {
            std::free(text);
        }
    });
}

void rip_free_preset_items(RipPresetItem* rows, int32_t count) noexcept {
    freeRows(rows, count, [](RipPresetItem& row) {
        for (char* text :
             {row.ref, row.name, row.detail, row.sourceRef, row.ownerRef, row.reason}) {
            std::free(text);
        }
    });
}

void rip_free_recent_project_items(RipRecentProjectItem* rows, int32_t count) noexcept {
    freeRows(rows, count, [](RipRecentProjectItem& row) {
        for (char* text : {row.path, row.name, row.lastOpenedAt, row.thumbnailPath}) {
            std::free(text);
        }
    });
}

void rip_free_job_array(RipJobInfo* rows, int count) noexcept {
    freeRows(rows, count, [](RipJobInfo& row) {
        for (char* text : {row.name, row.engineText8, row.subtitle, row.engineText24,
                           row.engineText32, row.engineText40, row.engineText48, row.thumbnailPath,
                           row.cacheKeyFirst, row.cacheKeySecond}) {
            std::free(text);
        }
    });
}

// Frees the draft's contents but not the draft, which may lie on the stack, as in
// rip_controller_get_preset_editor_draft when filling fails. Pointers not yet filled must be null,
// so a block has to be zeroed before it is filled. The reset at the end clears pointers and counts
// together, so a second call finds nothing to free.
void rip_free_preset_editor_draft(RipPresetEditorDraft* draft) noexcept {
    if (draft == nullptr) {
        return;
    }
    for (char* text : {draft->ref, draft->name, draft->sourceRef, draft->ownerRef, draft->driverId,
                       draft->driverText, draft->defaultQualityId, draft->brand, draft->inkType,
                       draft->resolution, draft->dither, draft->weave, draft->inputSlot,
                       draft->mediaType, draft->extraOption, draft->whiteMode,
                       draft->layerOrder, draft->preferredResolution, draft->tcpHost}) {
        std::free(text);
    }
    freeTexts(draft->supportedResolutions, draft->supportedResolutionCount);
    freeTexts(draft->channelMapping, draft->channelCount);
    std::free(draft->editableChannels);
    // qualityIds and qualityNames share qualityCount, so both arrays must be allocated with that
    // length.
    freeTexts(draft->qualityIds, draft->qualityCount);
    freeTexts(draft->qualityNames, draft->qualityCount);
    freeTexts(draft->layerOrders, draft->layerOrderCount);
    freeRows(draft->calibrations, draft->calibrationCount, [](RipInkCalibrationDraft& row) {
        for (char* text : {row.driverId, row.resolution, row.iccPath, row.renderingIntent}) {
            std::free(text);
        }
    });
    *draft = RipPresetEditorDraft{};
}

// Each of the four lists brings its own count. After the reset the same block can be filled or
// released again.
void rip_free_print_engine_options(RipPrintEngineOptions* options) noexcept {
    if (options == nullptr) {
        return;
    }
    freeOptionRows(options->inputSlots, options->inputSlotCount);
    freeOptionRows(options->dithers, options->ditherCount);
    freeOptionRows(options->weaves, options->weaveCount);
    freeOptionRows(options->directions, options->directionCount);
    *options = RipPrintEngineOptions{};
}

// rip_controller_get_workspace_local_state also calls this when a copy failed, so some of the four
// texts may be null here.
void rip_free_workspace_local_state(RipWorkspaceLocalState* state) noexcept {
    if (state == nullptr) {
        return;
    }
    for (char* text : {state->printerRef, state->inkRef, state->qualityRef, state->queueName}) {
        std::free(text);
    }
    *state = RipWorkspaceLocalState{};
}

void rip_free_drop_size_fine_scan_options(RipDropSizeFineScanOptions* options) noexcept {
    if (options == nullptr) {
        return;
    }
    freeTexts(options->channels, options->channelCount);
    *options = RipDropSizeFineScanOptions{};
}
