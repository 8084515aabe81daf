// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <exception>
#include <functional>

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include "core/errors.h"

namespace vesk::channel {
class MethodChannel;
}

namespace vesk::platform {

// The host answered that it has no handler for a call.
class MissingPluginError : public core::Error {
public:
    using Error::Error;
    QString text() const override { return QStringLiteral("MissingPluginError: ") + message(); }
};

// Calls the host and resumes with its result (on a later turn of the event loop). An error
// answer throws core::PlatformException with the host's code and message; a call nobody
// handles throws MissingPluginError.
QCoro::Task<QVariant> callHost(channel::MethodChannel& channel, QString method,
                               QVariant arguments = {});

// Sends a call that nothing waits for: a failure answer reaches `onFailure` as the error
// callHost would throw. Nothing is left waiting when no answer ever comes (the application
// quits first), so it suits calls made while tearing down.
void notifyHost(channel::MethodChannel& channel, const QString& method, const QVariant& arguments,
                std::function<void(std::exception_ptr)> onFailure);

}  // namespace vesk::platform
