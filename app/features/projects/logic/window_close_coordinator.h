// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <memory>

#include <QCoroTask>

namespace vesk::projects {

// Makes the close sequence single-entry: while one runs, or once the window is closing for
// good, further requests do nothing.
class WindowCloseCoordinator {
public:
    struct Steps {
        std::function<QCoro::Task<bool>()> confirm;
        std::function<QCoro::Task<void>()> prepare;
        // Releases what the window holds; false when it must stay open.
        std::function<bool()> release;
        std::function<QCoro::Task<void>()> rearm;
        std::function<QCoro::Task<void>()> terminate;
    };

    bool inProgress() const noexcept { return _state->inProgress; }
    // Set once the release succeeded; never cleared.
    bool closing() const noexcept { return _state->closing; }
    bool idle() const noexcept { return !inProgress() && !closing(); }

    // Confirm (not true: stop), prepare, release; then terminate once released, else re-arm.
    // In progress is cleared on every way out; an error passes on after that.
    QCoro::Task<void> handle(Steps steps);

private:
    struct State {
        bool inProgress = false;
        bool closing = false;
    };
    // Shared with a running sequence, which may outlive its owner.
    std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace vesk::projects
