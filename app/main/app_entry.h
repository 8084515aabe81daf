// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QStringList>

class QMainWindow;

namespace vesk {

// The application's entry point, called by the host once its application object and main
// window exist. Fills the window; the host shows it and runs the event loop.
void appMain(QMainWindow& window, const QStringList& arguments);

}  // namespace vesk
