// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/maintenance/logic/maintenance_view_model.h"

#include "abi/rip_setting_choices.h"
#include "core/errors.h"
#include "ffi/engine_answer.h"
#include "models/app_state.h"
#include "models/maintenance_lock.h"
#include "models/print_settings_model.h"

namespace vesk::maintenance {

namespace {

constexpr double kSquareMillimetresPerSquareMetre = 1000000;
constexpr double kSquareMillimetresPerSquareFoot = 92903.04;

}  // namespace

const QList<MaintenanceAction>& maintenanceActionTable() {
    static const QList<MaintenanceAction> table = [] {
        QList<MaintenanceAction> actions;
        for (const rip_choice::MaintenanceChoice& action : rip_choice::kMaintenanceActions) {
            actions.append({action.bit, QString::fromLatin1(action.name)});
        }
        return actions;
    }();
    return table;
}

QList<MaintenanceAction> maintenanceActionsFor(int bits) {
    QList<MaintenanceAction> actions;
    for (const MaintenanceAction& action : maintenanceActionTable()) {
        if ((bits & action.bit) != 0) {
            actions.append(action);
        }
    }
    return actions;
}

AreaUnit areaUnitFor(const QString& unitSystem) {
    if (unitSystem == u"imperial") {
        return {QStringLiteral("ft²"), kSquareMillimetresPerSquareFoot};
    }
    return {QStringLiteral("m²"), kSquareMillimetresPerSquareMetre};
}

MaintenanceViewModel::MaintenanceViewModel(models::MaintenanceLock& lock,
                                           models::PrintSettingsModel* printSettings,
                                           models::AppState* appState, QObject* parent)
    : Observable(parent), _lock(lock), _printSettings(printSettings), _appState(appState) {
    _watch(&lock);
    _watch(printSettings);
    _watch(appState);
    if (appState) {
        connect(appState, &core::Observable::changed, this,
                &MaintenanceViewModel::_checkFollowedRun);
    }
}

void MaintenanceViewModel::_checkFollowedRun() {
    if (!_followingRun || !_appState || isDisposed()) {
        return;
    }
    // The output's last word, set before it went idle, is how the run ended.
    if (!_appState->busy()) {
        _followingRun = false;
        emit runEnded(_appState->status());
        // The page has said how it ended; the workspace's status bar does not keep saying it.
        _appState->forgetEndedStatus();
    }
}

void MaintenanceViewModel::_watch(QObject* model) {
    if (auto* observable = qobject_cast<core::Observable*>(model)) {
        connect(observable, &core::Observable::changed, this,
                &MaintenanceViewModel::notifyListeners);
    }
}

bool MaintenanceViewModel::unlocked() const {
    return _lock.unlocked();
}

void MaintenanceViewModel::unlockVisit() {
    _lock.unlock();
}

QList<MaintenanceAction> MaintenanceViewModel::actions() const {
    return _printSettings ? maintenanceActionsFor(_printSettings->maintenanceActions())
                          : QList<MaintenanceAction>();
}

bool MaintenanceViewModel::showsCleaningFields() const {
    return _printSettings &&
           (_printSettings->maintenanceActions() & rip_choice::kHeadCleaningBit) != 0;
}

bool MaintenanceViewModel::busy() const {
    return _appState && _appState->busy();
}

AreaUnit MaintenanceViewModel::areaUnit() const {
    return areaUnitFor(_appState ? _appState->unitSystem() : QStringLiteral("metric"));
}

double MaintenanceViewModel::whiteArea() const {
    if (!_printSettings) {
        return 0;
    }
    return static_cast<double>(_printSettings->settings().autoHeadCleanWhiteAreaMM2) /
           areaUnit().squareMillimetres;
}

double MaintenanceViewModel::whiteAreaMaximum() const {
    return kMaxWhiteAreaMM2 / areaUnit().squareMillimetres;
}

double MaintenanceViewModel::timedCleaningHours() const {
    return _printSettings ? _printSettings->timedCleaningHours() : 0;
}

QString MaintenanceViewModel::setWhiteArea(double shown) {
    return _printSettings
               ? _printSettings->setAutoHeadCleanWhiteAreaMM2(shown * areaUnit().squareMillimetres)
               : QString();
}

QString MaintenanceViewModel::setTimedCleaningHours(double hours) {
    return _printSettings ? _printSettings->setTimedCleaningHours(hours) : QString();
}

QCoro::Task<std::optional<QString>> MaintenanceViewModel::run(QString actionId,
                                                              Confirmation confirm) {
    // A second press while one is on its way (a double click, a press during the power-cleaning
    // confirmation) sends nothing.
    if (!_lock.unlocked() || !_printSettings || _inFlight || busy()) {
        co_return std::nullopt;
    }
    const QPointer<MaintenanceViewModel> self(this);
    _inFlight = true;
    notifyListeners();
    if (actionId == rip_choice::kPowerCleaning) {
        const int visit = _lock.unlockGeneration();
        const bool confirmed = confirm ? co_await confirm() : false;
        if (!self || isDisposed()) {
            co_return std::nullopt;
        }
        if (!confirmed || !_lock.unlocked() || _lock.unlockGeneration() != visit ||
            !_printSettings) {
            _inFlight = false;
            notifyListeners();
            co_return std::nullopt;
        }
    }
    QString answer;
    try {
        answer = _printSettings->runMaintenance(actionId);
        // The engine takes the run at once; reading its busy flag now keeps the buttons off
        // until it is done, instead of until the next status poll. A start it took ends in
        // what its run says once it is idle, which progress reports after the start.
        if (_appState) {
            _appState->refreshStatus();
            _followingRun = !ffi::isEngineError(answer);
        }
    } catch (...) {
        // No controller, or an engine gone: the operator reads why, and the page stays usable.
        answer = core::errorText(std::current_exception());
    }
    _inFlight = false;
    notifyListeners();
    co_return answer;
}

}  // namespace vesk::maintenance
