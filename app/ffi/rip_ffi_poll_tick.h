// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <coroutine>
#include <utility>
#include <vector>

#include "core/scheduler.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::ffi {

// One wait between two polls, resumed by its timer or, when the wrapper goes first, by the
// wrapper's destructor at once; await_resume() tells which.
class RipFfiWrapper::PollTick {
public:
    PollTick(RipFfiWrapper& wrapper, core::Duration delay) : _wrapper(&wrapper), _delay(delay) {}
    // The coroutine's promise takes its awaitables by value; a tick moves only before it waits.
    PollTick(PollTick&& other) noexcept
        : _wrapper(std::exchange(other._wrapper, nullptr)), _delay(other._delay) {}
    PollTick& operator=(PollTick&&) = delete;
    ~PollTick() { _leave(); }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        _handle = handle;
        _wrapper->_pollTicks.push_back(this);
        _timer = _wrapper->_scheduler.after(_delay, [this] { wake(false); });
    }
    // False when the wrapper has gone.
    bool await_resume() const noexcept { return !_abandoned; }

    void wake(bool abandoned) {
        _abandoned = abandoned;
        _leave();
        _timer.cancel();
        std::exchange(_handle, {}).resume();
    }

private:
    void _leave() noexcept {
        if (RipFfiWrapper* const wrapper = std::exchange(_wrapper, nullptr)) {
            std::erase(wrapper->_pollTicks, this);
        }
    }

    RipFfiWrapper* _wrapper;
    core::Duration _delay;
    core::TimerHandle _timer;
    std::coroutine_handle<> _handle;
    bool _abandoned = false;
};

}  // namespace vesk::ffi
