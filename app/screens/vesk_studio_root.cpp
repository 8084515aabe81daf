// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/vesk_studio_root.h"

#include <QVBoxLayout>

#include "features/home/logic/home_view_model.h"
#include "features/home/logic/recent_project_repository.h"
#include "features/projects/file_manager.h"
#include "features/projects/project_dialogs.h"
#include "features/route/app_route_state.h"
#include "features/updates/logic/update_service.h"
#include "models/app_context.h"
#include "platform/desktop_color_scheme.h"
#include "platform/project_file_access.h"
#include "screens/main_screen.h"
#include "screens/vesk_studio_app.h"

namespace vesk::screens {

VeskStudioRoot::VeskStudioRoot(Services services, ffi::RipFfiWrapper& wrapper,
                               std::optional<QString> launchProjectPath, QWidget* parent)
    : QWidget(parent)
    , _models(std::make_unique<models::AppContext>(*services.scheduler, wrapper,
                                                   std::move(launchProjectPath)))
    , _fileDialogs(std::make_unique<projects::StandardProjectFileDialogs>())
    , _fileManager(std::make_unique<projects::DesktopFileManager>()) {
    setObjectName(QStringLiteral("vesk-studio-root"));
    // In the order the models nest: recent projects over the preset repository, Home's list,
    // the route, then the application state.
    _recentProjects =
        std::make_unique<home::TypedRecentProjectRepository>(_models->presetRepository());
    _homeFileAccess = std::make_unique<platform::ProjectFileAccess>(*services.projectOpen);
    _home = new home::HomeViewModel(
        *_recentProjects,
        [access = _homeFileAccess.get()](QString path) { return access->exists(std::move(path)); },
        this);
    _route = route::AppRouteState::forLaunch(this);
    _updateService = std::make_unique<updates::UpdateService>(*services.scheduler,
                                                              updates::UpdateEndpoint::fromBuild());
    _desktop = new platform::DesktopColorScheme(true, this);
    // Reading the application state here creates it, before the main screen exists.
    _application = new VeskStudioApp(_models->appState(), *services.language, *_desktop, this);

    MainScreen::Services screen;
    screen.scheduler = services.scheduler;
    screen.models = _models.get();
    screen.route = _route;
    screen.home = _home;
    screen.updateService = _updateService.get();
    screen.language = services.language;
    screen.projectOpen = services.projectOpen;
    screen.projectMenu = services.projectMenu;
    screen.fileDialogs = _fileDialogs.get();
    screen.fileManager = _fileManager.get();
    screen.runtimeRoots = [folder = services.executableFolder] { return runtimeRoots(folder); };
    screen.closeWindow = std::move(services.closeWindow);
    screen.quit = std::move(services.quit);
    _screen = new MainScreen(std::move(screen), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_screen);
}

void VeskStudioRoot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_windowThemed) {
        // The window kept the start-up background as its own colour; from here on the theme
        // colours it, menu bar included, in light and dark alike.
        _windowThemed = true;
        window()->setPalette(QPalette());
    }
}

VeskStudioRoot::~VeskStudioRoot() {
    // Everything below reads the models: it goes first, then the models, innermost first.
    delete _screen;
    delete _application;
    _route->dispose();
    _home->dispose();
    _models.reset();
}

}  // namespace vesk::screens
