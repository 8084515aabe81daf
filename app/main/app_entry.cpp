// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "main/app_entry.h"

#include <optional>

#include <QMainWindow>

#include "diagnostics/startup_trace.h"
#include "l10n/app_language.h"
#include "platform/application.h"
#include "screens/placeholder_page.h"
#include "widgets/interface_probe.h"

namespace vesk {

std::unique_ptr<QApplication> createApplication(int& argc, char** argv) {
    return std::make_unique<platform::Application>(argc, argv);
}

void appMain(QMainWindow& window, const QStringList& arguments) {
    Q_UNUSED(arguments);
    // The lower layers' trace events go to the startup log for the life of the process.
    static diagnostics::StartupTraceSink traceSink;
    core::setTraceSink(&traceSink);
    // Follows the system's language until the engine-stored preference is read.
    auto* language = new l10n::AppLanguage(&window);
    language->install(std::nullopt);
    window.setCentralWidget(new screens::PlaceholderPage(&window));

    widgets::installInterfaceProbeFromEnvironment(window);
}

}  // namespace vesk
