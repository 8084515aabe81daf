// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include "core/observable.h"

namespace vesk::models {
class AppState;
class MaintenanceLock;
class PrintSettingsModel;
}  // namespace vesk::models

namespace vesk::maintenance {

// A maintenance action of the engine, addressed by its bit and its id.
struct MaintenanceAction {
    int bit = 0;
    QString id{};

    bool operator==(const MaintenanceAction&) const = default;
};

// Nozzle check, head cleaning and power cleaning, in the order the page lists them.
const QList<MaintenanceAction>& maintenanceActionTable();
// The actions whose bits are set, in table order.
QList<MaintenanceAction> maintenanceActionsFor(int bits);

// How the white area of the automatic cleaning is shown: square metres, or square feet for the
// imperial unit system. The engine keeps whole square millimetres.
struct AreaUnit {
    QString symbol{};
    double squareMillimetres = 1;
};
AreaUnit areaUnitFor(const QString& unitSystem);

// What the maintenance page shows and does over the lock, the print settings and the
// application state; either model may be missing, which reads as no actions, no fields, not busy
// and metric units. Notifies whenever one of the three notifies and when an action starts or ends.
class MaintenanceViewModel : public core::Observable {
    Q_OBJECT

public:
    static constexpr double kMaxWhiteAreaMM2 = 100000000;
    static constexpr double kMaxTimedCleaningHours = 100000;

    // Answers whether power cleaning may go ahead; asked only for power cleaning.
    using Confirmation = std::function<QCoro::Task<bool>()>;

    MaintenanceViewModel(models::MaintenanceLock& lock, models::PrintSettingsModel* printSettings,
                         models::AppState* appState, QObject* parent = nullptr);

    bool unlocked() const;
    // The risk gate's answer: unlocks this visit (see MaintenanceLock::unlock).
    void unlockVisit();
    QList<MaintenanceAction> actions() const;
    // The two cleaning fields come with head cleaning.
    bool showsCleaningFields() const;
    bool busy() const;
    // An action of this page is between its press and the engine's answer.
    bool inFlight() const noexcept { return _inFlight; }
    bool actionsEnabled() const { return !busy() && !_inFlight; }
    bool fieldsEnabled() const { return !busy(); }

    AreaUnit areaUnit() const;
    // The white area in the shown unit, and the largest the field takes.
    double whiteArea() const;
    double whiteAreaMaximum() const;
    double timedCleaningHours() const;
    // The engine's answer: "" accepted, anything else refused and to be shown.
    QString setWhiteArea(double shown);
    QString setTimedCleaningHours(double hours);

    // Runs the action while the visit is unlocked, unless one is in flight or the application
    // is busy. Power cleaning runs only when `confirm` answers yes and the same visit is still
    // unlocked afterwards. Answers the engine's text, none when nothing ran; a run the engine
    // took ends later in runEnded.
    QCoro::Task<std::optional<QString>> run(QString actionId, Confirmation confirm);

signals:
    // A run started here has ended: the status it ended with ("Printer maintenance sent.", or
    // why it failed), whatever printer or project is current by then.
    void runEnded(const QString& outcome);

private:
    void _watch(QObject* model);
    // Says how the followed run ended once the application state knows.
    void _checkFollowedRun();

    models::MaintenanceLock& _lock;
    QPointer<models::PrintSettingsModel> _printSettings;
    QPointer<models::AppState> _appState;
    bool _inFlight = false;
    bool _followingRun = false;
};

}  // namespace vesk::maintenance
