// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/shell/maintenance_visit_guard.h"

#include "models/maintenance_lock.h"

namespace vesk::shell {

using route::AppDestination;

// Compares the destination before and after each route change and locks on the step out of
// Maintenance. The starting destination is recorded at construction, so a visit already under way
// then is covered too. Moves between other destinations lock nothing.
MaintenanceVisitGuard::MaintenanceVisitGuard(route::AppRouteState& route,
                                             models::MaintenanceLock* lock, QObject* parent)
    : QObject(parent), _route(&route), _lock(lock), _destination(route.destination()) {
    connect(&route, &route::AppRouteState::changed, this, &MaintenanceVisitGuard::_routeChanged);
}

void MaintenanceVisitGuard::_routeChanged() {
    if (!_route) {
        return;
    }
    const AppDestination previous = _destination;
    _destination = _route->destination();
    if (previous == AppDestination::maintenance && _destination != AppDestination::maintenance &&
        _lock) {
        _lock->lock();
    }
}

}  // namespace vesk::shell
