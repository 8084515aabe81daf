// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QObject>
#include <QPointer>

#include "features/route/app_route_state.h"

namespace vesk::models {
class MaintenanceLock;
}

namespace vesk::shell {

// Ends the maintenance visit's unlock whenever the route leaves Maintenance, whichever way it
// leaves (the rail, a project flow, the fallback when the printer loses maintenance).
class MaintenanceVisitGuard : public QObject {
    Q_OBJECT

public:
    // The lock may be absent; then there is nothing to lock.
    MaintenanceVisitGuard(route::AppRouteState& route, models::MaintenanceLock* lock,
                          QObject* parent = nullptr);

private:
    void _routeChanged();

    QPointer<route::AppRouteState> _route;
    QPointer<models::MaintenanceLock> _lock;
    route::AppDestination _destination;
};

}  // namespace vesk::shell
