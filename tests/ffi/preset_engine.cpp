// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "preset_engine.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

namespace vesk::test {

namespace {

// Stands in for the engine's preset, ICC, driver, printer queue and workspace functions with
// captureless lambdas, listed by name in the form FakeEngine::define takes. A C function carries
// no context, so the lambdas reach their answers and records through g_current, and a PresetEngine
// must be alive while they are used. Single texts go out through FakeEngine::handOut and are
// tracked there; rows, drafts and workspace state hold malloc'd memory that the matching rip_free_
// function records and frees. describeDraft and describeNativeDraft turn the two forms of a draft
// into maps with the same keys, ready to be compared.
PresetEngine* g_current = nullptr;

// Goes through current(), which throws when no PresetEngine is alive, so the functions below need
// no null check of their own.
PresetEngine& engine() {
    return PresetEngine::current();
}

// One line per call, the name first and then the arguments, so a test can compare order and
// arguments at once. Saving a draft and creating a printer are kept as maps in `saved` and
// `created` instead.
void saw(const std::string& call) {
    engine().calls.push_back(call);
}

}  // namespace

// Keeps a null pointer apart from an empty text: the first gives null without quotes, the second
// gives a pair of quotes. A text that reads null is quoted too, so it cannot be mistaken for a
// null pointer.
std::string shown(const char* text) {
    return text == nullptr ? "null" : '"' + std::string(text) + '"';
}

// A list as "[count: a, b]", a null array as "null/count".
template <typename Entry, typename Show>
std::string shownList(const Entry* entries, std::int32_t count, Show show) {
    // Two entries a and b give [2: a, b], and an array with count 0 gives [0:]. The loop has no
    // bound but count, so the array must really hold that many entries.
    std::ostringstream out;
    // The count is kept in the output, so a null array sent with count 3 reads null/3 and differs
    // from one sent with count 0.
    if (entries == nullptr) {
        out << "null/" << count;
        return out.str();
    }
    out << '[' << count << ':';
    for (std::int32_t i = 0; i < count; ++i) {
        out << (i == 0 ? " " : ", ") << show(entries[i]);
    }
    out << ']';
    return out.str();
}

// Default stream format with six significant digits: 210.0 becomes 210, 42.5 stays 42.5 and
// 0.1234567 becomes 0.123457. Numbers that differ only beyond the sixth digit come out equal.
std::string shownNumber(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

namespace {

// The order of the values must stay the same as in the calibration lambda of describeNativeDraft,
// or equal rows would give different texts.
std::string shownCalibration(const RipInkCalibrationDraft& row) {
    std::ostringstream out;
    out << '{' << shown(row.driverId) << ' ' << shown(row.resolution) << ' ' << shown(row.iccPath);
    for (double value : {row.colorDensity, row.whiteDensity, row.cyanDensity, row.magentaDensity,
                         row.yellowDensity, row.blackDensity, row.brightness, row.contrast,
                         row.saturation, row.gamma}) {
        out << ' ' << value;
    }
    out << ' ' << shown(row.renderingIntent) << ' ' << row.blackPointCompensation << '}';
    return out.str();
}

// Accepts a null array with whatever count, and null entries, since free ignores null. For a real
// array, count must not exceed the entries allocated.
void freeTexts(char** texts, std::int32_t count) {
    for (std::int32_t i = 0; texts != nullptr && i < count; ++i) {
        std::free(texts[i]);
    }
    std::free(texts);
}

// What the engine's own release of a filled draft does: every text and array goes.
void freeDraftContents(RipPresetEditorDraft& draft) {
    // Each pointer is freed on its own, so no two fields may share one allocation, and whatever
    // fillDraft puts in must come from malloc, as text() and texts() provide, or be null. A new
    // text field in the draft has to be added to this list or it leaks.
    for (char* text :
         {draft.ref, draft.name, draft.sourceRef, draft.ownerRef, draft.driverId, draft.driverText,
          draft.defaultQualityId, draft.brand, draft.inkType, draft.resolution, draft.dither,
          draft.weave, draft.inputSlot, draft.mediaType, draft.extraOption, draft.whiteMode,
          draft.layerOrder, draft.preferredResolution, draft.tcpHost}) {
        std::free(text);
    }
    freeTexts(draft.supportedResolutions, draft.supportedResolutionCount);
    freeTexts(draft.channelMapping, draft.channelCount);
    // Holds plain integers, so only the array itself is freed.
    std::free(draft.editableChannels);
    // The ids and the names share one count: both arrays need qualityCount entries, unless one is
    // null.
    freeTexts(draft.qualityIds, draft.qualityCount);
    freeTexts(draft.qualityNames, draft.qualityCount);
    // The texts inside the rows go first, because their pointers are lost once the row array is
    // freed.
    for (std::int32_t i = 0; draft.calibrations != nullptr && i < draft.calibrationCount; ++i) {
        std::free(draft.calibrations[i].driverId);
        std::free(draft.calibrations[i].resolution);
        std::free(draft.calibrations[i].iccPath);
        std::free(draft.calibrations[i].renderingIntent);
    }
    std::free(draft.calibrations);
    freeTexts(draft.layerOrders, draft.layerOrderCount);
}

// Builds the C array for a list of specs; fill writes one row from one spec. Without withArray the
// result is null even if there are specs, which lets a test pair a null array with a count above
// zero.
template <typename Row, typename Spec, typename Fill>
Row* makeRows(const std::vector<Spec>& specs, bool withArray, Fill fill) {
    if (!withArray) {
        return nullptr;
    }
    // The one extra row gives an empty list a real allocation, as calloc with zero elements may
    // return null: three specs allocate four rows, none allocates one. calloc also zeroes the
    // rows, so fields that fill leaves alone are null or 0.
    auto* rows = static_cast<Row*>(std::calloc(specs.size() + 1, sizeof(Row)));
    for (std::size_t i = 0; i < specs.size(); ++i) {
        fill(rows[i], specs[i]);
    }
    return rows;
}

}  // namespace

PresetEngine::PresetEngine() {
    // Throwing before g_current is changed keeps the first engine in place: the destructor, which
    // clears the pointer, does not run for an object whose constructor threw.
    if (g_current != nullptr) {
        throw std::logic_error("one preset engine at a time");
    }
    g_current = this;
    // Done at once with the managed copy's path.
    poll = [](int, Text& path, Text&) {
        path = "/user/icc/imported.icc";
        return 1;
    };
}

PresetEngine::~PresetEngine() {
    // Frees the place for the next test's engine; from here on current() throws.
    g_current = nullptr;
}

PresetEngine& PresetEngine::current() {
    if (g_current == nullptr) {
        throw std::logic_error("no preset engine");
    }
    return *g_current;
}

char* PresetEngine::text(const Text& value) {
    // strdup allocates with malloc, matching the std::free calls in the release functions. No
    // value gives null, while an empty text gives an allocated empty string. The copy ends at the
    // first zero byte of the value.
    return value ? strdup(value->c_str()) : nullptr;
}

char** PresetEngine::texts(const std::vector<Text>& values) {
    // Allocated with one spare slot, so an empty list still yields a non-null array. The spare
    // slot is null and is not part of the count that the caller reports. Values that are not set
    // become null entries within the array.
    auto** entries = static_cast<char**>(std::calloc(values.size() + 1, sizeof(char*)));
    for (std::size_t i = 0; i < values.size(); ++i) {
        entries[i] = text(values[i]);
    }
    return entries;
}

// Copies everything into strings, so the result stays valid after the draft has been freed. Some
// keys differ from the field they show: inkText is read from inkType, printerTextA from mediaType
// and printerTextB from extraOption. A key changed here must change in describeNativeDraft as
// well.
std::map<std::string, std::string> describeDraft(const RipPresetEditorDraft& d) {
    const auto texts = [](char* const* entries, std::int32_t count) {
        return shownList(entries, count, [](const char* text) { return shown(text); });
    };
    return {
        {"kind", std::to_string(d.kind)},
        {"ref", shown(d.ref)},
        {"name", shown(d.name)},
        {"sourceRef", shown(d.sourceRef)},
        {"ownerRef", shown(d.ownerRef)},
        {"origin", std::to_string(d.origin)},
        {"driverId", shown(d.driverId)},
        {"driverText", shown(d.driverText)},
        {"supportedResolutions", texts(d.supportedResolutions, d.supportedResolutionCount)},
        {"defaultPageWidthMm", shownNumber(d.defaultPageWidthMm)},
        {"defaultPageHeightMm", shownNumber(d.defaultPageHeightMm)},
        {"maxPageWidthMm", shownNumber(d.maxPageWidthMm)},
        {"channelMapping", texts(d.channelMapping, d.channelCount)},
        {"editableChannels",
         shownList(d.editableChannels, d.editableChannelCount,
                   [](std::int32_t channel) { return std::to_string(channel); })},
        {"defaultQualityId", shown(d.defaultQualityId)},
        {"qualityIds", texts(d.qualityIds, d.qualityCount)},
        {"qualityNames", texts(d.qualityNames, d.qualityCount)},
        {"brand", shown(d.brand)},
        {"inkText", shown(d.inkType)},
        {"calibrations", shownList(d.calibrations, d.calibrationCount, shownCalibration)},
        {"resolution", shown(d.resolution)},
        {"dither", shown(d.dither)},
        {"weave", shown(d.weave)},
        {"feather", shownNumber(d.feather)},
        {"bidirectionalPrinting", std::to_string(d.bidirectionalPrinting)},
        {"inputSlot", shown(d.inputSlot)},
        {"printerTextA", shown(d.mediaType)},
        {"printerTextB", shown(d.extraOption)},
        {"whiteMode", shown(d.whiteMode)},
        {"mirrorHorizontal", std::to_string(d.mirrorHorizontal)},
        {"removeWhiteBackground", std::to_string(d.removeWhiteBackground)},
        {"whiteBackgroundThreshold", std::to_string(d.whiteBackgroundThreshold)},
        {"whiteChokeMM", shownNumber(d.whiteChokeMM)},
        {"autoHeadCleanWhiteAreaMM2", std::to_string(d.autoHeadCleanWhiteAreaMM2)},
        {"layerOrder", shown(d.layerOrder)},
        {"allowAutoMirrorByLayerOrder", std::to_string(d.allowAutoMirrorByLayerOrder)},
        {"layerOrders", texts(d.layerOrders, d.layerOrderCount)},
        {"preferredResolution", shown(d.preferredResolution)},
        {"tcpHost", shown(d.tcpHost)},
        {"tcpPort", std::to_string(d.tcpPort)},
    };
}

// The counterpart of describeDraft for the Qt form of a draft, with the same keys and number
// formats. Equal maps mean that the fields agree as far as their printed forms show.
std::map<std::string, std::string> describeNativeDraft(const records::NativePresetEditorDraft& d) {
    // The temporary std::string lives until shown has copied it. c_str() is not null even for a
    // null QString, so a text here reads as empty quotes where describeDraft would print null for
    // a null pointer.
    const auto text = [](const QString& value) { return shown(value.toStdString().c_str()); };
    // An empty QList may hold no array at all; it is still an empty list, never null.
    const auto list = [](const auto& values, auto show) {
        return values.isEmpty() ? std::string("[0:]")
                                : shownList(values.constData(), std::int32_t(values.size()), show);
    };
    const auto texts = [&](const QStringList& values) { return list(values, text); };
    const auto calibration = [&text](const records::NativeInkCalibrationDraft& row) {
        std::ostringstream out;
        out << '{' << text(row.driverId) << ' ' << text(row.resolution) << ' ' << text(row.iccPath);
        for (double value : {row.colorDensity, row.whiteDensity, row.cyanDensity,
                             row.magentaDensity, row.yellowDensity, row.blackDensity,
                             row.brightness, row.contrast, row.saturation, row.gamma}) {
            out << ' ' << value;
        }
        out << ' ' << text(row.renderingIntent) << ' ' << row.blackPointCompensation << '}';
        return out.str();
    };
    return {
        {"kind", std::to_string(d.kind)},
        {"ref", text(d.ref)},
        {"name", text(d.name)},
        {"sourceRef", text(d.sourceRef)},
        {"ownerRef", text(d.ownerRef)},
        {"origin", std::to_string(d.origin)},
        {"driverId", text(d.driverId)},
        {"driverText", text(d.driverText)},
        {"supportedResolutions", texts(d.supportedResolutions)},
        {"defaultPageWidthMm", shownNumber(d.defaultPageWidthMm)},
        {"defaultPageHeightMm", shownNumber(d.defaultPageHeightMm)},
        {"maxPageWidthMm", shownNumber(d.maxPageWidthMm)},
        {"channelMapping", texts(d.channelMapping)},
        {"editableChannels",
         list(d.editableChannels, [](int channel) { return std::to_string(channel); })},
        {"defaultQualityId", text(d.defaultQualityId)},
        {"qualityIds", texts(d.qualityIds)},
        {"qualityNames", texts(d.qualityNames)},
        {"brand", text(d.brand)},
        {"inkText", text(d.inkType)},
        {"calibrations", list(d.calibrations, calibration)},
        {"resolution", text(d.resolution)},
        {"dither", text(d.dither)},
        {"weave", text(d.weave)},
        {"feather", shownNumber(d.feather)},
        {"bidirectionalPrinting", std::to_string(d.bidirectionalPrinting)},
        {"inputSlot", text(d.inputSlot)},
        {"printerTextA", text(d.mediaType)},
        {"printerTextB", text(d.extraOption)},
        {"whiteMode", text(d.whiteMode)},
        {"mirrorHorizontal", std::to_string(d.mirrorHorizontal)},
        {"removeWhiteBackground", std::to_string(d.removeWhiteBackground)},
        {"whiteBackgroundThreshold", std::to_string(d.whiteBackgroundThreshold)},
        {"whiteChokeMM", shownNumber(d.whiteChokeMM)},
        {"autoHeadCleanWhiteAreaMM2", std::to_string(d.autoHeadCleanWhiteAreaMM2)},
        {"layerOrder", text(d.layerOrder)},
        {"allowAutoMirrorByLayerOrder", std::to_string(d.allowAutoMirrorByLayerOrder)},
        {"layerOrders", texts(d.layerOrders)},
        {"preferredResolution", text(d.preferredResolution)},
        {"tcpHost", text(d.tcpHost)},
        {"tcpPort", std::to_string(d.tcpPort)},
    };
}

// The entries hold only function addresses, while answers and records live in the current
// PresetEngine, so one table serves each engine in turn.
const std::map<std::string, void*>& presetSymbols() {
    using E = PresetEngine;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The unary plus before each lambda turns it into a plain function pointer, which
    // symbolAddress needs to deduce its parameter.
    static const std::map<std::string, void*> symbols = {
        {"rip_controller_get_presets",
         symbolAddress(+[](RipController* controller, std::int32_t kind, char* owner,
                           RipPresetItem** items, std::int32_t* count, char** error) {
             // Error text, rows, count and status are set independently, so a test can combine
             // them freely, such as rows together with an error. An empty presetRows gives a null
             // array here even with presetArray set; the driver and queue lists give a non-null
             // one in that case.
             E& e = engine();
             e.lastController = controller;
             saw("get_presets " + std::to_string(kind) + " " + shown(owner));
             *error = FakeEngine::current().handOut(e.presetError);
             *items = makeRows<RipPresetItem>(
                 e.presetRows, e.presetArray && !e.presetRows.empty(),
                 [](RipPresetItem& row, const PresetRowSpec& spec) {
                     // The braces fill the row by member order. Most values are texts of the same
                     // type, so two swapped ones would still compile; the same holds for the queue
                     // rows and the workspace state below.
                     row = {E::text(spec.ref),       E::text(spec.name),     E::text(spec.detail),
                            E::text(spec.sourceRef), E::text(spec.ownerRef), spec.origin,
                            spec.compatible,         E::text(spec.reason)};
                 });
             *count = e.presetCount.value_or(std::int32_t(e.presetRows.size()));
             return e.presetStatus;
         })},
        {"rip_free_preset_items", symbolAddress(+[](RipPresetItem* rows, std::int32_t count) {
             // Pointer and count are noted exactly as the caller passed them, before anything is
             // freed, so a test can compare them with what was handed out.
             engine().presetReleases.push_back({rows, count});
             // Runs over the rows really built, not over count, because presetCount may have
             // reported another number: with two rows and a reported count of 5, going by count
             // would read past the array. For this reason presetRows must not change between the
             // get call and the release.
             for (std::size_t i = 0; rows != nullptr && i < engine().presetRows.size(); ++i) {
                 for (char* text : {rows[i].ref, rows[i].name, rows[i].detail, rows[i].sourceRef,
                                    rows[i].ownerRef, rows[i].reason}) {
                     std::free(text);
                 }
             }
             std::free(rows);
         })},
        {"rip_controller_get_preset_editor_draft",
         symbolAddress(+[](RipController*, std::int32_t kind, char* ref, char* owner,
                           RipPresetEditorDraft* draft, char** error) {
             E& e = engine();
             saw("get_draft " + std::to_string(kind) + " " + shown(ref) + " " + shown(owner));
             *error = FakeEngine::current().handOut(e.draftError);
             // The draft is written only when the answer is true and a filler is set; otherwise
             // the caller's structure stays as it came in.
             if (e.draftAnswer && e.fillDraft) {
                 e.fillDraft(*draft);
             }
             return e.draftAnswer;
         })},
        {"rip_free_preset_editor_draft", symbolAddress(+[](RipPresetEditorDraft* draft) {
             // Only the contents are freed, since the structure itself was passed in by the
             // caller. The pointers in it are not cleared, so a filled draft may be released only
             // once.
             engine().draftReleases.push_back(draft);
             freeDraftContents(*draft);
         })},
        {"rip_controller_save_preset_editor_draft",
         symbolAddress(+[](RipController*, RipPresetEditorDraft* draft, bool saveAs,
                           char** savedRef, char** error) {
             E& e = engine();
             // Described during the call, because the draft is the caller's memory and may be gone
             // by the time the test looks at it.
             e.saved.push_back(describeDraft(*draft));
             // Grows in step with `saved`, so the entries at the same index belong to the same
             // call.
             e.savedAs.push_back(saveAs);
             *savedRef = FakeEngine::current().handOut(e.savedRef);
             *error = FakeEngine::current().handOut(e.saveError);
             return e.saveAnswer;
         })},
        {"rip_controller_select_preset",
         symbolAddress(+[](RipController*, std::int32_t kind, char* ref) {
             saw("select " + std::to_string(kind) + " " + shown(ref));
             return engine().selectAnswer;
         })},
        {"rip_controller_delete_user_preset",
         symbolAddress(+[](RipController*, std::int32_t kind, char* ref, char** error) {
             saw("delete " + std::to_string(kind) + " " + shown(ref));
             *error = FakeEngine::current().handOut(engine().deleteError);
             return engine().deleteAnswer;
         })},
        {"rip_controller_icc_profiles", symbolAddress(+[](RipController*, char** error) {
             saw("icc_profiles");
             *error = FakeEngine::current().handOut(engine().iccError);
             return FakeEngine::current().handOut(engine().iccCatalogue);
         })},
        {"rip_controller_begin_icc_import",
         symbolAddress(+[](RipController* controller, char* path, char** error) {
             engine().lastController = controller;
             saw("begin_icc_import " + shown(path));
             *error = FakeEngine::current().handOut(engine().beginError);
             // The same id is expected back by the poll function below.
             return engine().importId;
         })},
        {"rip_controller_poll_icc_import",
         symbolAddress(+[](RipController*, std::uint64_t id, char** path, char** error) {
             E& e = engine();
             // One entry per poll. Without a scheduler a default time is stored, so the size of
             // the list still counts the polls.
             e.pollTimes.push_back(e.scheduler != nullptr ? e.scheduler->now() : core::TimePoint{});
             // A wrong id marks the test as failed, but the poll is still answered and the caller
             // can run to its end.
             EXPECT_EQ(id, e.importId);
             Text answerPath;
             Text answerError;
             // The time was stored just before, so poll receives a number that starts at 1 and
             // can, for example, change its answer on the third call. Texts it does not set reach
             // the caller as null.
             const std::int32_t status = e.poll(int(e.pollTimes.size()), answerPath, answerError);
             *path = FakeEngine::current().handOut(answerPath);
             *error = FakeEngine::current().handOut(answerError);
             return status;
         })},
        {"rip_controller_delete_imported_icc", symbolAddress(+[](RipController*, char* path) {
             saw("delete_icc " + shown(path));
             return FakeEngine::current().handOut(engine().deleteIccAnswer);
         })},
        {"rip_controller_get_driver_profiles",
         symbolAddress(+[](RipController*, RipDriverProfile** out) {
             // The count is the return value here, not an out parameter. driverCount can replace
             // it, and driverArray can withhold the array while the count still says how many
             // drivers are set.
             E& e = engine();
             *out = makeRows<RipDriverProfile>(
                 e.drivers, e.driverArray,
                 [](RipDriverProfile& row, const DriverProfileSpec& spec) {
                     row.id = E::text(spec.id);
                     row.name = E::text(spec.name);
                     row.printerClass = E::text(spec.printerClass);
                     // A driver without texts gets a null array with count 0, not an empty
                     // allocation.
                     row.engineTexts = spec.texts.empty() ? nullptr : E::texts(spec.texts);
                     row.engineTextCount = std::int32_t(spec.texts.size());
                     // The same for each row; members not assigned in this lambda keep the zeros
                     // from makeRows.
                     row.engineFlag73 = true;
                 });
             return e.driverCount.value_or(int(e.drivers.size()));
         })},
        {"rip_free_driver_profiles", symbolAddress(+[](RipDriverProfile* rows, int count) {
             // Rows are counted by the drivers set in the test, as with the presets, since the
             // reported count may differ. The texts within a row go by the row's own count, which
             // was written from the same spec as the array.
             engine().driverReleases.push_back({rows, count});
             for (std::size_t i = 0; rows != nullptr && i < engine().drivers.size(); ++i) {
                 std::free(rows[i].id);
                 std::free(rows[i].name);
                 std::free(rows[i].printerClass);
                 freeTexts(rows[i].engineTexts, rows[i].engineTextCount);
             }
             std::free(rows);
         })},
        {"rip_controller_get_supported_printer_queues",
         symbolAddress(+[](RipController*, RipSupportedPrinterQueue** out) {
             // Works like the driver list: the count is returned, queueCount can override it, and
             // queueArray decides whether there is an array at all.
             E& e = engine();
             *out = makeRows<RipSupportedPrinterQueue>(
                 e.queues, e.queueArray, [](RipSupportedPrinterQueue& row, const QueueSpec& spec) {
                     row = {E::text(spec.id),         E::text(spec.model), E::text(spec.driverRef),
                            E::text(spec.detail),     spec.isDefault,      spec.bound,
                            E::text(spec.displayName)};
                 });
             return e.queueCount.value_or(int(e.queues.size()));
         })},
        {"rip_free_supported_printer_queues",
         symbolAddress(+[](RipSupportedPrinterQueue* rows, int count) {
             engine().queueReleases.push_back({rows, count});
             // Counted by the queues set in the test, which must therefore stay unchanged until
             // the rows are released.
             for (std::size_t i = 0; rows != nullptr && i < engine().queues.size(); ++i) {
                 for (char* text : {rows[i].id, rows[i].model, rows[i].driverRef, rows[i].detail,
                                    rows[i].displayName}) {
                     std::free(text);
                 }
             }
             std::free(rows);
         })},
        {"rip_controller_printer_queue_loading",
         symbolAddress(+[](RipController*) { return engine().queueLoading; })},
        {"rip_controller_refresh_printer_queues",
         symbolAddress(+[](RipController*) { saw("refresh_queues"); })},
        {"rip_controller_create_user_printer",
         symbolAddress(+[](RipController*, RipPrinterCreateDraft* draft, char** ref, char** error) {
             E& e = engine();
             // The array's presence has a key of its own: an empty but real mapping reads [0:] and
             // set, a missing one null/0 and null.
             e.created.push_back({
                 {"driverRef", shown(draft->driverRef)},
                 {"name", shown(draft->name)},
                 {"queueId", shown(draft->queueId)},
                 {"channelMapping", shownList(draft->channelMapping, draft->channelMappingCount,
                                              [](const char* text) { return shown(text); })},
                 {"channelMappingArray", draft->channelMapping == nullptr ? "null" : "set"},
                 {"defaultQualityId", shown(draft->defaultQualityId)},
                 {"tcpHost", shown(draft->tcpHost)},
                 {"tcpPort", std::to_string(draft->tcpPort)},
             });
             *ref = FakeEngine::current().handOut(e.createRef);
             *error = FakeEngine::current().handOut(e.createError);
             return e.createAnswer;
         })},
        {"rip_controller_get_workspace_local_state",
         symbolAddress(+[](RipController*, RipWorkspaceLocalState* state) {
             E& e = engine();
             // A false answer leaves the caller's state untouched and allocates nothing, so there
             // are no texts to release afterwards.
             if (!e.stateAnswer) {
                 return false;
             }
             *state = {E::text(e.statePrinter), E::text(e.stateInk), E::text(e.stateQuality),
                       E::text(e.stateQueue),   e.stateTarget,       e.stateQueueBound,
                       e.stateLocalSaved,       e.stateDockWidth};
             return true;
         })},
        {"rip_free_workspace_local_state", symbolAddress(+[](RipWorkspaceLocalState* state) {
             // Notes the address and frees the four texts that the get function allocated; the
             // structure itself stays with the caller.
             engine().stateReleases.push_back(state);
             for (char* text :
                  {state->printerRef, state->inkRef, state->qualityRef, state->queueName}) {
                 std::free(text);
             }
         })},
        {"rip_controller_save_workspace_local_settings",
         symbolAddress(+[](RipController*, bool flag, double width, char** error) {
             // The flag prints as 1 or 0 and the width in the short number form, so true with
             // 320.5 gives "save_local_settings 1 320.5".
             saw("save_local_settings " + std::to_string(flag) + " " + shownNumber(width));
             *error = FakeEngine::current().handOut(engine().refusal);
             // The answer is not derived from `refusal`, so a test sets the two separately. The
             // output target function below hands out the same `refusal` text but has its own
             // answer.
             return engine().settingsAnswer;
         })},
        {"rip_controller_select_output_target",
         symbolAddress(+[](RipController*, char* printer, std::int32_t target, char** error) {
             saw("select_output_target " + shown(printer) + " " + std::to_string(target));
             *error = FakeEngine::current().handOut(engine().refusal);
             return engine().targetAnswer;
         })},
    };
    return symbols;
}

}  // namespace vesk::test
