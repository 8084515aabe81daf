// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <memory>

#include "channel/messenger.h"
#include "channel/method_channel.h"
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "host/quit_signals.h"
#include "host/single_instance.h"
#include "main/app_entry.h"

namespace vesk::host {

// The host program once it is the one running instance: the delegate, the main window with
// the host's channel ends, the application's channel ends, quit signals and the server that
// receives the projects of later launches. Built after the application object.
class HostProgram {
public:
    explicit HostProgram(InstanceClaim& claim);
    ~HostProgram();

    MainWindow& window() { return _window; }
    HostChannels applicationChannels() { return {&_appProjectOpen, &_appProjectMenu}; }

private:
    // Declared first so they outlive the window and whatever the application put in it.
    channel::Messenger _messenger;
    channel::MethodChannel _appProjectOpen;
    channel::MethodChannel _appProjectMenu;
    AppDelegate _delegate;
    MainWindow _window;
    QuitSignals _quitSignals;
    std::unique_ptr<InstanceServer> _instanceServer;
};

// What main() does first: claims the single instance, or forwards this launch's project paths
// to the one running (waiting while it closes or quits). A failure has been reported on
// standard error.
LaunchResult launchOrForward(int argc, char** argv);

}  // namespace vesk::host
