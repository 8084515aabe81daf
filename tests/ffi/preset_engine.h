// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// The preset, ICC, driver, queue, printer and workspace functions of a test engine, added to a
// FakeEngine. Rows and drafts are built when the bridge asks, with malloc'd texts that the
// engine's release functions free again, so LeakSanitizer sees anything never released; the
// release functions record what they were given.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "abi/rip_ffi_types.h"
#include "fake_engine.h"
#include "records/native_preset_records.h"
#include "support/fake_scheduler.h"

namespace vesk::test {

using Text = std::optional<std::string>;

struct PresetRowSpec {
    Text ref = "user:00000000-0000-0000-0000-000000000001";
    Text name = "Row";
    Text detail = "";
    Text sourceRef = "";
    Text ownerRef = "";
    std::int32_t origin = 1;
    bool compatible = true;
    Text reason = "";
};

struct DriverProfileSpec {
    Text id = "driver-a";
    Text name = "Driver A";
    Text printerClass = "generic";
    std::vector<Text> texts{};
};

struct QueueSpec {
    Text id = "cups://queue";
    Text displayName = "Queue";
    Text model = "Model";
    Text driverRef = "driver:driver-a";
    Text detail = "";
    bool isDefault = false;
    bool bound = false;
};

// A release call: the array (as an address) and the count it was given.
struct Release {
    const void* rows;
    int count;
    bool operator==(const Release&) const = default;
};

struct PresetEngine {
    PresetEngine();
    PresetEngine(const PresetEngine&) = delete;
    PresetEngine& operator=(const PresetEngine&) = delete;
    ~PresetEngine();
    static PresetEngine& current();

    // A malloc'd copy (or null) for a structure the engine fills; its release function frees it.
    static char* text(const Text& value);
    static char** texts(const std::vector<Text>& values);

    // Preset lists. The array is made with one row per spec, or not at all when there are none
    // or `presetArray` is false; the count reported is `presetCount`, or the number of specs when
    // unset.
    std::int32_t presetStatus = 0;
    Text presetError;
    std::vector<PresetRowSpec> presetRows;
    std::optional<std::int32_t> presetCount;
    bool presetArray = true;

    // Drafts: `fillDraft` fills the block with texts() / text() and calloc'd arrays, all freed by
    // rip_free_preset_editor_draft.
    bool draftAnswer = true;
    Text draftError;
    std::function<void(RipPresetEditorDraft&)> fillDraft;
    bool saveAnswer = true;
    Text saveError;
    Text savedRef = "user:00000000-0000-0000-0000-000000000001";
    // The 40 values of each saved draft, as describeDraft() gives them.
    std::vector<std::map<std::string, std::string>> saved;
    std::vector<bool> savedAs;

    bool selectAnswer = true;
    bool deleteAnswer = true;
    Text deleteError;

    // ICC library and import; `poll` answers each poll (status, path, error).
    Text iccCatalogue = "[]";
    Text iccError;
    std::uint64_t importId = 7;
    Text beginError;
    std::function<std::int32_t(int poll, Text& path, Text& error)> poll;
    Text deleteIccAnswer = "";

    // Driver profiles and queues: the count reported, and whether an array comes with it.
    std::vector<DriverProfileSpec> drivers;
    std::optional<int> driverCount;
    bool driverArray = true;
    std::vector<QueueSpec> queues;
    std::optional<int> queueCount;
    bool queueArray = true;
    bool queueLoading = false;

    // Printer creation.
    bool createAnswer = true;
    Text createRef = "user:00000000-0000-0000-0000-0000000000aa";
    Text createError;
    std::vector<std::map<std::string, std::string>> created;

    // Workspace state.
    bool stateAnswer = true;
    Text statePrinter = "";
    Text stateInk = "";
    Text stateQuality = "";
    Text stateQueue = "";
    std::int32_t stateTarget = 0;
    bool stateQueueBound = false;
    bool stateLocalSaved = false;
    double stateDockWidth = 0;
    bool settingsAnswer = true;
    bool targetAnswer = true;
    Text refusal;

    // What the engine saw: calls with their arguments, the releases of each array kind.
    std::vector<std::string> calls;
    std::vector<Release> presetReleases;
    std::vector<const void*> draftReleases;
    std::vector<Release> driverReleases;
    std::vector<Release> queueReleases;
    std::vector<const void*> stateReleases;
    std::vector<core::TimePoint> pollTimes;
    FakeScheduler* scheduler = nullptr;
    RipController* lastController = nullptr;
};

// The preset functions, for FakeEngine::define.
const std::map<std::string, void*>& presetSymbols();

// How describeDraft() shows a text ("null" or the text in quotes) and a number.
std::string shown(const char* text);
std::string shownNumber(double value);

// Each of the 40 values of a draft as text: the slot's name, then "null", a text in quotes, a
// number, or a list in brackets with its count.
// An empty list of the application's draft shows as an empty list, never as null.
std::map<std::string, std::string> describeDraft(const RipPresetEditorDraft& draft);
std::map<std::string, std::string> describeNativeDraft(
    const records::NativePresetEditorDraft& draft);

}  // namespace vesk::test
