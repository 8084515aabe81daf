// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <QCoroTask>

namespace vesk::core {

using UnhandledErrorSink = std::function<void(std::exception_ptr)>;

// Where errors that nobody awaits end up (the error reporter in production). Returns the
// previous sink so tests can restore it. A null sink restores the default, which logs.
UnhandledErrorSink setUnhandledErrorSink(UnhandledErrorSink sink);
void reportUnhandled(std::exception_ptr error) noexcept;

// Runs fn and reports whatever it throws; the guard around every timer callback and slot.
void runGuarded(const std::function<void()>& fn) noexcept;

// Starts a task nobody awaits. Its result is dropped; any exception it ends with is reported.
void spawn(QCoro::Task<void> task);

template <typename T>
void spawn(QCoro::Task<T> task) {
    spawn([](QCoro::Task<T> inner) -> QCoro::Task<void> {
        co_await std::move(inner);
    }(std::move(task)));
}

namespace detail {
// Resumes a waiting coroutine from the event loop rather than from inside complete().
void resumeQueued(std::coroutine_handle<> handle);
}  // namespace detail

// A result produced by one piece of code and awaited by any number of coroutines.
// complete() never runs an awaiter's code: every awaiter resumes through a queued call.
template <typename T = void>
class Completer {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool done() const { return value.has_value() || error; }
        void finish() {
            for (auto handle : std::exchange(waiters, {})) {
                detail::resumeQueued(handle);
            }
        }
    };

    // Holds a plain pointer: GCC 12 mishandles the lifetime of non-trivial temporaries inside
    // co_await expressions, and the awaiting frame keeps the state alive anyway.
    struct Awaiter {
        State* state;
        bool await_ready() const noexcept { return state->done(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

public:
    Completer() : _state(std::make_shared<State>()) {}

    bool isCompleted() const { return _state->done(); }

    template <typename U = T>
    requires(!std::is_void_v<U>) void complete(U value) {
        if (_state->done()) {
            return;
        }
        _state->value.emplace(std::move(value));
        _state->finish();
    }

    template <typename U = T>
    requires std::is_void_v<U>
    void complete() {
        if (_state->done()) {
            return;
        }
        _state->value.emplace();
        _state->finish();
    }

    void completeError(std::exception_ptr error) {
        if (_state->done() || !error) {
            return;
        }
        _state->error = std::move(error);
        _state->finish();
    }

    // A task that ends with the value (a copy for each awaiter) or rethrows the error.
    QCoro::Task<T> future() const { return awaitState(_state); }

private:
    // A static coroutine with the state as a by-value parameter, so the frame owns its copy.
    static QCoro::Task<T> awaitState(std::shared_ptr<State> state) {
        co_await Awaiter{state.get()};
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        if constexpr (!std::is_void_v<T>) {
            // A copy: QCoro's return_value moves from a non-const lvalue, which would empty the
            // value for every later awaiter.
            co_return Stored(*state->value);
        }
    }

    std::shared_ptr<State> _state;
};

}  // namespace vesk::core
