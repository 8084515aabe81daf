// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "presets/workspace_selection.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

#include "abi/rip_setting_choices.h"
#include "presets/icc_library.h"
#include "presets/preset_settings.h"
#include "settings/driver_catalog.h"
#include "settings/settings_store.h"
#include "text/engine_text.h"

namespace vesk::engine {

using preset_refs::parsedRef;
using preset_refs::unknown;

namespace {

// Compares exactly, and an empty list offers nothing. An empty value passes only if the list holds
// an empty option.
bool offers(const std::vector<CatalogOption>& options, std::string_view value) {
    return std::any_of(options.begin(), options.end(),
                       [&](const CatalogOption& option) { return option.value == value; });
}

// The shortest text that reads back as the same number, whole numbers with ".0".
std::string shortest(double value) {
    // The longest shortest form of a double takes 24 characters, so 32 are enough. to_chars writes
    // no terminating zero, which is why the string is built from the end pointer.
    char text[32];
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value);
    std::string result(text, error == std::errc() ? end : text);
    // "3" becomes "3.0", while "0.5" and "1e+20" stay as they are. The "n" in the search catches
    // "nan" and "inf", which must not get a ".0".
    if (result.find_first_of(".en") == std::string::npos) {
        result += ".0";
    }
    return result;
}

// The result is never empty, which matters because the callers read an empty text as "compatible".
std::string mismatch(std::string_view field, const std::string& value) {
    return "Incompatible preset: " + std::string(field) + " = " + toValidUtf8(value);
}

// The settings against what the driver offers at their resolution.
std::string settingsMismatch(const PageSettings& s, const DriverProfile& driver) {
    if (s.resolution.empty()) {
        return {};  // no print mode chosen yet: nothing to hold the rest against
    }
    // The resolution is looked up first because the mode it names holds the lists for most of the
    // checks below. The first value that does not fit is reported and the rest are not looked at.
    const DriverResolution* mode = driver.resolution(s.resolution);
    if (mode == nullptr) {
        return mismatch("resolution", s.resolution);
    }
    // An empty slot fits a mode that has no slots at all. As soon as the mode lists slots, the
    // value must be one of them.
    if (!(s.inputSlot.empty() && mode->inputSlots.empty()) &&
        !offers(mode->inputSlots, s.inputSlot)) {
        return mismatch("inputSlot", s.inputSlot);
    }
    if (!offers(mode->dithers, s.ditherAlgorithm)) {
        return mismatch("dither", s.ditherAlgorithm);
    }
    if (!offers(mode->weaves, s.weave)) {
        return mismatch("weave", s.weave);
    }
    if (!offers(mode->directions, s.bidirectionalPrinting)) {
        return mismatch("printingDirection", s.bidirectionalPrinting);
    }
    // Only a value below kFeatherOff counts as feathering, so a page at kFeatherOff passes on a
    // mode without feather support.
    if (s.escIFeatherEdge < kFeatherOff && !mode->featherSupported) {
        return mismatch("feather", shortest(s.escIFeatherEdge));
    }
    // The layer order is held against the driver, not the mode, and only when white and color are
    // both printed; for other content a stale value is let through.
    if (s.printContentMode == rip_choice::kWhiteAndColor &&
        !offers(driver.layerOrders, s.layerOrder)) {
        return mismatch("layerOrder", s.layerOrder);
    }
    return {};
}

// The page as it was, but for every value the presets now give differently than before: an edit of
// the operator's holds until a preset of the selection brings a value of its own for it.
PageSettings withPresetChanges(PageSettings page, const PageSettings& before,
                               const PageSettings& after) {
// Expands to one comparison per entry of the field list, so a setting added there is covered here
// without further change. Example: the presets gave weave "A" and the operator chose "B". If they
// still give "A", "B" stays; if they now give "C", the page gets "C".
#define RIP_PRINT_SETTING(kind, name, offset, app, init, bounds, proof) \
    if (after.name != before.name) {                                    \
        page.name = after.name;                                         \
    }
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
    return page;
}

}  // namespace

// Nothing is read yet: the workspace file is first opened in load(), and only once the library has
// a catalog.
WorkspaceSelection::WorkspaceSelection(const std::filesystem::path& userRoot,
                                       PresetLibrary& library, SettingsStore& settings,
                                       const IccLibrary& icc, const QueueDirectory& queues)
    : _workspaceFile(userRoot / "workspace.toml")
    , _library(library)
    , _settings(settings)
    , _icc(icc)
    , _queues(queues) {}

// The library loads first, so the saved references are settled against the presets just read. Its
// failure text is returned even when the rest went through. Without a catalog neither the
// workspace nor the current settings are touched. References dropped on the way are not written
// back here; the next persist() does that.
std::string WorkspaceSelection::load(std::shared_ptr<const DriverCatalog> catalog) {
    std::lock_guard lock(_mutex);
    std::string failure = _library.load(std::move(catalog));
    _library.read([&](const LibraryPresets& presets) {
        if (presets.catalog() == nullptr) {
            return;
        }
        _workspace = readWorkspaceState(_workspaceFile);
        // The file may name presets that have since gone, and the methods below dereference
        // lookups of these references without a null check. Settling has to come before any of
        // them runs.
        settle(presets);
        // Saved settings that named a profile no print can go through start without one.
        _settings.setCurrent(withUsableProfile(_settings.current()));
    });
    return failure;
}

// Shared path of the three save methods; selectedRef says which selection the saved preset could
// be. A save that throws leaves workspace and page alone. No reference changes here, so nothing is
// persisted.
template <typename Save>
std::string WorkspaceSelection::saved(std::string WorkspaceState::*selectedRef, Save&& save) {
    std::lock_guard lock(_mutex);
    // Taken before the save, because afterwards the library already gives the new values and the
    // difference would be lost.
    const PageSettings before = overCurrent();
    const std::string ref = save();
    // The page moves only if the saved preset is the selected one. A copy stored under a new
    // reference does not become the selection.
    if (ref == _workspace.*selectedRef) {
        _library.read([&](const LibraryPresets& presets) { apply(presets, before); });
    }
    return ref;
}

// The save methods differ only in the workspace field and the library call they hand to saved().
// It runs the callback once, so moving the preset out of the argument is fine.
std::string WorkspaceSelection::savePrinter(const std::string& ref, PrinterPreset printer,
                                            bool saveAs) {
    return saved(&WorkspaceState::printerRef,
                 [&] { return _library.savePrinter(ref, std::move(printer), saveAs); });
}

std::string WorkspaceSelection::saveInk(const std::string& ref, InkPreset ink, bool saveAs) {
    return saved(&WorkspaceState::inkRef,
                 [&] { return _library.saveInk(ref, std::move(ink), saveAs); });
}

std::string WorkspaceSelection::saveQuality(const std::string& ref, QualityPreset quality,
                                            bool saveAs) {
    return saved(&WorkspaceState::qualityRef,
                 [&] { return _library.saveQuality(ref, std::move(quality), saveAs); });
}

void WorkspaceSelection::remove(PresetKind kind, const std::string& ref) {
    std::lock_guard lock(_mutex);
    // Has to come first: once the preset is gone, a selected reference may no longer resolve, and
    // selectionApplied() dereferences what it looks up.
    const PageSettings before = overCurrent();
    const std::string removed = _library.remove(kind, ref);
    if (kind == PresetKind::printer) {
        // The printer's output target goes with it.
        _workspace.outputTargets.erase(removed);
    }
    // If the removed preset was selected, this repairs the selection: without its printer all
    // three references are cleared, a lost ink leaves none, and a lost quality is replaced by one
    // the printer can use.
    _library.read([&](const LibraryPresets& presets) { settle(presets, before); });
    persist();
}

void WorkspaceSelection::select(PresetKind kind, const std::string& refText) {
    std::lock_guard lock(_mutex);
    _library.read([&](const LibraryPresets& presets) {
        presets.requireReady();
        // Captured before a reference changes, as the base against which settle() finds what the
        // new choice alters.
        const PageSettings before = selectionApplied(presets, _settings.current());
        const PresetRef ref = parsedRef(refText);
        // Runs only in the ink and quality cases, so a printer can be chosen while none is
        // selected. The lookup is dereferenced unchecked because settle() keeps a printer
        // reference only if it resolves.
        const auto current = [&]() -> const PrinterPreset& {
            const std::optional<PresetRef> printer = PresetRef::parse(_workspace.printerRef);
            if (!printer) {
                throw PresetError("No printer is selected.");
            }
            return *presets.userPrinter(*printer);
        };
        switch (kind) {
            case PresetKind::printer: {
                // A system reference is turned away before the lookup, as a printer must be a user
                // preset.
                const PrinterPreset* printer =
                    ref.origin == PresetOrigin::user ? presets.userPrinter(ref) : nullptr;
                if (printer == nullptr) {
                    unknown(kind, refText);
                }
                _workspace.printerRef = ref.text();
                break;
            }
            case PresetKind::ink: {
                const InkPreset* ink = presets.findInk(ref);
                if (ink == nullptr) {
                    unknown(kind, refText);
                }
                // Only the driver is tested here. Whether the ink suits the resolution in use is
                // asked later, through inkVerdict() in incompatibility().
                if (!ink->servesDriver(current().driverId)) {
                    throw PresetError(inQuotes(ink->name) +
                                      " has no calibration for this printer.");
                }
                _workspace.inkRef = ref.text();
                break;
            }
            case PresetKind::quality: {
                const std::optional<QualityPreset> quality = presets.findQuality(ref);
                if (!quality) {
                    unknown(kind, refText);
                }
                if (!presets.belongsTo(*quality, current().ref)) {
                    throw PresetError("The quality does not belong to the selected printer.");
                }
                _workspace.qualityRef = ref.text();
                break;
            }
            case PresetKind::driver:
                throw PresetError("Driver profiles cannot be selected.");
        }
        // Each case sets its reference after its checks, so a refused choice leaves the workspace
        // as it was. A new printer can still drop the ink or replace the quality here, if they do
        // not go with it.
        settle(presets, before);
    });
    // Reached only when the callback did not throw, so a refused choice is not written to disk.
    persist();
}

WorkspaceView WorkspaceSelection::workspace() const {
    std::lock_guard lock(_mutex);
    return _library.read([&](const LibraryPresets& presets) {
        presets.requireReady();
        WorkspaceView view;
        view.printerRef = _workspace.printerRef;
        view.inkRef = _workspace.inkRef;
        view.qualityRef = _workspace.qualityRef;
        view.localSettingsSaved = _workspace.localSettingsSaved;
        view.dockWidth = _workspace.dockWidth;
        // Without a selected printer the queue fields and the output target keep the defaults of
        // WorkspaceView.
        if (const std::optional<PresetRef> ref = PresetRef::parse(_workspace.printerRef)) {
            const PrinterPreset& printer = *presets.userPrinter(*ref);
            view.queueName = printer.queueId;
            view.outputTarget = _workspace.outputTarget(view.printerRef);
            // True only if the preset names a queue and the directory finds it at this moment, so
            // the answer can change between two calls without any edit to the preset.
            view.queueBound =
                !printer.queueId.empty() && _queues.queue(printer.queueId).has_value();
        }
        return view;
    });
}

// Both references are copied under one lock, so they belong to the same selection; two separate
// reads could straddle a change of printer.
ChosenInk WorkspaceSelection::chosenInk() const {
    std::lock_guard lock(_mutex);
    return {_workspace.printerRef, _workspace.inkRef};
}

void WorkspaceSelection::saveLocalSettings(bool flag, double dockWidth) {
    std::lock_guard lock(_mutex);
    _library.read([](const LibraryPresets& presets) { presets.requireReady(); });
    // Tested before either field is set, so a NaN or infinite width leaves the flag unchanged too.
    if (!std::isfinite(dockWidth)) {
        throw PresetError("The dock width must be a finite number.");
    }
    _workspace.localSettingsSaved = flag;
    _workspace.dockWidth = dockWidth;
    persist();
}

void WorkspaceSelection::selectOutputTarget(const std::string& printerRef, int32_t code) {
    std::lock_guard lock(_mutex);
    _library.read([&](const LibraryPresets& presets) {
        presets.requireReady();
        const PresetRef ref = parsedRef(printerRef);
        if (ref.origin != PresetOrigin::user || presets.userPrinter(ref) == nullptr) {
            unknown(PresetKind::printer, printerRef);
        }
        // The code arrives as a plain integer. Only the values of the two known targets reach the
        // cast below.
        if (code != static_cast<int32_t>(OutputTarget::physicalQueue) &&
            code != static_cast<int32_t>(OutputTarget::printToFile)) {
            throw PresetError("Unknown output target: " + std::to_string(code) + ".");
        }
        // The target feeds into withPrinter(), so the earlier page must be worked out before the
        // new target is stored.
        const PageSettings before = selectionApplied(presets, _settings.current());
        // Keyed by the text of the parsed reference, the form that the workspace keeps in
        // printerRef and that remove() erases by. The target of an unselected printer is stored,
        // but the page does not move.
        _workspace.outputTargets[ref.text()] = static_cast<OutputTarget>(code);
        if (_workspace.printerRef == ref.text()) {
            apply(presets, before);
        }
    });
    persist();
}

// Returns an empty text when the settings fit, else the first mismatch. The driver is compared
// before everything else, since resolutions, slots and layer orders mean something only within one
// driver.
std::string WorkspaceSelection::incompatibility(const PageSettings& settings) const {
    std::lock_guard lock(_mutex);
    return _library.read([&](const LibraryPresets& presets) -> std::string {
        presets.requireReady();
        const DriverCatalog& catalog = *presets.catalog();
        const std::optional<PresetRef> printerRef = PresetRef::parse(_workspace.printerRef);
        // With no printer selected there is no preset to compare with. An empty driver name is
        // accepted, a name the catalog does not know is not, and the ink is left out.
        if (!printerRef) {
            if (!settings.printerDriver.empty() &&
                catalog.profile(settings.printerDriver) == nullptr) {
                return mismatch("driver", settings.printerDriver);
            }
            return settingsMismatch(settings, profileInUse(settings, catalog));
        }
        const DriverProfile& driver = presets.driverOfPrinter(*printerRef);
        if (settings.printerDriver != driver.id) {
            return mismatch("driver", settings.printerDriver);
        }
        if (std::string why = settingsMismatch(settings, driver); !why.empty()) {
            return why;
        }
        // The ink is judged at the resolution of the given settings, not at that of the selected
        // quality. Only a verdict with a detail counts as a mismatch.
        if (const std::optional<PresetRef> inkRef = PresetRef::parse(_workspace.inkRef)) {
            const LibraryPresets::InkVerdict verdict =
                presets.inkVerdict(*presets.findInk(*inkRef), driver, settings.resolution);
            if (!verdict.detail.empty()) {
                return mismatch("icc", verdict.detail);
            }
        }
        return {};
    });
}

// selected() takes the lock itself, so none is taken here. A caller that needs printer and ink
// together should call selected() once, so that both come from the same moment.
std::optional<PrinterPreset> WorkspaceSelection::selectedPrinter() const {
    return selected().printer;
}

std::optional<InkPreset> WorkspaceSelection::selectedInk() const {
    return selected().ink;
}

// Hands out copies, so the caller can go on using them after the lock is released and the library
// has changed. Without a catalog only the output target is filled in.
SelectedPresets WorkspaceSelection::selected() const {
    std::lock_guard lock(_mutex);
    return _library.read([&](const LibraryPresets& presets) {
        SelectedPresets selected;
        selected.target = _workspace.outputTarget(_workspace.printerRef);
        if (presets.catalog() == nullptr) {
            return selected;
        }
        selected.catalog = presets.catalog();
        if (const std::optional<PresetRef> ref = PresetRef::parse(_workspace.printerRef)) {
            selected.printer = *presets.userPrinter(*ref);
        }
        if (const std::optional<PresetRef> ref = PresetRef::parse(_workspace.inkRef)) {
            selected.ink = *presets.findInk(*ref);
        }
        if (const std::optional<PresetRef> ref = PresetRef::parse(_workspace.qualityRef)) {
            selected.quality = presets.findQuality(*ref);
        }
        return selected;
    });
}

PageSettings WorkspaceSelection::withSelectedCalibration(PageSettings settings) const {
    std::lock_guard lock(_mutex);
    return _library.read([&](const LibraryPresets& presets) {
        const std::optional<PresetRef> printerRef = PresetRef::parse(_workspace.printerRef);
        const std::optional<PresetRef> inkRef = PresetRef::parse(_workspace.inkRef);
        const std::optional<PresetRef> qualityRef = PresetRef::parse(_workspace.qualityRef);
        // The lookups are chained: no catalog gives no printer, and no printer gives no ink. One
        // null check below then covers every way in which there is nothing to calibrate with.
        const PrinterPreset* printer =
            printerRef && presets.catalog() != nullptr ? presets.userPrinter(*printerRef) : nullptr;
        const InkPreset* ink = inkRef && printer != nullptr ? presets.findInk(*inkRef) : nullptr;
        if (ink == nullptr) {
            return withUsableProfile(std::move(settings));
        }
        const std::optional<QualityPreset> quality =
            qualityRef ? presets.findQuality(*qualityRef) : std::nullopt;
        // The quality's resolution wins over the one in the settings, which serves only when no
        // quality is selected.
        const std::string& resolution = quality ? quality->resolution : settings.resolution;
        const InkCalibration* row = ink->calibration(printer->driverId, resolution);
        // A row found for this driver and resolution is applied without the profile check. Without
        // a row the settings keep their values, except that a refused profile is cleared.
        return row != nullptr ? withCalibration(std::move(settings), *row)
                              : withUsableProfile(std::move(settings));
    });
}

PageSettings WorkspaceSelection::withUsableProfile(PageSettings settings) const {
    // choiceRefusal() gives a reason or an empty text, so a non-empty answer means the profile
    // cannot be kept.
    if (!_icc.choiceRefusal(settings.cmykProfilePath).empty()) {
        settings.cmykProfilePath.clear();
    }
    return settings;
}

// Brings the three references back to a state the other methods can rely on: either no printer and
// nothing else, or a printer that resolves, an ink that serves its driver or none, and a quality
// that belongs to it or whatever printableQualityRef() gives. The caller must hold _mutex and be
// inside a library read.
void WorkspaceSelection::settle(const LibraryPresets& presets,
                                const std::optional<PageSettings>& before) {
    WorkspaceState& w = _workspace;
    const std::optional<PresetRef> printerRef = PresetRef::parse(w.printerRef);
    const PrinterPreset* printer = printerRef && printerRef->origin == PresetOrigin::user
                                       ? presets.userPrinter(*printerRef)
                                       : nullptr;
    // Ink and quality mean nothing without a printer, so they go too. The page keeps its present
    // values.
    if (printer == nullptr) {
        w.printerRef.clear();
        w.inkRef.clear();
        w.qualityRef.clear();
        return;
    }
    const std::optional<PresetRef> inkRef = PresetRef::parse(w.inkRef);
    const InkPreset* ink = inkRef ? presets.findInk(*inkRef) : nullptr;
    if (ink == nullptr || !ink->servesDriver(printer->driverId)) {
        w.inkRef.clear();
    }
    const std::optional<PresetRef> qualityRef = PresetRef::parse(w.qualityRef);
    const std::optional<QualityPreset> quality =
        qualityRef ? presets.findQuality(*qualityRef) : std::nullopt;
    // Also taken when no quality was set, so a printer chosen for the first time gets one at once.
    if (!quality || !presets.belongsTo(*quality, printer->ref)) {
        // The ink pointer may still point to an ink refused just above, so the cleared reference
        // decides whether it is passed on. This is why the ink is settled before the quality.
        w.qualityRef = presets.printableQualityRef(*printer, w.inkRef.empty() ? nullptr : ink);
    }
    apply(presets, before);
}

// Lays the selected presets over the given settings and changes no state. Without a catalog or a
// printer the settings come back as they were; quality and ink may each be absent. The lookups are
// dereferenced unchecked, which relies on settle() having run after the last change of selection.
PageSettings WorkspaceSelection::selectionApplied(const LibraryPresets& presets,
                                                  PageSettings settings) const {
    const std::optional<PresetRef> printerRef = PresetRef::parse(_workspace.printerRef);
    if (presets.catalog() == nullptr || !printerRef) {
        return settings;
    }
    const PrinterPreset& printer = *presets.userPrinter(*printerRef);
    settings =
        withPrinter(std::move(settings), printer, _workspace.outputTarget(_workspace.printerRef));
    // Goes before the ink: withInk() is given the driver but no resolution, so the settings must
    // already carry the one the quality brings.
    if (const std::optional<PresetRef> ref = PresetRef::parse(_workspace.qualityRef)) {
        settings = withQuality(std::move(settings), *presets.findQuality(*ref));
    }
    if (const std::optional<PresetRef> ref = PresetRef::parse(_workspace.inkRef)) {
        settings = withInk(std::move(settings), *presets.findInk(*ref), printer.driverId);
    }
    return withEngineFields(std::move(settings), presets.catalog().get());
}

// Lets the page follow a change of presets and keeps the operator's edits. The presets are applied
// over the page itself, so a field they do not set has the page's own value in after, and copying
// it changes nothing.
PageSettings WorkspaceSelection::movedOnto(const LibraryPresets& presets, PageSettings page,
                                           const PageSettings& before) const {
    const PageSettings after = selectionApplied(presets, page);
    // The engine fields are worked out once more because the merged page can mix edits with preset
    // values, a combination that selectionApplied() has not seen.
    return withEngineFields(withPresetChanges(std::move(page), before, after),
                            presets.catalog().get());
}

// Preset values win outright here, over the operator's edits as well; withSelectionChanges() is
// the variant that keeps them.
PageSettings WorkspaceSelection::withSelection(PageSettings settings) const {
    std::lock_guard lock(_mutex);
    return _library.read([&](const LibraryPresets& presets) {
        return selectionApplied(presets, std::move(settings));
    });
}

// The before argument should be settings with the earlier selection already applied, as
// withSelection() returns them. Raw settings would make preset values look newly changed and
// overwrite edits.
PageSettings WorkspaceSelection::withSelectionChanges(PageSettings settings,
                                                      const PageSettings& before) const {
    std::lock_guard lock(_mutex);
    return _library.read([&](const LibraryPresets& presets) {
        return presets.catalog() != nullptr ? movedOnto(presets, std::move(settings), before)
                                            : settings;
    });
}

// Takes no lock, so the caller must hold _mutex. It opens its own library read; code already
// inside one calls selectionApplied() directly, as select() does.
PageSettings WorkspaceSelection::overCurrent() const {
    return _library.read([&](const LibraryPresets& presets) {
        return selectionApplied(presets, _settings.current());
    });
}

// With earlier settings given, only what the presets now give differently is moved onto the
// current page. Without them the presets are laid over it in full, as at load. If no printer is
// selected, the store is not written.
void WorkspaceSelection::apply(const LibraryPresets& presets,
                               const std::optional<PageSettings>& before) {
    if (PresetRef::parse(_workspace.printerRef)) {
        const PageSettings current = _settings.current();
        _settings.setCurrent(before ? movedOnto(presets, current, *before)
                                    : selectionApplied(presets, current));
    }
}

// Turns a failed write into PresetError, the type the refusals in this class use. The callers
// change _workspace first, so after a failure the new state holds in memory while the file keeps
// what it had.
void WorkspaceSelection::persist() const {
    try {
        writeWorkspaceState(_workspaceFile, _workspace);
    } catch (const std::exception& failure) {
        throw PresetError(failure.what());
    }
}

}  // namespace vesk::engine
