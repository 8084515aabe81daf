// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/presets/logic/preset_editor_view_model.h"

#include <algorithm>

#include <QPointer>

#include "abi/rip_field_bounds.h"
#include "core/errors.h"
#include "models/preset_repository.h"
#include "records/print_settings.h"

namespace vesk::presets {

using records::IccProfileItem;
using records::InkCalibrationDraft;
using records::InkPresetEditorDraft;
using records::PresetKind;
using records::PresetOrigin;
using records::PresetRef;
using records::PrintEngineOption;
using records::PrinterPresetEditorDraft;
using records::QualityPresetEditorDraft;
using Code = PresetEditorErrorCode;

namespace {

// Holds the draft of one printer, ink or quality preset while it is edited, with its dirty flag,
// its errors and the options the engine offers. load() fills it from the repository, edits replace
// the draft and notify the listeners, and saving validates, stores, reloads and then selects the
// preset. Exceptions from the repository are caught here and become the error that is shown.
// load(), cancel(), dispose() and each new import raise _generation, which tells a suspended
// import that its result is no longer wanted.
QString currentErrorText() {
    // Has to be called inside a catch block; elsewhere there is no current exception to describe.
    return core::errorText(std::current_exception());
}

// An empty list offers nothing, so after a failed engine query every choice counts as not offered.
bool offers(const QList<PrintEngineOption>& options, const QString& value) {
    return std::any_of(options.begin(), options.end(),
                       [&](const PrintEngineOption& option) { return option.value == value; });
}

bool sameIdentity(const InkCalibrationDraft& a, const InkCalibrationDraft& b) {
    return a.driverId == b.driverId && a.resolution == b.resolution;
}

// The lambda's explicit return type keeps this a reference into `draft`, valid only as long as
// that draft is.
const QString& nameOf(const records::PresetEditorDraft& draft) {
    return std::visit([](const auto& typed) -> const QString& { return typed.name; }, draft);
}

std::optional<PresetRef> draftSourceRef(const records::PresetEditorDraft& draft) {
    return std::visit([](const auto& typed) { return typed.sourceRef; }, draft);
}

// Returns the first failure of a row: missing identity or profile, then intent, then densities,
// then corrections.
std::optional<Code> inkRowFailure(const InkCalibrationDraft& row) {
    static const QStringList intents = {"perceptual", "relative_colorimetric", "saturation",
                                        "absolute_colorimetric"};
    if (row.driverId.isEmpty() || row.resolution.isEmpty() || row.iccPath.isEmpty()) {
        return Code::inkCalibrationIdentityRequired;
    }
    if (!intents.contains(row.renderingIntent)) {
        return Code::inkRenderingIntentInvalid;
    }
    namespace bounds = rip_draft_bounds::calibration;
    if (!bounds::colorDensity.holds(row.colorDensity) ||
        !bounds::whiteDensity.holds(row.whiteDensity) ||
        !bounds::cyanDensity.holds(row.cyanDensity) ||
        !bounds::magentaDensity.holds(row.magentaDensity) ||
        !bounds::yellowDensity.holds(row.yellowDensity) ||
        !bounds::blackDensity.holds(row.blackDensity)) {
        return Code::inkDensityRange;
    }
    if (!bounds::brightness.holds(row.brightness) || !bounds::contrast.holds(row.contrast) ||
        !bounds::saturation.holds(row.saturation) || !bounds::gamma.holds(row.gamma)) {
        return Code::inkCorrectionRange;
    }
    return std::nullopt;
}

}  // namespace

// Reads nothing from the repository; the model stays unloaded until load() runs. An ink opens on
// its calibration page.
PresetEditorViewModel::PresetEditorViewModel(Arguments arguments, QObject* parent)
    : Observable(parent)
    , _repository(arguments.repository)
    , _kind(arguments.kind)
    , _ref(std::move(arguments.ref))
    , _printerRef(std::move(arguments.printerRef))
    , _currentResolution(std::move(arguments.currentResolution))
    , _onSaved(std::move(arguments.onSaved))
    , _category(_kind == PresetKind::ink ? PresetEditorCategory::calibration
                                         : PresetEditorCategory::general) {}

void PresetEditorViewModel::load() {
    // Makes a running import drop its result. That import will then not reset _importingIcc, so it
    // is reset here.
    ++_generation;
    _importingIcc = false;
    _iccProfiles.clear();
    try {
        records::PresetEditorDraft loadedDraft = _repository.editorDraft(_kind, _ref, _printerRef);
        _original = loadedDraft;
        _draft = loadedDraft;
        _savedRef = records::draftRef(loadedDraft);
        _loaded = true;
        _dirty = false;
        _fieldErrors.clear();
        _error.reset();
        _inkDriverId.reset();
        _inkDriverName.clear();
        _ownerPrinterClass.clear();
        if (const auto* quality = std::get_if<QualityPresetEditorDraft>(&loadedDraft)) {
            // The owner's class is only extra knowledge: if the printer cannot be read, the class
            // stays empty and the quality still loads.
            try {
                const records::PresetEditorDraft owner =
                    _repository.editorDraft(PresetKind::printer, quality->printerRef);
                if (const auto* printer = std::get_if<PrinterPresetEditorDraft>(&owner)) {
                    _ownerPrinterClass = printer->printerClass;
                }
            } catch (...) {
                _ownerPrinterClass.clear();
            }
            // Normalising against the engine's offer is not an edit of the operator's.
            _draft = refreshQualityOptions(*quality);
            _original = _draft;
        } else if (std::holds_alternative<InkPresetEditorDraft>(loadedDraft)) {
            _options = {};
            // Without a printer _inkDriverId stays unset, and visibleInkCalibrations() then
            // returns no rows. A failure to read the given printer fails the whole load, unlike
            // the owner of a quality above.
            if (_printerRef) {
                const records::PresetEditorDraft printer =
                    _repository.editorDraft(PresetKind::printer, *_printerRef);
                const auto* typed = std::get_if<PrinterPresetEditorDraft>(&printer);
                _inkDriverId = typed ? typed->driverRef.id() : QString();
                // The name falls back to the driver's id when the printer has no driver text.
                _inkDriverName =
                    typed && !typed->driverText.isEmpty() ? typed->driverText : *_inkDriverId;
            }
            _iccProfiles = _repository.iccProfiles();
        } else if (const auto* printer = std::get_if<PrinterPresetEditorDraft>(&loadedDraft)) {
            refreshPrinterOptions(*printer);
        }
    } catch (...) {
        _error = PresetEditorError{Code::loadFailed, currentErrorText()};
        // Blocks saving, deleting and importing until a later load succeeds.
        _loaded = false;
    }
    notifyListeners();
}

// Asks the engine for one resolution after another, the preferred one first, and keeps the first
// usable answer.
void PresetEditorViewModel::refreshPrinterOptions(const PrinterPresetEditorDraft& draft) {
    QStringList candidates;
    if (!draft.preferredResolution.isEmpty()) {
        candidates << draft.preferredResolution;
    }
    candidates << draft.supportedResolutions;
    const bool custom = draft.printerClass == records::printer_class::custom;
    // Reported only when no resolution gave a usable answer. If the preferred one throws and the
    // next one offers input slots, the operator sees no error.
    std::optional<QString> lastFailure;
    for (const QString& resolution : candidates) {
        if (resolution.isEmpty()) {
            continue;
        }
        try {
            records::PrintEngineOptionCapabilities offered =
                _repository.engineOptions(draft.ref, resolution);
            // A TCP printer has no input slot: its answer counts once it offers the print modes.
            if (!offered.inputSlots.isEmpty() ||
                (custom && !offered.dithers.isEmpty() && !offered.weaves.isEmpty() &&
                 !offered.directions.isEmpty())) {
                _options = std::move(offered);
                return;
            }
        } catch (...) {
            lastFailure = currentErrorText();
        }
    }
    _options = {};
    if (lastFailure) {
        _error = PresetEditorError{Code::loadFailed, *lastFailure};
    }
}

// Fetches the options for the draft's printer and resolution and returns the draft fitted to them.
// A dither or weave that is not offered is emptied, so the operator has to choose again, and the
// feather goes to 1.0 where it is not supported. When the query fails, the draft comes back
// unchanged, with empty options and an error set.
QualityPresetEditorDraft PresetEditorViewModel::refreshQualityOptions(
    const QualityPresetEditorDraft& draft) {
    try {
        _options = _repository.engineOptions(draft.printerRef, draft.resolution);
    } catch (...) {
        _options = {};
        _error = PresetEditorError{Code::loadFailed, currentErrorText()};
        return draft;
    }
    return draft.copyWith({
        .dither = offers(_options.dithers, draft.dither) ? draft.dither : QString(),
        .feather = _options.featherSupported ? draft.feather : 1.0,
        .weave = offers(_options.weaves, draft.weave) ? draft.weave : QString(),
    });
}

void PresetEditorViewModel::selectCategory(PresetEditorCategory category) {
    if (category == _category) {
        return;
    }
    _category = category;
    notifyListeners();
}

// The common end of printer and ink edits. It replaces an older load or save error, but a field
// that still holds an unreadable number keeps its error on show.
void PresetEditorViewModel::setDraft(records::PresetEditorDraft draft) {
    _draft = std::move(draft);
    _dirty = true;
    _error = firstFieldError();
    notifyListeners();
}

std::optional<PresetEditorError> PresetEditorViewModel::firstFieldError() const {
    if (_fieldErrors.empty()) {
        return std::nullopt;
    }
    // Errors are kept in the order they arose, so the oldest unresolved one is shown.
    return PresetEditorError{_fieldErrors.front().second, {}};
}

// Applies an edit and then enforces two rules on the result: the page width follows the input
// slot, and locked channels keep their ink.
void PresetEditorViewModel::changePrinter(const PrinterChange& change) {
    const PrinterPresetEditorDraft* current = printerDraft();
    if (!current) {
        return;
    }
    PrinterPresetEditorDraft changed = change(*current);
    if (changed.inputSlot != current->inputSlot) {
        for (const PrintEngineOption& slot : _options.inputSlots) {
            // A slot without a positive width sets no limit. With a slot of 1200 a default width
            // of 1600 becomes 1200; with a slot of 1800 it stays 1600 and only the maximum
            // changes.
            if (slot.value == changed.inputSlot && slot.maxPageWidthMm > 0) {
                // A narrower slot narrows the default page with it, or the engine would store
                // a default wider than the printer can take.
                changed = changed.copyWith({
                    .defaultPageWidthMm = std::min(changed.defaultPageWidthMm, slot.maxPageWidthMm),
                    .maxPageWidthMm = slot.maxPageWidthMm,
                });
                break;
            }
        }
    }
    if (!current->lockedChannels.empty()) {
        const QStringList& before = current->channelMapping;
        // A mapping of another length cannot be matched by position, so the previous mapping is
        // used whole.
        QStringList mapping =
            changed.channelMapping.size() == before.size() ? changed.channelMapping : before;
        for (int position : current->lockedChannels) {
            // Locked positions count from 1: position 2 is index 1. Positions outside the mapping
            // are skipped.
            const qsizetype index = position - 1;
            if (index >= 0 && index < before.size()) {
                mapping[index] = before[index];
            }
        }
        changed = changed.copyWith({.channelMapping = mapping});
    }
    setDraft(std::move(changed));
}

void PresetEditorViewModel::updatePrinter(const PrinterPresetEditorDraft::Changes& changes) {
    updatePrinter([&](const PrinterPresetEditorDraft& draft) { return draft.copyWith(changes); });
}

// Does not go through setDraft(), because the option query below may set an error that has to
// stay.
void PresetEditorViewModel::changeQuality(const QualityChange& change) {
    const QualityPresetEditorDraft* current = qualityDraft();
    if (!current) {
        return;
    }
    QualityPresetEditorDraft changed = change(*current);
    // A quality belongs to its printer for good; an edit that changes the owner is refused and the
    // draft stays as it was.
    if (changed.printerRef != current->printerRef) {
        _error = PresetEditorError{Code::qualityOwnerImmutable, {}};
        notifyListeners();
        return;
    }
    // Compared before _draft is assigned, since `current` points into it.
    const bool resolutionChanged = changed.resolution != current->resolution;
    _dirty = true;
    // Cleared before refreshQualityOptions(), so an error from that query is still there when the
    // listeners run. The engine is asked again only for a new resolution.
    _error.reset();
    _draft = resolutionChanged ? refreshQualityOptions(changed) : changed;
    notifyListeners();
}

void PresetEditorViewModel::updateQuality(const QualityPresetEditorDraft::Changes& changes) {
    updateQuality([&](const QualityPresetEditorDraft& draft) { return draft.copyWith(changes); });
}

void PresetEditorViewModel::changeInk(const InkChange& change) {
    if (const InkPresetEditorDraft* current = inkDraft()) {
        setDraft(change(*current));
    }
}

void PresetEditorViewModel::updateInk(const InkPresetEditorDraft::Changes& changes) {
    updateInk([&](const InkPresetEditorDraft& draft) { return draft.copyWith(changes); });
}

// Replaces the row with the same driver and resolution; the list stays as it is when there is
// none. Identity fields cannot be changed this way, as a row with a new identity finds no match.
void PresetEditorViewModel::replaceInkCalibration(const InkCalibrationDraft& row) {
    updateInk([&](const InkPresetEditorDraft& draft) {
        QList<InkCalibrationDraft> rows = draft.calibrations;
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& candidate) {
            return sameIdentity(candidate, row);
        });
        if (found != rows.end()) {
            *found = row;
        }
        return draft.copyWith({.calibrations = rows});
    });
}

// Records or, without a code, removes the error of one field. A field that changes its code keeps
// its place in the order.
void PresetEditorViewModel::setFieldError(const QString& field,
                                          std::optional<PresetEditorErrorCode> code) {
    const auto found = std::find_if(_fieldErrors.begin(), _fieldErrors.end(),
                                    [&](const auto& entry) { return entry.first == field; });
    bool changed = false;
    if (!code) {
        if (found != _fieldErrors.end()) {
            _fieldErrors.erase(found);
            changed = true;
        }
    } else {
        if (found == _fieldErrors.end()) {
            _fieldErrors.emplace_back(field, *code);
            changed = true;
        } else if (found->second != *code) {
            found->second = *code;
            changed = true;
        }
        // Unreadable text counts as an edit although the draft has not changed. The ink form keeps
        // such text only while the model is dirty.
        _dirty = true;
    }
    // Further keystrokes that leave the same error in place do not notify.
    if (changed) {
        _error = firstFieldError();
        notifyListeners();
    }
}

// Finds the first reason why the draft cannot be saved, without changing any state; validate()
// turns it into the shown error.
std::optional<PresetEditorErrorCode> PresetEditorViewModel::validationFailure() const {
    // Comes first because the draft still holds the field's last readable number, which would pass
    // the checks below.
    if (!_fieldErrors.empty()) {
        return _fieldErrors.front().second;
    }
    if (!_draft) {
        return Code::loadFailed;
    }
    if (nameOf(*_draft).trimmed().isEmpty()) {
        return Code::nameRequired;
    }
    if (const PrinterPresetEditorDraft* printer = printerDraft()) {
        if (printer->channelMapping.isEmpty()) {
            return Code::printerFieldsRequired;
        }
        if (std::none_of(printer->qualityOptions.begin(), printer->qualityOptions.end(),
                         [&](const auto& q) { return q.id == printer->defaultQualityId; })) {
            return Code::printerDefaultQualityInvalid;
        }
        // Written as "not greater than zero" so that a NaN is refused too.
        if (!(printer->defaultPageWidthMm > 0) || !(printer->defaultPageHeightMm > 0)) {
            return Code::invalidNumber;
        }
        // The threshold has to lie within its bounds, while the cleaning area is only checked
        // against its lower limit.
        if (!rip_draft_bounds::printer::whiteBackgroundThreshold.holds(
                printer->whiteBackgroundThreshold) ||
            printer->autoHeadCleanWhiteAreaMM2 <
                rip_draft_bounds::printer::autoHeadCleanWhiteAreaMM2.lo) {
            return Code::invalidNumber;
        }
        // The slot is checked only against a list that is there: custom printers and an empty
        // offer pass.
        if (printer->printerClass != records::printer_class::custom &&
            !_options.inputSlots.isEmpty() && !offers(_options.inputSlots, printer->inputSlot)) {
            return Code::printerFieldsRequired;
        }
        return std::nullopt;
    }
    if (const InkPresetEditorDraft* ink = inkDraft()) {
        if (!rip_draft_bounds::ink::whiteChokeMM.holds(ink->whiteChokeMM)) {
            return Code::invalidNumber;
        }
        if (ink->brand.trimmed().isEmpty() || ink->calibrations.isEmpty()) {
            return Code::inkFieldsRequired;
        }
        // Every row counts, also those of other printers that the form does not show.
        for (const InkCalibrationDraft& row : ink->calibrations) {
            if (const std::optional<Code> failure = inkRowFailure(row)) {
                return failure;
            }
        }
        return std::nullopt;
    }
    // Printer and ink have returned above, so the draft is a quality and the pointer is not null.
    const QualityPresetEditorDraft* quality = qualityDraft();
    if (!quality->supportedResolutions.contains(quality->resolution)) {
        return Code::qualityResolutionUnsupported;
    }
    if (!offers(_options.dithers, quality->dither) || !offers(_options.weaves, quality->weave)) {
        return Code::qualityFieldsRequired;
    }
    if (!rip_draft_bounds::quality::feather.holds(quality->feather)) {
        return Code::qualityFeatherRange;
    }
    const bool custom = printerClass() == records::printer_class::custom;
    // A feather of 0.999 or more counts as unused: 0.9995 passes without support, 0.9 needs it.
    if (quality->feather < 0.999 && !custom && !_options.featherSupported) {
        return Code::qualityFieldsRequired;
    }
    const QString direction =
        records::print_setting::Direction::toEngineText(quality->bidirectionalPrinting);
    // A custom printer is not held to the offered directions.
    if (!custom && !offers(_options.directions, direction)) {
        return Code::qualityFieldsRequired;
    }
    return std::nullopt;
}

bool PresetEditorViewModel::validate() {
    if (const std::optional<Code> failure = validationFailure()) {
        fail(*failure);
        return false;
    }
    return true;
}

// Saves in place. It returns false without an error when nothing is loaded or changed, or while an
// import runs.
bool PresetEditorViewModel::save() {
    if (!_loaded || !_dirty || _importingIcc) {
        return false;
    }
    // A system preset is not overwritten: the old error is cleared and the caller gets false.
    if (isSystem()) {
        _error.reset();
        notifyListeners();
        return false;
    }
    return validate() && saveDraft(false);
}

// Stores the draft as a new preset under `name`. Unlike save() it accepts an unchanged draft and a
// system preset.
bool PresetEditorViewModel::saveAs(const QString& name) {
    if (!_loaded || _importingIcc) {
        return false;
    }
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        fail(Code::nameRequired);
        return false;
    }
    if (const QualityPresetEditorDraft* quality = qualityDraft();
        quality && quality->printerRef.origin() != PresetOrigin::user) {
        fail(Code::qualityOwnerMustBeUser);
        return false;
    }
    // The new name goes in before validation, so the draft keeps it and stays dirty when
    // validation or storing fails.
    _draft = std::visit(
        [&](const auto& typed) -> records::PresetEditorDraft {
            return typed.copyWith({.name = trimmed});
        },
        *_draft);
    _dirty = true;
    return validate() && saveDraft(true);
}

// Stores the draft, takes over the new identity, reloads, selects the preset and calls _onSaved.
// Once the repository has stored it, a later failure still returns false, so false does not mean
// that nothing was written.
bool PresetEditorViewModel::saveDraft(bool asNew) {
    // A copy, because _draft is replaced below while the stored version is still needed.
    const records::PresetEditorDraft draft = *_draft;
    std::optional<PresetRef> saved;
    try {
        saved = _repository.saveEditorDraft(draft, asNew);
    } catch (...) {
        fail(Code::saveFailed, currentErrorText());
        return false;
    }
    _savedRef = saved;
    std::optional<PresetRef> source = draftSourceRef(draft);
    // A new printer preset names its driver as its source, other new presets the preset they were
    // copied from. A save in place keeps its source.
    if (asNew) {
        const auto* printer = std::get_if<PrinterPresetEditorDraft>(&draft);
        source = printer ? printer->driverRef : records::draftRef(draft);
    }
    const records::DraftIdentity identity{source, saved};
    _draft = std::visit(
        [&](const auto& typed) -> records::PresetEditorDraft {
            return typed.copyWith({.identity = identity});
        },
        draft);
    // From here the model counts as saved, even if the reload below fails; it then goes on with
    // this draft.
    _original = _draft;
    _dirty = false;
    _fieldErrors.clear();

    std::optional<PresetEditorError> pending;
    try {
        const auto* quality = std::get_if<QualityPresetEditorDraft>(&draft);
        const std::optional<PresetRef> owner =
            quality ? std::optional<PresetRef>(quality->printerRef) : _printerRef;
        records::PresetEditorDraft reloaded = _repository.editorDraft(_kind, *saved, owner);
        _draft = reloaded;
        _original = std::move(reloaded);
    } catch (...) {
        // Held back until selection and callback are done, so a failed reload stops neither.
        pending = PresetEditorError{Code::loadFailed, currentErrorText()};
    }

    // _onSaved may destroy this model, so after the call only locals are read until `self` has
    // been checked.
    const QPointer<PresetEditorViewModel> self(this);
    std::optional<QString> selectionFailure;
    try {
        _repository.select(_kind, *saved);
    } catch (...) {
        selectionFailure = currentErrorText();
    }
    if (_onSaved) {
        _onSaved(_kind, *saved);
    }
    if (!self) {
        return !selectionFailure && !pending;
    }
    // A failed selection is reported ahead of a failed reload.
    if (selectionFailure) {
        fail(Code::selectionFailed, *selectionFailure);
        return false;
    }
    _error = pending;
    notifyListeners();
    return !pending;
}

// Success clears the error without notifying; the draft of the deleted preset stays in the model.
bool PresetEditorViewModel::deletePreset() {
    if (!canDelete()) {
        return false;
    }
    try {
        _repository.deletePreset(_kind, effectiveRef());
    } catch (...) {
        fail(Code::deleteFailed, currentErrorText());
        return false;
    }
    _error.reset();
    return true;
}

// Goes back to the last loaded or saved draft and abandons a running import through the raised
// generation.
void PresetEditorViewModel::cancel() {
    if (!_loaded) {
        return;
    }
    ++_generation;
    _importingIcc = false;
    _draft = _original;
    _dirty = false;
    _fieldErrors.clear();
    _error.reset();
    notifyListeners();
}

void PresetEditorViewModel::dispose() {
    ++_generation;
    Observable::dispose();
}

// Writes a profile path into the row with the given identity. True means that the row was found;
// false that it is gone or the draft is not an ink.
bool PresetEditorViewModel::writeIccPath(const InkCalibrationDraft& identity, const QString& path) {
    const InkPresetEditorDraft* ink = inkDraft();
    if (!ink) {
        return false;
    }
    for (const InkCalibrationDraft& row : ink->calibrations) {
        if (sameIdentity(row, identity)) {
            // The row as the draft holds it now: edits made while an import ran stay.
            replaceInkCalibration(row.copyWith({.iccPath = path}));
            // Leaves the loop at once, because the replacement has changed the draft whose rows it
            // walks.
            return true;
        }
    }
    return false;
}

void PresetEditorViewModel::selectIccProfile(const IccProfileItem& item,
                                             const InkCalibrationDraft& row) {
    if (!_loaded || _importingIcc) {
        return;
    }
    // A successful write already notifies, so this does it only when the row is gone. A profile
    // that is no longer listed is ignored.
    if (listsIccProfile(item.path) && !writeIccPath(row, item.path)) {
        notifyListeners();
    }
}

bool PresetEditorViewModel::listsIccProfile(const QString& path) const {
    return std::any_of(_iccProfiles.begin(), _iccProfiles.end(),
                       [&](const IccProfileItem& profile) { return profile.path == path; });
}

// Both parameters are taken by value, because the coroutine needs them after it has been suspended
// and its caller may have returned.
QCoro::Task<bool> PresetEditorViewModel::pickAndImportIccProfile(IccPick pick,
                                                                 InkCalibrationDraft row) {
    if (!_loaded || _importingIcc || !inkDraft()) {
        co_return false;
    }
    // Marks this import. If it starts as 5 and cancel() raises the counter to 6, the comparison
    // below fails and the result is dropped.
    const int generation = ++_generation;
    // While this is set, saving, deleting and choosing a profile are refused.
    _importingIcc = true;
    _error.reset();
    notifyListeners();

    // The model may be disposed, reloaded, cancelled or even destroyed while the operator picks
    // and while the engine imports: nothing of it is touched before this says it still wants
    // the result.
    const QPointer<PresetEditorViewModel> self(this);
    const auto superseded = [&] {
        // The pointer is tested first, since the other two tests read the model. This check has to
        // follow each co_await before any member is used.
        return !self || self->isDisposed() || self->_generation != generation;
    };
    try {
        QCoro::Task<std::optional<QString>> picking = pick();
        const std::optional<QString> path = co_await std::move(picking);
        if (superseded()) {
            co_return false;
        }
        // The operator chose nothing, which is no error: only the import flag is taken back.
        if (!path) {
            _importingIcc = false;
            notifyListeners();
            co_return false;
        }
        QCoro::Task<IccProfileItem> importing = _repository.importIccProfile(*path);
        const IccProfileItem imported = co_await std::move(importing);
        if (superseded()) {
            co_return false;
        }
        // Read again before the lookup below, or the new profile would not be in the list yet.
        _iccProfiles = _repository.iccProfiles();
        _importingIcc = false;
        // As in selectIccProfile(), a successful write has notified already. The import counts as
        // done even when the row is gone meanwhile.
        if (!listsIccProfile(imported.path) || !writeIccPath(row, imported.path)) {
            notifyListeners();
        }
        co_return true;
    } catch (...) {
        // An exception can also arrive after the model is gone, so the check comes before the
        // error is stored.
        if (superseded()) {
            co_return false;
        }
        _importingIcc = false;
        fail(Code::iccImportFailed, currentErrorText());
        co_return false;
    }
}

bool PresetEditorViewModel::canDeleteIccProfile(const IccProfileItem& item) const {
    if (_importingIcc || !item.isManaged || item.isSystem) {
        return false;
    }
    const InkPresetEditorDraft* ink = inkDraft();
    // Looks at every row of the ink, also those of other printers that the form does not show.
    return !ink || std::none_of(ink->calibrations.begin(), ink->calibrations.end(),
                                [&](const auto& row) { return row.iccPath == item.path; });
}

// Refuses silently what can never be deleted, and with an error what a row of the draft still
// uses.
bool PresetEditorViewModel::deleteImportedIccProfile(const IccProfileItem& item) {
    if (!_loaded || _importingIcc || !item.isManaged || item.isSystem) {
        return false;
    }
    // The other conditions of canDeleteIccProfile() were tested above, so a refusal here can only
    // mean that the profile is in use.
    if (!canDeleteIccProfile(item)) {
        fail(Code::iccProfileInUse);
        return false;
    }
    try {
        _repository.deleteImportedIccProfile(item.path);
        _iccProfiles = _repository.iccProfiles();
    } catch (...) {
        fail(Code::iccDeleteFailed, currentErrorText());
        return false;
    }
    _error.reset();
    notifyListeners();
    return true;
}

void PresetEditorViewModel::fail(PresetEditorErrorCode code, QString message) {
    _error = PresetEditorError{code, std::move(message)};
    notifyListeners();
}

QString PresetEditorViewModel::draftName() const {
    return _draft ? nameOf(*_draft) : QString();
}

// Null when there is no draft or it is of another kind. The pointer leads into _draft, so it must
// not be used across an edit; the same holds for the two getters below.
const PrinterPresetEditorDraft* PresetEditorViewModel::printerDraft() const {
    return _draft ? std::get_if<PrinterPresetEditorDraft>(&*_draft) : nullptr;
}

const InkPresetEditorDraft* PresetEditorViewModel::inkDraft() const {
    return _draft ? std::get_if<InkPresetEditorDraft>(&*_draft) : nullptr;
}

const QualityPresetEditorDraft* PresetEditorViewModel::qualityDraft() const {
    return _draft ? std::get_if<QualityPresetEditorDraft>(&*_draft) : nullptr;
}

// For a quality this is the class of its owner as read by load(), empty when that printer could
// not be read.
QString PresetEditorViewModel::printerClass() const {
    const PrinterPresetEditorDraft* printer = printerDraft();
    return printer ? printer->printerClass : _ownerPrinterClass;
}

bool PresetEditorViewModel::isSystem() const {
    return effectiveRef().origin() == PresetOrigin::system;
}

bool PresetEditorViewModel::isReadOnlyDriver() const {
    return effectiveRef().origin() == PresetOrigin::driver;
}

// System presets and those that come from a driver stay; only other origins can be deleted.
bool PresetEditorViewModel::canDelete() const {
    return _loaded && !_importingIcc && !isSystem() && !isReadOnlyDriver();
}

// The rows of the workspace printer's driver in draft order, empty when no driver is known.
// Validation still covers the hidden rows.
QList<InkCalibrationDraft> PresetEditorViewModel::visibleInkCalibrations() const {
    QList<InkCalibrationDraft> rows;
    const InkPresetEditorDraft* ink = inkDraft();
    if (!ink || !_inkDriverId || _inkDriverId->isEmpty()) {
        return rows;
    }
    for (const InkCalibrationDraft& row : ink->calibrations) {
        if (row.driverId == *_inkDriverId) {
            rows << row;
        }
    }
    return rows;
}

// The current resolution when a visible row has it, otherwise that of the first row. With rows for
// 720 and 1440 and a current resolution of 600, the answer is 720.
std::optional<QString> PresetEditorViewModel::initiallyExpandedInkResolution() const {
    const QList<InkCalibrationDraft> rows = visibleInkCalibrations();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    for (const InkCalibrationDraft& row : rows) {
        if (row.resolution == _currentResolution) {
            return _currentResolution;
        }
    }
    return rows.front().resolution;
}

// True for a custom printer that still stores a slot although the engine offers print modes but no
// slots, the same kind of answer that refreshPrinterOptions() accepts for custom printers.
bool PresetEditorViewModel::canClearCustomInputSlot() const {
    const PrinterPresetEditorDraft* printer = printerDraft();
    return _loaded && printer && printer->printerClass == records::printer_class::custom &&
           !printer->inputSlot.isEmpty() && _options.inputSlots.isEmpty() &&
           !_options.dithers.isEmpty() && !_options.weaves.isEmpty() &&
           !_options.directions.isEmpty();
}

}  // namespace vesk::presets
