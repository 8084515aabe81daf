// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "platform/host_call.h"

#include "channel/method_channel.h"
#include "core/task.h"

namespace vesk::platform {

namespace {

// Null for a success; otherwise what a caller of the host is told.
std::exception_ptr failureOf(const channel::MethodResponse& response, const QString& method,
                             const QString& channelName) {
    switch (response.kind) {
        case channel::MethodResponse::Kind::Success:
            return nullptr;
        case channel::MethodResponse::Kind::Error:
            // The host may leave out the message; the exception then carries an empty one next to
            // the code.
            return std::make_exception_ptr(core::PlatformException(
                response.error.code, response.error.message.value_or(QString())));
        case channel::MethodResponse::Kind::NotImplemented:
            // Leaves the switch for the exception built below it, which names both the method and
            // the channel.
            break;
    }
    return std::make_exception_ptr(MissingPluginError(
        QStringLiteral("no handler for \"%1\" on \"%2\"").arg(method, channelName)));
}

}  // namespace

QCoro::Task<QVariant> callHost(channel::MethodChannel& channel, QString method,
                               QVariant arguments) {
    core::Completer<QVariant> completer;
    // The callback owns copies of the completer, method and channel name, so it needs neither this
    // coroutine's frame nor the channel when the answer arrives.
    channel.invokeMethod(
        method, arguments,
        [completer, method,
         name = channel.name()](const channel::MethodResponse& response) mutable {
            // Each answer settles the completer one way: a failure is rethrown at the co_await
            // below, a success becomes the returned value.
            if (const std::exception_ptr failure = failureOf(response, method, name)) {
                completer.completeError(failure);
            } else {
                completer.complete(response.value);
            }
        });
    auto result = completer.future();
    co_return co_await std::move(result);
}

// Shares failureOf() with callHost but creates no completer or coroutine, so an unanswered call
// leaves no suspended frame behind. A success answer's value is dropped.
void notifyHost(channel::MethodChannel& channel, const QString& method, const QVariant& arguments,
                std::function<void(std::exception_ptr)> onFailure) {
    channel.invokeMethod(
        method, arguments,
        [method, name = channel.name(),
         onFailure = std::move(onFailure)](const channel::MethodResponse& response) {
            if (const std::exception_ptr failure = failureOf(response, method, name)) {
                // An empty onFailure is allowed and discards the failure; calling an empty
                // std::function would throw std::bad_function_call.
                if (onFailure) {
                    onFailure(failure);
                }
            }
        });
}

}  // namespace vesk::platform
