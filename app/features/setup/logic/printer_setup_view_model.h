// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/observable.h"
#include "core/scheduler.h"
#include "records/ink_preset.h"
#include "records/preset_editor_draft.h"
#include "records/preset_models.h"
#include "records/preset_ref.h"
#include "records/quality_preset.h"

namespace vesk::models {
class PresetRepository;
}

namespace vesk::setup {

// The index orders the steps and drives the step indicator.
enum class PrinterSetupStep { welcome = 0, queue = 1, remap = 2, ink = 3, finish = 4 };
// A system print queue ("cups://") or a device reached directly ("usb://", "bonjour://").
enum class PrinterConnectionMode { systemQueue = 0, direct = 1 };

// What the wizard knows about one printer it is to create, under its selection key: a queue id,
// or "custom:" and the custom driver's reference.
struct PrinterSelection {
    QString key{};
    records::PresetRef driverRef;
    QString queueId{};     // "" for the custom printer
    QString queueModel{};  // the listed queue's model when the selection was made
    records::PrinterPresetEditorDraft printerDraft;
    QString instanceName{};
    QString tcpHost{};
    std::int64_t tcpPort = 0;
    QStringList channelMapping{};
    std::set<int> lockedChannels{};  // channel numbers from 1
    QString inkId{};
    QString inkName{};
    QString qualityId{};
    QString qualityName{};
};

// One row of the finish step's summary.
struct PrinterSetupSummaryRow {
    QString key{};  // the queue id, or "custom"
    QString title{};
    QString subtitle{};

    bool operator==(const PrinterSetupSummaryRow&) const = default;
};

// The add-printer wizard: discovered queues or one custom TCP printer become user printers in
// the engine, each with a channel remap, an ink and a quality; the last one created ends as the
// engine's current printer, printing to its queue. Repository failures never leave the model:
// they land in error(). Every operation that changes state notifies once at its end; one that
// is refused changes nothing and notifies nobody, unless it says otherwise.
class PrinterSetupViewModel : public core::Observable {
    Q_OBJECT

public:
    static constexpr core::Duration kDiscoveryPollInterval{100};
    static inline const QString kCustomKeyPrefix = QStringLiteral("custom:");
    // Error codes; any other error text is a repository failure's text form.
    static inline const QString kCustomUnavailable = QStringLiteral("custom_unavailable");
    static inline const QString kDriverUnavailable = QStringLiteral("driver_unavailable");
    static inline const QString kQueueDisappeared = QStringLiteral("queue_disappeared");
    static inline const QString kDuplicateQueue = QStringLiteral("duplicate_queue");
    static inline const QString kCreateFailed = QStringLiteral("create_failed");

    // `showWelcome` is the required mode of the first start.
    PrinterSetupViewModel(core::Scheduler& scheduler, models::PresetRepository& repository,
                          bool showWelcome, QObject* parent = nullptr);
    ~PrinterSetupViewModel() override;

    // Reads the drivers, starts discovery and notifies once.
    void load();
    // Stops discovery polling and releases the listeners.
    void dispose() override;

    // --- Operations ---

    // A new discovery run; notifies.
    void refreshQueues();
    // Stored as typed; notifies.
    void setSearchQuery(const QString& query);
    // Only on the queue step before anything was created; empties every selection.
    void setConnectionMode(PrinterConnectionMode mode);
    // Selects or deselects a listed, unbound queue of the current mode.
    void toggleQueue(const QString& queueId);
    // The custom TCP printer in place of any queue; without a driver, the one chosen before or
    // the first custom driver.
    void selectCustomPrinter(std::optional<records::PresetRef> driverRef = std::nullopt);
    // Stored in the model and the active selection, unchecked; notify.
    void setInstanceName(const QString& name);
    void setTcpHost(const QString& host);
    // Any 64-bit value: a port out of 1..65535 is kept as it is and only makes the endpoint
    // invalid, so nothing narrows it into a valid-looking port.
    void setTcpPort(std::int64_t port);
    // Channel `index` from 0 takes one of records::channelInkChoices(), unless the channel is
    // locked.
    void setChannelMapping(int index, const QString& source);
    // A compatible ink of the active selection; re-picks its default quality.
    void selectInk(const QString& inkId);
    // A compatible quality of the active selection.
    void selectQuality(const QString& qualityId);
    void next();
    void back();
    // Creates what is not created yet, selects it and leaves the last printer current. False
    // with the reason in error(); printers created before a failure stay created, so a second
    // attempt does not create them twice.
    bool finish();

    // The first driver profile with that driver reference.
    std::optional<records::DriverProfile> driverForRef(const records::PresetRef& driverRef) const;

    // --- State ---

    PrinterSetupStep step() const noexcept { return _step; }
    bool showWelcome() const noexcept { return _showWelcome; }
    PrinterConnectionMode connectionMode() const noexcept { return _connectionMode; }
    const QList<records::DriverProfile>& drivers() const noexcept { return _drivers; }
    // Custom drivers in catalogue order.
    QList<records::DriverProfile> customDrivers() const;
    const QList<records::SupportedPrinterQueue>& queues() const noexcept { return _queues; }
    const QStringList& selectedQueueNames() const noexcept { return _selectedQueueIds; }
    const QList<records::InkPreset>& inks() const noexcept { return _inks; }
    const QList<records::QualityPreset>& qualities() const noexcept { return _qualities; }
    const QString& activeKey() const noexcept { return _activeKey; }
    int activeIndex() const noexcept { return _activeIndex; }
    const std::optional<records::PresetRef>& customDriverRef() const noexcept {
        return _customDriverRef;
    }
    const QString& searchQuery() const noexcept { return _searchQuery; }
    const QString& error() const noexcept { return _error; }
    const QString& instanceName() const noexcept { return _instanceName; }
    const QString& selectedInkId() const noexcept { return _selectedInkId; }
    const QString& selectedQualityId() const noexcept { return _selectedQualityId; }
    const QString& tcpHost() const noexcept { return _tcpHost; }
    std::int64_t tcpPort() const noexcept { return _tcpPort; }
    bool queueLoading() const noexcept { return _queueLoading; }
    bool refreshing() const noexcept { return _refreshing; }
    // Selection key to the user printer this run created for it.
    const std::map<QString, records::PresetRef>& createdPrinters() const noexcept {
        return _createdPrinters;
    }

    // --- Derived ---

    QStringList selectionKeys() const;
    int selectedPrinterCount() const { return int(selectionKeys().size()); }
    const PrinterSelection* selection(const QString& key) const;
    const PrinterSelection* activeSelection() const { return selection(_activeKey); }
    std::optional<records::PresetRef> selectedDriverRef() const;
    QStringList channelMapping() const;
    std::set<int> lockedChannels() const;
    bool canChangePrinterSelection() const { return _createdPrinters.empty(); }
    bool canChangeConnectionMode() const {
        return _step == PrinterSetupStep::queue && _createdPrinters.empty();
    }
    QList<records::SupportedPrinterQueue> selectedQueues() const;
    // Matching queues a user printer does not hold yet (or this run created), engine order.
    QList<records::SupportedPrinterQueue> visibleQueues() const;
    // Matching queues that other printers hold already.
    QList<records::SupportedPrinterQueue> matchingBoundQueues() const;
    std::optional<QString> currentSetupPrinterLabel() const;
    bool canContinue() const;
    bool canFinish() const;
    // One row per selected printer, in selection order. A selected queue that discovery no
    // longer lists keeps its row under the name it was chosen with.
    QList<PrinterSetupSummaryRow> finishSummary() const;

    // The part of a quality's reference after the origin, the whole text without one.
    static QString refId(const QString& ref);

private:
    bool _isCustom() const { return _customDriverRef.has_value(); }
    PrinterSelection* _state(const QString& key);
    PrinterSelection* _activeState() { return _state(_activeKey); }
    bool _matchesConnectionMode(const QString& queueId) const;
    bool _matchesQueueFilter(const records::SupportedPrinterQueue& queue) const;
    bool _isHiddenBoundQueue(const records::SupportedPrinterQueue& queue) const;
    bool _validTcpEndpoint() const;

    void _refreshQueues(bool notify);
    void _pollDiscovery();
    // The engine's loading flag; none after a failure, which ends discovery with the error.
    std::optional<bool> _queueLoadingNow();
    void _endDiscovery();
    void _readQueues();

    bool _loadState(const QString& key, const records::PresetRef& driverRef,
                    const QString& queueId);
    void _drop(const QString& key);
    void _activate(const QString& key);
    void _loadActiveState();
    void _loadQualities(PrinterSelection& state);
    QString _qualityResolution(const records::PresetRef& driverRef,
                               const records::PresetItem& quality);
    void _selectCreatedState(const PrinterSelection& state, const records::PresetRef& printer);
    bool _validateLiveQueues();
    void _setError(std::exception_ptr failure);

    core::Scheduler& _scheduler;
    models::PresetRepository& _repository;
    bool _showWelcome;

    PrinterSetupStep _step = PrinterSetupStep::welcome;
    PrinterConnectionMode _connectionMode = PrinterConnectionMode::systemQueue;
    QList<records::DriverProfile> _drivers;
    QList<records::SupportedPrinterQueue> _queues;
    QHash<QString, records::SupportedPrinterQueue> _queuesById;
    QStringList _selectedQueueIds;
    std::map<QString, PrinterSelection> _selectionStates;
    QHash<QString, QList<records::InkPreset>> _inksByKey;
    QHash<QString, QList<records::QualityPreset>> _qualitiesByKey;
    QList<records::InkPreset> _inks;
    QList<records::QualityPreset> _qualities;
    QString _activeKey;
    int _activeIndex = 0;
    std::optional<records::PresetRef> _customDriverRef;
    QString _searchQuery;
    QString _error;
    QString _instanceName;
    QString _selectedInkId;
    QString _selectedQualityId;
    QString _tcpHost = QStringLiteral("127.0.0.1");
    std::int64_t _tcpPort = 9100;
    bool _queueLoading = false;
    bool _refreshing = false;
    core::TimerHandle _pollTimer;
    std::map<QString, records::PresetRef> _createdPrinters;
};

}  // namespace vesk::setup
