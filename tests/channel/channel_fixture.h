// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// Both ends of one channel, as the host and the application hold them, for tests of either
// side.

#include <optional>

#include <QCoreApplication>

#include "channel/messenger.h"
#include "channel/method_channel.h"

namespace vesk::test {

// Runs the event loop until what the channels queued has been delivered.
inline void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
}

struct ChannelPair {
    explicit ChannelPair(const QString& name = QStringLiteral("test/channel"))
        : host(name, messenger, channel::Messenger::Side::Host)
        , application(name, messenger, channel::Messenger::Side::Application) {}

    channel::Messenger messenger;
    channel::MethodChannel host;
    channel::MethodChannel application;
};

// Calls through `from`, lets the other side answer, and returns the answer (none if it never
// came).
inline std::optional<channel::MethodResponse> callAndSettle(channel::MethodChannel& from,
                                                            const QString& method,
                                                            const QVariant& arguments = {}) {
    std::optional<channel::MethodResponse> response;
    from.invokeMethod(method, arguments,
                      [&response](const channel::MethodResponse& r) { response = r; });
    settle();
    return response;
}

}  // namespace vesk::test
