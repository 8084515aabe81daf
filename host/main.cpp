// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/host_program.h"
#include "host/single_instance.h"
#include "main/app_entry.h"
#include "platform/application.h"

int main(int argc, char** argv) {
    using vesk::host::InstanceClaim;
    // Decided before any window or display is needed: a second launch only hands its projects
    // to the running instance.
    InstanceClaim claim = InstanceClaim::claim(vesk::host::instanceFolder());
    if (claim.role() == InstanceClaim::Role::Other) {
        return vesk::host::forwardLaunch(claim, argc, argv);
    }

    vesk::platform::Application application(argc, argv);
    vesk::host::HostProgram program(claim);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    vesk::appMain(program.window(), program.applicationChannels(), arguments);

    program.window().show();
    return QApplication::exec();
}
