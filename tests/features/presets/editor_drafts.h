// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// The presets the editor tests open: a user printer of a generic or a custom (TCP) driver, a
// user quality it owns, and a system ink with rows for the printer's driver and another; and a
// fixture whose test engine answers them.

#include <gtest/gtest.h>

#include "editor_engine.h"
#include "features/presets/logic/preset_editor_view_model.h"
#include "ffi_test_support.h"
#include "models/ffi_preset_repository.h"

namespace vesk::presets {
// Errors shown as their code and message when an expectation fails.
inline void PrintTo(const PresetEditorError& error, std::ostream* out) {
    *out << '{' << static_cast<int>(error.code) << ", \"" << error.message.toStdString() << "\"}";
}
}  // namespace vesk::presets

namespace vesk::test {

using presets::PresetEditorViewModel;
using records::InkCalibrationDraft;
using records::InkPresetEditorDraft;
using records::PresetKind;
using records::PresetRef;
using records::PrinterPresetEditorDraft;
using records::QualityPresetEditorDraft;
using Options = records::PrintEngineOptionCapabilities;
using Code = presets::PresetEditorErrorCode;

// Fixed references shared by the drafts and the tests. The editor engine files a draft under its
// reference's text, so a test has to open the same reference under which the draft was put.
inline const PresetRef kPrinter = PresetRef::parse("user:00000000-0000-0000-0000-000000000001");
inline const PresetRef kQuality = PresetRef::parse("user:00000000-0000-0000-0000-000000000002");
inline const PresetRef kSaved = PresetRef::parse("user:00000000-0000-0000-0000-0000000000cc");
inline const PresetRef kSystemInk = PresetRef::parse("system:film-ink");
inline const PresetRef kSystemPrinter = PresetRef::parse("system:printer");

// The label differs from the value ("Rear" gives "Rear label"), so a test can tell which of the
// two it was handed.
inline records::PrintEngineOption option(const QString& value, double maxPageWidthMm = 0) {
    return {value, value + " label", maxPageWidthMm};
}

// The drafts below pick from these values: slot Rear, dither Adaptive, weave Auto. Renaming one
// here without the drafts would leave them with a choice that is not offered.
inline const Options kFullOptions{
    {option("Rear", 335), option("Roll", 330), option("Sheet", 0)},
    {option("Adaptive"), option("Ordered")},
    {option("Auto"), option("Off")},
    {option("Bidirectional"), option("Unidirectional")},
    true,
};

// Only "custom" selects the TCP driver, its text and an empty input slot; any other class gets
// driver-a and Rear. The remaining values are the same for both, host and port included, so a
// generic draft carries them as well.
inline PrinterPresetEditorDraft printerDraft(const QString& printerClass = "generic") {
    return {
        .ref = kPrinter,
        .name = "Press",
        .driverRef = PresetRef::driver(printerClass == "custom" ? "driver-tcp" : "driver-a"),
        .driverText = printerClass == "custom" ? "Film TCP" : "Film A",
        .supportedResolutions = {"720x720", "720x1440"},
        .defaultPageWidthMm = 335,
        .defaultPageHeightMm = 480,
        .maxPageWidthMm = 335,
        .channelMapping = {"C", "M", "Y", "K", "W", "W"},
        .lockedChannels = {5, 6},
        .qualityOptions = {{"standard", "Standard"}, {"fine", "Fine"}},
        .defaultQualityId = "standard",
        .printerClass = printerClass,
        .preferredResolution = "720x1440",
        .inputSlot = printerClass == "custom" ? "" : "Rear",
        .whiteMode = "AnyColoredPixel",
        .whiteBackgroundThreshold = 240,
        .autoHeadCleanWhiteAreaMM2 = 1000000,
        .layerOrder = "WhiteOverColor",
        .tcpHost = "127.0.0.1",
        .tcpPort = 9100,
    };
}

// Pass another owner for a quality that belongs to a different printer. Its resolution is one of
// the two supported ones and matches the default of open().
inline QualityPresetEditorDraft qualityDraft(const PresetRef& owner = kPrinter) {
    return {
        .ref = kQuality,
        .name = "Standard",
        .printerRef = owner,
        .supportedResolutions = {"720x720", "720x1440"},
        .resolution = "720x1440",
        .dither = "Adaptive",
        .weave = "Auto",
        .feather = 1,
        .bidirectionalPrinting = true,
    };
}

// Rows differ only in driver and resolution, with each density and adjustment at 1, so any other
// difference between two rows comes from the test. The profile path has to stay one that
// kCatalogue lists.
inline InkCalibrationDraft row(const QString& driver, const QString& resolution) {
    return {
        .driverId = driver,
        .resolution = resolution,
        .iccPath = "/res/icc/film.icc",
        .colorDensity = 1,
        .whiteDensity = 1,
        .cyanDensity = 1,
        .magentaDensity = 1,
        .yellowDensity = 1,
        .blackDensity = 1,
        .brightness = 1,
        .contrast = 1,
        .saturation = 1,
        .gamma = 1,
        .renderingIntent = "perceptual",
        .blackPointCompensation = true,
    };
}

// The other driver's row sits between the two of driver-a on purpose: driver-a at 720x1440 is row
// 2 of the whole list but row 1 among its own driver's. Code that mixes up the two positions would
// touch the wrong row.
inline InkPresetEditorDraft inkDraft() {
    return {
        .ref = kSystemInk,
        .name = "Film Ink",
        .brand = "Vesk",
        .calibrations = {row("driver-a", "720x720"), row("driver-b", "720x720"),
                         row("driver-a", "720x1440")},
        .whiteChokeMM = 0.3,
    };
}

// One system profile, the one the ink rows use, and two managed ones. The text must stay valid
// JSON across the joined literals, including the commas between entries.
inline const std::string kCatalogue =
    R"([{"path":"/res/icc/film.icc","name":"Film","isSystem":true,"isManaged":false},)"
    R"({"path":"/user/icc/mine.icc","name":"Mine","isSystem":false,"isManaged":true},)"
    R"({"path":"/user/icc/other.icc","name":"Other","isSystem":false,"isManaged":true}])";

// Sets up the engine's answers in the constructor, so they are in place when SetUp() initialises
// the wrapper. A test can still replace a draft, the options or a refusal before it calls open().
class EditorEngineTest : public WrapperTest {
protected:
    EditorEngineTest() {
        presets.scheduler = &scheduler;
        engine.define(presetSymbols());
        // The ids have to match those in printerDraft() and inkDraft(); driver-b is left out,
        // although the ink has a row for it.
        presets.drivers = {{"driver-a", "A", "generic"}, {"driver-tcp", "T", "custom"}};
        presets.savedRef = kPrinter.value().toStdString();
        presets.iccCatalogue = kCatalogue;
        // Both resolutions offer the same options. A resolution without an entry is answered with
        // empty lists, not with an error.
        editor.options = {{"720x720", kFullOptions}, {"720x1440", kFullOptions}};
        editor.put(printerDraft());
        editor.put(qualityDraft());
        editor.put(inkDraft());
    }

    void SetUp() override { initializeAndCreate(); }

    // A loaded model; printer editors have no printerRef, the others the workspace's printer.
    std::unique_ptr<PresetEditorViewModel> open(PresetKind kind, const PresetRef& ref,
                                                const QString& resolution = "720x1440") {
        // The callback writes to this fixture's saved list, so the model must not outlive the
        // fixture. load() runs before the model is handed over; a failed load is read through
        // code().
        auto model = std::make_unique<PresetEditorViewModel>(PresetEditorViewModel::Arguments{
            .repository = repository,
            .kind = kind,
            .ref = ref,
            .printerRef = kind == PresetKind::printer ? std::nullopt : std::optional(kPrinter),
            .currentResolution = resolution,
            .onSaved = [this](PresetKind k, const PresetRef& r) { saved.emplace_back(k, r); },
        });
        model->load();
        return model;
    }

    // Gives nullopt when the model has no error, so a test can compare one value for both
    // outcomes.
    static std::optional<Code> code(const PresetEditorViewModel& model) {
        return model.error() ? std::optional(model.error()->code) : std::nullopt;
    }

    // Order matters: the editor engine takes this one by reference and installs its draft filler
    // in it, so it has to be declared first.
    PresetEngine presets;
    EditorEngine editor{engine, presets};
    models::FfiPresetRepository repository{models::RipPresetGateway(*wrapper), *wrapper};
    std::vector<std::pair<PresetKind, PresetRef>> saved;
};

}  // namespace vesk::test
