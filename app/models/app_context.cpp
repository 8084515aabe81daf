// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/app_context.h"

#include "core/task.h"
#include "models/app_state.h"
#include "models/ffi_preset_repository.h"
#include "models/job_model.h"
#include "models/preset_repository.h"
#include "models/print_settings_model.h"

namespace vesk::models {

namespace {

// Builds the shared models on first read and takes them down in a fixed order. Each getter fetches
// what it needs through the other getters first, so reading jobModel() on a fresh context makes
// the preset repository, the print settings, AppState and then JobModel. On the way down each
// observable model is disposed before it is deleted, and one that was never read is skipped.
template <typename Model>
void disposeModel(std::unique_ptr<Model>& model) {
    if (model) {
        model->dispose();
        model.reset();
    }
}

}  // namespace

AppContext::AppContext(core::Scheduler& scheduler, ffi::RipFfiWrapper& ffi,
                       std::optional<QString> launchProjectPath,
                       PresetRepositoryFactory presetRepository, QObject* parent)
    : QObject(parent)
    , _scheduler(scheduler)
    , _ffi(ffi)
    , _launchProjectPath(std::move(launchProjectPath))
    , _presetRepositoryFactory(std::move(presetRepository)) {}

// The order is spelled out because the members' own reverse order would delete the print settings
// before AppState, which holds a reference to them.
AppContext::~AppContext() {
    disposeModel(_jobModel);
    disposeModel(_appState);
    disposeModel(_printSettingsModel);
    _presetRepository.reset();
}

PresetRepository& AppContext::presetRepository() {
    if (!_presetRepository) {
        _presetRepository = _presetRepositoryFactory ? _presetRepositoryFactory(_ffi)
                                                     : std::make_unique<FfiPresetRepository>(
                                                           RipPresetGateway(_ffi), _ffi);
    }
    return *_presetRepository;
}

AppState& AppContext::appState() {
    if (!_appState) {
        PrintSettingsModel& settings = printSettingsModel();
        // The null clock makes AppState fall back to its own default clock.
        _appState = std::make_unique<AppState>(_scheduler, _ffi, settings, _launchProjectPath,
                                               nullptr, this);
    }
    return *_appState;
}

PrintSettingsModel& AppContext::printSettingsModel() {
    if (!_printSettingsModel) {
        PresetRepository& presets = presetRepository();
        _printSettingsModel = std::make_unique<PrintSettingsModel>(_scheduler, _ffi, presets, this);
    }
    return *_printSettingsModel;
}

JobModel& AppContext::jobModel() {
    if (!_jobModel) {
        AppState& state = appState();
        _jobModel = std::make_unique<JobModel>(_scheduler, _ffi, printSettingsModel(), this);
        // state is itself a reference, so the capture refers to the AppState and stays valid after
        // this function returns.
        const auto bringInStep = [this, &state] {
            // An engine failure while reloading the rows must not break AppState's round.
            core::runGuarded([this, &state] { _jobModel->syncUiLocale(state.localeOverride()); });
        };
        // With the job model as context object, Qt drops the connection when that model is
        // deleted.
        connect(&state, &AppState::changed, _jobModel.get(), bringInStep);
        // AppState may already hold a locale by now, and no notification would repeat it.
        bringInStep();
    }
    return *_jobModel;
}

}  // namespace vesk::models
