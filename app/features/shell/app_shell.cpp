// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/shell/app_shell.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/task.h"
#include "features/shell/app_navigation_rail.h"
#include "features/shell/app_shortcuts.h"
#include "features/shell/command_bar.h"
#include "features/shell/loading_barrier.h"
#include "features/shell/maintenance_visit_guard.h"
#include "features/shell/project_menu_bridge.h"
#include "models/maintenance_lock.h"
#include "widgets/document_loading.h"
#include "widgets/theme.h"

namespace vesk::shell {

using route::AppDestination;

namespace {

// Builds the main window's frame and keeps its parts in step. Changes to the route, the
// maintenance lock or the ShellState end in _rebuild(), which sets the title bar, rail, page,
// loading barrier and menu from the current values. Choices travel the other way: a click in the
// rail goes to the route, whose change signal leads back to _rebuild(), while the menu and the
// shortcuts start the commands passed to the constructor. The Divider widgets are the one-pixel
// lines between the parts.
class Divider final : public QWidget {
public:
    Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
        if (orientation == Qt::Horizontal) {
            setFixedHeight(1);
        } else {
            setFixedWidth(1);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(),
                         widgets::Theme::current().color(widgets::ColorRole::outlineVariant));
    }
};

// Takes the command by value, so the copy lives in the coroutine's frame until the command ends. A
// command that is itself a coroutine lambda reads its captures from that copy; a reference could
// outlive the function it names. An empty command finishes at once, so the callers need no check
// of their own.
QCoro::Task<void> startSync(std::function<QCoro::Task<void>()> command) {
    if (command) {
        auto running = command();
        co_await std::move(running);
    }
}

}  // namespace

AppShell::AppShell(core::Scheduler& scheduler, route::AppRouteState& route,
                   models::MaintenanceLock* lock, channel::MethodChannel* projectMenu,
                   ShellCommands commands, Pages pages, QWidget* parent)
    : QWidget(parent)
    , _scheduler(scheduler)
    , _route(&route)
    , _lock(lock)
    , _commands(std::move(commands)) {
    setObjectName(QStringLiteral("app-shell"));
    _commandBar = new CommandBar(this);
    // The rail and the page stack are made without a parent; adding them to the row's layout below
    // gives them to `body`.
    _rail = new AppNavigationRail;
    _pages = new QStackedWidget;
    _pages->setObjectName(QStringLiteral("page-area"));
    auto* maintenanceHost = new QWidget;
    maintenanceHost->setObjectName(QStringLiteral("maintenance-host"));
    auto* hostLayout = new QVBoxLayout(maintenanceHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    if (pages.maintenance != nullptr) {
        hostLayout->addWidget(pages.maintenance);
        // A page kept hidden until the shell takes it would stay hidden inside the host, which
        // the page area shows and hides in its place.
        pages.maintenance->show();
    }
    // The order is that of the enum's values, since visiblePageIndex() casts a destination to an
    // index of this stack. An absent page gets an empty widget, or the ones after it would move
    // down a place.
    _pages->addWidget(pages.home != nullptr ? pages.home : new QWidget);
    _pages->addWidget(pages.workspace != nullptr ? pages.workspace : new QWidget);
    _pages->addWidget(maintenanceHost);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("shell-body"));
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_rail);
    row->addWidget(new Divider(Qt::Vertical, body));
    row->addWidget(_pages, 1);
    _barrier = new LoadingBarrier(scheduler, *body);
    _barrier->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_commandBar);
    column->addWidget(new Divider(Qt::Horizontal, this));
    column->addWidget(body, 1);

    connect(_rail, &AppNavigationRail::destinationSelected, this, [this](AppDestination to) {
        // The pointer turns null once the route is destroyed, and a click then does nothing.
        if (_route) {
            _route->show(to);
        }
    });
    connect(_rail, &AppNavigationRail::settingsRequested, this, [this] {
        if (_commands.settings) {
            _commands.settings();
        }
    });
    connect(_rail, &AppNavigationRail::aboutRequested, this, [this] {
        if (_commands.about) {
            _commands.about();
        }
    });
    connect(&route, &route::AppRouteState::changed, this, &AppShell::_rebuild);
    if (lock != nullptr) {
        connect(lock, &models::MaintenanceLock::changed, this, &AppShell::_rebuild);
    }

    _guard = new MaintenanceVisitGuard(route, lock, this);
    if (projectMenu != nullptr) {
        ProjectMenuBridge::Commands menu;
        menu.newProject = [this] { return startSync(_commands.newProject); };
        menu.openProject = [this] { return startSync(_commands.openProject); };
        menu.saveProject = [this] { return startSync(_commands.saveProject); };
        menu.saveProjectAs = [this] { return startSync(_commands.saveProjectAs); };
        menu.importArtwork = [this] { return startSync(_commands.importArtwork); };
        menu.exit = [this] {
            if (_commands.exit) {
                _commands.exit();
            }
        };
        // Asked on each call, with the same three conditions that make AppShortcuts stand aside: a
        // modal dialog, a popup or a document being loaded.
        menu.shellOnTop = [] {
            return QApplication::activeModalWidget() == nullptr &&
                   QApplication::activePopupWidget() == nullptr &&
                   !widgets::DocumentLoading::active();
        };
        _menu = new ProjectMenuBridge(*projectMenu, std::move(menu), _state.actionsEnabled(), this);
    }
    _shortcuts = new AppShortcuts(
        *this, [this](ShortcutCommand command) { runShortcut(command); }, this);
    // Comes last because it touches the rail, pages, barrier and menu; it gives them their first
    // state without waiting for a signal.
    _rebuild();
}

AppShell::~AppShell() = default;

void AppShell::setState(const ShellState& state) {
    if (state == _state) {
        return;
    }
    _state = state;
    _rebuild();
}

void AppShell::retranslate() {
    _commandBar->retranslate();
    _rail->retranslate();
    if (_menu != nullptr) {
        _menu->configure(_state.actionsEnabled());
    }
}

bool AppShell::_maintenanceVisible() const {
    // Also false when no lock was passed or the lock has been destroyed.
    return _lock && _lock->visible();
}

int AppShell::visiblePageIndex() const {
    // Falls back to Home once the route is gone. Maintenance that is not offered gives the
    // Workspace page, the same choice the rail makes in setSelected(), so the page and the marked
    // button agree.
    const AppDestination destination = _route ? _route->destination() : AppDestination::home;
    if (destination == AppDestination::maintenance && !_maintenanceVisible()) {
        return static_cast<int>(AppDestination::workspace);
    }
    return static_cast<int>(destination);
}

void AppShell::_rebuild() {
    const bool maintenance = _maintenanceVisible();
    const AppDestination destination = _route ? _route->destination() : AppDestination::home;
    _commandBar->setState(_state);
    // This call marks the rail's previous destination again; the next one replaces it with the
    // route's.
    _rail->setMaintenanceVisible(maintenance);
    _rail->setSelected(destination);
    _pages->setCurrentIndex(visiblePageIndex());
    _barrier->setVisible(_state.loadingProject);
    if (_state.loadingProject) {
        // Brings the barrier above its sibling widgets again on each rebuild during loading.
        _barrier->raise();
    }
    // The route names Maintenance although it is not offered. The screen already shows Workspace;
    // the route itself is moved later, because this may be running inside the route's own change
    // signal. The flag lets several rebuilds before then share one callback.
    if (destination == AppDestination::maintenance && !maintenance && !_fallbackScheduled) {
        _fallbackScheduled = true;
        core::afterFrame(_scheduler, this, [this] {
            // Cleared first, so that a rebuild set off by showWorkspace() can schedule the
            // callback again.
            _fallbackScheduled = false;
            if (_route) {
                _route->showWorkspace();
            }
        });
    }
    if (_menu != nullptr) {
        _menu->configure(_state.actionsEnabled());
    }
}

void AppShell::runShortcut(ShortcutCommand command) {
    // AppShortcuts has already taken the keys by now, so a press while the commands are disabled
    // is used up and does not go on to a menu action.
    if (!_state.actionsEnabled()) {
        return;
    }
    // Has no default case, so a compiler that checks enum switches can point to a shortcut added
    // without a branch.
    switch (command) {
        case ShortcutCommand::newProject:
            // This function is no coroutine and cannot await, so the task is handed to spawn() and
            // the key handler need not wait for the command to end.
            core::spawn(startSync(_commands.newProject));
            return;
        case ShortcutCommand::openProject:
            core::spawn(startSync(_commands.openProject));
            return;
        case ShortcutCommand::saveProjectAs:
            core::spawn(startSync(_commands.saveProjectAs));
            return;
        case ShortcutCommand::saveProject:
            core::spawn(startSync(_commands.saveProject));
            return;
        case ShortcutCommand::import:
            core::spawn(startSync(_commands.importArtwork));
            return;
        case ShortcutCommand::rotateClockwise:
        case ShortcutCommand::rotateCounterClockwise:
            // Both directions share this branch, and rotationDegrees() gives the angle for the one
            // pressed. The command is a plain call and not a task, so it is checked for being
            // empty here and not in startSync().
            if (_commands.rotatePage) {
                _commands.rotatePage(rotationDegrees(command));
            }
            return;
    }
}

}  // namespace vesk::shell
