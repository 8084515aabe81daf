// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/projects/logic/window_close_coordinator.h"

namespace vesk::projects {

QCoro::Task<void> WindowCloseCoordinator::handle(Steps steps) {
    // This copy keeps the state alive if the coordinator is destroyed during a wait; nothing below
    // uses the coordinator itself.
    const std::shared_ptr<State> state = _state;
    if (state->inProgress || state->closing) {
        co_return;
    }
    state->inProgress = true;
    // Its destructor clears the flag on each return and on an exception.
    struct ClearInProgress {
        State& state;
        ~ClearInProgress() { state.inProgress = false; }
    } clear{*state};

    auto confirming = steps.confirm();
    const bool confirmed = co_await std::move(confirming);
    if (!confirmed) {
        co_return;
    }
    auto preparing = steps.prepare();
    co_await std::move(preparing);
    if (steps.release()) {
        // Set before terminate is awaited, so it holds even if terminating fails.
        state->closing = true;
        auto terminating = steps.terminate();
        co_await std::move(terminating);
    } else {
        auto rearming = steps.rearm();
        co_await std::move(rearming);
    }
}

}  // namespace vesk::projects
