// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>
#include <QPointer>

#include "channel/method_channel.h"

namespace vesk::shell {

// Makes `handle` of `owner` the channel's call handler; once the owner has gone, calls are
// answered with an empty success until someone else takes the channel.
template <typename Owner>
void takeHostCalls(channel::MethodChannel& channel, Owner* owner,
                   void (Owner::*handle)(const channel::MethodCall&, const channel::MethodReply&)) {
    channel.setMethodCallHandler(
        [self = QPointer<Owner>(owner), handle](const channel::MethodCall& call,
                                                const channel::MethodReply& reply) {
            if (self) {
                (self.data()->*handle)(call, reply);
            } else {
                reply.success();
            }
        });
}

// Answers the host's call with an empty success when it goes out of scope.
struct ReplyAtEnd {
    channel::MethodReply reply;
    ~ReplyAtEnd() { reply.success(); }
};

// Runs the work and answers the host's call with an empty success once it has ended, however
// it ended.
QCoro::Task<void> runThenReply(std::function<QCoro::Task<void>()> work, channel::MethodReply reply);

}  // namespace vesk::shell
