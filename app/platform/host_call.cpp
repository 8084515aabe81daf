// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "platform/host_call.h"

#include "channel/method_channel.h"
#include "core/task.h"

namespace vesk::platform {

QCoro::Task<QVariant> callHost(channel::MethodChannel& channel, QString method,
                               QVariant arguments) {
    core::Completer<QVariant> completer;
    channel.invokeMethod(
        method, arguments,
        [completer, method,
         name = channel.name()](const channel::MethodResponse& response) mutable {
            switch (response.kind) {
                case channel::MethodResponse::Kind::Success:
                    completer.complete(response.value);
                    return;
                case channel::MethodResponse::Kind::Error:
                    completer.completeError(std::make_exception_ptr(core::PlatformException(
                        response.error.code, response.error.message.value_or(QString()))));
                    return;
                case channel::MethodResponse::Kind::NotImplemented:
                    completer.completeError(std::make_exception_ptr(MissingPluginError(
                        QStringLiteral("no handler for \"%1\" on \"%2\"").arg(method, name))));
                    return;
            }
        });
    auto result = completer.future();
    co_return co_await std::move(result);
}

}  // namespace vesk::platform
