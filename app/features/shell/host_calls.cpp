// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/shell/host_calls.h"

namespace vesk::shell {

// Keeps both `work` and the reply guard in the coroutine's frame, so the callable outlives its
// task and unwinding still sends the answer.
QCoro::Task<void> runThenReply(std::function<QCoro::Task<void>()> work,
                               channel::MethodReply reply) {
    const ReplyAtEnd atEnd{std::move(reply)};
    auto running = work();
    co_await std::move(running);
}

}  // namespace vesk::shell
