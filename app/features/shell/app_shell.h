// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/scheduler.h"
#include "features/route/app_route_state.h"
#include "features/shell/logic/shortcut_table.h"
#include "features/shell/shell_state.h"

class QStackedWidget;

namespace vesk::channel {
class MethodChannel;
}
namespace vesk::models {
class MaintenanceLock;
}

namespace vesk::shell {

class AppNavigationRail;
class AppShortcuts;
class CommandBar;
class LoadingBarrier;
class MaintenanceVisitGuard;
class ProjectMenuBridge;

// The frame of the main window once the application has initialised: the title bar, the
// navigation rail and the page area holding Home, the workspace and Maintenance, of which one
// shows while the others keep their state. Around it live, exactly as long as the shell, the
// maintenance visit guard, the project menu bridge and the keyboard shortcuts.
class AppShell : public QWidget {
    Q_OBJECT

public:
    struct Pages {
        QWidget* home = nullptr;
        QWidget* workspace = nullptr;
        QWidget* maintenance = nullptr;
    };

    // The lock and the menu channel may be absent: no Maintenance entry then, or no menu.
    AppShell(core::Scheduler& scheduler, route::AppRouteState& route, models::MaintenanceLock* lock,
             channel::MethodChannel* projectMenu, ShellCommands commands, Pages pages,
             QWidget* parent = nullptr);
    ~AppShell() override;

    // Rebuilds when the values differ from the ones shown.
    void setState(const ShellState& state);
    const ShellState& state() const noexcept { return _state; }
    // Re-reads every text and configures the menu again.
    void retranslate();

    // The page showing: the destination's index, the workspace for Maintenance while the
    // printer offers none.
    int visiblePageIndex() const;
    AppNavigationRail* rail() const { return _rail; }
    CommandBar* commandBar() const { return _commandBar; }

    // What a shortcut does: nothing unless the project commands are enabled now.
    void runShortcut(ShortcutCommand command);

private:
    void _rebuild();
    bool _maintenanceVisible() const;

    core::Scheduler& _scheduler;
    QPointer<route::AppRouteState> _route;
    QPointer<models::MaintenanceLock> _lock;
    ShellCommands _commands;
    ShellState _state;

    CommandBar* _commandBar = nullptr;
    AppNavigationRail* _rail = nullptr;
    QStackedWidget* _pages = nullptr;
    LoadingBarrier* _barrier = nullptr;
    MaintenanceVisitGuard* _guard = nullptr;
    ProjectMenuBridge* _menu = nullptr;
    AppShortcuts* _shortcuts = nullptr;
    bool _fallbackScheduled = false;
};

}  // namespace vesk::shell
