// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "presets/preset_errors.h"
#include "presets/preset_types.h"
#include "presets/queue_directory.h"
#include "presets/user_presets.h"

namespace vesk::engine {

class DriverCatalog;
struct DriverProfile;
class IccLibrary;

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

// The workspace's selected printer and ink (references, "" for none): the selected printer's
// qualities are listed as that ink prints them.
struct ChosenInk {
    std::string printerRef;
    std::string inkRef;
};

// What a library holds, read under its lock (PresetLibrary::read): the lookups its own work and
// the workspace selection share.
class LibraryPresets {
public:
    explicit LibraryPresets(const IccLibrary& icc) : _icc(icc) {}

    // Throws PresetError until the library has loaded a catalogue.
    void requireReady() const;
    // Null until then.
    const std::shared_ptr<const DriverCatalog>& catalog() const { return _catalog; }

    // Null when the reference names no preset of the library.
    const PrinterPreset* userPrinter(const PresetRef& ref) const;
    const InkPreset* findInk(const PresetRef& ref) const;
    std::optional<QualityPreset> findQuality(const PresetRef& ref) const;
    // The driver of a user printer or of a "driver:<id>" reference; throws PresetError for
    // anything else.
    const DriverProfile& driverOfPrinter(const PresetRef& printerRef) const;
    bool belongsTo(const QualityPreset& quality, const PresetRef& printerRef) const;
    // The printer's default quality when `ink` prints it (or there is no ink), else the first
    // of the printer's qualities the ink prints; the default when it prints none.
    std::string printableQualityRef(const PrinterPreset& printer, const InkPreset* ink) const;
    // Why `ink` cannot print through `driver` at `resolution`: `detail` as an "icc" mismatch
    // names it, `reason` as a preset list gives it; both "" when it prints. The one verdict of
    // the workspace's compatibility and of the qualities listed for an ink.
    struct InkVerdict {
        std::string detail;
        std::string reason;
    };
    InkVerdict inkVerdict(const InkPreset& ink, const DriverProfile& driver,
                          const std::string& resolution) const;
    // The qualities a printer of `driver` offers, the user ones of `owner` after the built-in
    // ones; every driver's and every user quality without either.
    std::vector<QualityPreset> qualitiesOf(const DriverProfile* driver,
                                           const std::optional<PresetRef>& owner) const;

private:
    friend class PresetLibrary;

    const IccLibrary& _icc;
    std::shared_ptr<const DriverCatalog> _catalog;
    std::vector<InkPreset> _systemInks;
    UserPresets _user;
};

// The printers, inks and qualities of a controller: the system ones of the resource root (inks in
// inks.toml, qualities in the driver catalogue) and the operator's own as JSON files under the
// user root. Thread-safe; every refusal throws PresetError.
//
// The workspace's selection of a printer, ink and quality (WorkspaceSelection) follows what the
// library holds, so the changes that can take a selected preset away or change it (loading,
// saving, removing) are made through the selection, which applies them to the settings.
class PresetLibrary {
public:
    PresetLibrary(const std::filesystem::path& resourceRoot, const std::filesystem::path& userRoot,
                  const IccLibrary& icc, const QueueDirectory& queues);

    bool ready() const;
    std::shared_ptr<const DriverCatalog> catalog() const;

    // Presets of a kind. Inks and qualities are those of the printer `ownerRef` names (a user
    // printer or "driver:<id>"), with their compatibility; "" lists them all. Qualities may be
    // asked for as an ink prints them, the owner followed by "/" and the ink's reference; else a
    // quality of the chosen printer is judged with the chosen ink.
    std::vector<PresetRow> rows(PresetKind kind, const std::string& ownerRef,
                                const ChosenInk& chosen = {}) const;

    // What the editors load. A printer is a user printer or, for "driver:<id>", a new printer of
    // that driver; a quality is listed with the printer that owns it (`ownerRef`, or its own
    // owner when "").
    PrinterPreset printer(const std::string& ref) const;
    InkPreset ink(const std::string& ref) const;
    QualityPreset quality(const std::string& ref, const std::string& ownerRef) const;
    // The driver of a user printer or of a "driver:<id>" reference.
    std::string driverIdOf(const std::string& printerRef) const;

    std::string createPrinter(const PrinterRequest& request);
    std::vector<SupportedQueue> supportedQueues() const;
    // Until the library is ready, and while there is no user printer.
    bool setupRequired() const;
    // "" unless a saved ink prints through the profile.
    std::string iccUse(const std::string& path) const;

    // `read(presets)` under the library's lock, so what it reads holds together.
    template <typename Read>
    auto read(Read&& read) const {
        std::lock_guard lock(_mutex);
        return read(std::as_const(_presets));
    }

private:
    friend class WorkspaceSelection;

    // Reads the system inks and the user presets over this catalogue; "" on success, else why
    // not (the library stays unready). Without a catalogue the library is unready.
    std::string load(std::shared_ptr<const DriverCatalog> catalog);
    // Save under `ref` (a user preset), or as a new user preset derived from `ref`; the saved
    // preset's reference.
    std::string savePrinter(const std::string& ref, PrinterPreset printer, bool saveAs);
    std::string saveInk(const std::string& ref, InkPreset ink, bool saveAs);
    // The quality's ownerRef names its user printer.
    std::string saveQuality(const std::string& ref, QualityPreset quality, bool saveAs);
    // User presets only. A printer takes its qualities with it. The removed preset's reference.
    std::string remove(PresetKind kind, const std::string& ref);
    // Writes a checked preset and keeps it in `presets`; its reference text. `what` names the
    // kind in a refusal of the preset's new name.
    template <typename Preset>
    std::string saved(std::vector<Preset>& presets, const Preset& preset, std::string_view what);

    const std::filesystem::path _resourceRoot;
    const UserPresetFolder _folder;
    const QueueDirectory& _queues;

    mutable std::mutex _mutex;
    LibraryPresets _presets;
};

}  // namespace vesk::engine
