// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <memory>

#include <QStringList>

#include "main/app_export.h"

class QApplication;
class QMainWindow;

namespace vesk {

// The application object, created by the host before anything else of Qt: it reports what an
// event handler throws instead of letting it unwind through Qt.
VESK_APP_EXPORT std::unique_ptr<QApplication> createApplication(int& argc, char** argv);

// The application's entry point, called by the host once its application object and main
// window exist. Fills the window; the host shows it and runs the event loop.
VESK_APP_EXPORT void appMain(QMainWindow& window, const QStringList& arguments);

}  // namespace vesk
