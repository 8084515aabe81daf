// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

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

}  // namespace vesk::platform
