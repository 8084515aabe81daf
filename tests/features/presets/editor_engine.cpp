// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "editor_engine.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <variant>

namespace vesk::test {

namespace {

// The engine functions below are plain functions without a pointer to their object, so they find
// the editor engine here. The constructor sets it and the destructor clears it, which allows one
// live engine at a time.
EditorEngine* g_current = nullptr;
using E = PresetEngine;

// Makes a C string that the receiver has to release; freeOptionRows() does so with std::free.
char* text(const QString& value) {
    return E::text(value.toStdString());
}

// Returns the array and writes its length to count, so the two cannot disagree.
char** texts(const QStringList& values, std::int32_t& count) {
    std::vector<Text> entries;
    for (const QString& value : values) {
        entries.push_back(value.toStdString());
    }
    count = std::int32_t(entries.size());
    return E::texts(entries);
}

// Writes the fields shared by the three kinds of preset. A missing source becomes an empty string,
// not a null pointer.
void fillCommon(RipPresetEditorDraft& block, records::PresetKind kind,
                const records::PresetRef& ref, const QString& name,
                const std::optional<records::PresetRef>& sourceRef) {
    block.kind = static_cast<std::int32_t>(kind);
    block.ref = text(ref.value());
    block.name = text(name);
    block.sourceRef = text(sourceRef ? sourceRef->value() : QString());
    block.origin = static_cast<std::int32_t>(ref.origin());
}

void fill(RipPresetEditorDraft& block, const records::PrinterPresetEditorDraft& d) {
    fillCommon(block, records::PresetKind::printer, d.ref, d.name, d.sourceRef);
    block.ownerRef = text({});
    block.driverId = text(d.driverRef.id());
    block.driverText = text(d.driverText);
    block.supportedResolutions = texts(d.supportedResolutions, block.supportedResolutionCount);
    block.defaultPageWidthMm = d.defaultPageWidthMm;
    block.defaultPageHeightMm = d.defaultPageHeightMm;
    block.maxPageWidthMm = d.maxPageWidthMm;
    block.channelMapping = texts(d.channelMapping, block.channelCount);
    std::vector<std::int32_t> editable;
    // Channels are numbered from 1, and the count was set by the channelMapping line above, so
    // that line has to come first. With six channels and 5 and 6 locked, the editable ones are 1,
    // 2, 3 and 4.
    for (int channel = 1; channel <= block.channelCount; ++channel) {
        if (d.lockedChannels.count(channel) == 0) {
            editable.push_back(channel);
        }
    }
    // The extra element keeps the request from being zero bytes when each channel is locked, for
    // which calloc may return null.
    block.editableChannels =
        static_cast<std::int32_t*>(std::calloc(editable.size() + 1, sizeof(std::int32_t)));
    std::copy(editable.begin(), editable.end(), block.editableChannels);
    block.editableChannelCount = std::int32_t(editable.size());
    block.defaultQualityId = text(d.defaultQualityId);
    QStringList ids;
    QStringList names;
    for (const records::PrinterQualityOption& quality : d.qualityOptions) {
        ids << quality.id;
        names << quality.name;
    }
    // Ids and names are parallel arrays filled from one loop, so both calls write the same length
    // to qualityCount.
    block.qualityIds = texts(ids, block.qualityCount);
    block.qualityNames = texts(names, block.qualityCount);
    block.preferredResolution = text(d.preferredResolution);
    block.inputSlot = text(d.inputSlot);
    block.mediaType = text(d.mediaType);
    block.extraOption = text(d.extraOption);
    block.whiteMode = text(d.whiteMode);
    block.mirrorHorizontal = d.mirrorHorizontal;
    block.removeWhiteBackground = d.removeWhiteBackground;
    block.whiteBackgroundThreshold = d.whiteBackgroundThreshold;
    block.autoHeadCleanWhiteAreaMM2 = d.autoHeadCleanWhiteAreaMM2;
    block.layerOrder = text(d.layerOrder);
    block.allowAutoMirrorByLayerOrder = d.allowAutoMirrorByLayerOrder;
    block.layerOrders = texts(d.layerOrderOptions, block.layerOrderCount);
    block.tcpHost = text(d.tcpHost);
    block.tcpPort = d.tcpPort;
}

void fill(RipPresetEditorDraft& block, const records::InkPresetEditorDraft& d) {
    fillCommon(block, records::PresetKind::ink, d.ref, d.name, d.sourceRef);
    block.ownerRef = text({});
    block.brand = text(d.brand);
    block.inkType = text(d.inkType);
    block.whiteChokeMM = d.whiteChokeMM;
    block.calibrationCount = std::int32_t(d.calibrations.size());
    // One spare, zeroed element, so an ink without calibrations still gets an array, with a count
    // of 0.
    block.calibrations = static_cast<RipInkCalibrationDraft*>(
        std::calloc(d.calibrations.size() + 1, sizeof(RipInkCalibrationDraft)));
    for (qsizetype i = 0; i < d.calibrations.size(); ++i) {
        const records::InkCalibrationDraft& row = d.calibrations[i];
        // The values are matched to the struct by position. Most of them are numbers in a row, so
        // two swapped densities would still compile and give the wrong draft.
        block.calibrations[i] = {text(row.driverId),
                                 text(row.resolution),
                                 text(row.iccPath),
                                 row.colorDensity,
                                 row.whiteDensity,
                                 row.cyanDensity,
                                 row.magentaDensity,
                                 row.yellowDensity,
                                 row.blackDensity,
                                 row.brightness,
                                 row.contrast,
                                 row.saturation,
                                 row.gamma,
                                 text(row.renderingIntent),
                                 row.blackPointCompensation};
    }
}

void fill(RipPresetEditorDraft& block, const records::QualityPresetEditorDraft& d) {
    fillCommon(block, records::PresetKind::quality, d.ref, d.name, d.sourceRef);
    // A quality is the only kind with an owner, its printer; the other two overloads write an
    // empty string here.
    block.ownerRef = text(d.printerRef.value());
    block.supportedResolutions = texts(d.supportedResolutions, block.supportedResolutionCount);
    block.resolution = text(d.resolution);
    block.dither = text(d.dither);
    block.weave = text(d.weave);
    block.feather = d.feather;
    block.bidirectionalPrinting = d.bidirectionalPrinting;
}

// The rows own their texts. The count written here is what freeOptionRows() later needs to release
// each of them.
RipOptionItem* optionRows(const QList<records::PrintEngineOption>& options, std::int32_t& count) {
    count = std::int32_t(options.size());
    auto* rows =
        static_cast<RipOptionItem*>(std::calloc(options.size() + 1, sizeof(RipOptionItem)));
    for (qsizetype i = 0; i < options.size(); ++i) {
        rows[i] = {text(options[i].value), text(options[i].label), false,
                   options[i].maxPageWidthMm};
    }
    return rows;
}

// Null rows are accepted: the loop ends at once and std::free ignores null. The texts go before
// the array that holds their pointers.
void freeOptionRows(RipOptionItem* rows, std::int32_t count) {
    for (std::int32_t i = 0; rows != nullptr && i < count; ++i) {
        std::free(rows[i].value);
        std::free(rows[i].label);
    }
    std::free(rows);
}

// The reference of the last draft call the preset engine recorded: "get_draft K "ref" ...".
QString askedRef(const PresetEngine& presets) {
    // Takes what stands between the first two quotes: a call recorded as get_draft 1
    // "system:film-ink" gives system:film-ink. At least one call must have been recorded. Without
    // a quote the result is empty, and the meaningless end position is not used.
    const std::string& call = presets.calls.back();
    const std::size_t open = call.find('"');
    const std::size_t close = call.find('"', open + 1);
    return open == std::string::npos
               ? QString()
               : QString::fromStdString(call.substr(open + 1, close - open - 1));
}

bool getOptions(RipController*, char* printerRef, char* resolution, RipPrintEngineOptions* out,
                char** error) {
    EditorEngine& e = EditorEngine::current();
    // Recorded before the refusal is looked up, so refused questions are listed too, as printer
    // and resolution with a space between them.
    e.optionCalls.push_back(std::string(printerRef) + ' ' + resolution);
    const QString wanted = QString::fromUtf8(resolution);
    // A refusal is keyed by resolution alone, so it applies to whichever printer asks. The caller
    // gets the message through error, and out is left as it was.
    if (const auto refusal = e.refusals.find(wanted); refusal != e.refusals.end()) {
        *error = FakeEngine::current().handOut(refusal->second);
        return false;
    }
    // An unknown resolution is a success with four empty lists and no feather support, which a
    // caller can tell from a refusal.
    const auto found = e.options.find(wanted);
    const records::PrintEngineOptionCapabilities offered =
        found == e.options.end() ? records::PrintEngineOptionCapabilities{} : found->second;
    out->inputSlots = optionRows(offered.inputSlots, out->inputSlotCount);
    out->dithers = optionRows(offered.dithers, out->ditherCount);
    out->weaves = optionRows(offered.weaves, out->weaveCount);
    out->directions = optionRows(offered.directions, out->directionCount);
    out->featherSupported = offered.featherSupported;
    return true;
}

// Releases the four arrays but not the struct, which getOptions() did not allocate but only filled
// for its caller.
void freeOptions(RipPrintEngineOptions* options) {
    freeOptionRows(options->inputSlots, options->inputSlotCount);
    freeOptionRows(options->dithers, options->ditherCount);
    freeOptionRows(options->weaves, options->weaveCount);
    freeOptionRows(options->directions, options->directionCount);
}

}  // namespace

EditorEngine::EditorEngine(FakeEngine& engine, PresetEngine& presets) {
    // A second engine would take over the calls meant for the first. Throwing here leaves the
    // first one registered, because a destructor does not run for an object whose constructor
    // threw.
    if (g_current != nullptr) {
        throw std::logic_error("one editor engine at a time");
    }
    g_current = this;
    engine.define({
        {"rip_controller_get_print_engine_options", symbolAddress(&getOptions)},
        {"rip_free_print_engine_options", symbolAddress(&freeOptions)},
    });
    // The draft is looked up on each call, so one put after construction is found as well. This
    // relies on the preset engine recording the call before it asks for the fill. An unknown
    // reference leaves the block untouched. The lambda holds this object, so it must not be called
    // once the editor engine is gone.
    presets.fillDraft = [this, &presets](RipPresetEditorDraft& block) {
        const auto found = drafts.find(askedRef(presets));
        if (found != drafts.end()) {
            // The type held in the variant selects the printer, ink or quality overload of fill().
            std::visit([&](const auto& draft) { fill(block, draft); }, found->second);
        }
    };
}

EditorEngine::~EditorEngine() {
    // Frees the place for the next test's engine; without it the next constructor would throw.
    g_current = nullptr;
}

EditorEngine& EditorEngine::current() {
    // Throws instead of handing out a null reference when an engine function is called outside the
    // engine's lifetime.
    if (g_current == nullptr) {
        throw std::logic_error("no editor engine");
    }
    return *g_current;
}

void EditorEngine::put(const records::PresetEditorDraft& draft) {
    // A draft with the same reference is replaced, so a test can put a changed copy over one of
    // the fixture's.
    drafts.insert_or_assign(records::draftRef(draft).value(), draft);
}

}  // namespace vesk::test
