// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The preset store's selection: the selected printer, ink and quality, the workspace that keeps
// them, what they write into the current settings and how the settings hold against them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

#include "abi/rip_setting_choices.h"
#include "presets/icc_library.h"
#include "presets/preset_settings.h"
#include "presets/preset_store.h"
#include "presets/preset_store_refs.h"
#include "settings/driver_catalog.h"
#include "settings/settings_store.h"
#include "text/engine_text.h"

namespace vesk::engine {

using preset_refs::parsedRef;
using preset_refs::unknown;

namespace {

// Exact comparison, so an empty value is offered only when an option is itself empty, and an empty
// list offers nothing.
bool offers(const std::vector<CatalogOption>& options, std::string_view value) {
    return std::any_of(options.begin(), options.end(),
                       [&](const CatalogOption& option) { return option.value == value; });
}

// The shortest text that reads back as the same number, whole numbers with ".0".
std::string shortest(double value) {
    // 32 characters hold the shortest form of any double, which needs at most 24.
    char text[32];
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value);
    std::string result(text, error == std::errc() ? end : text);
    // 80 becomes "80.0", while "0.5" and "1e+30" stay as they are. The "n" in the search keeps
    // "inf" and "nan" from getting a ".0" as well.
    if (result.find_first_of(".en") == std::string::npos) {
        result += ".0";
    }
    return result;
}

// The value comes from the settings and may hold any bytes, so it is made valid UTF-8 before it
// enters the message.
std::string mismatch(std::string_view field, const std::string& value) {
    return "Incompatible preset: " + std::string(field) + " = " + toValidUtf8(value);
}

// The settings against what the driver offers at their resolution.
std::string settingsMismatch(const PageSettings& s, const DriverProfile& driver) {
    if (s.resolution.empty()) {
        return {};  // no print mode chosen yet: nothing to hold the rest against
    }
    // Most choices belong to the resolution, not to the driver as a whole, so an unknown
    // resolution ends the comparison: there would be no lists to hold the rest against. Only the
    // first mismatch is reported.
    const DriverResolution* mode = driver.resolution(s.resolution);
    if (mode == nullptr) {
        return mismatch("resolution", s.resolution);
    }
    // An empty slot is right for a mode that lists no slots. If the mode lists some, the empty
    // slot must be among them like any other value.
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
    // Values from kFeatherOff upwards mean no feathering and pass in every mode; only a smaller
    // value needs the mode's support.
    if (s.escIFeatherEdge < kFeatherOff && !mode->featherSupported) {
        return mismatch("feather", shortest(s.escIFeatherEdge));
    }
    // The layer order is held against the driver's list, and only when white and colour are
    // printed together; otherwise a stale value does not matter.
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
// Expands to one comparison per print setting, so a setting added to the list is merged without a
// change here. If the presets gave weave A before and still do, the operator's C stays; if they
// now give B, the page takes B.
#define RIP_PRINT_SETTING(kind, name, offset, app, init, bounds, proof) \
    if (after.name != before.name) {                                    \
        page.name = after.name;                                         \
    }
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
    return page;
}

}  // namespace

// Each case checks first and writes its one reference last, so a refused selection leaves the
// workspace as it was. settleSelection then brings the other references and the settings into
// line, and the result is stored.
void PresetStore::select(PresetKind kind, const std::string& refText) {
    std::lock_guard lock(_mutex);
    requireReady();
    // Must be taken before the workspace changes: it is what the old selection gives, and the
    // comparison with the new one decides which edits survive.
    const PageSettings before = selectionOverCurrent();
    const PresetRef ref = parsedRef(refText);
    // Called only for inks and qualities, so a printer can be selected while none is. The
    // dereference relies on a kept printer reference naming an existing user printer, which
    // settleSelection maintains.
    const auto current = [&]() -> const PrinterPreset& {
        const std::optional<PresetRef> printer = PresetRef::parse(_workspace.printerRef);
        if (!printer) {
            throw PresetError("No printer is selected.");
        }
        return *userPrinter(*printer);
    };
    switch (kind) {
        case PresetKind::printer: {
            // A system or driver reference is well formed but names no printer that can be
            // selected, so it is refused like an unknown one.
            const PrinterPreset* printer =
                ref.origin == PresetOrigin::user ? userPrinter(ref) : nullptr;
            if (printer == nullptr) {
                unknown(kind, refText);
            }
            _workspace.printerRef = ref.text();
            break;
        }
        case PresetKind::ink: {
            const InkPreset* ink = findInk(ref);
            if (ink == nullptr) {
                unknown(kind, refText);
            }
            // An ink is selectable only with a calibration for the printer's driver; the
            // resolution is not considered here but in incompatibility().
            if (!ink->servesDriver(current().driverId)) {
                throw PresetError(inQuotes(ink->name) + " has no calibration for this printer.");
            }
            _workspace.inkRef = ref.text();
            break;
        }
        case PresetKind::quality: {
            const std::optional<QualityPreset> quality = findQuality(ref);
            if (!quality) {
                unknown(kind, refText);
            }
            if (!belongsTo(*quality, current().ref)) {
                throw PresetError("The quality does not belong to the selected printer.");
            }
            _workspace.qualityRef = ref.text();
            break;
        }
        case PresetKind::driver:
            throw PresetError("Driver profiles cannot be selected.");
    }
    // A new printer can drop the ink and replace the quality. Selecting an ink keeps a quality
    // that belongs to the printer.
    settleSelection(before);
    persistWorkspace();
}

WorkspaceView PresetStore::workspace() const {
    std::lock_guard lock(_mutex);
    requireReady();
    WorkspaceView view;
    view.printerRef = _workspace.printerRef;
    view.inkRef = _workspace.inkRef;
    view.qualityRef = _workspace.qualityRef;
    view.localSettingsSaved = _workspace.localSettingsSaved;
    view.dockWidth = _workspace.dockWidth;
    // Without a printer, the queue and output target keep the view's defaults.
    if (const std::optional<PresetRef> ref = PresetRef::parse(_workspace.printerRef)) {
        const PrinterPreset& printer = *userPrinter(*ref);
        view.queueName = printer.queueId;
        view.outputTarget = _workspace.outputTarget(view.printerRef);
        // Bound means the queue is in the directory now, not merely named by the preset; a printer
        // without a queue id is never bound.
        view.queueBound = !printer.queueId.empty() && _queues.queue(printer.queueId).has_value();
    }
    return view;
}

void PresetStore::saveLocalSettings(bool flag, double dockWidth) {
    std::lock_guard lock(_mutex);
    requireReady();
    // Refused before either field is written, so the flag is not changed alone.
    if (!std::isfinite(dockWidth)) {
        throw PresetError("The dock width must be a finite number.");
    }
    _workspace.localSettingsSaved = flag;
    _workspace.dockWidth = dockWidth;
    persistWorkspace();
}

// The printer need not be the selected one: targets are kept per printer under its reference text,
// and a choice made for another printer takes effect once that one is selected.
void PresetStore::selectOutputTarget(const std::string& printerRef, int32_t code) {
    std::lock_guard lock(_mutex);
    requireReady();
    const PresetRef ref = parsedRef(printerRef);
    if (ref.origin != PresetOrigin::user || userPrinter(ref) == nullptr) {
        unknown(PresetKind::printer, printerRef);
    }
    // The number is compared with the known targets before the cast, so no other value gets into
    // the map.
    if (code != static_cast<int32_t>(OutputTarget::physicalQueue) &&
        code != static_cast<int32_t>(OutputTarget::printToFile)) {
        throw PresetError("Unknown output target: " + std::to_string(code) + ".");
    }
    // Taken before the map changes, since the selection's settings depend on the output target.
    const PageSettings before = selectionOverCurrent();
    _workspace.outputTargets[ref.text()] = static_cast<OutputTarget>(code);
    // Only the settings have to follow; ink and quality do not depend on the target, so nothing
    // needs settling.
    if (_workspace.printerRef == ref.text()) {
        applySelection(before);
    }
    persistWorkspace();
}

// Returns the first mismatch, or "" when the settings hold: driver first, then the choices at the
// resolution, then the ink. The order matters because each step is judged with the driver
// confirmed before it.
std::string PresetStore::incompatibility(const PageSettings& settings) const {
    std::lock_guard lock(_mutex);
    requireReady();
    const std::optional<PresetRef> printerRef = PresetRef::parse(_workspace.printerRef);
    if (!printerRef) {
        // Without a selected printer the settings' own driver is used. An empty driver name is no
        // mismatch; profileInUse then decides which profile applies.
        if (!settings.printerDriver.empty() &&
            _catalog->profile(settings.printerDriver) == nullptr) {
            return mismatch("driver", settings.printerDriver);
        }
        return settingsMismatch(settings, profileInUse(settings, *_catalog));
    }
    const DriverProfile& driver = driverOfPrinter(*printerRef);
    if (settings.printerDriver != driver.id) {
        return mismatch("driver", settings.printerDriver);
    }
    if (std::string why = settingsMismatch(settings, driver); !why.empty()) {
        return why;
    }
    if (const std::optional<PresetRef> inkRef = PresetRef::parse(_workspace.inkRef)) {
        // Judged at the resolution of the settings, not of the selected quality, because the
        // operator may have changed it since.
        const InkVerdict verdict = inkVerdict(*findInk(*inkRef), driver, settings.resolution);
        if (!verdict.detail.empty()) {
            return mismatch("icc", verdict.detail);
        }
    }
    return {};
}

// Returns a copy, so the caller can use it after the lock is released. Without a catalogue the
// answer is null, where workspace() throws.
std::optional<PrinterPreset> PresetStore::selectedPrinter() const {
    std::lock_guard lock(_mutex);
    const std::optional<PresetRef> ref = PresetRef::parse(_workspace.printerRef);
    return ref && _catalog != nullptr ? std::optional(*userPrinter(*ref)) : std::nullopt;
}

PageSettings PresetStore::withSelectedCalibration(PageSettings settings) const {
    std::lock_guard lock(_mutex);
    const std::optional<PresetRef> printerRef = PresetRef::parse(_workspace.printerRef);
    const std::optional<PresetRef> inkRef = PresetRef::parse(_workspace.inkRef);
    const std::optional<PresetRef> qualityRef = PresetRef::parse(_workspace.qualityRef);
    const PrinterPreset* printer =
        printerRef && _catalog != nullptr ? userPrinter(*printerRef) : nullptr;
    // Stays null without a catalogue, a printer or an ink; all three cases end in the settings'
    // own profile, kept only if usable.
    const InkPreset* ink = inkRef && printer != nullptr ? findInk(*inkRef) : nullptr;
    if (ink == nullptr) {
        return withUsableProfile(std::move(settings));
    }
    const std::optional<QualityPreset> quality =
        qualityRef ? findQuality(*qualityRef) : std::nullopt;
    // The selected quality's resolution goes before that of the settings: with a quality at one
    // resolution and settings edited to another, the row for the quality's is used. The reference
    // may point into `settings`, so the lookup has to happen before they are moved.
    const std::string& resolution = quality ? quality->resolution : settings.resolution;
    const InkCalibration* row = ink->calibration(printer->driverId, resolution);
    return row != nullptr ? withCalibration(std::move(settings), *row)
                          : withUsableProfile(std::move(settings));
}

// Clears a CMYK profile path that the ICC library refuses and leaves everything else. It takes no
// lock, as its caller already holds it.
PageSettings PresetStore::withUsableProfile(PageSettings settings) const {
    if (!_icc.choiceRefusal(settings.cmykProfilePath).empty()) {
        settings.cmykProfilePath.clear();
    }
    return settings;
}

std::optional<InkPreset> PresetStore::selectedInk() const {
    std::lock_guard lock(_mutex);
    const std::optional<PresetRef> ref = PresetRef::parse(_workspace.inkRef);
    return ref && _catalog != nullptr ? std::optional(*findInk(*ref)) : std::nullopt;
}

std::optional<QualityPreset> PresetStore::selectedQuality() const {
    std::lock_guard lock(_mutex);
    const std::optional<PresetRef> ref = PresetRef::parse(_workspace.qualityRef);
    // findQuality answers null itself for a reference that names nothing, so no dereference is
    // needed as for printer and ink.
    return ref && _catalog != nullptr ? findQuality(*ref) : std::nullopt;
}

OutputTarget PresetStore::selectedOutputTarget() const {
    std::lock_guard lock(_mutex);
    return _workspace.outputTarget(_workspace.printerRef);
}

// Makes the three references agree, in order of dependence: the printer, then the ink that must
// serve its driver, then the quality that must belong to it. With `before`, operator edits survive
// where the presets' values did not change; without it, the presets' values replace the current
// ones. Called under the lock.
void PresetStore::settleSelection(const std::optional<PageSettings>& before) {
    WorkspaceState& w = _workspace;
    const std::optional<PresetRef> printerRef = PresetRef::parse(w.printerRef);
    const PrinterPreset* printer =
        printerRef && printerRef->origin == PresetOrigin::user ? userPrinter(*printerRef) : nullptr;
    // Ink and quality mean nothing without a printer, so all are cleared together; the current
    // settings are left as they are.
    if (printer == nullptr) {
        w.printerRef.clear();
        w.inkRef.clear();
        w.qualityRef.clear();
        return;
    }
    const std::optional<PresetRef> inkRef = PresetRef::parse(w.inkRef);
    const InkPreset* ink = inkRef ? findInk(*inkRef) : nullptr;
    if (ink == nullptr || !ink->servesDriver(printer->driverId)) {
        w.inkRef.clear();
    }
    const std::optional<PresetRef> qualityRef = PresetRef::parse(w.qualityRef);
    const std::optional<QualityPreset> quality =
        qualityRef ? findQuality(*qualityRef) : std::nullopt;
    if (!quality || !belongsTo(*quality, printer->ref)) {
        // `ink` may still point to one that was just dropped for not serving the driver, so the
        // cleared reference decides whether it counts.
        w.qualityRef = printableQualityRef(*printer, w.inkRef.empty() ? nullptr : ink);
    }
    applySelection(before);
}

// Layers the presets over the settings, later ones winning: printer, quality, ink, then the
// engine's own fields, which are derived from the result. Without a printer the settings come back
// untouched. Callers hold the lock, and the dereferences rely on a settled selection.
PageSettings PresetStore::selectionApplied(PageSettings settings) const {
    const std::optional<PresetRef> printerRef = PresetRef::parse(_workspace.printerRef);
    if (!printerRef) {
        return settings;
    }
    const PrinterPreset& printer = *userPrinter(*printerRef);
    settings =
        withPrinter(std::move(settings), printer, _workspace.outputTarget(_workspace.printerRef));
    if (const std::optional<PresetRef> ref = PresetRef::parse(_workspace.qualityRef)) {
        settings = withQuality(std::move(settings), *findQuality(*ref));
    }
    if (const std::optional<PresetRef> ref = PresetRef::parse(_workspace.inkRef)) {
        settings = withInk(std::move(settings), *findInk(*ref), printer.driverId);
    }
    return withEngineFields(std::move(settings), _catalog.get());
}

// Before a catalogue is loaded the references cannot be resolved, so the settings pass through
// unchanged.
PageSettings PresetStore::withSelection(PageSettings settings) const {
    std::lock_guard lock(_mutex);
    return _catalog != nullptr ? selectionApplied(std::move(settings)) : settings;
}

PageSettings PresetStore::withSelectionChanges(PageSettings settings,
                                               const PageSettings& before) const {
    std::lock_guard lock(_mutex);
    if (_catalog == nullptr) {
        return settings;
    }
    // Works on a copy, because the unmodified settings are still needed as the page to merge into.
    const PageSettings after = selectionApplied(settings);
    // Derived again after the merge, since the merged page can mix the operator's values with the
    // presets'.
    return withEngineFields(withPresetChanges(std::move(settings), before, after), _catalog.get());
}

// What the selection gives over the current settings, without storing it. Callers take it before
// changing the workspace and hand it on as `before`.
PageSettings PresetStore::selectionOverCurrent() const {
    return _catalog != nullptr ? selectionApplied(_settings.current()) : _settings.current();
}

// Writes to the settings store only when a printer is selected. `before` must come from the
// selection as it was; taken after the change it would equal `after`, and no preset value would
// reach the page.
void PresetStore::applySelection(const std::optional<PageSettings>& before) {
    if (PresetRef::parse(_workspace.printerRef)) {
        const PageSettings after = selectionApplied(_settings.current());
        _settings.setCurrent(
            before ? withEngineFields(withPresetChanges(_settings.current(), *before, after),
                                      _catalog.get())
                   : after);
    }
}

// Turns any failure to write into a PresetError, so callers have one type of refusal to handle.
void PresetStore::persistWorkspace() const {
    try {
        writeWorkspaceState(_workspaceFile, _workspace);
    } catch (const std::exception& failure) {
        throw PresetError(failure.what());
    }
}

}  // namespace vesk::engine
