// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "core/observable.h"

namespace vesk::route {

// The shell's destinations; the index is the page's position in the shell.
enum class AppDestination { home = 0, workspace = 1, maintenance = 2 };

// Which destination the shell shows. Shared by every screen from the application's root.
class AppRouteState : public core::Observable {
    Q_OBJECT

public:
    // On Home, as the application starts.
    static AppRouteState* forLaunch(QObject* parent = nullptr);

    AppDestination destination() const noexcept { return _destination; }

    // Each notifies only when the destination changes.
    void showHome() { _show(AppDestination::home); }
    void showWorkspace() { _show(AppDestination::workspace); }
    void showMaintenance() { _show(AppDestination::maintenance); }
    void show(AppDestination destination) { _show(destination); }

private:
    explicit AppRouteState(QObject* parent) : core::Observable(parent) {}
    void _show(AppDestination destination);

    AppDestination _destination = AppDestination::home;
};

}  // namespace vesk::route
