// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QCoroTask>
#include <QStringList>

namespace vesk::channel {
class MethodChannel;
}

namespace vesk::platform {

// The application's side of the host's remembered ICC profiles. Holds no state; the host's
// errors reach the caller unchanged.
class IccFileAccess {
public:
    explicit IccFileAccess(channel::MethodChannel& projectOpen) : _channel(projectOpen) {}

    // Reopens every remembered profile; answers the paths the host failed to reopen.
    QCoro::Task<QStringList> restoreRememberedAccess() const;

private:
    channel::MethodChannel& _channel;
};

}  // namespace vesk::platform
