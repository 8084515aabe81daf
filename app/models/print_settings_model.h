// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "core/scheduler.h"
#include "ffi/runtime_readiness.h"
#include "models/settings_sync.h"
#include "records/ink_preset.h"
#include "records/option_item.h"
#include "records/print_settings.h"
#include "records/quality_preset.h"

namespace vesk::ffi {
class RipFfiWrapper;
}

namespace vesk::models {

class PresetRepository;

// What a settings load does with edits the engine has not received yet.
enum class PendingEdits {
    // Dropped: the engine's record replaces them (a project was opened, created or restored).
    drop,
    // Pushed first; when the push fails the edited record is kept and stays pending (the engine
    // came back to ready while edits were waiting).
    keep,
};

// One setting whose current value the engine's option lists do not offer.
struct SettingMismatch {
    QString key;
    QString value;

    bool operator==(const SettingMismatch&) const = default;
};

// The print settings of the current page with everything the settings panel offers for them.
// Edits change the record at once and notify; they reach the engine lazily, through
// flushRuntimeSettings(), and this model is the one that knows whether they have (SettingsSync).
// Edits that change the configuration (option lists, compatibility, white ink) also raise
// configurationRevision(); layout edits do not.
class PrintSettingsModel : public SettingsSync {
    Q_OBJECT

public:
    static constexpr core::Duration kPrinterQueuePollInterval{100};

    // For its lifetime, the model's waiting edits are what `presets` pushes before a change.
    PrintSettingsModel(core::Scheduler& scheduler, ffi::RipFfiWrapper& ffi,
                       PresetRepository& presets, QObject* parent = nullptr);
    ~PrintSettingsModel() override;

    // --- State ---

    const records::PrintSettings& settings() const noexcept { return _settings; }
    const QList<records::OptionItem>& resolutionOptions() const noexcept {
        return _resolutionOptions;
    }
    const QList<records::OptionItem>& driverOptions() const noexcept { return _driverOptions; }
    const QList<records::OptionItem>& inputSlotOptions() const noexcept {
        return _inputSlotOptions;
    }
    const QList<records::OptionItem>& ditherOptions() const noexcept { return _ditherOptions; }
    const QList<records::OptionItem>& weaveOptions() const noexcept { return _weaveOptions; }
    const QList<records::OptionItem>& directionOptions() const noexcept {
        return _directionOptions;
    }
    bool featherSupported() const noexcept { return _featherSupported; }
    bool engineOptionsLoaded() const noexcept { return _engineOptionsLoaded; }
    // A load of the engine options has come to an end: with the options, with an error, or with
    // nothing to load (no resolution, no printer, a degraded runtime). False before the first
    // load and while the last one waits for a runtime that is still starting.
    bool engineOptionsLoadFinished() const noexcept {
        return _engineOptionsLoadRan && !(_engineOptionsWaitForRuntime && _runtimeStarting);
    }
    const QString& engineOptionsError() const noexcept { return _engineOptionsError; }
    const QList<records::OptionItem>& layerOrderOptions() const noexcept {
        return _layerOrderOptions;
    }
    bool printerSetupRequired() const noexcept { return _printerSetupRequired; }
    const QList<records::InkPreset>& inkPresets() const noexcept { return _inkPresets; }
    const QList<records::QualityPreset>& qualityPresets() const noexcept { return _qualityPresets; }
    const QString& selectedInkRef() const noexcept { return _selectedInkRef; }
    bool enginePresetCompatible() const noexcept { return _enginePresetCompatible; }
    const QString& presetCompatibilityError() const noexcept { return _presetCompatibilityError; }
    int printCopies() const noexcept { return _printCopies; }
    bool printerQueueLoading() const noexcept { return _printerQueueLoading; }
    bool waitingForPrinterQueues() const noexcept { return _waitingForPrinterQueues; }
    bool runtimeSettingsPending() const noexcept override { return _runtimeSettingsPending; }
    // Why the engine refused the last push of pending edits (its own words, e.g. the field and
    // its range); empty once nothing is left pending.
    const QString& flushRefusal() const noexcept { return _flushRefusal; }
    // The engine takes edits only while its runtime is ready; see setEngineEditable().
    bool engineEditable() const noexcept { return _engineEditable; }
    qint64 configurationRevision() const noexcept { return _configurationRevision; }

    // --- Derived ---

    // The engine's verdict, no mismatch and no engine-options error.
    bool presetSelectionCompatible() const;
    // In the order: driver, resolution, inputSlot, dither, weave, printingDirection, feather,
    // layerOrder; empty until the engine options are loaded.
    QList<SettingMismatch> engineMismatches() const;
    bool featherEnabled() const;
    bool showAutoMirrorByLayerOrder() const;
    // The effective mirror follows the layer order instead of the user's choice.
    bool layoutMirrorLocked() const;

    // --- Engine synchronisation ---

    // Pushes pending edits to the engine. False with nothing pending (nothing is called) or when
    // the engine refused them, which leaves them pending; raises the revision only when the
    // engine's compatibility verdict changed.
    bool flushRuntimeSettings();
    // flushRuntimeSettings(), answered as the operations that need the edits in the engine
    // answer (see SettingsSync).
    std::optional<QString> pushRuntimeSettings() override;
    // Forgets the pending mark; the record stays until the next load replaces it.
    void discardRuntimeSettings() override;
    // Option lists, the profile state and the printers; raises the revision.
    void loadOptions();
    // The engine's record replaces the edited one (see PendingEdits); raises the revision.
    void loadSettings(PendingEdits pending = PendingEdits::drop);
    // Flushes, then has the engine store its settings; false without storing when the flush
    // failed.
    bool saveSettings();
    // Everything again after a preset, printer or profile change, once waiting edits are
    // pushed; false, reading nothing, when the engine refused them (they stay pending).
    bool reloadAfterProfileChange();
    // Stops the queue wait before the controller goes; the queue list then counts as loading.
    void prepareForControllerDisposal();
    // Follows the engine's runtime: while it is not ready (starting, or degraded without its
    // driver data) the record is shown as the engine holds it, every setter but the preview
    // plane's changes nothing, and loads read no presets, which the engine cannot give then.
    // Notifies on a change. On at first.
    void setEngineEditable(bool editable);
    // The runtime's readiness as the main screen follows it: editable while ready (see
    // setEngineEditable()); an options load that waits for the runtime ends once the runtime is
    // no longer starting. Notifies on a change.
    void setRuntimeReadiness(ffi::RuntimeReadiness readiness);
    void dispose() override;

    // --- Setters: each marks the settings pending and notifies; "bump" also raises the
    // revision. Only while the engine is editable, except setPreviewPlane(). ---

    void setPageWidthMM(double mm);
    void setPageHeightMM(double mm);
    void setImageXMM(double mm);
    void setImageYMM(double mm);
    void setImageWidthMM(double mm);
    void setImageHeightMM(double mm);
    // With deferFfi (a live drag) only notifies; commitImageRect() then marks it pending.
    void setImageRectMM(double x, double y, double width, double height, bool deferFfi = false);
    void commitImageRect();
    void setImageRotationDegrees(qint64 degrees);
    void setImageMirrorHorizontal(bool mirror);
    void setKeepAspectRatio(bool keep);
    void setLayoutRepeatMode(const QString& mode);
    // Ignored in "fill" mode.
    void setLayoutArrayColumns(qint64 columns);
    void setLayoutArrayRows(qint64 rows);
    void setLayoutArraySpacingMM(double mm);
    // Bump:
    void setLayerOrder(const QString& order);
    void setAutoMirrorByLayerOrder(bool autoMirror);
    void setWhiteChokeMM(double mm);
    void setRemoveWhiteBackground(bool remove);
    void setWhitePlateMode(const QString& mode);
    // Only "WhiteAndColor", "WhiteOnly" and "ColorOnly"; anything else changes nothing.
    void setPrintContentMode(const QString& mode);
    // "white" for "white", else "color".
    void setPreviewPlane(const QString& plane);

    // --- Engine pass-throughs: nothing pending ---

    // The engine decides the count it keeps; raises the revision.
    void setPrintCopies(int copies);
    int maintenanceActions();
    double timedCleaningHours();
    // Notifies; the engine's text, "" when accepted.
    QString setTimedCleaningHours(double hours);
    // Rounded to whole mm², limited to 0..100000000; stored in the settings when accepted;
    // notifies either way.
    QString setAutoHeadCleanWhiteAreaMM2(double mm2);
    QString runMaintenance(const QString& action);

private:
    void _commit(bool configuration = true);
    void _notifyConfiguration();
    void _markFlushed();
    void _syncEffectiveMirrorHorizontal();
    void _syncLayoutRepeatOverflow();
    void _constrainImageToPage();
    void _loadProfileState();
    void _loadPrintEngineOptions();
    void _reloadPrinterQueuesWhenReady();
    void _reloadPrinterQueues();
    void _readCompatibility();

    core::Scheduler& _scheduler;
    ffi::RipFfiWrapper& _ffi;
    PresetRepository& _presets;

    records::PrintSettings _settings;
    QList<records::OptionItem> _resolutionOptions;
    QList<records::OptionItem> _driverOptions;
    QList<records::OptionItem> _inputSlotOptions;
    QList<records::OptionItem> _ditherOptions;
    QList<records::OptionItem> _weaveOptions;
    QList<records::OptionItem> _directionOptions;
    bool _featherSupported = false;
    bool _engineOptionsLoaded = false;
    bool _engineOptionsLoadRan = false;
    bool _engineOptionsWaitForRuntime = false;
    bool _runtimeStarting = false;
    QString _engineOptionsError;
    QList<records::OptionItem> _layerOrderOptions;
    bool _printerSetupRequired = false;
    QList<records::InkPreset> _inkPresets;
    QList<records::QualityPreset> _qualityPresets;
    QString _selectedInkRef;
    bool _enginePresetCompatible = false;
    QString _presetCompatibilityError;
    int _printCopies = 1;
    bool _printerQueueLoading = true;
    bool _waitingForPrinterQueues = false;
    bool _runtimeSettingsPending = false;
    QString _flushRefusal;
    bool _engineEditable = true;
    qint64 _configurationRevision = 0;
    core::TimerHandle _printerQueueTimer;
};

}  // namespace vesk::models
