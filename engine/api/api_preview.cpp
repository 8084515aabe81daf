// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Soft-proof previews and the drop-size fine scan across the C interface. A preview is rendered
// from a copy of the applied settings and the active page taken when it is requested. Every
// function tolerates a null controller and null arguments; nothing lets an exception out.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "abi/rip_setting_choices.h"
#include "api/engine_exports.h"
#include "api/export_guard.h"
#include "controller.h"
#include "jobs/preset_output_selection.h"
#include "preview/fine_scan.h"
#include "preview/soft_proof_imaging.h"
#include "settings/driver_catalog.h"
#include "settings/page_settings.h"
#include "text/engine_text.h"

using vesk::engine::answered;
using vesk::engine::copyText;
using vesk::engine::FineScanOptions;
using vesk::engine::guarded;
using vesk::engine::readText;
using vesk::engine::reported;
using vesk::engine::SoftProofJob;
using vesk::engine::SoftProofPlane;
using vesk::engine::SoftProofRenderer;
using vesk::engine::writeError;

namespace {

// Failure is 2 and not -1, because -1 already means that there is nothing to show.
constexpr int kPollFailed = 2;

std::optional<SoftProofPlane> planeNamed(const std::string& name) {
    if (name == rip_choice::kColorPlane) {
        return SoftProofPlane::color;
    }
    if (name == rip_choice::kWhitePlane) {
        return SoftProofPlane::white;
    }
    return std::nullopt;
}

// Nothing to render without an active page.
std::optional<SoftProofJob> jobFor(const RipController& controller, SoftProofPlane plane) {
    const std::optional<vesk::engine::ProjectPage> page =
        controller.projects.page(controller.projects.activeIndex());
    if (!page) {
        return std::nullopt;
    }
    SoftProofJob job =
        vesk::engine::activePageJobs(controller)
            .proofJob(plane, page->artworkFile, page->artwork.width, page->artwork.height);
    // proofJob is given only the artwork's file and size, so the checksum of the page's artwork
    // has to be added to the job afterwards.
    job.artworkCrc = page->artworkCrc;
    return job;
}

// A poll's answer into the application's block and error slot.
int answerPoll(SoftProofRenderer::Answer answer, RipImageData& image, char** error) {
    // The codes are 0 while rendering, 1 when done, -1 when there is nothing to show and 2 for a
    // failure. The image block is written only for 1, so with any other code it holds what the
    // caller left in it.
    switch (answer.state) {
        case SoftProofRenderer::State::rendering:
            return 0;
        case SoftProofRenderer::State::done:
            image.width = answer.image.width;
            image.height = answer.image.height;
            image.bytesPerPixel = 4;
            // Ownership of the pixels passes to the application, which gives them back through
            // rip_free_pixels. Without the release they would be freed with the answer when this
            // function returns.
            image.pixels = answer.image.pixels.release();
            return 1;
        case SoftProofRenderer::State::nothing:
            return -1;
        case SoftProofRenderer::State::failed:
            break;
    }
    writeError(error, answer.error);
    return kPollFailed;
}

// The ink channels and drop sizes of the selected printer; none without one.
std::optional<FineScanOptions> fineScanOptionsFor(const RipController& controller) {
    const vesk::engine::PageJobBuilder jobs = vesk::engine::activePageJobs(controller);
    if (jobs.selected().printerSelected) {
        return jobs.fineScanOptions();
    }
    // Before a printer is set up the chart still serves the driver the settings name: its ink
    // channels (as the channel mapping names them when set) and its resolution's drop sizes.
    const auto catalog = controller.catalog.catalog();
    // Without a catalogue there is no driver to fall back on; the export turns this into its
    // message that the catalogue is not loaded.
    if (catalog == nullptr) {
        return std::nullopt;
    }
    const vesk::engine::PageSettings settings = controller.settings.current();
    const vesk::engine::DriverProfile& profile = vesk::engine::profileInUse(settings, *catalog);
    const std::vector<std::string> channels =
        settings.channelMapping.empty() ? profile.channels
                                        : vesk::engine::splitEntries(settings.channelMapping);
    // The settings may name a resolution that the profile lacks; the options are then worked out
    // from an empty list of drop sizes.
    const vesk::engine::DriverResolution* resolution = profile.resolution(settings.resolution);
    return vesk::engine::fineScanOptions(
        channels, resolution != nullptr ? resolution->dropSizesPl : std::vector<double>{});
}

}  // namespace

// --- Soft-proof previews ---

uint64_t rip_controller_request_preview(RipController* controller, char* plane) noexcept {
    return guarded(controller, uint64_t{0}, [&](RipController& guardedController) {
        SoftProofRenderer& previews = guardedController.previews;
        const std::string name = readText(plane);
        const std::optional<SoftProofPlane> which = planeNamed(name);
        // A request that cannot be rendered still gets an id: settle records its outcome, so the
        // caller learns of an unknown plane (failed) or a missing page (nothing) through the same
        // poll as for a real render. The 0 given to the guard is for calls that never get that
        // far.
        if (!which) {
            return previews.settle(SoftProofRenderer::State::failed,
                                   "Unknown soft-proof plane: \"" + name + "\".");
        }
        std::optional<SoftProofJob> job = jobFor(guardedController, *which);
        return job ? previews.request(std::move(*job))
                   : previews.settle(SoftProofRenderer::State::nothing);
    });
}

int rip_controller_poll_preview_checked(RipController* controller, uint64_t id, RipImageData* image,
                                        char** error) noexcept {
    // The guard's fallback is kPollFailed as well, so an exception, a missing block and a failed
    // render all reach the caller as 2.
    return reported(controller, error, kPollFailed, [&](RipController& guardedController) {
        // Checked before the poll, so that a finished image is not taken from the renderer with
        // nowhere to put it.
        if (image == nullptr) {
            writeError(error, "No image block was given.");
            return kPollFailed;
        }
        return answerPoll(guardedController.previews.poll(id), *image, error);
    });
}

int rip_controller_poll_preview(RipController* controller, uint64_t id,
                                RipImageData* image) noexcept {
    // The codes are the same, but without an error slot a failure shows only as 2 and its reason
    // is lost.
    return rip_controller_poll_preview_checked(controller, id, image, nullptr);
}

// Renders on the caller's thread; the empty image when there is nothing to show or it fails.
RipImageData rip_controller_generate_preview(RipController* controller, char* plane) noexcept {
    return guarded(controller, RipImageData{}, [&](RipController& guardedController) {
        const std::optional<SoftProofPlane> which = planeNamed(readText(plane));
        // An unknown plane and a missing page both end in the empty image, so the caller cannot
        // tell them apart here; the request and its poll can.
        const std::optional<SoftProofJob> job =
            which ? jobFor(guardedController, *which) : std::nullopt;
        if (!job) {
            return RipImageData{};
        }
        // This render gets profiles of its own, so the caller's thread shares none with the
        // renderer in previews.
        vesk::engine::SoftProofProfiles profiles;
        vesk::engine::SoftProofImage rendered = vesk::engine::renderSoftProof(*job, profiles);
        return RipImageData{rendered.width, rendered.height, 4, rendered.pixels.release()};
    });
}

// --- Drop-size fine scan ---

bool rip_controller_drop_size_fine_scan_options(RipController* controller,
                                                RipDropSizeFineScanOptions* options) noexcept {
    if (options == nullptr) {
        return false;
    }
    return guarded(controller, false, [&](RipController& guardedController) {
        const std::optional<FineScanOptions> found = fineScanOptionsFor(guardedController);
        if (!found) {
            return false;
        }
        // Filled locally first, so the application's block is overwritten in one step once
        // everything is in place and stays untouched when no options are found.
        RipDropSizeFineScanOptions filled{};
        const int count = vesk::engine::handOut(
            found->channels, &filled.channels,
            [](char*& row, const std::string& channel) { row = copyText(channel); });
        // The count that handOut answered, because rip_free_drop_size_fine_scan_options later
        // frees exactly this many texts.
        filled.channelCount = count;
        filled.dropSize1 = found->dropSizes[0];
        filled.dropSize2 = found->dropSizes[1];
        filled.dropSize3 = found->dropSizes[2];
        filled.dropModeCode = found->dropModeCode;
        filled.available = found->available;
        filled.counterpartSelectable = found->counterpartSelectable;
        filled.counterpartMask = found->counterpartMask;
        *options = filled;
        return true;
    });
}

// Writes the image and answers its path; the application imports it, so the engine does not.
char* rip_controller_export_drop_size_fine_scan_and_import(
    RipController* controller, RipDropSizeFineScanRequest* request) noexcept {
    return answered(controller, [&](RipController& guardedController) -> std::string {
        if (request == nullptr) {
            return "error: No fine-scan request was given.";
        }
        const std::optional<FineScanOptions> options = fineScanOptionsFor(guardedController);
        if (!options) {
            return "error: The driver catalogue is not loaded.";
        }
        const std::string channel = readText(request->channel);
        // Channel, compare mode and density are checked against the same options that the image is
        // then drawn from, so the writer gets only a combination that passed.
        const std::string refusal = vesk::engine::fineScanRefusal(
            *options, channel, request->compareMode, request->density);
        if (!refusal.empty()) {
            return "error: " + refusal;
        }
        // Success answers the bare path and failure a text beginning with "error: "; the
        // application can tell the two apart only by that mark.
        return vesk::engine::writeFineScanImage(
                   std::filesystem::path(guardedController.roots.cache) / "fine-scan", *options,
                   channel, request->compareMode, request->density)
            .string();
    });
}
