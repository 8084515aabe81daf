// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QCoroTask>
#include <QString>

namespace vesk::channel {
class MethodChannel;
}

namespace vesk::platform {

// The application's side of the host's remembered project files. Holds no state; every call
// goes to the host over "veskstudio/project_open", and the host's errors (PlatformException,
// MissingPluginError) reach the caller unchanged.
class ProjectFileAccess {
public:
    explicit ProjectFileAccess(channel::MethodChannel& projectOpen) : _channel(projectOpen) {}

    // The path under which the remembered file is reachable now; the given path when the host
    // remembers nothing for it.
    QCoro::Task<QString> restore(QString path) const;
    // Asks the host to remember durable access to the file.
    QCoro::Task<void> remember(QString path) const;
    // Whether a file exists at the path restore() answers.
    QCoro::Task<bool> exists(QString path) const;

private:
    channel::MethodChannel& _channel;
};

}  // namespace vesk::platform
