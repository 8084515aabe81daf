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
namespace vesk::l10n {
class AppLanguage;
}
namespace vesk::models {
class AppContext;
}
namespace vesk::platform {
class DesktopColorScheme;
}
namespace vesk::projects {
class AppRouteState;
class DesktopFileManager;
class RecentProjectList;
class StandardProjectFileDialogs;
}  // namespace vesk::projects
namespace vesk::widgets {
class VeskStudioApp;
}

namespace vesk::screens {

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
    projects::AppRouteState& route() const { return *_route; }
    MainScreen& mainScreen() const { return *_screen; }

private:
    std::unique_ptr<models::AppContext> _models;
    std::unique_ptr<projects::RecentProjectList> _recentProjects;
    std::unique_ptr<projects::StandardProjectFileDialogs> _fileDialogs;
    std::unique_ptr<projects::DesktopFileManager> _fileManager;
    projects::AppRouteState* _route = nullptr;
    platform::DesktopColorScheme* _desktop = nullptr;
    widgets::VeskStudioApp* _application = nullptr;
    MainScreen* _screen = nullptr;
};

}  // namespace vesk::screens
