// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QStringList>

class QMainWindow;

namespace vesk::channel {
class MethodChannel;
}

namespace vesk {

// The application's ends of the two channels to the host; the host owns them and keeps them
// alive longer than the window.
struct HostChannels {
    channel::MethodChannel* projectOpen = nullptr;  // "veskstudio/project_open"
    channel::MethodChannel* projectMenu = nullptr;  // "veskstudio/project_menu"
};

// The application's entry point, called by the host once its application object and main
// window exist. Fills the window; the host shows it and runs the event loop.
void appMain(QMainWindow& window, const HostChannels& channels, const QStringList& arguments);

}  // namespace vesk
