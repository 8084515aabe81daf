// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QWidget>

namespace vesk::channel {
class MethodChannel;
}
namespace vesk::core {
class Scheduler;
}
namespace vesk::ffi {
class RipFfiWrapper;
}
namespace vesk::home {
class HomeViewModel;
class RecentProjectRepository;
}  // namespace vesk::home
namespace vesk::l10n {
class AppLanguage;
}
namespace vesk::models {
class AppContext;
}
namespace vesk::platform {
class DesktopColorScheme;
class ProjectFileAccess;
}  // namespace vesk::platform
namespace vesk::route {
class AppRouteState;
}
namespace vesk::projects {
class DesktopFileManager;
class StandardProjectFileDialogs;
}  // namespace vesk::projects
namespace vesk::updates {
class UpdateService;
}
namespace vesk::screens {

class VeskStudioApp;

class MainScreen;

// The root of the user interface over the initialised engine wrapper: the shared models, the
// application settings they drive (theme and language), and the main screen inside them. The
// models outlive the screen; the observable ones are disposed with the root.
class VeskStudioRoot : public QWidget {
    Q_OBJECT

public:
    struct Services {
        core::Scheduler* scheduler = nullptr;
        l10n::AppLanguage* language = nullptr;
        channel::MethodChannel* projectOpen = nullptr;
        channel::MethodChannel* projectMenu = nullptr;
        // The folder of the running program, where the engine's resource root is looked for.
        QString executableFolder;
        std::function<void()> closeWindow;
        std::function<void()> quit;
    };

    VeskStudioRoot(Services services, ffi::RipFfiWrapper& wrapper,
                   std::optional<QString> launchProjectPath, QWidget* parent = nullptr);
    ~VeskStudioRoot() override;

    models::AppContext& models() const { return *_models; }
    route::AppRouteState& route() const { return *_route; }
    home::HomeViewModel& home() const { return *_home; }
    MainScreen& mainScreen() const { return *_screen; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<models::AppContext> _models;
    std::unique_ptr<home::RecentProjectRepository> _recentProjects;
    // Home's own: the reachability test of the recent projects.
    std::unique_ptr<platform::ProjectFileAccess> _homeFileAccess;
    home::HomeViewModel* _home = nullptr;
    std::unique_ptr<updates::UpdateService> _updateService;
    std::unique_ptr<projects::StandardProjectFileDialogs> _fileDialogs;
    std::unique_ptr<projects::DesktopFileManager> _fileManager;
    route::AppRouteState* _route = nullptr;
    platform::DesktopColorScheme* _desktop = nullptr;
    VeskStudioApp* _application = nullptr;
    MainScreen* _screen = nullptr;
    bool _windowThemed = false;
};

}  // namespace vesk::screens
