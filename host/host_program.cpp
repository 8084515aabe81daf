// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/host_program.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>

#include "host/file_access_system.h"
#include "host/single_instance.h"
#include "host/user_folders.h"

namespace vesk::host {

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
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &_delegate, &AppDelegate::willTerminate);

    if (claim.role() == InstanceClaim::Role::First) {
        _instanceServer = std::make_unique<InstanceServer>(claim);
        QObject::connect(_instanceServer.get(), &InstanceServer::pathsReceived, &_window,
                         [this](const QStringList& paths) {
                             _window.bringToFront();
                             _delegate.openDocuments(paths);
                         });
    } else {
        std::fprintf(stderr, "Vesk Studio runs without a single instance: %s\n",
                     qPrintable(claim.error()));
    }
}

HostProgram::~HostProgram() = default;

int forwardLaunch(const InstanceClaim& claim, int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QString error;
    if (!forwardToRunningInstance(claim.socketPath(),
                                  forwardablePaths(arguments, QDir::currentPath()), &error)) {
        std::fprintf(stderr, "Vesk Studio is already running, but %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

}  // namespace vesk::host
