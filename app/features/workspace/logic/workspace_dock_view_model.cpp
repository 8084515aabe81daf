// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/workspace_dock_view_model.h"

#include <algorithm>
#include <utility>

#include "core/errors.h"
#include "core/numbers.h"
#include "models/maintenance_lock.h"
#include "models/preset_repository.h"
#include "records/preset_editor_draft.h"

namespace vesk::workspace {

using records::PresetItem;
using records::PresetKind;
using records::PresetOrigin;
using records::PresetOutputTarget;
using records::PresetRef;

namespace {

// Holds the state behind the workspace dock and keeps it in step with the preset repository. Loads
// and refreshes read the stored selection and the preset lists that depend on the chosen printer.
// User choices go through _runChange, which applies the change, marks the local settings dirty,
// calls the configuration callback and then notifies listeners. A dirty state is saved by a
// delayed timer that each new change restarts. Failures end up as text in _error, and _alive() is
// checked again after callbacks because they may dispose this object.
const QString kTcpEndpointInvalid = QStringLiteral("Printer TCP host or port is invalid.");
const QString kPrinterDraftUnavailable = QStringLiteral("Printer draft could not be loaded.");

bool isUser(const std::optional<PresetRef>& ref) {
    return ref && ref->origin() == PresetOrigin::user;
}

// Returns a copy, and nothing both for a missing reference and for a preset that is no longer
// listed; callers treat the two alike.
std::optional<PresetItem> find(const QList<PresetItem>& items,
                               const std::optional<PresetRef>& ref) {
    if (!ref) {
        return std::nullopt;
    }
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const PresetItem& item) { return item.ref == *ref; });
    return it == items.end() ? std::nullopt : std::optional<PresetItem>(*it);
}

bool containsCompatible(const QList<PresetItem>& items, const PresetRef& ref) {
    return std::any_of(items.begin(), items.end(),
                       [&](const PresetItem& item) { return item.ref == ref && item.compatible; });
}

// Incompatible printers stay in the list; selectPrinter refuses them through containsCompatible.
QList<PresetItem> userPrinters(const QList<PresetItem>& items) {
    QList<PresetItem> result;
    for (const PresetItem& item : items) {
        if (item.kind == PresetKind::printer && item.ref.origin() == PresetOrigin::user) {
            result.append(item);
        }
    }
    return result;
}

QList<PresetItem> compatibleInks(const QList<PresetItem>& items) {
    QList<PresetItem> result;
    for (const PresetItem& item : items) {
        if (item.compatible) {
            result.append(item);
        }
    }
    return result;
}

// Takes the wide type so that a value is checked before it is narrowed to int: 0 and 65536 are
// both refused.
bool validPort(qint64 port) {
    return port >= 1 && port <= 65535;
}

}  // namespace

// Listeners hear only of real changes; opening an open menu, like closing a closed one, is silent.
void ConnectionMenuController::open() {
    if (!_open) {
        _open = true;
        notifyListeners();
    }
}

void ConnectionMenuController::close() {
    if (_open) {
        _open = false;
        notifyListeners();
    }
}

void ConnectionMenuController::toggle() {
    _open ? close() : open();
}

WorkspaceDockViewModel::WorkspaceDockViewModel(models::PresetRepository& repository,
                                               core::Scheduler& scheduler,
                                               ConfigurationChanged onConfigurationChanged,
                                               SaveSettings saveSettings, QObject* parent)
    : Observable(parent)
    , _repository(repository)
    , _scheduler(scheduler)
    , _onConfigurationChanged(std::move(onConfigurationChanged))
    , _saveSettings(std::move(saveSettings)) {}

WorkspaceDockViewModel::~WorkspaceDockViewModel() = default;

std::optional<PresetItem> WorkspaceDockViewModel::selectedPrinter() const {
    return find(_printers, _selectedPrinterRef);
}

std::optional<PresetItem> WorkspaceDockViewModel::selectedInk() const {
    return find(_inks, _selectedInkRef);
}

std::optional<PresetItem> WorkspaceDockViewModel::selectedQuality() const {
    return find(_qualities, _selectedQualityRef);
}

bool WorkspaceDockViewModel::usesWindowsQueue() const {
    // The class is not cached: an edit in the preset editor may change the printer's driver.
    return models::workspacePrinterClass(_repository, _selectedPrinterRef) !=
           records::printer_class::custom;
}

bool WorkspaceDockViewModel::canEditTcpEndpoint() const {
    return isUser(_selectedPrinterRef) && !usesWindowsQueue();
}

// Needs the same conditions as selectPhysicalQueue, whose extra check for an empty name is already
// folded into _queueAvailable by _applyNativeState.
bool WorkspaceDockViewModel::physicalOutputEnabled() const {
    return isUser(_selectedPrinterRef) && _queueAvailable && usesWindowsQueue();
}

// Takes the dock width from the stored state as well, unlike the later reloads.
void WorkspaceDockViewModel::load() {
    _reloadNativeState(true);
}

// Keeps the current dock width, which may not have been saved yet.
void WorkspaceDockViewModel::reloadForProjectReplacement() {
    _reloadNativeState(false);
}

void WorkspaceDockViewModel::refreshPresetKind(PresetKind kind, bool configurationChanged) {
    if (!_alive()) {
        return;
    }
    try {
        // Read first for each kind, because the ink and quality lists below are looked up by the
        // selected printer.
        _applyNativeState(_repository.workspaceLocalState(), false);
        switch (kind) {
            case PresetKind::printer:
                _printers = userPrinters(_repository.printers());
                // Follows the new printer list, since a selected printer that is gone from it must
                // also drop its ink and quality.
                _loadScopedPresets();
                _readSupportedQueues();
                break;
            case PresetKind::ink:
                // The selected references are deliberately not checked against the new lists.
                _readInks();
                _readQualities();
                break;
            case PresetKind::quality:
                _readQualities();
                break;
            // No list depends on this kind directly; the state applied above has already
            // re-evaluated the output target against the printer's class.
            case PresetKind::driver:
                break;
        }
        _error.reset();
    } catch (...) {
        _error = core::errorText(std::current_exception());
    }
    // Runs even when the reload failed, so the configuration still hears of the change.
    if (configurationChanged) {
        try {
            _configurationChanged();
        } catch (...) {
            if (!_alive()) {
                return;
            }
            const QString text = core::errorText(std::current_exception());
            // Keeps both messages, one per line, when the reload and the callback each failed.
            _error = _error ? *_error + QLatin1Char('\n') + text : text;
        }
        if (!_alive()) {
            return;
        }
    }
    notifyListeners();
}

void WorkspaceDockViewModel::selectPrinter(const PresetRef& ref) {
    // Choosing the current printer again normally does nothing. It goes through when the mismatch
    // check reports that the project disagrees, so the same choice can be applied to the project
    // anew.
    const bool reapply = ref == _selectedPrinterRef && _projectMismatch && _projectMismatch();
    if (ref.origin() != PresetOrigin::user || (ref == _selectedPrinterRef && !reapply) ||
        !containsCompatible(_printers, ref)) {
        return;
    }
    // Only a printer change reads the queues again; ink and quality selections leave that out.
    _runSelection([this, ref] { _repository.select(PresetKind::printer, ref); }, true);
}

void WorkspaceDockViewModel::selectInk(const PresetRef& ref) {
    if (ref == _selectedInkRef || !containsCompatible(_inks, ref)) {
        return;
    }
    _runSelection([this, ref] { _repository.select(PresetKind::ink, ref); });
}

void WorkspaceDockViewModel::selectQuality(const PresetRef& ref) {
    if (ref == _selectedQualityRef || !containsCompatible(_qualities, ref)) {
        return;
    }
    _runSelection([this, ref] { _repository.select(PresetKind::quality, ref); });
}

void WorkspaceDockViewModel::selectPhysicalQueue() {
    if (!isUser(_selectedPrinterRef) || !_queueAvailable || _queueName.isEmpty() ||
        !usesWindowsQueue()) {
        return;
    }
    // The stored queue name travels with the target, so the guard above refuses an empty one.
    _selectOutput(*_selectedPrinterRef, PresetOutputTarget::physicalQueue,
                  QueueOutputTarget{_queueName});
}

void WorkspaceDockViewModel::selectTcpEndpoint() {
    if (!_selectedPrinterRef || usesWindowsQueue()) {
        return;
    }
    // The repository gets the same code as for a system queue. _applyNativeState tells the two
    // apart on the next read by the printer's class.
    _selectOutput(*_selectedPrinterRef, PresetOutputTarget::physicalQueue,
                  TcpOutputTarget{_tcpHost, _tcpPort});
}

// Open to user printers of either class, with or without an available queue.
void WorkspaceDockViewModel::selectPrintToFile() {
    if (!isUser(_selectedPrinterRef)) {
        return;
    }
    _selectOutput(*_selectedPrinterRef, PresetOutputTarget::printToFile, FileOutputTarget{});
}

bool WorkspaceDockViewModel::updateTcpEndpoint(const QString& host, qint64 port) {
    if (!_alive() || !_selectedPrinterRef || !canEditTcpEndpoint()) {
        return false;
    }
    const QString trimmed = host.trimmed();
    // The host is judged after trimming, so one made of spaces is refused; nothing has been stored
    // at this point.
    if (trimmed.isEmpty() || !validPort(port)) {
        _error = kTcpEndpointInvalid;
        notifyListeners();
        return false;
    }
    // Copied once so that reading the draft, saving it and selecting the output all concern the
    // same printer.
    const PresetRef printerRef = *_selectedPrinterRef;
    try {
        const records::PresetEditorDraft draft =
            _repository.editorDraft(PresetKind::printer, printerRef);
        const auto* printer = std::get_if<records::PrinterPresetEditorDraft>(&draft);
        // The draft is a variant over preset kinds, so it may hold something other than a printer.
        if (printer == nullptr) {
            _error = kPrinterDraftUnavailable;
            notifyListeners();
            return false;
        }
        _repository.saveEditorDraft(
            printer->copyWith({.tcpHost = trimmed, .tcpPort = static_cast<int>(port)}), false);
        // Updated only after the save succeeded; a throw above leaves the previous endpoint in
        // place.
        _tcpHost = trimmed;
        _tcpPort = static_cast<int>(port);
    } catch (...) {
        _fail(std::current_exception());
        return false;
    }
    // The endpoint is stored now; a failure to select it is reported in error() alone.
    _selectOutput(printerRef, PresetOutputTarget::physicalQueue,
                  TcpOutputTarget{trimmed, _tcpPort});
    return true;
}

void WorkspaceDockViewModel::saveLocalSettings() {
    if (!_alive()) {
        return;
    }
    try {
        // A missing callback counts as a failed save, just like one that returns false.
        const bool saved = _saveSettings && _saveSettings();
        if (!_alive()) {
            return;
        }
        if (!saved) {
            // Thrown inside the try block so that a refusal and an exception from the callback
            // share the handler below.
            throw core::StateError(QStringLiteral("Unable to save the current print settings."));
        }
        // The dock's own settings are written only after the print settings were saved, and the
        // dirty flag falls only when both steps succeeded.
        _repository.saveWorkspaceLocalSettings(true, _dockWidth);
        _localSettingsDirty = false;
        _error.reset();
    } catch (...) {
        // The exception may come from a callback that disposed this object, so its state is left
        // alone in that case.
        if (!_alive()) {
            return;
        }
        // Stays dirty without a retry: the next change schedules the next save.
        _error = core::errorText(std::current_exception());
    }
    notifyListeners();
}

void WorkspaceDockViewModel::setCategory(WorkspaceSettingsCategory category) {
    if (!_alive() || category == _category) {
        return;
    }
    _category = category;
    notifyListeners();
}

void WorkspaceDockViewModel::resizeBy(double dx) {
    if (!_alive()) {
        return;
    }
    // At a limit the clamped width equals the current one, so dragging further neither schedules a
    // save nor notifies.
    const double width = core::clampTolerant(_dockWidth + dx, kMinDockWidth, kMaxDockWidth);
    if (width == _dockWidth) {
        return;
    }
    _dockWidth = width;
    _markDirty();
    notifyListeners();
}

void WorkspaceDockViewModel::openConnectionMenu() {
    if (_alive()) {
        _connectionMenu.open();
    }
}

void WorkspaceDockViewModel::dispose() {
    // Cancelled first so that no save starts during teardown; a save still waiting is dropped, not
    // run early.
    _autoSaveTimer.cancel();
    _connectionMenu.dispose();
    Observable::dispose();
}

void WorkspaceDockViewModel::_applyNativeState(const records::WorkspacePresetLocalState& state,
                                               bool applyWidth) {
    // A printer that is not a user preset counts as no selection, and ink and quality are then
    // cleared too because they belong to a printer.
    _selectedPrinterRef = isUser(state.printerRef) ? state.printerRef : std::nullopt;
    _queueName = state.queueName;
    _queueAvailable = state.queueAvailable && !state.queueName.isEmpty();
    _selectedInkRef = _selectedPrinterRef ? state.inkRef : std::nullopt;
    _selectedQualityRef = _selectedPrinterRef ? state.qualityRef : std::nullopt;
    // Must come before the output target is chosen, since a TCP target copies the host and port
    // loaded here.
    _loadTcpEndpoint(_selectedPrinterRef);
    if (applyWidth) {
        _dockWidth = core::clampTolerant(state.dockWidth, kMinDockWidth, kMaxDockWidth);
    }
    // Printing to a file wins over the printer's class, and the class over the queue. A queue
    // printer with an empty queue name, for example, ends as unbound even if the state calls the
    // queue available.
    if (state.outputTarget == PresetOutputTarget::printToFile) {
        _outputTarget = FileOutputTarget{};
    } else if (!usesWindowsQueue()) {
        _outputTarget = TcpOutputTarget{_tcpHost, _tcpPort};
    } else if (_queueAvailable) {
        _outputTarget = QueueOutputTarget{_queueName};
    } else {
        _outputTarget = UnboundOutputTarget{_queueName};
    }
}

void WorkspaceDockViewModel::_loadTcpEndpoint(const std::optional<PresetRef>& printerRef) {
    // Defaults go in first, and host and port are then replaced independently: a draft with a
    // blank host and port 9101 gives the default host with port 9101.
    _tcpHost = kDefaultTcpHost;
    _tcpPort = kDefaultTcpPort;
    if (!printerRef) {
        return;
    }
    try {
        const records::PresetEditorDraft draft =
            _repository.editorDraft(PresetKind::printer, *printerRef);
        if (const auto* printer = std::get_if<records::PrinterPresetEditorDraft>(&draft)) {
            const QString host = printer->tcpHost.trimmed();
            if (!host.isEmpty()) {
                _tcpHost = host;
            }
            if (validPort(printer->tcpPort)) {
                _tcpPort = printer->tcpPort;
            }
        }
    } catch (...) {
        // A printer whose draft cannot be read keeps the default endpoint.
    }
}

// Expects _printers and the applied local state to be current, because it checks the selected
// references against them.
void WorkspaceDockViewModel::_loadScopedPresets() {
    if (!isUser(_selectedPrinterRef) || !find(_printers, _selectedPrinterRef)) {
        _selectedPrinterRef.reset();
        _selectedInkRef.reset();
        _selectedQualityRef.reset();
        // Without a listed printer there is nothing to print to, so a target derived from the
        // stored state is replaced.
        _outputTarget = UnboundOutputTarget{};
    }
    // Read after the printer check, as a cleared printer must give empty lists.
    _readInks();
    _readQualities();
    // Clears the selection in memory only; the repository keeps the reference it has stored.
    if (!find(_inks, _selectedInkRef)) {
        _selectedInkRef.reset();
    }
    if (!find(_qualities, _selectedQualityRef)) {
        _selectedQualityRef.reset();
    }
}

void WorkspaceDockViewModel::_readInks() {
    // Incompatible inks are filtered out here, so a selected ink that became incompatible is also
    // dropped by _loadScopedPresets.
    _inks = _selectedPrinterRef ? compatibleInks(_repository.inks(*_selectedPrinterRef))
                                : QList<PresetItem>{};
}

void WorkspaceDockViewModel::_readQualities() {
    // Kept unfiltered, unlike the inks: an incompatible quality can stay listed and selected, but
    // selectQuality will not pick it.
    _qualities =
        _selectedPrinterRef ? _repository.qualities(*_selectedPrinterRef) : QList<PresetItem>{};
}

void WorkspaceDockViewModel::_readSupportedQueues() {
    // Only whether the read succeeds matters here: its failure fails the operation.
    (void)_repository.supportedPrinterQueues();
}

void WorkspaceDockViewModel::_reloadNativeState(bool applyWidth) {
    if (!_alive()) {
        return;
    }
    try {
        // The printers come first because _loadScopedPresets looks the selected one up in this
        // list. A throw part way keeps what was already assigned and sets the error.
        _printers = userPrinters(_repository.printers());
        _applyNativeState(_repository.workspaceLocalState(), applyWidth);
        _loadScopedPresets();
        _readSupportedQueues();
        _error.reset();
    } catch (...) {
        _error = core::errorText(std::current_exception());
    }
    notifyListeners();
}

void WorkspaceDockViewModel::_runSelection(const std::function<void()>& action, bool reloadQueues) {
    // The lambda captures by reference, which holds because _runChange calls it before returning.
    _runChange([&] {
        action();
        // Read back after the action because the repository's selection, not the requested
        // reference, decides what the dock shows.
        _applyNativeState(_repository.workspaceLocalState(), false);
        _loadScopedPresets();
        if (reloadQueues) {
            _readSupportedQueues();
        }
    });
}

void WorkspaceDockViewModel::_selectOutput(const PresetRef& printerRef, PresetOutputTarget code,
                                           const WorkspaceOutputTarget& target) {
    if (printerRef.origin() != PresetOrigin::user) {
        _fail(std::make_exception_ptr(
            core::StateError(QStringLiteral("Only user printer instances can select output."))));
        return;
    }
    _runChange([&] {
        // Stored before the member changes, so a refused selection leaves the shown target as it
        // was.
        _repository.selectOutputTarget(printerRef, code);
        _outputTarget = target;
    });
}

void WorkspaceDockViewModel::_runChange(const std::function<void()>& apply) {
    if (!_alive()) {
        return;
    }
    try {
        apply();
        // A change that failed before this point starts no autosave and rolls nothing back.
        _markDirty();
        // Cleared before the callback runs, so that an error the callback raises is the one left
        // standing.
        _error.reset();
        _configurationChanged();
        // The callback may have disposed this object, and a disposed one must not notify.
        if (!_alive()) {
            return;
        }
    } catch (...) {
        // _fail sends the notification for this path, so listeners are told once whether the
        // change succeeded or not.
        _fail(std::current_exception());
        return;
    }
    notifyListeners();
}

void WorkspaceDockViewModel::_markDirty() {
    _localSettingsDirty = true;
    _scheduleAutoSave();
}

void WorkspaceDockViewModel::_scheduleAutoSave() {
    // Replacing the handle cancels the pending timer: only the last change of a burst saves.
    _autoSaveTimer = _scheduler.after(kAutoSaveDelay, [this] { _onAutoSaveTimer(); });
}

void WorkspaceDockViewModel::_onAutoSaveTimer() {
    if (!_alive()) {
        return;
    }
    // A direct save may have cleared the flag while the timer was waiting; then there is nothing
    // left to write.
    if (_localSettingsDirty) {
        saveLocalSettings();
    }
}

void WorkspaceDockViewModel::_configurationChanged() {
    if (_alive() && _onConfigurationChanged) {
        _onConfigurationChanged();
    }
}

// Failures after disposal are swallowed, since no listener is left to show them to.
void WorkspaceDockViewModel::_fail(std::exception_ptr failure) {
    if (!_alive()) {
        return;
    }
    _error = core::errorText(std::move(failure));
    notifyListeners();
}

}  // namespace vesk::workspace
