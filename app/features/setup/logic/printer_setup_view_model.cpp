// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/logic/printer_setup_view_model.h"

#include <algorithm>
#include <exception>
#include <variant>

#include "core/errors.h"
#include "features/setup/logic/printer_setup_texts.h"
#include "models/preset_repository.h"

namespace vesk::setup {

using records::PresetKind;
using records::PresetRef;

namespace {

// setConnectionMode() goes back to these two values. Loading a selection replaces them with the
// host and port of its printer draft.
const QString kDefaultTcpHost = QStringLiteral("127.0.0.1");
constexpr std::int64_t kDefaultTcpPort = 9100;
// The upper end of the accepted ports; the lower end is 1, see _validTcpEndpoint().
constexpr std::int64_t kLargestPort = 65535;

// The entry of `ref` when it is compatible.
template <typename Preset>
std::optional<Preset> compatibleEntry(const QList<Preset>& presets, const QString& ref) {
    // An incompatible entry is passed over and the search goes on. The result is a copy, which
    // matters because callers pass in temporary lists that are gone after the call.
    for (const Preset& preset : presets) {
        if (preset.ref == ref && preset.compatible) {
            return preset;
        }
    }
    return std::nullopt;
}

}  // namespace

// Keeps references to the scheduler and the repository, so both must outlive this object. Nothing
// is read here; load() does the first reading.
PrinterSetupViewModel::PrinterSetupViewModel(core::Scheduler& scheduler,
                                             models::PresetRepository& repository, bool showWelcome,
                                             QObject* parent)
    : Observable(parent)
    , _scheduler(scheduler)
    , _repository(repository)
    , _showWelcome(showWelcome) {}

PrinterSetupViewModel::~PrinterSetupViewModel() = default;

// Cuts after the first colon only: "a:b" gives "b", "a:b:c" gives "b:c", and a text without a
// colon comes back whole.
QString PrinterSetupViewModel::refId(const QString& ref) {
    const qsizetype colon = ref.indexOf(u':');
    return colon < 0 ? ref : ref.mid(colon + 1);
}

// The dialog puts its own words for the failed creation before this, so a repository failure
// gives its message without the name of the operation.
void PrinterSetupViewModel::_setError(std::exception_ptr failure) {
    // Rethrowing is the way to find the type behind an exception_ptr. The pointer must hold an
    // exception, which it does because the callers pass std::current_exception() from inside a
    // catch block.
    try {
        std::rethrow_exception(failure);
    } catch (const core::PresetRepositoryException& error) {
        _error = error.message();
    } catch (...) {
        _error = core::errorText(std::current_exception());
    }
}

// --- Lifetime ---

void PrinterSetupViewModel::load() {
    // Cleared before the first repository call, so that a failure of the drivers or of the queue
    // refresh below is still there when listeners are told.
    _error.clear();
    try {
        _drivers = _repository.drivers();
    } catch (const core::PresetRepositoryException&) {
        // The wizard goes on without drivers: queues can still be listed, while customDrivers() is
        // empty.
        _drivers.clear();
        _setError(std::current_exception());
    }
    _step = _showWelcome ? PrinterSetupStep::welcome : PrinterSetupStep::queue;
    // Called without its own notification, so listeners hear once, after the step and the queue
    // state are both set.
    _refreshQueues(false);
    notifyListeners();
}

void PrinterSetupViewModel::dispose() {
    // The timer's callback captures `this`, so it is stopped before the base class is disposed.
    // With _refreshing false, a tick that still arrives does nothing but cancel the timer.
    _pollTimer.cancel();
    _refreshing = false;
    Observable::dispose();
}

// --- Discovery ---

void PrinterSetupViewModel::refreshQueues() {
    _refreshQueues(true);
}

// Three results: true while discovery runs, false when it is done, and nullopt when the query
// failed and _error holds the reason.
std::optional<bool> PrinterSetupViewModel::_queueLoadingNow() {
    // The loading query passes the bridge's own failures (no controller, an engine gone) on
    // unwrapped; any of them ends discovery instead of escaping every poll.
    try {
        return _repository.printerQueueLoading();
    } catch (...) {
        _setError(std::current_exception());
        return std::nullopt;
    }
}

void PrinterSetupViewModel::_refreshQueues(bool notify) {
    // Stops an earlier poll first, so that repeated refreshes do not leave several timers running.
    _pollTimer.cancel();
    _refreshing = true;
    _queueLoading = true;
    bool failed = false;
    try {
        _repository.refreshSupportedPrinterQueues();
    } catch (const core::PresetRepositoryException&) {
        _setError(std::current_exception());
        failed = true;
    }
    if (!failed) {
        const std::optional<bool> loading = _queueLoadingNow();
        // This tests whether there is an answer, not what it says: an answer of false means
        // discovery is done and is no failure.
        failed = !loading;
        _queueLoading = loading.value_or(false);
    }
    if (failed) {
        _queueLoading = false;
    }
    if (_queueLoading) {
        // Until the poll ends, _refreshing stays true and _queues keeps the list from the previous
        // reading.
        _pollTimer = _scheduler.every(kDiscoveryPollInterval, [this] { _pollDiscovery(); });
    } else {
        // Reached when discovery is already done and also after a failure; in both cases the
        // queues the repository has are still read.
        _refreshing = false;
        _readQueues();
    }
    if (notify) {
        notifyListeners();
    }
}

void PrinterSetupViewModel::_pollDiscovery() {
    // Covers a tick that comes after dispose() or after the end of discovery.
    if (!_refreshing) {
        _pollTimer.cancel();
        return;
    }
    const std::optional<bool> loading = _queueLoadingNow();
    // A failed query counts as finished here, as nullopt becomes false. Polling stops instead of
    // failing again at each interval.
    if (loading.value_or(false)) {
        return;
    }
    // Discovery is ended before the read and the notification, so listeners see the new list and
    // the finished state together.
    _endDiscovery();
    _readQueues();
    notifyListeners();
}

void PrinterSetupViewModel::_endDiscovery() {
    _pollTimer.cancel();
    _refreshing = false;
    _queueLoading = false;
}

void PrinterSetupViewModel::_readQueues() {
    try {
        // The list and its index are replaced together. Selected ids are not touched, so a
        // selected queue may be missing from the index afterwards; lookups by id have to allow for
        // that.
        _queues = _repository.supportedPrinterQueues();
    } catch (const core::PresetRepositoryException&) {
        _queues.clear();
        _setError(std::current_exception());
    }
    _queuesById.clear();
    for (const records::SupportedPrinterQueue& queue : std::as_const(_queues)) {
        // For an id that occurs twice the index keeps the later queue, while _queues keeps both.
        _queuesById.insert(queue.id, queue);
    }
}

// --- Queue lists ---

bool PrinterSetupViewModel::_matchesConnectionMode(const QString& queueId) const {
    if (_connectionMode == PrinterConnectionMode::systemQueue) {
        return queueId.startsWith(u"cups://");
    }
    return queueId.startsWith(u"usb://") || queueId.startsWith(u"bonjour://");
}

bool PrinterSetupViewModel::_matchesQueueFilter(const records::SupportedPrinterQueue& queue) const {
    if (!_matchesConnectionMode(queue.id)) {
        return false;
    }
    // The query " lab " finds a title or model containing "Lab". The id is searched only when it
    // serves as the title.
    const QString query = _searchQuery.trimmed();
    return query.isEmpty() || queueTitle(queue).contains(query, Qt::CaseInsensitive) ||
           queue.model.contains(query, Qt::CaseInsensitive);
}

bool PrinterSetupViewModel::_isHiddenBoundQueue(const records::SupportedPrinterQueue& queue) const {
    // A queue bound by a printer this wizard created stays visible, so a finish() that failed
    // halfway does not make its own selection vanish from the list.
    return queue.bound && !_createdPrinters.contains(queue.id);
}

// Shares its filter with matchingBoundQueues(): a queue that passes the filter is in exactly one
// of the two lists, decided by _isHiddenBoundQueue().
QList<records::SupportedPrinterQueue> PrinterSetupViewModel::visibleQueues() const {
    QList<records::SupportedPrinterQueue> shown;
    for (const records::SupportedPrinterQueue& queue : _queues) {
        if (_matchesQueueFilter(queue) && !_isHiddenBoundQueue(queue)) {
            shown.append(queue);
        }
    }
    return shown;
}

QList<records::SupportedPrinterQueue> PrinterSetupViewModel::matchingBoundQueues() const {
    QList<records::SupportedPrinterQueue> shown;
    for (const records::SupportedPrinterQueue& queue : _queues) {
        if (_matchesQueueFilter(queue) && _isHiddenBoundQueue(queue)) {
            shown.append(queue);
        }
    }
    return shown;
}

// Follows the order of selection, not of discovery. Ids whose queue has gone are skipped, so the
// result can be shorter than selectionKeys().
QList<records::SupportedPrinterQueue> PrinterSetupViewModel::selectedQueues() const {
    QList<records::SupportedPrinterQueue> selected;
    for (const QString& id : _selectedQueueIds) {
        if (const auto found = _queuesById.constFind(id); found != _queuesById.cend()) {
            selected.append(*found);
        }
    }
    return selected;
}

QList<records::DriverProfile> PrinterSetupViewModel::customDrivers() const {
    QList<records::DriverProfile> custom;
    for (const records::DriverProfile& driver : _drivers) {
        if (driver.printerClass == records::printer_class::custom) {
            custom.append(driver);
        }
    }
    return custom;
}

// --- Selections ---

QStringList PrinterSetupViewModel::selectionKeys() const {
    // A custom printer and selected queues exclude each other: with a custom driver its key is the
    // only one. The order of the keys is the order in which next() and back() walk the printers,
    // and _activeIndex counts in it.
    if (_customDriverRef) {
        return {kCustomKeyPrefix + _customDriverRef->value()};
    }
    return _selectedQueueIds;
}

// Returns null for an unknown key. The pointer leads into _selectionStates, so it must not be kept
// once that entry can be erased.
const PrinterSelection* PrinterSetupViewModel::selection(const QString& key) const {
    const auto found = _selectionStates.find(key);
    return found == _selectionStates.end() ? nullptr : &found->second;
}

PrinterSelection* PrinterSetupViewModel::_state(const QString& key) {
    const auto found = _selectionStates.find(key);
    return found == _selectionStates.end() ? nullptr : &found->second;
}

std::optional<PresetRef> PrinterSetupViewModel::selectedDriverRef() const {
    const PrinterSelection* state = activeSelection();
    return state ? std::optional(state->driverRef) : std::nullopt;
}

QStringList PrinterSetupViewModel::channelMapping() const {
    const PrinterSelection* state = activeSelection();
    return state ? state->channelMapping : QStringList();
}

std::set<int> PrinterSetupViewModel::lockedChannels() const {
    const PrinterSelection* state = activeSelection();
    return state ? state->lockedChannels : std::set<int>();
}

std::optional<records::DriverProfile> PrinterSetupViewModel::driverForRef(
    const PresetRef& driverRef) const {
    // Ids are compared only for refs of driver origin, so a preset of another origin with an equal
    // id is not mistaken for a driver.
    if (driverRef.origin() != records::PresetOrigin::driver) {
        return std::nullopt;
    }
    for (const records::DriverProfile& driver : _drivers) {
        if (driver.id == driverRef.id()) {
            return driver;
        }
    }
    return std::nullopt;
}

std::optional<QString> PrinterSetupViewModel::currentSetupPrinterLabel() const {
    const PrinterSelection* state = activeSelection();
    if (state == nullptr) {
        return std::nullopt;
    }
    if (!_isCustom()) {
        const auto found = _queuesById.constFind(state->queueId);
        // When the queue has dropped out of the last reading, the instance name stands in for its
        // title.
        return found != _queuesById.cend() ? queueTitle(*found) : state->instanceName;
    }
    const std::optional<records::DriverProfile> driver = driverForRef(state->driverRef);
    return driver ? std::optional(driver->name) : std::nullopt;
}

void PrinterSetupViewModel::toggleQueue(const QString& queueId) {
    const auto queue = _queuesById.constFind(queueId);
    // Once a printer has been created the selection is frozen, because finish() matches
    // _createdPrinters to it by key when it is run again. A bound queue or one of the other mode
    // is ignored too, without a notification.
    if (!_createdPrinters.empty() || queue == _queuesById.cend() || queue->bound ||
        !_matchesConnectionMode(queueId)) {
        return;
    }
    if (_selectedQueueIds.contains(queueId)) {
        _selectedQueueIds.removeAll(queueId);
        _drop(queueId);
        if (_activeKey == queueId) {
            // With "a" and "b" selected and "a" active, removing "a" makes "b" active. Removing
            // the last one leaves an empty key, for which _loadActiveState() clears the shown
            // fields.
            _activeKey = _selectedQueueIds.isEmpty() ? QString() : _selectedQueueIds.first();
            _loadActiveState();
        }
        _customDriverRef.reset();
        _error.clear();
    } else if (_loadState(queueId, queue->driverRef, queueId)) {
        // Reached only with the state loaded. When loading fails the selection stays as it was,
        // and _error says why.
        _selectedQueueIds.append(queueId);
        _activate(queueId);
        _customDriverRef.reset();
        _error.clear();
    }
    notifyListeners();
}

void PrinterSetupViewModel::selectCustomPrinter(std::optional<PresetRef> driverRef) {
    if (!_createdPrinters.empty()) {
        return;
    }
    // An explicit driver comes first, then the custom driver chosen before. With neither, the loop
    // below takes the first custom driver.
    const std::optional<PresetRef> wanted = driverRef ? driverRef : _customDriverRef;
    std::optional<PresetRef> chosen;
    for (const records::DriverProfile& driver : customDrivers()) {
        const PresetRef candidate(records::PresetOrigin::driver, driver.id);
        if (!wanted || candidate == *wanted) {
            chosen = candidate;
            break;
        }
    }
    if (!chosen) {
        // The present selection is kept; only the error changes.
        _error = kCustomUnavailable;
    } else {
        const QString key = kCustomKeyPrefix + chosen->value();
        if (_loadState(key, *chosen, QString())) {
            // The queues are given up only after the custom state has loaded, so a failure leaves
            // them selected.
            _selectedQueueIds.clear();
            // Removes each state except the new one, along with its inks and qualities, so the
            // three maps keep the same keys. erase() returns the next entry, which is why the loop
            // header does not advance.
            for (auto it = _selectionStates.begin(); it != _selectionStates.end();) {
                if (it->first == key) {
                    ++it;
                    continue;
                }
                _inksByKey.remove(it->first);
                _qualitiesByKey.remove(it->first);
                it = _selectionStates.erase(it);
            }
            _customDriverRef = chosen;
            _activate(key);
            _error.clear();
        }
    }
    notifyListeners();
}

void PrinterSetupViewModel::setConnectionMode(PrinterConnectionMode mode) {
    // Picking the current mode again does nothing, except with a custom printer, where it is the
    // way back to the queues.
    if (!canChangeConnectionMode() || (mode == _connectionMode && !_isCustom())) {
        return;
    }
    _connectionMode = mode;
    _selectedQueueIds.clear();
    _selectionStates.clear();
    _inksByKey.clear();
    _qualitiesByKey.clear();
    _customDriverRef.reset();
    _activeKey.clear();
    _activeIndex = 0;
    // Reset here because _loadActiveState() leaves host and port alone when there is no active
    // selection.
    _tcpHost = kDefaultTcpHost;
    _tcpPort = kDefaultTcpPort;
    _error.clear();
    _loadActiveState();
    notifyListeners();
}

void PrinterSetupViewModel::setSearchQuery(const QString& query) {
    // This narrows the lists only; a selected queue that no longer matches stays selected.
    _searchQuery = query;
    notifyListeners();
}

void PrinterSetupViewModel::setInstanceName(const QString& name) {
    _instanceName = name;
    // The name goes into the shown field and into the active state. _loadActiveState() copies the
    // state over the field at each switch, so a name kept in the field alone would be lost. Host
    // and port follow the same rule.
    if (PrinterSelection* state = _activeState()) {
        state->instanceName = name;
    }
    notifyListeners();
}

void PrinterSetupViewModel::setTcpHost(const QString& host) {
    _tcpHost = host;
    if (PrinterSelection* state = _activeState()) {
        state->tcpHost = host;
    }
    notifyListeners();
}

void PrinterSetupViewModel::setTcpPort(std::int64_t port) {
    // Stored as given: 70000 is kept, and _validTcpEndpoint() then holds a custom printer back.
    _tcpPort = port;
    if (PrinterSelection* state = _activeState()) {
        state->tcpPort = port;
    }
    notifyListeners();
}

bool PrinterSetupViewModel::_loadState(const QString& key, const PresetRef& driverRef,
                                       const QString& queueId) {
    // A state that exists is kept with the user's edits instead of being read again.
    if (_selectionStates.contains(key)) {
        return true;
    }
    try {
        const records::PresetEditorDraft draft =
            _repository.editorDraft(PresetKind::printer, driverRef);
        // The draft can hold other kinds of preset; without a printer in it there is nothing to
        // set up.
        const auto* printer = std::get_if<records::PrinterPresetEditorDraft>(&draft);
        if (printer == nullptr) {
            _error = kDriverUnavailable;
            return false;
        }
        PrinterSelection state{
            .key = key, .driverRef = driverRef, .queueId = queueId, .printerDraft = *printer};
        const auto queue = _queuesById.constFind(queueId);
        if (queue != _queuesById.cend()) {
            // Remembered so that _validateLiveQueues() can tell whether the id still belongs to
            // the same model.
            state.queueModel = queue->model;
        }
        // The name starts as the draft's for a custom printer, as the queue's title for a known
        // queue, and as the bare id otherwise.
        state.instanceName = queueId.isEmpty()             ? printer->name
                             : queue != _queuesById.cend() ? queueTitle(*queue)
                                                           : queueId;
        state.tcpHost = printer->tcpHost;
        state.tcpPort = printer->tcpPort;
        state.channelMapping = printer->channelMapping;
        state.lockedChannels = printer->lockedChannels;
        QList<records::InkPreset> inks;
        for (const records::PresetItem& row : _repository.inks(driverRef)) {
            inks.append({row.ref.value(), row.name, row.detail, row.compatible});
        }
        // Both maps are filled after the last repository call, so a failure in between leaves no
        // half-loaded selection behind.
        _inksByKey.insert(key, inks);
        _selectionStates.emplace(key, std::move(state));
        return true;
    } catch (const core::PresetRepositoryException&) {
        _setError(std::current_exception());
        return false;
    }
}

void PrinterSetupViewModel::_drop(const QString& key) {
    _selectionStates.erase(key);
    _inksByKey.remove(key);
    _qualitiesByKey.remove(key);
}

void PrinterSetupViewModel::_activate(const QString& key) {
    _activeKey = key;
    _loadActiveState();
}

void PrinterSetupViewModel::_loadActiveState() {
    PrinterSelection* state = _activeState();
    if (state == nullptr) {
        // Without a selection the shown fields are emptied, so no ink or quality of an earlier
        // printer can satisfy canContinue().
        _inks.clear();
        _qualities.clear();
        _instanceName.clear();
        _selectedInkId.clear();
        _selectedQualityId.clear();
        return;
    }
    _inks = _inksByKey.value(_activeKey);
    // Also true when no ink has been chosen yet. A quality belongs to its ink, so it goes together
    // with the ink.
    if (!compatibleEntry(_inks, state->inkId)) {
        state->inkId.clear();
        state->inkName.clear();
        state->qualityId.clear();
        state->qualityName.clear();
    }
    // Qualities are loaded only when the key has none stored. _loadQualities() also picks the
    // default, so loading again on each switch would overwrite the user's choice.
    if (!state->inkId.isEmpty() && !_qualitiesByKey.contains(_activeKey)) {
        _loadQualities(*state);
    }
    _qualities = _qualitiesByKey.value(_activeKey);
    _instanceName = state->instanceName;
    // Copied after the possible load above, which may have set the quality in the state.
    _selectedInkId = state->inkId;
    _selectedQualityId = state->qualityId;
    _tcpHost = state->tcpHost;
    _tcpPort = state->tcpPort;
}

// Reads the qualities for the state's ink, stores them under its key and preselects one. The
// wanted default wins if it is compatible, otherwise the first compatible quality.
void PrinterSetupViewModel::_loadQualities(PrinterSelection& state) {
    QList<records::QualityPreset> qualities;
    try {
        // As the chosen ink prints them, so the mark is the workspace's verdict for the pair.
        const QList<records::PresetItem> rows =
            state.inkId.isEmpty()
                ? _repository.qualities(state.driverRef)
                : _repository.qualitiesForInk(state.driverRef, PresetRef::parse(state.inkId));
        for (const records::PresetItem& row : rows) {
            qualities.append({row.ref.value(), row.name, _qualityResolution(state.driverRef, row),
                              row.compatible});
        }
    } catch (const core::PresetRepositoryException&) {
        // The stored empty list counts as loaded, so switching printers does not repeat the failed
        // read; choosing an ink does.
        _qualitiesByKey.insert(state.key, {});
        _qualities.clear();
        _setError(std::current_exception());
        return;
    }
    _qualitiesByKey.insert(state.key, qualities);
    _qualities = qualities;
    const QString& wanted = state.printerDraft.defaultQualityId;
    const records::QualityPreset* chosen = nullptr;
    for (const records::QualityPreset& quality : std::as_const(_qualities)) {
        if (!quality.compatible) {
            continue;
        }
        // The default may be written as a full ref or as the bare id, so "fine" also matches
        // "x:fine". With compatible "x:draft" and "x:fine" the second is chosen; were "x:fine"
        // incompatible, it would be "x:draft".
        if (quality.ref == wanted || refId(quality.ref) == wanted) {
            chosen = &quality;
            break;
        }
        chosen = chosen ? chosen : &quality;
    }
    // With no compatible quality the selection is empty, and canContinue() stays false at the ink
    // step.
    if (chosen == nullptr) {
        state.qualityId.clear();
        state.qualityName.clear();
        _selectedQualityId.clear();
        return;
    }
    state.qualityId = chosen->ref;
    state.qualityName = chosen->name;
    _selectedQualityId = chosen->ref;
}

QString PrinterSetupViewModel::_qualityResolution(const PresetRef& driverRef,
                                                  const records::PresetItem& quality) {
    try {
        const records::PresetEditorDraft draft =
            _repository.editorDraft(PresetKind::quality, quality.ref, driverRef);
        const auto* editable = std::get_if<records::QualityPresetEditorDraft>(&draft);
        return editable ? editable->resolution : QString();
    } catch (const core::PresetRepositoryException&) {
        // The resolution is an extra for display: if it cannot be read, the quality is still
        // listed, with an empty text.
        return {};
    }
}

void PrinterSetupViewModel::setChannelMapping(int index, const QString& source) {
    PrinterSelection* state = _activeState();
    // The index counts from 0 but locked channels are numbered from 1, so index 2 is refused when
    // channel 3 is locked. A source outside channelInkChoices() is refused as well.
    if (state == nullptr || index < 0 || index >= state->channelMapping.size() ||
        state->lockedChannels.contains(index + 1) ||
        !records::channelInkChoices().contains(source)) {
        return;
    }
    state->channelMapping[index] = source;
    notifyListeners();
}

void PrinterSetupViewModel::selectInk(const QString& inkId) {
    PrinterSelection* state = _activeState();
    if (state == nullptr) {
        return;
    }
    const std::optional<records::InkPreset> ink =
        compatibleEntry(_inksByKey.value(_activeKey), inkId);
    // An unknown or incompatible ref changes nothing and notifies nobody.
    if (!ink) {
        return;
    }
    state->inkId = ink->ref;
    state->inkName = ink->name;
    _selectedInkId = ink->ref;
    // Cleared before the qualities are loaded, so that a failure of that load remains visible.
    _error.clear();
    // The list depends on the ink, so it is read anew, and the preselection there replaces an
    // earlier quality choice.
    _loadQualities(*state);
    notifyListeners();
}

void PrinterSetupViewModel::selectQuality(const QString& qualityId) {
    PrinterSelection* state = _activeState();
    if (state == nullptr) {
        return;
    }
    const std::optional<records::QualityPreset> quality =
        compatibleEntry(_qualitiesByKey.value(_activeKey), qualityId);
    if (!quality) {
        return;
    }
    state->qualityId = quality->ref;
    state->qualityName = quality->name;
    _selectedQualityId = quality->ref;
    notifyListeners();
}

// --- Steps ---

bool PrinterSetupViewModel::_validTcpEndpoint() const {
    // Accepts ports 1 to 65535; 0 and 65536 fail. finish() depends on this range when it narrows
    // the port to int.
    return !_tcpHost.trimmed().isEmpty() && _tcpPort > 0 && _tcpPort <= kLargestPort;
}

bool PrinterSetupViewModel::canContinue() const {
    switch (_step) {
        case PrinterSetupStep::welcome:
        case PrinterSetupStep::remap:
            return true;
        case PrinterSetupStep::queue: {
            // This step checks the active selection alone; canFinish() checks each of them before
            // anything is created.
            const PrinterSelection* state = activeSelection();
            return !selectionKeys().isEmpty() && state != nullptr &&
                   !state->instanceName.trimmed().isEmpty() &&
                   (!_isCustom() || _validTcpEndpoint());
        }
        case PrinterSetupStep::ink:
            return !_selectedInkId.isEmpty() && !_selectedQualityId.isEmpty();
        case PrinterSetupStep::finish:
            return canFinish();
    }
    return false;
}

bool PrinterSetupViewModel::canFinish() const {
    const QStringList keys = selectionKeys();
    // The test for no keys is needed because all_of() is true for an empty list.
    if (keys.isEmpty() || (_isCustom() && !_validTcpEndpoint())) {
        return false;
    }
    return std::all_of(keys.cbegin(), keys.cend(), [this](const QString& key) {
        const PrinterSelection* state = selection(key);
        return state != nullptr && !state->instanceName.trimmed().isEmpty() &&
               !state->inkId.trimmed().isEmpty() && !state->qualityId.trimmed().isEmpty();
    });
}

// With two printers the path is queue, remap and ink of the first, remap and ink of the second,
// then finish. _activeIndex says which printer the remap and ink steps are for.
void PrinterSetupViewModel::next() {
    if (!canContinue()) {
        return;
    }
    const QStringList keys = selectionKeys();
    switch (_step) {
        case PrinterSetupStep::welcome:
            _step = PrinterSetupStep::queue;
            break;
        case PrinterSetupStep::queue:
            _activeIndex = 0;
            // The queue step leaves the last toggled printer active, so the walk has to switch to
            // the first. canContinue() has made sure that there is one.
            _activate(keys.first());
            _step = PrinterSetupStep::remap;
            break;
        case PrinterSetupStep::remap:
            _step = PrinterSetupStep::ink;
            break;
        case PrinterSetupStep::ink:
            // With two keys, index 0 leads on to the second printer, as 1 < 2; index 1 leads to
            // the finish step.
            if (_activeIndex + 1 < keys.size()) {
                ++_activeIndex;
                _activate(keys.at(_activeIndex));
                _step = PrinterSetupStep::remap;
            } else {
                _step = PrinterSetupStep::finish;
            }
            break;
        case PrinterSetupStep::finish:
            break;
    }
    notifyListeners();
}

// Walks the path of next() in reverse: from the remap step of the second printer it returns to the
// ink step of the first.
void PrinterSetupViewModel::back() {
    const QStringList keys = selectionKeys();
    switch (_step) {
        case PrinterSetupStep::welcome:
            return;
        case PrinterSetupStep::queue:
            if (_showWelcome) {
                _step = PrinterSetupStep::welcome;
            }
            break;
        case PrinterSetupStep::remap:
            if (_activeIndex == 0) {
                _step = PrinterSetupStep::queue;
            } else {
                --_activeIndex;
                _activate(keys.value(_activeIndex));
                _step = PrinterSetupStep::ink;
            }
            break;
        case PrinterSetupStep::ink:
            _step = PrinterSetupStep::remap;
            break;
        case PrinterSetupStep::finish:
            if (!keys.isEmpty()) {
                // The finish step belongs to no single printer, so going back picks the last one:
                // three keys give index 2.
                _activeIndex = int(keys.size()) - 1;
                _activate(keys.last());
            }
            _step = PrinterSetupStep::ink;
            break;
    }
    notifyListeners();
}

QList<PrinterSetupSummaryRow> PrinterSetupViewModel::finishSummary() const {
    QList<PrinterSetupSummaryRow> rows;
    if (_isCustom()) {
        // A custom printer has no queue id, so its single row carries a fixed one, with the
        // instance name as title and the driver's name below.
        rows.append({QStringLiteral("custom"), _instanceName,
                     currentSetupPrinterLabel().value_or(QString())});
        return rows;
    }
    for (const QString& id : _selectedQueueIds) {
        const PrinterSelection* state = selection(id);
        const auto queue = _queuesById.constFind(id);
        // The queue's title comes first, then the instance name if the queue has gone, then the
        // id, so a row is not left without a title for want of a queue.
        const QString title = queue != _queuesById.cend() ? queueTitle(*queue)
                              : state != nullptr          ? state->instanceName
                                                          : id;
        rows.append(
            {id, title, state ? joinedNonEmpty({state->inkName, state->qualityName}) : QString()});
    }
    return rows;
}

// --- Finish ---

bool PrinterSetupViewModel::_validateLiveQueues() {
    if (_isCustom()) {
        return true;
    }
    QList<records::SupportedPrinterQueue> live;
    try {
        // Read afresh into a local list, since the queues may have changed after the last
        // discovery; _queues and its index stay as they are.
        live = _repository.supportedPrinterQueues();
    } catch (const core::PresetRepositoryException&) {
        _setError(std::current_exception());
        notifyListeners();
        return false;
    }
    for (const QString& id : std::as_const(_selectedQueueIds)) {
        const records::SupportedPrinterQueue* match = nullptr;
        // Matches are counted because an id that occurs twice no longer points to one queue; it is
        // reported like one that has gone.
        int matches = 0;
        for (const records::SupportedPrinterQueue& queue : std::as_const(live)) {
            if (queue.id == id) {
                match = &queue;
                ++matches;
            }
        }
        const PrinterSelection* state = selection(id);
        // The id alone is not enough: driver and model must equal what was stored at selection,
        // with case and outer spaces of the model ignored. Testing the count first keeps `match`
        // from being used while null.
        const bool same =
            matches == 1 && state != nullptr && _matchesConnectionMode(id) &&
            match->driverRef == state->driverRef &&
            match->model.trimmed().compare(state->queueModel.trimmed(), Qt::CaseInsensitive) == 0;
        if (!same) {
            _error = kQueueDisappeared;
        } else if (match->bound && !_createdPrinters.contains(id)) {
            // A bound queue is a duplicate unless this wizard bound it itself, as happens when
            // finish() is run again after a partial failure.
            _error = kDuplicateQueue;
        } else {
            continue;
        }
        notifyListeners();
        return false;
    }
    return true;
}

void PrinterSetupViewModel::_selectCreatedState(const PrinterSelection& state,
                                                const PresetRef& printer) {
    // canFinish() has required an ink and a quality for each selection, so neither id is empty
    // when it is parsed.
    _repository.select(PresetKind::printer, printer);
    _repository.select(PresetKind::ink, PresetRef::parse(state.inkId));
    _repository.select(PresetKind::quality, PresetRef::parse(state.qualityId));
}

// Can be run again after a failure. If the first of two printers was created and the second
// failed, the next run finds the first in _createdPrinters, only selects it, and creates the
// second.
bool PrinterSetupViewModel::finish() {
    if (!canFinish() || !_validateLiveQueues()) {
        return false;
    }
    try {
        const QStringList keys = selectionKeys();
        for (const QString& key : keys) {
            // canFinish() has found a state for each key, so the pointer is not null here.
            const PrinterSelection& state = *selection(key);
            auto created = _createdPrinters.find(key);
            if (created == _createdPrinters.end()) {
                records::PrinterCreateDraft draft{
                    .driverRef = state.driverRef,
                    .name = state.instanceName.trimmed(),
                    .queueId = state.queueId,
                    .channelMapping = state.channelMapping,
                    .defaultQualityId = refId(state.qualityId),
                };
                if (_isCustom()) {
                    // canFinish() has checked the port's range: narrowing keeps its value.
                    draft.tcpHost = _tcpHost.trimmed();
                    draft.tcpPort = static_cast<int>(_tcpPort);
                }
                // Recorded as soon as the printer exists and before it is selected, so a failing
                // selection does not lead to a second printer on the next run.
                created = _createdPrinters.emplace(key, _repository.createPrinter(draft)).first;
            }
            _selectCreatedState(state, created->second);
        }
        const QString& last = keys.last();
        const PresetRef printer = _createdPrinters.at(last);
        _selectCreatedState(*selection(last), printer);
        // Only the last printer gets the output target, as it is the one left selected.
        _repository.selectOutputTarget(printer, records::PresetOutputTarget::physicalQueue);
        // The local settings are saved with the values just read, so saving does not alter them.
        const records::WorkspacePresetLocalState local = _repository.workspaceLocalState();
        _repository.saveWorkspaceLocalSettings(local.localSettingsFlag, local.dockWidth);
    } catch (const core::PresetRepositoryException&) {
        _setError(std::current_exception());
        notifyListeners();
        return false;
    } catch (...) {
        // Anything but a repository failure is reported by a fixed code, without the exception's
        // own text.
        _error = kCreateFailed;
        notifyListeners();
        return false;
    }
    _error.clear();
    notifyListeners();
    return true;
}

}  // namespace vesk::setup
