// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "presets/preset_store.h"

#include <algorithm>
#include <exception>

#include "abi/rip_setting_choices.h"
#include "base/uuid.h"
#include "presets/icc_library.h"
#include "presets/preset_checks.h"
#include "presets/preset_store_refs.h"
#include "presets/system_inks.h"
#include "settings/driver_catalog.h"
#include "settings/settings_store.h"
#include "text/engine_text.h"

namespace vesk::engine {

using preset_refs::parsedRef;
using preset_refs::unknown;

namespace {

// Keeps the catalogue, the system inks, the user's presets and the workspace selection in memory,
// and answers listing, lookup, save, create and delete requests on them. load must succeed first;
// until then most requests fail with a PresetError. One mutex guards all of this state: the entry
// points take it, and the lookup helpers expect it held and return pointers into the collections,
// while callers get copies. Changes are checked first, then written to the user folder, then made
// in memory, and the selection is refreshed where it is affected.
constexpr const char* kNotReady = "Presets are not ready.";

// The reference gets the system origin and ownerRef stays unset, because a built-in quality
// belongs to a driver rather than to one user printer. quality() fills the owner in when a caller
// needs it.
QualityPreset builtIn(const BuiltInQuality& quality) {
    QualityPreset preset;
    preset.ref = PresetRef::system(quality.id);
    preset.name = quality.name;
    preset.resolution = quality.resolution;
    preset.dither = quality.dither;
    preset.weave = quality.weave;
    preset.feather = quality.feather;
    preset.bidirectional = quality.direction == rip_choice::kBidirectional;
    return preset;
}

// A new printer of a driver, with the driver's defaults.
PrinterPreset printerOf(const DriverProfile& driver) {
    PrinterPreset printer;
    // The reference still names the driver, so this is a template and not a stored printer;
    // createPrinter replaces it with a fresh user reference before writing.
    printer.ref = PresetRef::driver(driver.id);
    printer.name = driver.name;
    printer.driverId = driver.id;
    printer.tcpPort = driver.defaultTcpPort;
    printer.channelMapping = driver.defaultMapping;
    printer.defaultQualityId = driver.defaultQuality;
    printer.defaultPageWidthMM = driver.defaultPageWidthMM;
    printer.defaultPageHeightMM = driver.defaultPageHeightMM;
    printer.maxPageWidthMM = driver.maxPageWidthMM;
    // Relies on the profile listing at least one layer order, and below on its default quality and
    // that quality's resolution both existing in the same profile, since none of the three lookups
    // is checked here.
    printer.layerOrder = driver.layerOrders.front().value;
    const BuiltInQuality& quality = *driver.quality(driver.defaultQuality);
    printer.preferredResolution = quality.resolution;
    const DriverResolution* mode = driver.resolution(quality.resolution);
    // A mode without input slots is valid and gives an empty slot; otherwise the first one listed
    // is the default.
    printer.inputSlot = mode->inputSlots.empty() ? "" : mode->inputSlots.front().value;
    return printer;
}

// Replaces the preset of the same reference, or adds it.
template <typename Preset>
void keep(std::vector<Preset>& presets, const Preset& preset) {
    // The reference is the identity, not the name, so a renamed preset still replaces its old
    // entry and keeps its place in the list.
    const auto found = std::find_if(presets.begin(), presets.end(),
                                    [&](const Preset& known) { return known.ref == preset.ref; });
    if (found != presets.end()) {
        *found = preset;
    } else {
        // Growing the vector can move its elements, so pointers obtained earlier from userPrinter
        // or findInk must not be used after this.
        presets.push_back(preset);
    }
}

}  // namespace

// A row matches only when both the driver and the resolution are equal; there is no nearest match.
// The returned pointer refers into this preset's own rows and lives no longer than they do. With
// duplicate rows the first one wins.
const InkCalibration* InkPreset::calibration(std::string_view driverId,
                                             std::string_view resolution) const {
    const auto found = std::find_if(calibrations.begin(), calibrations.end(), [&](const auto& row) {
        return row.driverId == driverId && row.resolution == resolution;
    });
    return found == calibrations.end() ? nullptr : &*found;
}

// Looser than calibration: one row at any resolution is enough. An ink can therefore serve a
// driver and still have no row for the quality in use.
bool InkPreset::servesDriver(std::string_view driverId) const {
    return std::any_of(calibrations.begin(), calibrations.end(),
                       [&](const InkCalibration& row) { return row.driverId == driverId; });
}

// The catalogue starts out null and is set by load, so requests that go through requireReady throw
// until a load has succeeded.
PresetStore::PresetStore(const std::filesystem::path& resourceRoot,
                         const std::filesystem::path& userRoot, SettingsStore& settings,
                         const IccLibrary& icc, const QueueDirectory& queues)
    : _resourceRoot(resourceRoot)
    , _workspaceFile(userRoot / "workspace.toml")
    , _folder(userRoot)
    , _settings(settings)
    , _icc(icc)
    , _queues(queues) {}

std::string PresetStore::load(std::shared_ptr<const DriverCatalog> catalog) {
    // A null catalogue is a way to switch the store off, not an error: the result is empty, as on
    // success, but ready() turns false.
    if (catalog == nullptr) {
        std::lock_guard lock(_mutex);
        _catalog = nullptr;
        return {};
    }
    std::vector<InkPreset> systemInks;
    try {
        // Files are read into local variables before the lock is taken, so other threads keep
        // using the previous state meanwhile and never see a half-loaded one.
        systemInks = loadSystemInks(_resourceRoot / "inks.toml", _resourceRoot / "icc", *catalog);
    } catch (const std::exception& failure) {
        std::lock_guard lock(_mutex);
        // Dropping the catalogue makes the store not ready, so presets from an earlier load cannot
        // be served through requests that need it.
        _catalog = nullptr;
        return "System inks could not be loaded: " + std::string(failure.what());
    }
    UserPresets user = _folder.load();
    const IccKnown iccKnown = [this](const std::string& path) { return _icc.contains(path); };
    // What no longer fits the catalogue is left on disk but not offered.
    std::erase_if(user.printers, [&](const PrinterPreset& printer) {
        // A printer is dropped both when its driver has left the catalogue and when its values no
        // longer pass the driver's checks.
        const DriverProfile* driver = catalog->profile(printer.driverId);
        return driver == nullptr || !printerProblem(printer, *driver).empty();
    });
    std::erase_if(user.inks, [&](const InkPreset& ink) {
        return !inkProblem(ink, *catalog, iccKnown).empty();
    });
    std::erase_if(user.qualities, [&](const QualityPreset& quality) {
        // Qualities are filtered after printers because the owner is searched among the printers
        // that survived: dropping a printer above drops its qualities here as well. A reference
        // that does not parse matches no printer and is dropped too.
        const std::optional<PresetRef> owner = PresetRef::parse(quality.ownerRef);
        const auto printer = std::find_if(user.printers.begin(), user.printers.end(),
                                          [&](const auto& p) { return owner && p.ref == *owner; });
        return printer == user.printers.end() ||
               !qualityProblem(quality, *catalog->profile(printer->driverId)).empty();
    });

    // From here the new catalogue, inks, presets and workspace replace the old ones under a single
    // lock, so a reader gets either the old set or the new one, never a mixture.
    std::lock_guard lock(_mutex);
    _catalog = std::move(catalog);
    _systemInks = std::move(systemInks);
    _user = std::move(user);
    _workspace = readWorkspaceState(_workspaceFile);
    // Runs after all the collections are assigned, since the selection holds references that have
    // to be matched against the newly loaded presets.
    settleSelection();
    // Saved settings that named a profile no print can go through start without one.
    _settings.setCurrent(withUsableProfile(_settings.current()));
    return {};
}

// A snapshot only: another thread may run load right after the lock is released, so each operation
// still checks readiness under its own lock.
bool PresetStore::ready() const {
    std::lock_guard lock(_mutex);
    return _catalog != nullptr;
}

// Reads the catalogue without locking, so the caller must already hold the mutex. Holding it until
// the end of the operation also keeps the catalogue from being swapped in between.
void PresetStore::requireReady() const {
    if (_catalog == nullptr) {
        throw PresetError(kNotReady);
    }
}

std::shared_ptr<const DriverCatalog> PresetStore::catalog() const {
    std::lock_guard lock(_mutex);
    requireReady();
    // Returns shared ownership, so the caller's catalogue stays alive even if load replaces the
    // store's own afterwards.
    return _catalog;
}

// Returns null for driver and system references, as well as for unknown user ones. The pointer
// goes into the vector and is valid only under the lock and until a printer is added or erased.
PrinterPreset* PresetStore::userPrinter(const PresetRef& ref) {
    const auto found =
        std::find_if(_user.printers.begin(), _user.printers.end(),
                     [&](const PrinterPreset& printer) { return printer.ref == ref; });
    return found == _user.printers.end() ? nullptr : &*found;
}

const PrinterPreset* PresetStore::userPrinter(const PresetRef& ref) const {
    // The const is cast away just to share one search; the other overload changes nothing and the
    // result becomes const again on return.
    return const_cast<PresetStore*>(this)->userPrinter(ref);
}

const InkPreset* PresetStore::findInk(const PresetRef& ref) const {
    const std::vector<InkPreset>& inks =
        ref.origin == PresetOrigin::user ? _user.inks : _systemInks;
    const auto found = std::find_if(inks.begin(), inks.end(),
                                    [&](const InkPreset& ink) { return ink.ref == ref; });
    return ref.origin == PresetOrigin::driver || found == inks.end() ? nullptr : &*found;
}

// Returns a copy rather than a pointer because a system quality is built on the spot from the
// catalogue and has no stored preset to point at.
std::optional<QualityPreset> PresetStore::findQuality(const PresetRef& ref) const {
    if (ref.origin == PresetOrigin::system) {
        const BuiltInQuality* quality = _catalog->quality(ref.id);
        return quality == nullptr ? std::nullopt : std::optional(builtIn(*quality));
    }
    const auto found =
        std::find_if(_user.qualities.begin(), _user.qualities.end(),
                     [&](const QualityPreset& quality) { return quality.ref == ref; });
    return ref.origin == PresetOrigin::driver || found == _user.qualities.end()
               ? std::nullopt
               : std::optional(*found);
}

// Accepts a driver reference, which names the profile directly, or a user printer, which leads to
// it through its driverId. A system reference finds no printer and ends as an unknown printer. The
// result refers into the catalogue, so it must not outlive the lock.
const DriverProfile& PresetStore::driverOfPrinter(const PresetRef& printerRef) const {
    std::string driverId;
    if (printerRef.origin == PresetOrigin::driver) {
        driverId = printerRef.id;
    } else if (const PrinterPreset* printer = userPrinter(printerRef)) {
        driverId = printer->driverId;
    } else {
        unknown(PresetKind::printer, printerRef.text());
    }
    const DriverProfile* driver = _catalog->profile(driverId);
    if (driver == nullptr) {
        throw PresetError("Unknown driver profile: " + inQuotes("driver:" + driverId) + ".");
    }
    return *driver;
}

// A user quality belongs to exactly the printer it was saved for, while a built-in one belongs to
// every printer whose driver lists its id. Two printers of one driver therefore share the
// built-ins but not each other's user qualities.
bool PresetStore::belongsTo(const QualityPreset& quality, const PresetRef& printerRef) const {
    if (quality.ref.origin == PresetOrigin::user) {
        return quality.ownerRef == printerRef.text();
    }
    return driverOfPrinter(printerRef).quality(quality.ref.id) != nullptr;
}

std::string PresetStore::defaultQualityRef(const PrinterPreset& printer) const {
    return PresetRef::system(printer.defaultQualityId).text();
}

// Checks in two steps: a row for this driver and resolution, then that row's ICC profile in the
// library. An ink calibrated only at 720x720 and asked for 1440x720 fails at the first step. An
// empty verdict means no objection; detail is the short form and reason the full sentence.
PresetStore::InkVerdict PresetStore::inkVerdict(const InkPreset& ink, const DriverProfile& driver,
                                                const std::string& resolution) const {
    const InkCalibration* row = ink.calibration(driver.id, resolution);
    if (row == nullptr) {
        const std::string detail = inQuotes(ink.name) + " has no calibration for " + resolution;
        return {detail, detail + "."};
    }
    if (!_icc.contains(row->iccPath)) {
        return {row->iccPath, "The ICC profile " + inQuotes(row->iccPath) + " of " +
                                  inQuotes(ink.name) + " is not in the library."};
    }
    return {};
}

// Built-in qualities come first in catalogue order, then the user's. A null driver lists the
// built-ins of all drivers, and a missing owner lists all user qualities.
std::vector<QualityPreset> PresetStore::qualitiesOf(const DriverProfile* driver,
                                                    const std::optional<PresetRef>& owner) const {
    std::vector<QualityPreset> qualities;
    for (const DriverProfile& profile : _catalog->profiles()) {
        // Compares addresses, so the driver has to point into this very catalogue, as the one from
        // driverOfPrinter does; an equal copy would match nothing.
        if (driver == nullptr || &profile == driver) {
            for (const BuiltInQuality& quality : profile.qualities) {
                qualities.push_back(builtIn(quality));
            }
        }
    }
    for (const QualityPreset& quality : _user.qualities) {
        if (!owner || quality.ownerRef == owner->text()) {
            qualities.push_back(quality);
        }
    }
    return qualities;
}

// Prefers the printer's default quality wherever it stands in the list, then the first one that
// prints. If A, the default and B are listed in that order and all print, the default is returned;
// if only B prints, B is. When nothing prints the default comes back anyway, so the result is not
// proof that the ink can print it.
std::string PresetStore::printableQualityRef(const PrinterPreset& printer,
                                             const InkPreset* ink) const {
    const std::string fallback = defaultQualityRef(printer);
    if (ink == nullptr) {
        return fallback;
    }
    const DriverProfile& driver = driverOfPrinter(printer.ref);
    const auto prints = [&](const QualityPreset& quality) {
        return qualityProblem(quality, driver).empty() &&
               inkVerdict(*ink, driver, quality.resolution).detail.empty();
    };
    std::optional<std::string> first;
    for (const QualityPreset& quality : qualitiesOf(&driver, printer.ref)) {
        if (!prints(quality)) {
            continue;
        }
        if (quality.ref.text() == fallback) {
            return fallback;
        }
        // Remembers only the first match but keeps looping, since the default may still come later
        // in the list.
        first = first ? first : quality.ref.text();
    }
    return first.value_or(fallback);
}

std::vector<PresetRow> PresetStore::rows(PresetKind kind, const std::string& ownerRef) const {
    std::lock_guard lock(_mutex);
    requireReady();
    // Qualities may be asked for as an ink prints them: the owner, "/" and the ink's reference
    // (a reference's id holds no "/").
    std::string ownerPart = ownerRef;
    std::string inkPart;
    if (const size_t slash = ownerRef.find('/');
        kind == PresetKind::quality && slash != std::string::npos) {
        ownerPart = ownerRef.substr(0, slash);
        inkPart = ownerRef.substr(slash + 1);
    }
    std::optional<PresetRef> owner;
    const DriverProfile* driver = nullptr;
    // Printer and driver lists ignore the owner altogether, so whatever is passed for them is not
    // even parsed.
    if (!ownerPart.empty() && (kind == PresetKind::ink || kind == PresetKind::quality)) {
        owner = parsedRef(ownerPart);
        if (owner->origin == PresetOrigin::system) {
            unknown(PresetKind::printer, ownerPart);
        }
        driver = &driverOfPrinter(*owner);
    } else if (!inkPart.empty()) {
        throw PresetError("The qualities of an ink are listed for a printer or a driver.");
    }
    const std::string ownerText = owner ? owner->text() : std::string();
    std::vector<PresetRow> rows;
    switch (kind) {
        case PresetKind::printer:
            for (const PrinterPreset& printer : _user.printers) {
                // Not checked for null because load drops printers without a profile, and the save
                // and create paths take the driver from the catalogue.
                const DriverProfile* of = _catalog->profile(printer.driverId);
                rows.push_back({printer.ref.text(), printer.name, of->name, printer.sourceRef, "",
                                PresetOrigin::user, true, ""});
            }
            break;
        case PresetKind::driver:
            for (const DriverProfile& profile : _catalog->profiles()) {
                rows.push_back({PresetRef::driver(profile.id).text(), profile.name,
                                profile.printerClass, "", "", PresetOrigin::driver, true, ""});
            }
            break;
        case PresetKind::ink:
            for (const std::vector<InkPreset>* inks : {&_systemInks, &_user.inks}) {
                for (const InkPreset& ink : *inks) {
                    PresetRow row{ink.ref.text(), ink.name,       ink.brand, ink.sourceRef,
                                  ownerText,      ink.ref.origin, true,      ""};
                    // Checked per driver, not per resolution: the ink stays compatible if it has
                    // any row for the driver. The exact resolution is judged in the quality list.
                    if (driver != nullptr && !ink.servesDriver(driver->id)) {
                        row.compatible = false;
                        row.reason = inQuotes(ink.name) + " has no calibration for " +
                                     inQuotes(driver->name) + ".";
                    }
                    rows.push_back(std::move(row));
                }
            }
            break;
        case PresetKind::quality: {
            // The ink asked for, else one chosen for this very printer, must print the quality
            // too.
            const InkPreset* ink = nullptr;
            if (!inkPart.empty()) {
                ink = findInk(parsedRef(inkPart));
                if (ink == nullptr) {
                    unknown(PresetKind::ink, inkPart);
                }
            } else if (owner && ownerText == _workspace.printerRef && !_workspace.inkRef.empty()) {
                ink = findInk(parsedRef(_workspace.inkRef));
            }
            for (const QualityPreset& quality : qualitiesOf(driver, owner)) {
                PresetRow row{quality.ref.text(),
                              quality.name,
                              quality.resolution,
                              quality.sourceRef,
                              owner ? ownerText : quality.ownerRef,
                              quality.ref.origin,
                              true,
                              ""};
                // With no driver there is nothing to check against, so the rows stay compatible
                // and show the plain resolution instead of the mode's label.
                if (driver != nullptr) {
                    if (const DriverResolution* mode = driver->resolution(quality.resolution)) {
                        row.detail = mode->label;
                    }
                    row.reason = qualityProblem(quality, *driver);
                    // The driver's objection takes precedence; the ink is asked only about a
                    // quality the printer could run.
                    if (row.reason.empty() && ink != nullptr) {
                        row.reason = inkVerdict(*ink, *driver, quality.resolution).reason;
                    }
                    row.compatible = row.reason.empty();
                }
                rows.push_back(std::move(row));
            }
            break;
        }
    }
    return rows;
}

PrinterPreset PresetStore::printer(const std::string& refText) const {
    std::lock_guard lock(_mutex);
    requireReady();
    const PresetRef ref = parsedRef(refText);
    if (ref.origin == PresetOrigin::driver) {
        // A driver reference yields an unsaved printer filled with the driver's defaults, so a
        // driver can be viewed like a printer without storing anything.
        return printerOf(driverOfPrinter(ref));
    }
    const PrinterPreset* printer = userPrinter(ref);
    if (printer == nullptr) {
        unknown(PresetKind::printer, refText);
    }
    return *printer;
}

InkPreset PresetStore::ink(const std::string& refText) const {
    std::lock_guard lock(_mutex);
    requireReady();
    const InkPreset* ink = findInk(parsedRef(refText));
    if (ink == nullptr) {
        unknown(PresetKind::ink, refText);
    }
    return *ink;
}

QualityPreset PresetStore::quality(const std::string& refText, const std::string& ownerRef) const {
    std::lock_guard lock(_mutex);
    requireReady();
    std::optional<QualityPreset> quality = findQuality(parsedRef(refText));
    if (!quality) {
        unknown(PresetKind::quality, refText);
    }
    if (ownerRef.empty()) {
        if (quality->ownerRef.empty()) {
            // Only built-in qualities get here without an owner, as user ones always name a
            // printer. The catalogue lookup is repeated for its second result, the profile that
            // lists the quality, which then becomes the owner.
            const DriverProfile* driver = nullptr;
            _catalog->quality(quality->ref.id, &driver);
            quality->ownerRef = PresetRef::driver(driver->id).text();
        }
        return *quality;
    }
    const PresetRef owner = parsedRef(ownerRef);
    // Checked before the owner is overwritten below; afterwards a user quality of another printer
    // would look as if it belonged to this one.
    if (!belongsTo(*quality, owner)) {
        throw PresetError("The quality " + inQuotes(refText) + " does not belong to the printer " +
                          inQuotes(ownerRef) + ".");
    }
    quality->ownerRef = owner.text();
    return *quality;
}

std::string PresetStore::driverIdOf(const std::string& printerRef) const {
    std::lock_guard lock(_mutex);
    requireReady();
    return driverOfPrinter(parsedRef(printerRef)).id;
}

template <typename Preset>
std::string PresetStore::saved(std::vector<Preset>& presets, const Preset& preset,
                               const std::string& selectedRef, std::string_view what) {
    // The last step shared by the three save methods, which have already checked the values and
    // settled the reference. The name is checked here, before anything is written.
    if (std::string why = newNameProblem(preset.name, what); !why.empty()) {
        throw PresetError(why);
    }
    // Taken while the collections still hold the old preset; after keep the earlier values would
    // be gone.
    const PageSettings before = selectionOverCurrent();
    // The file is written before memory changes, so if the write throws, the store still holds
    // what it held before.
    _folder.write(preset);
    keep(presets, preset);
    // Only an overwrite can match here, because a copy carries a new reference that nothing has
    // selected yet. The selection is then applied again so the edited values take effect.
    if (selectedRef == preset.ref.text()) {
        applySelection(before);
    }
    return preset.ref.text();
}

std::string PresetStore::savePrinter(const std::string& refText, PrinterPreset printer,
                                     bool saveAs) {
    std::lock_guard lock(_mutex);
    requireReady();
    const PresetRef ref = parsedRef(refText);
    if (!saveAs && ref.origin == PresetOrigin::system) {
        throw PresetError("System presets cannot be overwritten.");
    }
    if (!saveAs && ref.origin == PresetOrigin::driver) {
        throw PresetError("Driver profiles are read-only.");
    }
    // Also serves as the existence check: an unknown user reference throws here, which is why the
    // stored printer can be dereferenced further down without a test.
    const DriverProfile& driver = driverOfPrinter(ref);
    if (printer.driverId != driver.id) {
        throw PresetError("The driver of a printer cannot be changed.");
    }
    // The TCP address has meaning only for raw_tcp drivers, so for others anything the caller sent
    // is cleared rather than rejected.
    if (driver.connection != "raw_tcp") {
        printer.tcpHost.clear();
        printer.tcpPort = 0;
    }
    if (saveAs) {
        // A copy prints nowhere until it is bound: a queue serves one printer.
        printer.ref = PresetRef::user(newUuid());
        printer.sourceRef = ref.text();
        printer.queueId.clear();
    } else {
        // Reference, source and queue come from the stored printer, so an edit cannot change a
        // printer's identity or bind it to another queue, whatever the caller passed.
        const PrinterPreset& stored = *userPrinter(ref);
        printer.ref = stored.ref;
        printer.sourceRef = stored.sourceRef;
        printer.queueId = stored.queueId;
    }
    if (std::string why = printerProblem(printer, driver); !why.empty()) {
        throw PresetError(why);
    }
    return saved(_user.printers, printer, _workspace.printerRef, "printer");
}

std::string PresetStore::saveInk(const std::string& refText, InkPreset ink, bool saveAs) {
    std::lock_guard lock(_mutex);
    requireReady();
    const PresetRef ref = parsedRef(refText);
    const InkPreset* stored = findInk(ref);
    if (saveAs) {
        ink.ref = PresetRef::user(newUuid());
        // A copy may be saved even if the ink it started from cannot be found; its source is then
        // left empty instead of naming a missing preset.
        ink.sourceRef = stored != nullptr ? ref.text() : "";
    } else if (ref.origin != PresetOrigin::user) {
        throw PresetError("System presets cannot be overwritten.");
    } else if (stored == nullptr) {
        unknown(PresetKind::ink, refText);
    } else {
        ink.ref = stored->ref;
        ink.sourceRef = stored->sourceRef;
    }
    const IccKnown iccKnown = [this](const std::string& path) { return _icc.contains(path); };
    // Runs after the reference is settled and for copies as well, so an ink that refers to a
    // profile outside the library can be rejected before it reaches the disk.
    if (std::string why = inkProblem(ink, *_catalog, iccKnown); !why.empty()) {
        throw PresetError(why);
    }
    return saved(_user.inks, ink, _workspace.inkRef, "ink");
}

std::string PresetStore::saveQuality(const std::string& refText, QualityPreset quality,
                                     bool saveAs) {
    std::lock_guard lock(_mutex);
    requireReady();
    const PresetRef ref = parsedRef(refText);
    const std::optional<PresetRef> owner = PresetRef::parse(quality.ownerRef);
    // Three conditions in one: the owner parses, has the user origin and exists. A quality for a
    // bare driver is refused, so someone must create a printer first.
    if (!owner || owner->origin != PresetOrigin::user || userPrinter(*owner) == nullptr) {
        throw PresetError("A quality is saved for one of the user printers.");
    }
    const std::optional<QualityPreset> stored = findQuality(ref);
    if (saveAs) {
        quality.ref = PresetRef::user(newUuid());
        quality.sourceRef = stored ? ref.text() : "";
    } else if (ref.origin != PresetOrigin::user) {
        throw PresetError("System presets cannot be overwritten.");
    } else if (!stored) {
        unknown(PresetKind::quality, refText);
    } else if (stored->ownerRef != owner->text()) {
        throw PresetError("A quality cannot move to another printer.");
    } else {
        quality.ref = stored->ref;
        quality.sourceRef = stored->sourceRef;
    }
    quality.ownerRef = owner->text();
    // Checked against the owner's driver, not the source's, because a copy may go to a printer
    // whose driver supports different modes.
    if (std::string why = qualityProblem(quality, driverOfPrinter(*owner)); !why.empty()) {
        throw PresetError(why);
    }
    return saved(_user.qualities, quality, _workspace.qualityRef, "quality");
}

void PresetStore::remove(PresetKind kind, const std::string& refText) {
    std::lock_guard lock(_mutex);
    requireReady();
    const PresetRef ref = parsedRef(refText);
    // Both tests are needed: the kind may be driver whatever the reference says, and a driver
    // reference may arrive under another kind. After the next check only user references remain.
    if (kind == PresetKind::driver || ref.origin == PresetOrigin::driver) {
        throw PresetError("Driver profiles are read-only.");
    }
    if (ref.origin == PresetOrigin::system) {
        throw PresetError("System presets cannot be deleted.");
    }
    // Taken before anything is erased, because settleSelection needs it at the end, when the
    // removed preset can no longer be consulted.
    const PageSettings before = selectionOverCurrent();
    // Throws when the file stays on disk, so the matching entry in memory is not erased and would
    // not silently return at the next load.
    const auto removed = [&](PresetKind fileKind, const PresetRef& file) {
        if (!_folder.remove(fileKind, file)) {
            throw PresetError("The preset file could not be removed.");
        }
    };
    const std::string text = ref.text();
    switch (kind) {
        case PresetKind::printer: {
            if (userPrinter(ref) == nullptr) {
                unknown(kind, refText);
            }
            // Its qualities go first, so a failure never leaves qualities without a printer.
            for (const QualityPreset& quality : _user.qualities) {
                if (quality.ownerRef == text) {
                    removed(PresetKind::quality, quality.ref);
                }
            }
            std::erase_if(_user.qualities,
                          [&](const QualityPreset& quality) { return quality.ownerRef == text; });
            removed(PresetKind::printer, ref);
            std::erase_if(_user.printers,
                          [&](const PrinterPreset& printer) { return printer.ref == ref; });
            // The output target is stored per printer reference, so its entry goes along with the
            // printer.
            _workspace.outputTargets.erase(text);
            // Ink and quality were chosen for this printer, so all three references are cleared
            // together; if another printer is selected, the selection is left alone.
            if (_workspace.printerRef == text) {
                _workspace.printerRef.clear();
                _workspace.inkRef.clear();
                _workspace.qualityRef.clear();
            }
            break;
        }
        case PresetKind::ink:
            if (findInk(ref) == nullptr) {
                unknown(kind, refText);
            }
            // A selected ink or quality is not cleared here as it is for printers; that is left to
            // settleSelection after the switch.
            removed(kind, ref);
            std::erase_if(_user.inks, [&](const InkPreset& ink) { return ink.ref == ref; });
            break;
        case PresetKind::quality:
            if (!findQuality(ref)) {
                unknown(kind, refText);
            }
            removed(kind, ref);
            std::erase_if(_user.qualities,
                          [&](const QualityPreset& quality) { return quality.ref == ref; });
            break;
        case PresetKind::driver:
            break;
    }
    // Comes after the erasures so that it works on what is left, and the workspace is saved last
    // so that the file holds the settled selection.
    settleSelection(before);
    persistWorkspace();
}

// Starts from the driver's defaults, lays the request over them, then binds the connection and
// validates the result. Nothing is stored until all checks pass, and the new printer is not
// selected.
std::string PresetStore::createPrinter(const PrinterRequest& request) {
    std::lock_guard lock(_mutex);
    requireReady();
    const std::optional<PresetRef> driverRef = PresetRef::parse(request.driverRef);
    if (!driverRef || driverRef->origin != PresetOrigin::driver) {
        throw PresetError("A driver profile reference is required.");
    }
    const DriverProfile& driver = driverOfPrinter(*driverRef);
    PrinterPreset printer = printerOf(driver);
    printer.ref = PresetRef::user(newUuid());
    printer.sourceRef = driverRef->text();
    printer.name = trimmed(request.name);
    if (!request.channelMapping.empty()) {
        printer.channelMapping = request.channelMapping;
    }
    if (!request.defaultQualityId.empty()) {
        printer.defaultQualityId = request.defaultQualityId;
    }
    // Keeps the preferred resolution in step with a requested default quality. An id the driver
    // does not know leaves the earlier resolution in place.
    if (const BuiltInQuality* quality = driver.quality(printer.defaultQualityId)) {
        printer.preferredResolution = quality->resolution;
    }
    // The connection type decides which fields count: a raw_tcp printer takes a host and port and
    // must not name a queue, while others must name one.
    if (driver.connection == "raw_tcp") {
        if (!request.queueId.empty()) {
            throw PresetError("A printer reached over TCP is not bound to a queue.");
        }
        printer.tcpHost = trimmed(request.tcpHost);
        printer.tcpPort = request.tcpPort;
    } else {
        if (request.queueId.empty()) {
            throw PresetError("A printer queue is required for " + inQuotes(driver.name) + ".");
        }
        const std::optional<DiscoveredQueue> queue = _queues.queue(request.queueId);
        if (!queue) {
            throw PresetError("Unknown printer queue: " + inQuotes(request.queueId) + ".");
        }
        // An address comparison within one catalogue: the profile found for the queue's model has
        // to be the very one requested, not merely a similar driver.
        if (_catalog->profileForModel(queue->makeAndModel) != &driver) {
            throw PresetError("The printer queue " + inQuotes(request.queueId) +
                              " is not served by " + inQuotes(driver.name) + ".");
        }
        // Keeps the rule that a queue serves one printer, by looking for its id among the user's
        // printers.
        const bool bound =
            std::any_of(_user.printers.begin(), _user.printers.end(),
                        [&](const PrinterPreset& known) { return known.queueId == queue->id; });
        if (bound) {
            throw PresetError("The printer queue " + inQuotes(request.queueId) +
                              " is already bound to a printer.");
        }
        printer.queueId = queue->id;
    }
    for (const std::string& why :
         {printerProblem(printer, driver), newNameProblem(printer.name, "printer")}) {
        if (!why.empty()) {
            throw PresetError(why);
        }
    }
    // Written first, as in saved, so a throwing write leaves no printer in memory that has no
    // file.
    _folder.write(printer);
    _user.printers.push_back(printer);
    return printer.ref.text();
}

std::vector<SupportedQueue> PresetStore::supportedQueues() const {
    std::lock_guard lock(_mutex);
    requireReady();
    // More rows than this do not cross the interface.
    constexpr size_t kMaxQueues = 4096;
    std::vector<SupportedQueue> supported;
    for (DiscoveredQueue& queue : _queues.queues()) {
        // Counts accepted queues, not those looked at, so unsupported ones do not use up the
        // limit. Further queues are left out without an error.
        if (supported.size() == kMaxQueues) {
            break;
        }
        const DriverProfile* driver = _catalog->profileForModel(queue.makeAndModel);
        if (driver == nullptr || driver->connection != "queue") {
            continue;
        }
        // Has to be worked out before the queue is moved into the result below, because it
        // compares the queue's id.
        const bool bound =
            std::any_of(_user.printers.begin(), _user.printers.end(),
                        [&](const PrinterPreset& printer) { return printer.queueId == queue.id; });
        supported.push_back({std::move(queue), PresetRef::driver(driver->id).text(), bound});
    }
    return supported;
}

// Does not throw when the store is not ready but answers true. Printers that load filtered out do
// not count, so setup can be required although printer files exist on disk.
bool PresetStore::setupRequired() const {
    std::lock_guard lock(_mutex);
    return _catalog == nullptr || _user.printers.empty();
}

// Needs no catalogue, as it looks only at the user's inks; system inks are not searched. An empty
// result means that none of them uses the profile.
std::string PresetStore::iccUse(const std::string& path) const {
    std::lock_guard lock(_mutex);
    for (const InkPreset& ink : _user.inks) {
        for (const InkCalibration& row : ink.calibrations) {
            // Compares the normalised text of the paths without touching the disk, so "a/./b.icc"
            // and "a/b.icc" count as the same profile, but a symbolic link is not followed.
            if (std::filesystem::path(row.iccPath).lexically_normal() ==
                std::filesystem::path(path).lexically_normal()) {
                return "ICC profile is in use by a saved ink preset.";
            }
        }
    }
    return {};
}

}  // namespace vesk::engine
