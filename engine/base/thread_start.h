// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// How every engine thread starts, so a system out of threads (or the test knob that plays one)
// fails each start the same way.
#pragma once

#include <thread>
#include <utility>

namespace vesk::engine {

// Throws std::system_error when no thread may start now (VESK_ENGINE_THREAD_START=fail).
void requireThreadStart();

// Starts an engine thread; throws std::system_error when it cannot.
template <typename Function>
std::thread startThread(Function&& function) {
    requireThreadStart();
    return std::thread(std::forward<Function>(function));
}

}  // namespace vesk::engine
