// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/vesk_studio_root.h"

#include <QVBoxLayout>

#include "features/projects/file_manager.h"
#include "features/projects/logic/app_route_state.h"
#include "features/projects/project_dialogs.h"
#include "models/app_context.h"
#include "platform/desktop_color_scheme.h"
#include "screens/home_stand_in.h"
#include "screens/main_screen.h"
#include "widgets/vesk_studio_app.h"

namespace vesk::screens {

VeskStudioRoot::VeskStudioRoot(Services services, ffi::RipFfiWrapper& wrapper,
                               std::optional<QString> launchProjectPath, QWidget* parent)
    : QWidget(parent)
    , _models(std::make_unique<models::AppContext>(*services.scheduler, wrapper,
                                                   std::move(launchProjectPath)))
    , _recentProjects(std::make_unique<EmptyRecentProjects>())
    , _fileDialogs(std::make_unique<projects::StandardProjectFileDialogs>())
    , _fileManager(std::make_unique<projects::DesktopFileManager>()) {
    setObjectName(QStringLiteral("vesk-studio-root"));
    _route = projects::AppRouteState::forLaunch(this);
    _desktop = new platform::DesktopColorScheme(true, this);
    // Reading the application state here creates it, before the main screen exists.
    _application =
        new widgets::VeskStudioApp(_models->appState(), *services.language, *_desktop, this);

    MainScreen::Services screen;
    screen.scheduler = services.scheduler;
    screen.models = _models.get();
    screen.route = _route;
    screen.recentProjects = _recentProjects.get();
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

VeskStudioRoot::~VeskStudioRoot() {
    // Everything below reads the models: it goes first, then the models, innermost first.
    delete _screen;
    delete _application;
    _route->dispose();
    _models.reset();
}

}  // namespace vesk::screens
