// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "presets/preset_types.h"
#include "presets/queue_directory.h"
#include "presets/user_presets.h"
#include "presets/workspace_state.h"
#include "settings/page_settings.h"

namespace vesk::engine {

class DriverCatalog;
struct DriverProfile;
class IccLibrary;
class SettingsStore;

// A refusal of the preset store; the message is the operator's text.
class PresetError : public std::runtime_error {
public:
    explicit PresetError(const std::string& message) : std::runtime_error(message) {}
};

// A new user printer: a driver, a name and how it is reached.
struct PrinterRequest {
    std::string driverRef;
    std::string name;
    // A discovered queue; "" for a printer reached over raw TCP.
    std::string queueId;
    // Empty for the driver's default mapping.
    std::vector<std::string> channelMapping;
    // A built-in quality of the driver; "" for the driver's default.
    std::string defaultQualityId;
    std::string tcpHost;
    int32_t tcpPort = 0;
};

// A discovered queue that a driver of the catalogue serves.
struct SupportedQueue {
    DiscoveredQueue queue;
    std::string driverRef;
    // A user printer prints to it.
    bool bound = false;
};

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

// The printers, inks and qualities of a controller: the system ones of the resource root (inks in
// inks.toml, qualities in the driver catalogue), the operator's own as JSON files under the user
// root, and the workspace's selection of one printer, ink and quality. Selecting applies the
// presets to the current print settings; the selection and each printer's output target are
// kept in <user root>/workspace.toml. Thread-safe; every refusal throws PresetError.
//
// The print path reads the applied presets through selectedPrinter(), selectedInk(),
// selectedQuality() and selectedOutputTarget().
class PresetStore {
public:
    PresetStore(const std::filesystem::path& resourceRoot, const std::filesystem::path& userRoot,
                SettingsStore& settings, const IccLibrary& icc, const QueueDirectory& queues);

    // Reads the system inks, the user presets and the workspace state over this catalogue and
    // applies the remembered selection; "" on success, else why not (the store stays unready).
    // Without a catalogue the store is unready.
    std::string load(std::shared_ptr<const DriverCatalog> catalog);
    bool ready() const;

    // Presets of a kind. Inks and qualities are those of the printer `ownerRef` names (a user
    // printer or "driver:<id>"), with their compatibility; "" lists them all. Qualities may be
    // asked for as an ink prints them, the owner followed by "/" and the ink's reference; else a
    // quality of the selected printer is judged with the selected ink.
    std::vector<PresetRow> rows(PresetKind kind, const std::string& ownerRef) const;

    // What the editors load. A printer is a user printer or, for "driver:<id>", a new printer of
    // that driver; a quality is listed with the printer that owns it (`ownerRef`, or its own
    // owner when "").
    PrinterPreset printer(const std::string& ref) const;
    InkPreset ink(const std::string& ref) const;
    QualityPreset quality(const std::string& ref, const std::string& ownerRef) const;
    // The driver of a user printer or of a "driver:<id>" reference.
    std::string driverIdOf(const std::string& printerRef) const;
    std::shared_ptr<const DriverCatalog> catalog() const;

    // Save under `ref` (a user preset), or as a new user preset derived from `ref`; the saved
    // preset's reference.
    std::string savePrinter(const std::string& ref, PrinterPreset printer, bool saveAs);
    std::string saveInk(const std::string& ref, InkPreset ink, bool saveAs);
    // The quality's ownerRef names its user printer.
    std::string saveQuality(const std::string& ref, QualityPreset quality, bool saveAs);
    // User presets only. A printer takes its qualities with it.
    void remove(PresetKind kind, const std::string& ref);
    void select(PresetKind kind, const std::string& ref);
    std::string createPrinter(const PrinterRequest& request);

    WorkspaceView workspace() const;
    void saveLocalSettings(bool flag, double dockWidth);
    void selectOutputTarget(const std::string& printerRef, int32_t code);

    std::vector<SupportedQueue> supportedQueues() const;
    // Until the store is ready, and while there is no user printer.
    bool setupRequired() const;
    // Why the settings do not fit the selected presets (or, without a selected printer, the
    // driver they name): "Incompatible preset: <field> = <value>", or "" when they fit.
    std::string incompatibility(const PageSettings& settings) const;
    // "" unless a saved ink prints through the profile.
    std::string iccUse(const std::string& path) const;

    // The settings as the selected printer, quality and ink make them; as they are without a
    // selected printer.
    PageSettings withSelection(PageSettings settings) const;
    // A page moved onto the selection as the active page was: it keeps its own values but
    // those the selection now gives differently than `before`, the former selection over the
    // active page.
    PageSettings withSelectionChanges(PageSettings settings, const PageSettings& before) const;

    std::optional<PrinterPreset> selectedPrinter() const;
    std::optional<InkPreset> selectedInk() const;
    // The settings with the colour inputs of the selected ink's calibration row for the selected
    // printer and quality (the settings' resolution without a quality); as they are without one,
    // but for a profile no print can go through (IccLibrary::choiceRefusal), which is dropped.
    // For settings read from a file.
    PageSettings withSelectedCalibration(PageSettings settings) const;
    std::optional<QualityPreset> selectedQuality() const;
    OutputTarget selectedOutputTarget() const;

private:
    void requireReady() const;
    PrinterPreset* userPrinter(const PresetRef& ref);
    const PrinterPreset* userPrinter(const PresetRef& ref) const;
    const InkPreset* findInk(const PresetRef& ref) const;
    std::optional<QualityPreset> findQuality(const PresetRef& ref) const;
    const DriverProfile& driverOfPrinter(const PresetRef& printerRef) const;
    bool belongsTo(const QualityPreset& quality, const PresetRef& printerRef) const;
    std::string defaultQualityRef(const PrinterPreset& printer) const;
    // The printer's default quality when `ink` prints it (or there is no ink), else the first
    // of the printer's qualities the ink prints; the default when it prints none.
    std::string printableQualityRef(const PrinterPreset& printer, const InkPreset* ink) const;
    // The qualities a printer of `driver` offers, the user ones of `owner` after the built-in
    // ones; every driver's and every user quality without either.
    std::vector<QualityPreset> qualitiesOf(const DriverProfile* driver,
                                           const std::optional<PresetRef>& owner) const;
    // Why `ink` cannot print through `driver` at `resolution`: `detail` as an "icc" mismatch
    // names it, `reason` as a preset list gives it; both "" when it prints. The one verdict of
    // the workspace's compatibility and of the qualities listed for an ink.
    struct InkVerdict {
        std::string detail;
        std::string reason;
    };
    InkVerdict inkVerdict(const InkPreset& ink, const DriverProfile& driver,
                          const std::string& resolution) const;
    // The settings without their profile when no print can go through it.
    PageSettings withUsableProfile(PageSettings settings) const;
    // Drops what the selection names that no longer exists or fits, then applies it. Given what
    // the selection made of the current settings before a change, only the values the change
    // gives differently are applied; the rest of the page stays as it is.
    void settleSelection(const std::optional<PageSettings>& before = std::nullopt);
    PageSettings selectionApplied(PageSettings settings) const;
    // The current settings as the selection makes them, unchanged without a catalogue.
    PageSettings selectionOverCurrent() const;
    void applySelection(const std::optional<PageSettings>& before = std::nullopt);
    void persistWorkspace() const;
    // Writes a checked preset, keeps it in `presets` and applies it where `selectedRef` names
    // it; its reference text. `what` names the kind in a refusal of the preset's new name.
    template <typename Preset>
    std::string saved(std::vector<Preset>& presets, const Preset& preset,
                      const std::string& selectedRef, std::string_view what);

    const std::filesystem::path _resourceRoot;
    const std::filesystem::path _workspaceFile;
    const UserPresetFolder _folder;
    SettingsStore& _settings;
    const IccLibrary& _icc;
    const QueueDirectory& _queues;

    mutable std::mutex _mutex;
    std::shared_ptr<const DriverCatalog> _catalog;
    std::vector<InkPreset> _systemInks;
    UserPresets _user;
    WorkspaceState _workspace;
};

}  // namespace vesk::engine
