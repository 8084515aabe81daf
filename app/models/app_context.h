// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "core/scheduler.h"

namespace vesk::ffi {
class RipFfiWrapper;
}

namespace vesk::models {

class AppState;
class JobModel;
class PresetRepository;
class PrintSettingsModel;

// The shared models of the application, handed to every screen. Each is created when first
// read, after the earlier ones its creation reads, and there is only ever one of each. They
// nest in this order: PresetRepository, RecentProjectRepository, HomeViewModel, AppRouteState,
// PrintSettingsModel, AppState, JobModel; AppState is built with the print settings, the one
// owner of whether the engine holds the edits. The observable ones are disposed with the
// context, the innermost first: JobModel, then AppState (and with it the wrapper), then the
// print settings, which call the engine no more once AppState has gone.
class AppContext : public QObject {
    Q_OBJECT

public:
    using PresetRepositoryFactory =
        std::function<std::unique_ptr<PresetRepository>(ffi::RipFfiWrapper&)>;

    // Without a factory the preset repository is the one over the engine (FfiPresetRepository).
    AppContext(core::Scheduler& scheduler, ffi::RipFfiWrapper& ffi,
               std::optional<QString> launchProjectPath,
               PresetRepositoryFactory presetRepository = nullptr, QObject* parent = nullptr);
    ~AppContext() override;

    ffi::RipFfiWrapper& ffi() const noexcept { return _ffi; }

    PresetRepository& presetRepository();
    // RecentProjectRepository, HomeViewModel and AppRouteState take their places here.
    AppState& appState();
    PrintSettingsModel& printSettingsModel();
    // Kept in step with AppState's locale on each of its notifications.
    JobModel& jobModel();

private:
    core::Scheduler& _scheduler;
    ffi::RipFfiWrapper& _ffi;
    std::optional<QString> _launchProjectPath;
    PresetRepositoryFactory _presetRepositoryFactory;

    std::unique_ptr<PresetRepository> _presetRepository;
    std::unique_ptr<AppState> _appState;
    std::unique_ptr<PrintSettingsModel> _printSettingsModel;
    std::unique_ptr<JobModel> _jobModel;
};

}  // namespace vesk::models
