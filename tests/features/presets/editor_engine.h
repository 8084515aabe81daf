// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// What the preset editor needs of a test engine beyond the preset engine's functions: drafts
// answered by the reference asked for, given as the application's own records, and the print
// engine options of each resolution.

#include <map>
#include <optional>
#include <string>

#include <QString>

#include "preset_engine.h"
#include "records/preset_editor_draft.h"
#include "records/preset_models.h"

namespace vesk::test {

struct EditorEngine {
    // Installs its draft answers into `presets` and its functions into `engine`.
    EditorEngine(FakeEngine& engine, PresetEngine& presets);
    EditorEngine(const EditorEngine&) = delete;
    EditorEngine& operator=(const EditorEngine&) = delete;
    ~EditorEngine();
    static EditorEngine& current();

    // The draft the engine answers for a reference (its text form); an unknown reference is
    // answered with an empty block, which the bridge refuses as malformed.
    std::map<QString, records::PresetEditorDraft> drafts;
    void put(const records::PresetEditorDraft& draft);

    // Per resolution: the options, or the engine's refusal text when `refusals` names it.
    std::map<QString, records::PrintEngineOptionCapabilities> options;
    std::map<QString, std::string> refusals;
    // "<printer ref> <resolution>" of each options call.
    std::vector<std::string> optionCalls;
};

}  // namespace vesk::test
