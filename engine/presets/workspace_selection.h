// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "presets/preset_library.h"
#include "presets/preset_types.h"
#include "presets/workspace_state.h"
#include "settings/page_settings.h"

namespace vesk::engine {

class DriverCatalog;
class IccLibrary;
class QueueDirectory;
class SettingsStore;

// The workspace's stored selection as the interface hands it out.
struct WorkspaceView {
    std::string printerRef;
    std::string inkRef;
    std::string qualityRef;
    std::string queueName;
    OutputTarget outputTarget = OutputTarget::physicalQueue;
    bool queueBound = false;
    bool localSettingsSaved = false;
    double dockWidth = WorkspaceState::kDefaultDockWidth;
};

// What is selected at one moment, as the print path reads it; all empty until the library is
// ready.
struct SelectedPresets {
    std::shared_ptr<const DriverCatalog> catalog;
    std::optional<PrinterPreset> printer;
    std::optional<InkPreset> ink;
    std::optional<QualityPreset> quality;
    OutputTarget target = OutputTarget::physicalQueue;
};

// The workspace's selection of one printer, ink and quality of the preset library. Selecting
// applies the presets to the current print settings; the selection and each printer's output
// target are kept in <user root>/workspace.toml. The library's changes that can touch a selected
// preset are made through here, so the selection and the settings follow them. Thread-safe;
// every refusal throws PresetError.
class WorkspaceSelection {
public:
    WorkspaceSelection(const std::filesystem::path& userRoot, PresetLibrary& library,
                       SettingsStore& settings, const IccLibrary& icc,
                       const QueueDirectory& queues);

    // Loads the library over this catalogue, then reads the workspace state and applies the
    // remembered selection; "" on success, else why not (both stay unready).
    std::string load(std::shared_ptr<const DriverCatalog> catalog);
    // The library's saves (PresetLibrary) and removal; a saved preset the selection names is
    // applied again, a removed one leaves the selection.
    std::string savePrinter(const std::string& ref, PrinterPreset printer, bool saveAs);
    std::string saveInk(const std::string& ref, InkPreset ink, bool saveAs);
    std::string saveQuality(const std::string& ref, QualityPreset quality, bool saveAs);
    void remove(PresetKind kind, const std::string& ref);

    void select(PresetKind kind, const std::string& ref);
    WorkspaceView workspace() const;
    ChosenInk chosenInk() const;
    void saveLocalSettings(bool flag, double dockWidth);
    void selectOutputTarget(const std::string& printerRef, int32_t code);

    // Why the settings do not fit the selected presets (or, without a selected printer, the
    // driver they name): "Incompatible preset: <field> = <value>", or "" when they fit.
    std::string incompatibility(const PageSettings& settings) const;

    // The settings as the selected printer, quality and ink make them; as they are without a
    // selected printer.
    PageSettings withSelection(PageSettings settings) const;
    // A page moved onto the selection as the active page was: it keeps its own values but
    // those the selection now gives differently than `before`, the former selection over the
    // active page.
    PageSettings withSelectionChanges(PageSettings settings, const PageSettings& before) const;
    // The settings with the colour inputs of the selected ink's calibration row for the selected
    // printer and quality (the settings' resolution without a quality); as they are without one,
    // but for a profile no print can go through (IccLibrary::choiceRefusal), which is dropped.
    // For settings read from a file.
    PageSettings withSelectedCalibration(PageSettings settings) const;

    std::optional<PrinterPreset> selectedPrinter() const;
    std::optional<InkPreset> selectedInk() const;
    SelectedPresets selected() const;

private:
    // The settings without their profile when no print can go through it.
    PageSettings withUsableProfile(PageSettings settings) const;
    // Drops what the selection names that no longer exists or fits, then applies it. Given what
    // the selection made of the current settings before a change, only the values the change
    // gives differently are applied; the rest of the page stays as it is.
    void settle(const LibraryPresets& presets,
                const std::optional<PageSettings>& before = std::nullopt);
    void apply(const LibraryPresets& presets,
               const std::optional<PageSettings>& before = std::nullopt);
    PageSettings selectionApplied(const LibraryPresets& presets, PageSettings settings) const;
    // `page` moved onto the selection: what the selection gives differently than `before`, with
    // the engine's fields over the result.
    PageSettings movedOnto(const LibraryPresets& presets, PageSettings page,
                           const PageSettings& before) const;
    // The current settings as the selection makes them, unchanged without a catalogue.
    PageSettings overCurrent() const;
    // `save()` in the library, and the saved preset applied again when it is the one selected
    // as `selectedRef`.
    template <typename Save>
    std::string saved(std::string WorkspaceState::*selectedRef, Save&& save);
    void persist() const;

    const std::filesystem::path _workspaceFile;
    PresetLibrary& _library;
    SettingsStore& _settings;
    const IccLibrary& _icc;
    const QueueDirectory& _queues;

    // Taken before the library's lock.
    mutable std::mutex _mutex;
    WorkspaceState _workspace;
};

}  // namespace vesk::engine
