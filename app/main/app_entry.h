// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <memory>

#include <QStringList>

#include "main/app_export.h"

class QApplication;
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

// The application object, created by the host before anything else of Qt: it reports what an
// event handler throws instead of letting it unwind through Qt. The engine library opens later,
// once the window shows its start-up spinner.
VESK_APP_EXPORT std::unique_ptr<QApplication> createApplication(int& argc, char** argv);

// The application's entry point, called by the host once its application object and main
// window exist. Fills the window; the host shows it and runs the event loop.
VESK_APP_EXPORT void appMain(QMainWindow& window, const HostChannels& channels,
                             const QStringList& arguments);

}  // namespace vesk
