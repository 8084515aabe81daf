// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <csignal>
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QEventLoop>

#include "host/host_program.h"
#include "main/app_entry.h"
#include "main/release_self_check.h"

namespace {

constexpr int kUnwindMilliseconds = 500;

constexpr const char* kUsage =
    "usage: vesk-studio [PROJECT.veskstudio ...]\n"
    "       vesk-studio --verify-release-abi=PATH|-\n"
    "Opens the projects in the running window, or starts one. --verify-release-abi checks the\n"
    "install tree and writes its JSON report to PATH, or to standard output for -.\n";

}  // namespace

int main(int argc, char** argv) {
    // A write past a file-size limit fails with EFBIG, which every writer reports, where the
    // limit's signal would end the program with the operator's work unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Before any application object: the release self-check must run without a display.
    if (const std::optional<int> exitCode = vesk::runReleaseSelfCheck(argc, argv)) {
        return *exitCode;
    }
    // Also before any display is needed: a second launch only hands its projects to the
    // running instance.
    using vesk::host::LaunchResult;
    LaunchResult launch = vesk::host::launchOrForward(argc, argv);
    if (launch.outcome != LaunchResult::Outcome::Start) {
        return launch.outcome == LaunchResult::Outcome::Forwarded ? 0 : 1;
    }
    const std::unique_ptr<QApplication> application = vesk::createApplication(argc, argv);
    vesk::host::HostProgram program(*launch.claim);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    vesk::appMain(program.window(), program.applicationChannels(), arguments);

    program.window().show();
    const int exitCode = QApplication::exec();
    // The close sequence that asked to quit is still unwinding: its last replies are queued.
    // Let them run, so it ends before the window and the models it holds go away.
    QCoreApplication::processEvents(QEventLoop::AllEvents, kUnwindMilliseconds);
    return exitCode;
}
