// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/route/app_route_state.h"

namespace vesk::route {

// Creates the route state and changes its destination, storing the new value before listeners are
// notified so that they read it.
AppRouteState* AppRouteState::forLaunch(QObject* parent) {
    return new AppRouteState(parent);
}

void AppRouteState::_show(AppDestination destination) {
    if (destination == _destination) {
        return;
    }
    _destination = destination;
    notifyListeners();
}

}  // namespace vesk::route
