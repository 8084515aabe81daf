// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/host_program.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <QCoreApplication>
#include <QDir>

#include "host/file_access_system.h"
#include "host/user_folders.h"

namespace vesk::host {

namespace {

// Decides whether this launch becomes the running instance, and wires that instance together.
// launchOrForward either obtains the claim or passes the project paths on, retrying for a limited
// time. HostProgram is then built from the claim and connects quit signals, delegate, window and
// application exit; with the First role it also starts a server that hands later launches' paths
// to the delegate.
constexpr std::chrono::seconds kLaunchPatience{60};
constexpr std::chrono::milliseconds kLaunchRetryInterval{100};

}  // namespace

HostProgram::HostProgram(InstanceClaim& claim)
    : _appProjectOpen(MainWindow::kProjectOpenChannel, _messenger,
                      channel::Messenger::Side::Application)
    , _appProjectMenu(MainWindow::kProjectMenuChannel, _messenger,
                      channel::Messenger::Side::Application)
    , _delegate(userRoot(), FileAccessSystem::standard())
    , _window(_delegate, _messenger) {
    QObject::connect(&_delegate, &AppDelegate::activationRequested, &_window,
                     &MainWindow::bringToFront);
    QObject::connect(&_delegate, &AppDelegate::quitApproved, qApp,
                     [] { QCoreApplication::exit(0); });
    QObject::connect(&_quitSignals, &QuitSignals::quitRequested, &_delegate,
                     &AppDelegate::requestQuit);
    // Leaving the event loop emits aboutToQuit, so willTerminate runs after quitApproved and also
    // when something else ends the loop.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &_delegate, &AppDelegate::willTerminate);

    // With another role the program still runs, but has no server to receive paths from later
    // launches.
    if (claim.role() == InstanceClaim::Role::First) {
        _instanceServer = std::make_unique<InstanceServer>(claim);
        _instanceServer->setAcceptance([this] { return _delegate.forwardAcceptance(); });
        QObject::connect(_instanceServer.get(), &InstanceServer::pathsReceived, &_window,
                         [this](const QStringList& paths) {
                             // The window comes forward even when openDocuments keeps none of the
                             // paths.
                             _window.bringToFront();
                             _delegate.openDocuments(paths);
                         });
    } else {
        std::fprintf(stderr, "Vesk Studio runs without a single instance: %s\n",
                     qPrintable(claim.error()));
    }
}

HostProgram::~HostProgram() = default;

LaunchResult launchOrForward(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    // Long enough for a quitting instance to end, and for its operator to answer a question.
    const auto deadline = std::chrono::steady_clock::now() + kLaunchPatience;
    LaunchResult result = claimOrForward(
        instanceFolder(), forwardablePaths(arguments, QDir::currentPath()), [deadline] {
            // Each call sleeps 100 ms and then tells whether time is left, so within 60 seconds it
            // can return true about 600 times at most.
            std::this_thread::sleep_for(kLaunchRetryInterval);
            return std::chrono::steady_clock::now() < deadline;
        });
    if (result.outcome == LaunchResult::Outcome::Failed) {
        std::fprintf(stderr, "Vesk Studio is already running, but %s\n", qPrintable(result.error));
    }
    return result;
}

}  // namespace vesk::host
