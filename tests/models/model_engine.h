// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// The engine functions the shared models use, defined on a FakeEngine: an open project with its
// state, the current page's print settings, option lists, pages, printing, recovery and soft
// proofs. Each call is counted in FakeEngine::calls under its C name.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "records/job_info.h"
#include "records/option_item.h"
#include "records/print_settings.h"

namespace vesk::test {

struct ModelEngine {
    explicit ModelEngine(FakeEngine& engine);
    ModelEngine(const ModelEngine&) = delete;
    ModelEngine& operator=(const ModelEngine&) = delete;
    ~ModelEngine();

    static ModelEngine& current();

    // The open project. Bytes, so a test can hand out text that is not UTF-8.
    bool dirty = false;
    std::uint64_t revision = 1;
    std::string path;
    std::string name = "Untitled";
    std::string uuid;
    bool remapRequired = false;
    std::string remapReason;
    bool queueBindingRequired = false;
    std::vector<std::string> recoveries;
    std::vector<std::string> recent;

    // What the project operations answer; a successful save clears `dirty`.
    std::string newAnswer;
    std::string saveAnswer;
    std::string saveAsAnswer;
    std::string restoreAnswer;
    std::string openBeginAnswer;
    // Answered by the document-load poll after `openPollsPending` polls that are still loading.
    std::string openResult;
    int openPollsPending = 0;

    // The current page's settings; an accepted apply stores them, dirties the project and
    // moves the revision.
    records::PrintSettings settings;
    std::int32_t applyStatus = 0;
    std::string applyError;
    std::vector<records::PrintSettings> applied;
    bool saveSettingsAnswer = true;

    std::vector<records::OptionItem> resolutions;
    std::vector<records::OptionItem> drivers;
    std::vector<records::OptionItem> layerOrders;
    bool printerQueueLoading = false;
    bool printerSetupRequired = false;
    bool presetCompatible = true;
    std::string presetCompatibilityError;
    int copies = 1;
    int copiesLimit = 999;

    std::vector<records::JobInfo> jobs;
    int activeJobIndex = -1;
    // How many applies the engine had taken when each page activation, removal or artwork import
    // reached it, in order: what the engine read the page with.
    std::vector<std::size_t> appliedAtPageCalls;
    // The page count comes without its rows: malformed engine data.
    bool jobRowsMissing = false;

    // A plane's soft proof ("color", "white") as every poll answers it: still rendering, a
    // failure text, or the image, rows of RGBA bytes; a plane not set up renders 1 × 1 grey.
    struct Proof {
        bool rendering = false;
        std::optional<std::string> error;
        int width = 1;
        int height = 1;
        std::vector<std::uint8_t> rgba = {128, 128, 128, 255};
    };
    std::map<std::string, Proof> proofs;
    // The planes asked for, in order.
    std::vector<std::string> proofRequests;

    std::string printAnswer;
    std::string savePrnAnswer;
    std::string defaultPrnName = "page.prn";
    std::string maintenanceAnswer;
    int maintenanceActions = 0;  // the bit set of available actions
    std::int32_t lastWhiteArea = -1;

    // Operations in order, with their text argument: "save_as /a.veskstudio", "print".
    std::vector<std::string> operations;
};

}  // namespace vesk::test
