// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/errors.h"
#include "core/scheduler.h"
#include "ffi/runtime_readiness.h"
#include "ffi/symbol_lookup.h"
#include "records/drop_size_fine_scan.h"
#include "records/job_info.h"
#include "records/native_preset_records.h"
#include "records/native_print_engine_options.h"
#include "records/native_printer_records.h"
#include "records/native_recent_project_row.h"
#include "records/option_item.h"
#include "records/preview_result.h"
#include "records/printer_info.h"

struct RipController;

namespace vesk::records {
class PrintSettings;
}

namespace vesk::ffi {

class EngineCallable;
class ProgressStreamController;
class RipFfi;

// The only engine interface version this application accepts.
inline constexpr int kRipFfiAbiVersion = 34;

// Reads the engine's version once and runs the binding step only when it is the accepted one;
// otherwise fails with an unsupported-operation error and never binds.
template <typename BindStep, typename VersionReader>
std::invoke_result_t<BindStep&> bindAfterRipAbiPreflight(BindStep&& bind,
                                                         VersionReader&& readVersion) {
    const int version = static_cast<int>(readVersion());
    if (version != kRipFfiAbiVersion) {
        throw core::UnsupportedError(
            QStringLiteral("Vesk Studio native ABI %1 is incompatible; expected ABI %2.")
                .arg(version)
                .arg(kRipFfiAbiVersion));
    }
    return bind();
}

// Where the engine library is found and how it is opened; tests substitute both.
struct RipLibraryLoader {
    // The resolved path of the running executable (symbolic links followed).
    std::function<QString()> executablePath;
    // Opens by full path or by bare file name; fails with the loader's error.
    std::function<SymbolLookup(const QString& pathOrName)> open;

    static RipLibraryLoader system();
};

// Starts opening the engine library that RipFfiWrapper::initialize() opens with the system
// loader, on a worker thread (see startOpeningDynamicLibrary), so that the event loop runs
// while it loads. Once, on the main thread.
void startOpeningEngineLibrary();

// The one gateway from the application to the engine library. Every operation runs on the
// event loop and calls the engine synchronously; long engine work is started and then polled
// through the scheduler. Operations of each engine area live in their own rip_ffi_wrapper_*.cpp.
class RipFfiWrapper : public QObject {
    Q_OBJECT

public:
    RipFfiWrapper(core::Scheduler& scheduler,
                  std::shared_ptr<ProgressStreamController> progressController,
                  RipLibraryLoader loader = RipLibraryLoader::system(), QObject* parent = nullptr);
    ~RipFfiWrapper() override;

    // --- Library loading (rip_ffi_wrapper.cpp) ---

    // Opens <executable folder>/../lib/libvesk_rip_ffi.so (else the bare name through the
    // loader's search), checks the interface version and structure sizes and binds the table.
    // Every step runs at once; a failure is traced and rethrown, leaving the table as it was.
    QCoro::Task<void> initialize();

    // --- Controller lifecycle and readiness (rip_ffi_wrapper_controller.cpp) ---

    // Disposes the earlier controller, then schedules an engine creation and polls it at once
    // and every 50 ms for at most 30 s. After each wait, a creation superseded by a later one, a
    // disposal or the wrapper's destruction fails at once with a state error; its request has
    // been cancelled by whoever took over, so it neither polls nor cancels it again.
    QCoro::Task<void> createControllerWithRoots(QString resourceRoot, QString userRoot,
                                                QString cacheRoot);
    // Cancels a pending creation, unregisters the readiness callback, drops the listener and
    // destroys the controller. Never fails; safe to repeat.
    void disposeController();
    // disposeController(), then closes the progress stream.
    void dispose();

    // Changes whenever the controller is installed or disposed. Code that waits compares it
    // before and after, and drops results of a controller that has gone.
    std::uint64_t controllerGeneration() const noexcept { return _controllerGeneration; }

    // ready without bindings or controller; unknown codes read as degraded.
    RuntimeReadiness runtimeReadiness();
    QString runtimeReadinessError();
    // Replaces the listener; with a controller it also registers a fresh engine callback whose
    // calls reach the listener on the event loop. Dropped by the next creation or disposal.
    void onRuntimeReadinessChanged(std::function<void()> listener);
    void retryRuntimeInitialization();

    // --- Status, progress and preferences (rip_ffi_wrapper.cpp) ---

    QString status();
    bool isBusy();
    double printProgressPercent();
    // Print progress percentages while progress polling runs; closed by dispose().
    ProgressStreamController* progressStream() const noexcept { return _progressController.get(); }

    QString unitSystem();
    QString language();
    QString themeMode();
    void setUnitSystem(const QString& unitSystem);
    void setLanguage(const QString& language);
    void setThemeMode(const QString& themeMode);

    // --- Print settings, option lists and printers (rip_ffi_wrapper_settings.cpp) ---

    // The engine's settings of the current page, driverProfileId included.
    records::PrintSettings getSettings();
    // Hands the engine a copy (driverProfileId and the effective mirror are the engine's to
    // decide); FfiException with the engine's text, or "native apply settings failed".
    bool applySettings(const records::PrintSettings& settings);
    // The engine's answer to storing its current settings.
    bool saveSettings();
    QString presetCompatibilityError();
    bool presetSelectionCompatible();
    int printCopies();
    // The engine decides what it keeps; read it back with printCopies().
    void setPrintCopies(int copies);
    QString settingsLevel();
    bool printerSetupRequired();
    bool currentPrinterProfileIsSystem();
    QString printerProfileName();
    // Option lists in the engine's order; a missing row text or a count without rows is a format
    // error.
    QList<records::OptionItem> getResolutionOptions();
    QList<records::OptionItem> getDriverOptions();
    QList<records::OptionItem> getLayerOrderOptions();
    QList<records::OptionItem> getPrinterProfileOptions();
    QList<records::OptionItem> getSystemPrinterProfileOptions();
    QList<records::PrinterInfo> enumeratePrinters();
    // The options of a printer (a preset reference text) at a resolution. A refusal raises
    // RipNativeOperationException (the engine's text or "Print engine option load failed."), a
    // malformed answer FormatException "Native print engine options are invalid.".
    records::NativePrintEngineOptions getPrintEngineOptions(const QString& printerRef,
                                                            const QString& resolution);

    // --- Projects, pages, recent projects and recovery (rip_ffi_wrapper_projects.cpp) ---
    // Operations the operator reads the outcome of answer the engine's text: "" for success;
    // for the imports only a text beginning "error:" is a failure.

    bool projectDirty();
    std::int64_t projectRevision();
    QString projectPath();
    QString projectName();
    QString projectUuid();
    bool projectQueueBindingRequired();
    bool projectPresetRemapRequired();
    QString projectPresetRemapReason();
    QStringList projectRecoveries();
    QStringList recentProjects();

    QString writeProjectRecovery();
    QString restoreProjectRecovery(const QString& recoveryPath);
    // Without a path (or with ""), the open project's recovery package.
    void discardProjectRecovery(const std::optional<QString>& recoveryPath = std::nullopt);
    // The name every new project is given; the engine keeps it until the project is saved
    // under a name of its own.
    static QString newProjectName() { return QStringLiteral("Untitled"); }
    QString newProject();
    QString saveProject();
    QString saveProjectAs(const QString& path);
    // Begins the engine's load and polls it every 16 ms without a limit; a controller that is
    // disposed or replaced meanwhile, or the wrapper destroyed (at once, then), ends it with
    // "error: Document controller was closed.".
    QCoro::Task<QString> openProjectAsync(QString path);
    QString acceptCurrentProjectPresetRemap();

    QList<records::JobInfo> getJobs();
    int activeJobIndex();
    void activateJob(int index);
    void removeJob(int index);
    QString importFile(const QString& path);
    // Loads like openProjectAsync: a path ending in ".pdf" (any case) as a page per PDF page,
    // any other as importFile's one page, loaded the same way where the engine offers it and
    // by importFile itself where not.
    QCoro::Task<QString> importFileAsync(QString path);

    QList<records::NativeRecentProjectRow> getTypedRecentProjects();
    void clearRecentProjects();
    void removeRecentProject(const QString& path);

    // --- Presets and editor drafts (rip_ffi_wrapper_presets.cpp) ---
    // Kinds and origins travel as engine codes, references as their text form; an absent owner
    // reference travels as NULL.

    // The presets of a kind in the engine's order. A non-zero status raises FfiException with
    // the engine's text or "native get presets failed"; a row missing a text is malformed.
    QList<records::NativePresetRow> getTypedPresets(int kind,
                                                    const std::optional<QString>& ownerRef);
    // RipNativeOperationException with the engine's text or "Preset draft load failed.".
    records::NativePresetEditorDraft getPresetEditorDraft(int kind, const QString& ref,
                                                          const std::optional<QString>& ownerRef);
    // Stores the draft (as a new preset with saveAs) and answers the stored preset's reference.
    // What the engine only reports (supported resolutions, editable channels, quality options,
    // layer orders) is not sent. RipNativeOperationException: "Preset draft save failed.".
    QString savePresetEditorDraft(const records::NativePresetEditorDraft& draft, bool saveAs);
    // RipNativeOperationException "Preset selection failed.".
    void selectTypedPreset(int kind, const QString& ref);
    // RipNativeOperationException with the engine's text or "Preset delete failed.".
    void deleteTypedPreset(int kind, const QString& ref);

    // --- ICC library, drivers, queues, printers, workspace state (rip_ffi_wrapper_printers.cpp)
    // ---

    // The catalogue in the engine's order, at most 4,096 entries of JSON checked strictly.
    QList<records::NativeIccProfileItem> iccProfiles();
    // Begins the engine's import and polls it every 20 ms for at most 120 s; answers the path of
    // the managed copy. A controller disposed or replaced meanwhile, or the wrapper destroyed (at
    // once, then), ends it with FfiException "ICC import controller was closed.".
    QCoro::Task<QString> importIccProfile(QString sourcePath);
    void deleteImportedIccProfile(const QString& path);
    // At most 4,096 rows each; a malformed array is a FormatException.
    QList<records::NativeDriverProfile> getDriverProfiles();
    QList<records::NativeSupportedPrinterQueue> getSupportedPrinterQueues();
    // True while the engine is discovering queues; a refresh starts a new discovery.
    bool printerQueueLoading();
    void refreshPrinterQueues();
    // The new printer's reference; RipNativeOperationException "Printer creation failed.".
    QString createUserPrinter(const records::NativePrinterCreateDraft& draft);
    records::NativeWorkspaceLocalState getWorkspaceLocalState();
    void saveWorkspaceLocalSettings(bool flag, double dockWidth);
    // Output target codes: 0 physical queue, 1 print to file.
    void selectTypedOutputTarget(const QString& printerRef, int outputTarget);

    // --- Soft-proof previews and the drop-size fine scan (rip_ffi_wrapper_preview.cpp) ---

    // Asks the engine for one plane ("color" or "white") and polls it every 20 ms for at most
    // 60 s. The empty result when the engine has nothing to show, the controller is disposed or
    // replaced meanwhile or the wrapper is destroyed (at once, then); FfiException with the
    // engine's text or "Native soft-proof rendering failed."; a time-out error; a state error for
    // more than 1 GiB of pixels and a format error for anything but 4 bytes a pixel. The engine
    // is never told when a wait ends early.
    QCoro::Task<records::PreviewResult> generatePreview(QString plane);
    // RipNativeOperationException "Drop-size fine-scan options could not be loaded." on refusal.
    records::NativeDropSizeFineScanOptions dropSizeFineScanOptions();
    // The engine's answer: the written image's path, or a text beginning "error:"; "" for none.
    // The engine does not import the image: the caller does.
    QString exportDropSizeFineScanAndImport(const records::DropSizeFineScanExportRequest& request);

    // --- Printing, progress, timing log and maintenance (rip_ffi_wrapper_printing.cpp) ---
    // A start answers the engine's status text ("" done, "error: …" refused or failed, anything
    // else a message) and leaves the output run to the engine's threads, which the progress poller
    // (every 200 ms, a last reading 300 ms after the engine goes idle) and, for print runs, the
    // timing-log poller (every 100 ms, copying the engine's timing lines to the console) follow.

    // Timing lines left from earlier work are dropped first.
    QString printPrn();
    QString savePrn(const QString& outputPath);
    // The engine's suggested print file name; "" when it suggests none.
    QString defaultOutputFileName();
    // Ends a progress run already going, its last reading too, and starts a fresh one. Ticks
    // without a controller read nothing.
    void startProgressPolling();
    // Unguarded: 0, false and 0.0 without a controller.
    int maintenanceActions();
    // True when the engine started timed work; progress is then followed.
    bool checkTimedMaintenance();
    double timedCleaningHours();
    QString setTimedCleaningHours(double hours);
    QString setAutoHeadCleanWhiteAreaMM2(int areaMM2);
    // Follows the progress, not the timing log.
    QString runMaintenance(const QString& action);

private:
    struct PendingCreate {
        std::uint64_t id;
        std::uint64_t generation;
    };

    // Conventions shared by every operation (rip_ffi_wrapper.cpp).
    // State error "FFI not initialized" or "Controller not created"; the controller otherwise.
    RipController* _ensureController() const;
    QString _stringToAppAndFree(char* text);
    QString _libraryPath() const;

    // Creation bookkeeping (rip_ffi_wrapper_controller.cpp).
    void _cancelPendingControllerCreateRequest();
    void _clearPendingControllerCreateRequest(std::uint64_t id, std::uint64_t generation);
    bool _isPendingControllerCreateRequest(std::uint64_t id, std::uint64_t generation) const;
    void _deliverRuntimeReadinessChange();

    // Projects (rip_ffi_wrapper_projects.cpp).
    using PathAction = char* (*)(RipFfi&, RipController*, char*);
    QStringList _getStringList(int (*read)(RipFfi&, RipController*, char***));
    QString _projectPathAction(PathAction action, const QString& path);
    static QCoro::Task<QString> _loadDocument(QPointer<RipFfiWrapper> self, PathAction begin,
                                              QString path);

    // ICC import (rip_ffi_wrapper_printers.cpp).
    static QCoro::Task<QString> _importIccProfile(QPointer<RipFfiWrapper> self, QString sourcePath);

    // One wait between two polls of a load, an ICC import or a preview (rip_ffi_poll_tick.h).
    class PollTick;

    // Previews (rip_ffi_wrapper_preview.cpp).
    static QCoro::Task<records::PreviewResult> _generatePreview(QPointer<RipFfiWrapper> self,
                                                                QString plane);
    // Wakes every poll waiting for its next tick; each then ends as for a closed controller.
    // Run by the destructor: the scheduler usually goes at the same time, and a wait left on its
    // timer would never end.
    void _wakePollWaits();

    // Printing (rip_ffi_wrapper_printing.cpp). Each poller run has a number; a timer of an
    // ended run does nothing, and stopping a poller cancels every timer it owns.
    QString _startPrintRun(const std::function<char*(RipController*)>& start);
    void _stopProgressPolling();
    void _progressTick(std::uint64_t run);
    void _startTimingLogPolling();
    void _stopTimingLogPolling();
    void _timingLogTick(std::uint64_t run);
    void _drainTimingLog(bool discard = false);
    void _resetTimingLog();

    std::shared_ptr<RipFfi> _ffi;
    RipController* _controller = nullptr;
    std::optional<PendingCreate> _pendingControllerCreateRequest;
    std::shared_ptr<ProgressStreamController> _progressController;
    // Printing's pollers (rip_ffi_wrapper_printing.cpp): the periodic progress and timing-log
    // timers, the last progress reading and the timing log's last drain, each owned by its run.
    core::TimerHandle _progressTimer;
    core::TimerHandle _finalProgressTimer;
    core::TimerHandle _timingLogTimer;
    core::TimerHandle _finalTimingLogTimer;
    std::uint64_t _progressRun = 0;
    core::TimePoint _progressStart{0};
    bool _progressWarned = false;
    std::uint64_t _timingLogRun = 0;
    bool _timingLogLastBusy = false;
    std::function<void()> _runtimeReadinessListener;
    std::unique_ptr<EngineCallable> _runtimeReadinessCallable;
    // Polls between two ticks.
    std::vector<PollTick*> _pollTicks;
    // The engine answers document loads in the order they began, through one poll: each load
    // polls once every load begun before it has ended.
    std::uint64_t _documentLoadsBegun = 0;
    std::uint64_t _documentLoadsEnded = 0;

    core::Scheduler& _scheduler;
    RipLibraryLoader _loader;
    std::uint64_t _controllerGeneration = 0;
};

}  // namespace vesk::ffi
