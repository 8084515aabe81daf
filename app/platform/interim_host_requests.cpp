// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "platform/interim_host_requests.h"

#include <QLoggingCategory>

#include "channel/method_channel.h"

namespace vesk::platform {

namespace {
// Stands in as the channel's call handler for as long as the object lives, answering each call
// before the handler returns. The handler is stored in the channel, so it holds only a guarded
// pointer to this object, and the destructor takes it out again.
Q_LOGGING_CATEGORY(lcHostRequests, "vesk.host.requests")
}

InterimHostRequests::InterimHostRequests(channel::MethodChannel& projectOpen, QObject* parent)
    : QObject(parent), _channel(&projectOpen) {
    QPointer<InterimHostRequests> self(this);
    projectOpen.setMethodCallHandler(
        [self](const channel::MethodCall& call, const channel::MethodReply& reply) {
            if (call.method == QLatin1String("openProject")) {
                qCInfo(lcHostRequests).noquote() << "openProject:" << call.arguments.toString();
                reply.success();
            } else if (call.method == QLatin1String("requestExit")) {
                if (self && self->_channel) {
                    self->_channel->invokeMethod(QStringLiteral("terminate"));
                }
                reply.success();
            } else {
                reply.notImplemented();
            }
        });
    // Sent only once the handler is installed, since the host may start forwarding requests right
    // away.
    projectOpen.invokeMethod(QStringLiteral("ready"));
}

InterimHostRequests::~InterimHostRequests() {
    // Null when the channel was destroyed first, which leaves no handler to remove.
    if (_channel) {
        _channel->setMethodCallHandler({});
    }
}

}  // namespace vesk::platform
