// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/print_settings_model.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <variant>

#include <QDebug>

#include "abi/rip_setting_choices.h"
#include "core/errors.h"
#include "core/numbers.h"
#include "ffi/rip_ffi_wrapper.h"
#include "models/preset_repository.h"
#include "records/feather_metrics.h"
#include "records/layout_snapshot.h"

namespace vesk::models {

namespace {

// Keeps a local copy of the engine's print settings record, corrects geometry and derived values
// as it is edited, and hands the whole record over when a flush is asked for. Setters end in
// _commit(), which sets one pending flag; a successful flush clears it and a refused one leaves it
// set, so later operations can tell whether the engine lags behind. Loads go the other way: the
// record must be in place before the profile state, since the engine options are asked for by its
// resolution. A scheduler poll waits for the printer queues and then refreshes the record if no
// edit is waiting.
constexpr double kMaxLengthMM = 10000;
constexpr qint64 kMaxRepeats = 999;
constexpr double kMaxWhiteAreaMM2 = 100000000;

// As the upper bound of a clamp, infinity leaves only the lower bound in force.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

bool isQuarterTurn(qint64 degrees) {
    return degrees == 90 || degrees == 270;
}

QList<records::OptionItem> optionItems(const QList<records::PrintEngineOption>& options) {
    QList<records::OptionItem> items;
    items.reserve(options.size());
    for (const records::PrintEngineOption& option : options) {
        items.append({option.value, option.label, 0});
    }
    return items;
}

// Adds key -> value when no option offers the value; an empty value with no options at all is
// no mismatch.
void check(QList<SettingMismatch>& found, const char* key,
           const QList<records::OptionItem>& options, const QString& value) {
    if (value.isEmpty() && options.isEmpty()) {
        return;
    }
    // Over an empty list any_of gives false, so a set value with no options is reported. An empty
    // value is reported too when there are options and none of them is empty.
    const bool offered =
        std::any_of(options.begin(), options.end(),
                    [&value](const records::OptionItem& o) { return o.value == value; });
    if (!offered) {
        found.append({QLatin1String(key), value});
    }
}

// What the engine said of a failure it reported, without the kind of error before it.
QString failureReason(const std::exception_ptr& failure) {
    // The type behind an exception_ptr can be told only by throwing it again, so the catch clauses
    // do the sorting.
    try {
        std::rethrow_exception(failure);
    } catch (const core::Error& error) {
        return error.message();
    } catch (...) {
        return core::errorText(failure);
    }
}

}  // namespace

PrintSettingsModel::PrintSettingsModel(core::Scheduler& scheduler, ffi::RipFfiWrapper& ffi,
                                       PresetRepository& presets, QObject* parent)
    : SettingsSync(parent), _scheduler(scheduler), _ffi(ffi), _presets(presets) {
    _presets.setPendingEdits(this);
}

PrintSettingsModel::~PrintSettingsModel() {
    // Another model may have registered with the same repository since. Only this model's own
    // registration is withdrawn, which would otherwise point to a destroyed object.
    if (_presets.pendingEdits() == this) {
        _presets.setPendingEdits(nullptr);
    }
}

// --- Derived ---

bool PrintSettingsModel::presetSelectionCompatible() const {
    // A failed load of the engine options leaves the mismatch list empty, so its error has to be
    // tested separately or the failure would pass as compatible.
    return _enginePresetCompatible && engineMismatches().isEmpty() && _engineOptionsError.isEmpty();
}

QList<SettingMismatch> PrintSettingsModel::engineMismatches() const {
    QList<SettingMismatch> found;
    // Until a load succeeds the engine option lists are empty, and every set value checked against
    // them would count as a mismatch.
    if (!_engineOptionsLoaded) {
        return found;
    }
    const records::PrintSettings& s = _settings;
    // The driver and resolution lists are not filled by the engine options load, so an empty one
    // is taken as unknown and not as offering nothing. A record without a driver is skipped as
    // well.
    if (!_driverOptions.isEmpty() && !s.printerDriver.isEmpty()) {
        check(found, "driver", _driverOptions, s.printerDriver);
    }
    if (!_resolutionOptions.isEmpty()) {
        check(found, "resolution", _resolutionOptions, s.resolution);
    }
    check(found, "inputSlot", _inputSlotOptions, s.inputSlot);
    check(found, "dither", _ditherOptions, s.ditherAlgorithm);
    check(found, "weave", _weaveOptions, s.weave);
    check(found, "printingDirection", _directionOptions,
          records::print_setting::Direction::toEngineText(s.bidirectionalPrinting));
    // Feathering has no option list, only a supported flag, so the mismatch carries the edge value
    // itself as text.
    if (!_featherSupported && featherEnabled()) {
        found.append({QStringLiteral("feather"), core::formatShortest(s.escIFeatherEdge)});
    }
    if (!_layerOrderOptions.isEmpty() && s.printContentMode == rip_choice::kWhiteAndColor) {
        check(found, "layerOrder", _layerOrderOptions, s.layerOrder);
    }
    return found;
}

bool PrintSettingsModel::featherEnabled() const {
    return records::FeatherMetrics::isEnabled(_settings.escIFeatherEdge);
}

bool PrintSettingsModel::showAutoMirrorByLayerOrder() const {
    return _settings.printContentMode == rip_choice::kWhiteAndColor;
}

bool PrintSettingsModel::layoutMirrorLocked() const {
    return showAutoMirrorByLayerOrder() && _settings.autoMirrorByLayerOrder;
}

// --- Engine synchronisation ---

void PrintSettingsModel::_commit(bool configuration) {
    _syncLayoutRepeatOverflow();
    _runtimeSettingsPending = true;
    emit runtimeSettingsEdited();
    if (configuration) {
        _notifyConfiguration();
    } else {
        notifyListeners();
    }
}

void PrintSettingsModel::_notifyConfiguration() {
    // Raised before the notification, so a listener that compares revisions already sees the new
    // one.
    ++_configurationRevision;
    notifyListeners();
}

void PrintSettingsModel::_markFlushed() {
    _flushRefusal.clear();
    // The flag is cleared before the signal goes out, and the signal marks only the step from
    // pending to settled; a call with nothing pending emits nothing.
    if (std::exchange(_runtimeSettingsPending, false)) {
        emit runtimeSettingsSettled();
    }
}

bool PrintSettingsModel::flushRuntimeSettings() {
    if (!_runtimeSettingsPending) {
        return false;
    }
    try {
        _ffi.applySettings(_settings.copy());
    } catch (...) {
        // The pending flag and the record stay as they are, so the next flush sends the whole
        // record again. The reason is kept for pushRuntimeSettings() to add to its answer.
        const std::exception_ptr failure = std::current_exception();
        qDebug().noquote() << QStringLiteral(
                                  "flushRuntimeSettings: apply failed, keeping pending: ") +
                                  core::errorText(failure);
        _flushRefusal = failureReason(failure);
        return false;
    }
    // Settled before the verdict is read, because _readCompatibility() may notify and listeners
    // should then find nothing pending.
    _markFlushed();
    _readCompatibility();
    return true;
}

std::optional<QString> PrintSettingsModel::pushRuntimeSettings() {
    // The return value is no help here: false means either nothing to push or a refusal. The
    // pending flag afterwards tells the two apart, and no value in the answer means the engine has
    // the edits.
    flushRuntimeSettings();
    if (!_runtimeSettingsPending) {
        return std::nullopt;
    }
    return _flushRefusal.isEmpty()
               ? kSettingsNotAppliedError
               : kSettingsNotAppliedError + QStringLiteral(": ") + _flushRefusal;
}

void PrintSettingsModel::discardRuntimeSettings() {
    _markFlushed();
}

void PrintSettingsModel::_readCompatibility() {
    bool compatible = false;
    QString error;
    // Both values go into locals first, so an exception from the second call cannot leave a new
    // verdict beside an old error text.
    try {
        compatible = _ffi.presetSelectionCompatible();
        error = _ffi.presetCompatibilityError();
    } catch (...) {
        return;  // the next load reads the verdict again
    }
    if (compatible != _enginePresetCompatible || error != _presetCompatibilityError) {
        _enginePresetCompatible = compatible;
        _presetCompatibilityError = error;
        _notifyConfiguration();
    }
}

void PrintSettingsModel::loadSettings(PendingEdits pending) {
    if (pending == PendingEdits::keep && _runtimeSettingsPending) {
        flushRuntimeSettings();
    }
    // The same test again on purpose: after the flush above it still holds when the engine refused
    // the edits.
    if (pending == PendingEdits::keep && _runtimeSettingsPending) {
        // The engine still lacks the edits; its record would overwrite them.
        _layerOrderOptions = _ffi.getLayerOrderOptions();
        _loadProfileState();
        _notifyConfiguration();
        return;
    }
    _settings = _ffi.getSettings();
    _layerOrderOptions = _ffi.getLayerOrderOptions();
    // The effective mirror is derived again from the fields of the record just read, by the same
    // rule the setters use.
    _syncEffectiveMirrorHorizontal();
    _markFlushed();
    _loadProfileState();
    _notifyConfiguration();
}

void PrintSettingsModel::setEngineEditable(bool editable) {
    if (editable != _engineEditable) {
        _engineEditable = editable;
        _notifyConfiguration();
    }
}

void PrintSettingsModel::setRuntimeReadiness(ffi::RuntimeReadiness readiness) {
    const bool ready = readiness == ffi::RuntimeReadiness::ready;
    const bool starting = !ready && readiness != ffi::RuntimeReadiness::degraded;
    const bool changed = starting != _runtimeStarting;
    _runtimeStarting = starting;
    // setEngineEditable() notifies by itself, so the other branch covers a change of the starting
    // state alone. Going from starting to degraded, for example, leaves the model not editable but
    // ends the wait that engineOptionsLoadFinished() reports. The starting flag is stored
    // beforehand, so listeners of either branch see it.
    if (ready != _engineEditable) {
        setEngineEditable(ready);
    } else if (changed) {
        _notifyConfiguration();
    }
}

void PrintSettingsModel::loadOptions() {
    _resolutionOptions = _ffi.getResolutionOptions();
    _driverOptions = _ffi.getDriverOptions();
    _layerOrderOptions = _ffi.getLayerOrderOptions();
    _loadProfileState();
    _ffi.enumeratePrinters();
    _printerQueueLoading = _ffi.printerQueueLoading();
    if (_printerQueueLoading) {
        _reloadPrinterQueuesWhenReady();
    }
    _notifyConfiguration();
}

void PrintSettingsModel::_loadProfileState() {
    // Without a ready runtime the engine has no presets to read: none are offered.
    const records::WorkspacePresetLocalState local =
        _engineEditable ? _presets.workspaceLocalState() : records::WorkspacePresetLocalState{};
    _printerSetupRequired = _ffi.printerSetupRequired();
    _selectedInkRef = local.inkRef ? local.inkRef->value() : QString();

    QList<records::InkPreset> inks;
    if (local.printerRef) {
        for (const records::PresetItem& row : _presets.inks(*local.printerRef)) {
            // Incompatible inks are left out altogether, while incompatible qualities further down
            // stay in the list with their flag.
            if (row.compatible) {
                inks.append({row.ref.value(), row.name, row.detail, true});
            }
        }
    }
    // The list is built aside and assigned when complete, so an exception from the repository
    // leaves the former one whole.
    _inkPresets = inks;

    QList<records::QualityPreset> qualities;
    // Qualities are offered only once both a printer and an ink are chosen; otherwise the list
    // becomes empty.
    if (local.printerRef && !_selectedInkRef.isEmpty()) {
        for (const records::PresetItem& row : _presets.qualities(*local.printerRef)) {
            QString resolution;
            try {
                const records::PresetEditorDraft draft =
                    _presets.editorDraft(records::PresetKind::quality, row.ref, local.printerRef);
                if (const auto* quality = std::get_if<records::QualityPresetEditorDraft>(&draft)) {
                    resolution = quality->resolution;
                }
            } catch (...) {
                // A quality whose draft cannot be read is still offered, without resolution.
            }
            qualities.append({row.ref.value(), row.name, resolution, row.compatible});
        }
    }
    _qualityPresets = qualities;

    // Unlike in _readCompatibility(), an exception here reaches the caller, and a changed verdict
    // does not notify by itself; the callers notify when their whole load is done.
    _enginePresetCompatible = _ffi.presetSelectionCompatible();
    _presetCompatibilityError = _ffi.presetCompatibilityError();
    _printCopies = _ffi.printCopies();
    _loadPrintEngineOptions();
}

void PrintSettingsModel::_loadPrintEngineOptions() {
    // Everything is reset before the first early return, so options of a former printer or
    // resolution never outlive a load that finds nothing or fails.
    _engineOptionsLoaded = false;
    _engineOptionsError.clear();
    _inputSlotOptions.clear();
    _ditherOptions.clear();
    _weaveOptions.clear();
    _directionOptions.clear();
    _featherSupported = false;
    _engineOptionsLoadRan = true;
    // A runtime that is not ready has no options to give; once it is, it is asked again.
    _engineOptionsWaitForRuntime = !_engineEditable;
    const QString resolution = _settings.resolution;
    if (resolution.isEmpty() || !_engineEditable) {
        return;
    }
    try {
        const std::optional<records::PresetRef> printerRef =
            _presets.workspaceLocalState().printerRef;
        if (!printerRef) {
            return;
        }
        const records::PrintEngineOptionCapabilities options =
            _presets.engineOptions(*printerRef, resolution);
        _inputSlotOptions = optionItems(options.inputSlots);
        _ditherOptions = optionItems(options.dithers);
        _weaveOptions = optionItems(options.weaves);
        _directionOptions = optionItems(options.directions);
        _featherSupported = options.featherSupported;
        // Set after all the lists are filled, since engineMismatches() trusts them from this point
        // on.
        _engineOptionsLoaded = true;
    } catch (...) {
        QString text = core::errorText(std::current_exception());
        // The cases are told apart by the wording of the error text, so these phrases must match
        // what the engine reports. "not ready" is tested first: it means waiting, and no error is
        // shown for it.
        if (text.contains(u"not ready")) {
            // The driver data is still loading; the next load tries again.
            _engineOptionsWaitForRuntime = true;
            return;
        }
        // With resolution "720x720" the text becomes "Incompatible preset: resolution = 720x720";
        // any other failure is shown in its own words.
        _engineOptionsError =
            text.contains(u"no options for this resolution")
                ? QStringLiteral("Incompatible preset: resolution = ") + resolution
                : text;
    }
}

void PrintSettingsModel::_reloadPrinterQueuesWhenReady() {
    // A wait already running is stopped first, so two polls never run side by side.
    _printerQueueTimer.cancel();
    _waitingForPrinterQueues = true;
    _printerQueueLoading = _ffi.printerQueueLoading();
    if (!_printerQueueLoading) {
        _waitingForPrinterQueues = false;
        _reloadPrinterQueues();
        return;
    }
    _printerQueueTimer = _scheduler.every(kPrinterQueuePollInterval, [this] {
        // prepareForControllerDisposal() clears this flag, so a tick that still arrives ends the
        // poll before it calls the engine.
        if (!_waitingForPrinterQueues) {
            _printerQueueTimer.cancel();
            return;
        }
        if (_ffi.printerQueueLoading()) {
            return;
        }
        // Cancelled before the reload, because the reload notifies and a listener may start a new
        // wait, which a later cancel would stop.
        _printerQueueTimer.cancel();
        _waitingForPrinterQueues = false;
        _printerQueueLoading = false;
        _reloadPrinterQueues();
    });
}

void PrintSettingsModel::_reloadPrinterQueues() {
    _printerQueueLoading = false;
    // Edits the engine has not received win over its record; reading it now would overwrite them.
    if (!_runtimeSettingsPending) {
        _settings = _ffi.getSettings();
    }
    _ffi.enumeratePrinters();
    _notifyConfiguration();
}

bool PrintSettingsModel::reloadAfterProfileChange() {
    // A value here is the refusal text, so the condition holds on failure.
    if (pushRuntimeSettings()) {
        return false;
    }
    _settings = _ffi.getSettings();
    _resolutionOptions = _ffi.getResolutionOptions();
    _driverOptions = _ffi.getDriverOptions();
    _layerOrderOptions = _ffi.getLayerOrderOptions();
    _ffi.enumeratePrinters();
    _loadProfileState();
    _markFlushed();
    // When the queues are already there, this reloads them and notifies at once, so one call can
    // raise the revision twice.
    _reloadPrinterQueuesWhenReady();
    _notifyConfiguration();
    return true;
}

bool PrintSettingsModel::saveSettings() {
    flushRuntimeSettings();
    if (_runtimeSettingsPending) {
        return false;
    }
    // The answer is about storing alone; whether the reload after it went through does not change
    // it.
    const bool saved = _ffi.saveSettings();
    reloadAfterProfileChange();
    return saved;
}

void PrintSettingsModel::prepareForControllerDisposal() {
    _printerQueueTimer.cancel();
    _waitingForPrinterQueues = false;
    _printerQueueLoading = true;
}

void PrintSettingsModel::dispose() {
    // The poll's callback holds a pointer to this model, so it has to stop before the model ends.
    _printerQueueTimer.cancel();
    core::Observable::dispose();
}

// --- Geometry ---

void PrintSettingsModel::_syncEffectiveMirrorHorizontal() {
    // While locked, the layer order decides: white over colour mirrors, any other order does not.
    // The user's own choice stays in imageMirrorHorizontal and takes effect again when the lock
    // lifts. Call this after a change to the content mode, the layer order, the automatic mirror
    // or the user's mirror.
    _settings.effectiveMirrorHorizontal = layoutMirrorLocked()
                                              ? _settings.layerOrder == rip_choice::kWhiteOverColor
                                              : _settings.imageMirrorHorizontal;
}

// Decided by the engine from the layout; judged the same way here after each local edit, so the
// warning never waits for the settings to travel there and back.
void PrintSettingsModel::_syncLayoutRepeatOverflow() {
    _settings.layoutRepeatOverflow = _settings.layoutSnapshot().repeatExceedsPage();
}

// Shrinks the artwork to the page, then moves it inside. On a 300 × 400 page, artwork of 600 × 400
// at x 50 gets the factors 0.5 and 1, so it becomes 300 × 200; x may then only be 0, and y lies in
// 0..200.
void PrintSettingsModel::_constrainImageToPage() {
    records::PrintSettings& s = _settings;
    // Written as a test for greater than zero, so a NaN becomes 0 just as a negative size does.
    double w = s.imageWidthMM > 0 ? s.imageWidthMM : 0;
    double h = s.imageHeightMM > 0 ? s.imageHeightMM : 0;
    if (w > 0 && h > 0) {
        // A page side of 0 sets no limit on the size, and the factor 1 also avoids scaling the
        // artwork away to nothing.
        const double sx = s.pageWidthMM > 0 ? s.pageWidthMM / w : 1;
        const double sy = s.pageHeightMM > 0 ? s.pageHeightMM / h : 1;
        const double scale = std::min({1.0, sx, sy});
        // One factor for both sides keeps the proportions; the artwork only ever shrinks.
        if (scale < 1) {
            w *= scale;
            h *= scale;
        }
    }
    s.imageWidthMM = w;
    s.imageHeightMM = h;
    // The position is limited after the size, because the room left depends on the final size. The
    // inner maximum keeps the range valid when the artwork is wider than the page.
    s.imageXMM = core::clampTolerant(s.imageXMM, 0, std::max(0.0, s.pageWidthMM - w));
    s.imageYMM = core::clampTolerant(s.imageYMM, 0, std::max(0.0, s.pageHeightMM - h));
}

void PrintSettingsModel::setPageWidthMM(double mm) {
    if (!_engineEditable) {
        return;
    }
    const double max = _settings.maxPageWidthMM;
    // A maximum of 0 or less in the record means no upper limit.
    _settings.pageWidthMM = core::clampTolerant(mm, 0, max > 0 ? max : kNoLimit);
    // A smaller page may shrink the artwork, and widening the page again does not bring the old
    // size back.
    _constrainImageToPage();
    _commit(false);
}

void PrintSettingsModel::setPageHeightMM(double mm) {
    if (!_engineEditable) {
        return;
    }
    _settings.pageHeightMM = core::clampTolerant(mm, 0, kMaxLengthMM);
    _constrainImageToPage();
    _commit(false);
}

void PrintSettingsModel::setImageXMM(double mm) {
    if (!_engineEditable) {
        return;
    }
    // The range is the room beside the artwork: a page width of 300 and an image width of 120
    // allow 0..180.
    _settings.imageXMM =
        core::clampTolerant(mm, 0, std::max(0.0, _settings.pageWidthMM - _settings.imageWidthMM));
    _commit(false);
}

void PrintSettingsModel::setImageYMM(double mm) {
    if (!_engineEditable) {
        return;
    }
    _settings.imageYMM =
        core::clampTolerant(mm, 0, std::max(0.0, _settings.pageHeightMM - _settings.imageHeightMM));
    _commit(false);
}

void PrintSettingsModel::setImageWidthMM(double mm) {
    if (!_engineEditable) {
        return;
    }
    // Sets the width alone, whatever keepAspectRatio says; the height changes only if the artwork
    // must shrink to fit the page.
    _settings.imageWidthMM = core::clampTolerant(mm, 0, kMaxLengthMM);
    _constrainImageToPage();
    _commit(false);
}

void PrintSettingsModel::setImageHeightMM(double mm) {
    if (!_engineEditable) {
        return;
    }
    _settings.imageHeightMM = core::clampTolerant(mm, 0, kMaxLengthMM);
    _constrainImageToPage();
    _commit(false);
}

void PrintSettingsModel::setImageRectMM(double x, double y, double width, double height,
                                        bool deferFfi) {
    if (!_engineEditable) {
        return;
    }
    // The position is stored as given, since its range depends on the new size;
    // _constrainImageToPage() limits it.
    _settings.imageXMM = x;
    _settings.imageYMM = y;
    _settings.imageWidthMM = core::clampTolerant(width, 0, kMaxLengthMM);
    _settings.imageHeightMM = core::clampTolerant(height, 0, kMaxLengthMM);
    _constrainImageToPage();
    // A deferred change refreshes the overflow warning but marks nothing pending. Until
    // commitImageRect() is called, a reload that finds no pending edits may replace the dragged
    // rectangle with the engine's.
    if (deferFfi) {
        _syncLayoutRepeatOverflow();
        notifyListeners();
    } else {
        _commit(false);
    }
}

void PrintSettingsModel::commitImageRect() {
    if (!_engineEditable) {
        return;
    }
    _commit(false);
}

void PrintSettingsModel::setImageRotationDegrees(qint64 degrees) {
    if (!_engineEditable) {
        return;
    }
    // The remainder keeps the sign of a negative angle, hence the added turn: -90 becomes 270, and
    // 450 becomes 90.
    const qint64 rotation = ((degrees % 360) + 360) % 360;
    // Width and height describe the artwork as it lies on the page, so they swap when it changes
    // between upright and sideways. From 0 to 90, 200 × 100 becomes 100 × 200; from 90 to 270 it
    // stays.
    if (isQuarterTurn(_settings.imageRotationDegrees) != isQuarterTurn(rotation)) {
        std::swap(_settings.imageWidthMM, _settings.imageHeightMM);
    }
    _settings.imageRotationDegrees = rotation;
    _constrainImageToPage();
    _commit(false);
}

void PrintSettingsModel::setImageMirrorHorizontal(bool mirror) {
    if (!_engineEditable) {
        return;
    }
    _settings.imageMirrorHorizontal = mirror;
    _syncEffectiveMirrorHorizontal();
    _commit(false);
}

void PrintSettingsModel::setKeepAspectRatio(bool keep) {
    if (!_engineEditable) {
        return;
    }
    _settings.keepAspectRatio = keep;
    _commit(false);
}

void PrintSettingsModel::setLayoutRepeatMode(const QString& mode) {
    if (!_engineEditable) {
        return;
    }
    _settings.layoutRepeatMode = mode;
    _commit(false);
}

void PrintSettingsModel::setLayoutArrayColumns(qint64 columns) {
    if (!_engineEditable) {
        return;
    }
    if (_settings.layoutRepeatMode == rip_choice::kFill) {
        return;
    }
    // At least one column always remains: 0 becomes 1, and 5000 becomes 999.
    _settings.layoutArrayColumns = std::clamp<qint64>(columns, 1, kMaxRepeats);
    _commit(false);
}

void PrintSettingsModel::setLayoutArrayRows(qint64 rows) {
    if (!_engineEditable) {
        return;
    }
    if (_settings.layoutRepeatMode == rip_choice::kFill) {
        return;
    }
    _settings.layoutArrayRows = std::clamp<qint64>(rows, 1, kMaxRepeats);
    _commit(false);
}

void PrintSettingsModel::setLayoutArraySpacingMM(double mm) {
    if (!_engineEditable) {
        return;
    }
    // Unlike the columns and rows, the spacing can also be changed in fill mode.
    _settings.layoutArraySpacingMM = core::clampTolerant(mm, 0, kMaxLengthMM);
    _commit(false);
}

// --- Configuration ---

void PrintSettingsModel::setLayerOrder(const QString& order) {
    if (!_engineEditable) {
        return;
    }
    _settings.layerOrder = order;
    _syncEffectiveMirrorHorizontal();
    _commit();
}

void PrintSettingsModel::setAutoMirrorByLayerOrder(bool autoMirror) {
    if (!_engineEditable) {
        return;
    }
    _settings.autoMirrorByLayerOrder = autoMirror;
    _syncEffectiveMirrorHorizontal();
    _commit();
}

void PrintSettingsModel::setWhiteChokeMM(double mm) {
    if (!_engineEditable) {
        return;
    }
    // Stored without a limit; if the engine refuses the value, the next flush leaves the whole
    // record pending, not just this field.
    _settings.whiteChokeMM = mm;
    _commit();
}

void PrintSettingsModel::setRemoveWhiteBackground(bool remove) {
    if (!_engineEditable) {
        return;
    }
    _settings.removeWhiteBackground = remove;
    _commit();
}

void PrintSettingsModel::setWhitePlateMode(const QString& mode) {
    if (!_engineEditable) {
        return;
    }
    _settings.whitePlateMode = mode;
    _commit();
}

void PrintSettingsModel::setPrintContentMode(const QString& mode) {
    if (!_engineEditable) {
        return;
    }
    if (mode != rip_choice::kWhiteAndColor && mode != rip_choice::kWhiteOnly &&
        mode != rip_choice::kColorOnly) {
        return;
    }
    _settings.printContentMode = mode;
    // Leaving the white and colour mode lifts the mirror lock, so the user's own mirror choice
    // applies again.
    _syncEffectiveMirrorHorizontal();
    _commit();
}

void PrintSettingsModel::setPreviewPlane(const QString& plane) {
    _settings.previewPlane = QString::fromLatin1(
        plane == rip_choice::kWhitePlane ? rip_choice::kWhitePlane : rip_choice::kColorPlane);
    // Marks the record pending even while the engine is not editable; the choice then waits for a
    // flush that succeeds.
    _commit();
}

// --- Engine pass-throughs ---

void PrintSettingsModel::setPrintCopies(int copies) {
    _ffi.setPrintCopies(copies);
    _printCopies = _ffi.printCopies();
    _notifyConfiguration();
}

int PrintSettingsModel::maintenanceActions() {
    return _ffi.maintenanceActions();
}

double PrintSettingsModel::timedCleaningHours() {
    return _ffi.timedCleaningHours();
}

QString PrintSettingsModel::setTimedCleaningHours(double hours) {
    QString text = _ffi.setTimedCleaningHours(hours);
    notifyListeners();
    return text;
}

QString PrintSettingsModel::setAutoHeadCleanWhiteAreaMM2(double mm2) {
    // Rounded first and limited before the cast, so the number fits 32 bits: 12.5 becomes 13 and
    // -3 becomes 0.
    const auto area = static_cast<std::int32_t>(
        core::clampTolerant(core::roundHalfAwayFromZero(mm2), 0, kMaxWhiteAreaMM2));
    QString text = _ffi.setAutoHeadCleanWhiteAreaMM2(area);
    // An empty text means the engine accepted the area, so the record follows without being marked
    // pending. Without this, the record handed over at the next flush would still hold the former
    // area.
    if (text.isEmpty()) {
        _settings.autoHeadCleanWhiteAreaMM2 = area;
    }
    notifyListeners();
    return text;
}

QString PrintSettingsModel::runMaintenance(const QString& action) {
    return _ffi.runMaintenance(action);
}

}  // namespace vesk::models
