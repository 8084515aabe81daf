// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "features/startup/startup_host.h"
#include "ffi/rip_ffi_wrapper.h"
#include "platform/window_control.h"

class QMainWindow;
class QWidget;

namespace vesk::core {
class Scheduler;
}

namespace vesk::startup {

// The host's remembered access to ICC profiles, as start-up needs it.
class IccFileAccess {
public:
    virtual ~IccFileAccess() = default;
    // Reopens access to every remembered profile; answers the paths it could not reopen.
    virtual QCoro::Task<QStringList> restoreRememberedAccess() = 0;
};

// The first argument ending in ".veskstudio" (any case) that names an existing file.
std::optional<QString> launchProjectPath(const QStringList& arguments);

// Traces "<step>.begin", then "<step>.complete" or, when the operation fails or takes longer
// than 5 s, "<step>.failed" with the error and the console line "Vesk Studio <step> failed:
// <error>". Never fails.
QCoro::Task<void> attemptStartupWindowOperation(core::Scheduler& scheduler, QString step,
                                                std::function<QCoro::Task<void>()> operation);

struct StartupServices {
    core::Scheduler* scheduler = nullptr;
    platform::WindowControl* windowControl = nullptr;
    IccFileAccess* iccFileAccess = nullptr;
    ffi::RipLibraryLoader libraryLoader = ffi::RipLibraryLoader::system();
    // The application's root over the initialised wrapper and the launch project. Throws when it
    // cannot be built.
    std::function<QWidget*(ffi::RipFfiWrapper& wrapper, const std::optional<QString>& launch)>
        buildRoot;
    // Run once the spinner has been painted and the window shown, before the window is given
    // the focus: may start loading the engine library on a worker, so that the loader's work
    // overlaps the focus, which can wait on the display server, and the remembered ICC access.
    std::function<void()> startEngine;
    // Run once the spinner has been painted, before the wrapper opens the engine library: may
    // get the library ready without holding up the event loop. Absent: the wrapper opens it.
    std::function<QCoro::Task<void>()> prepareEngine;
    // Sends a report of a start-up failure; must not throw.
    std::function<void(std::exception_ptr)> reportStartupError;
};

// Starts the application in the window: the start-up host with its spinner at once, then the
// window brought into shape and shown, then the engine library, then the root over it; the
// startup-failure page takes the root's place when any of that fails. The spinner is painted
// before the engine library opens: its loader holds the lock the window's own loading needs.
// Every service must outlive the sequence.
class StartupSequence : public QObject {
    Q_OBJECT

public:
    StartupSequence(QMainWindow& window, StartupServices services, QObject* parent = nullptr);
    ~StartupSequence() override;

    // Runs once; never fails.
    QCoro::Task<void> run(QStringList arguments);

    // Null before run().
    StartupHost* host() const { return _host; }
    ffi::RipFfiWrapper* wrapper() const { return _wrapper.get(); }

private:
    // ICC access, the engine library, then the root over it; null after a failure of the
    // library or the root that has been traced, written and reported.
    QCoro::Task<QWidget*> _createAppRoot(std::optional<QString> launchProjectPath);
    void _failed(const QString& event, std::exception_ptr error);

    QPointer<QMainWindow> _window;
    StartupServices _services;
    std::unique_ptr<ffi::RipFfiWrapper> _wrapper;
    QPointer<StartupHost> _host;
};

}  // namespace vesk::startup
