// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// Tests cannot ASSERT inside a coroutine (ASSERT_* expands to a plain return), so they start
// the coroutine here, drive time and the event loop until it ends, and assert on the outcome.

#include <memory>
#include <optional>
#include <type_traits>

#include <QCoreApplication>

#include "core/errors.h"
#include "core/task.h"
#include "support/fake_scheduler.h"

namespace vesk::test {

template <typename T>
struct Outcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool done = false;
    std::optional<Value> value;
    std::exception_ptr error;

    QString errorText() const { return core::errorText(error); }
};

template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> inner, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out->value.emplace();
            } else {
                out->value.emplace(co_await std::move(inner));
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    }(std::move(task), outcome);
    return outcome;
}

// Processes queued events, then moves the fake clock by `step`, until the task has ended or
// `limit` of fake time has passed.
template <typename T>
std::shared_ptr<Outcome<T>> drive(FakeScheduler& scheduler, QCoro::Task<T> task,
                                  core::Duration step = core::Duration(1),
                                  core::Duration limit = std::chrono::minutes(10)) {
    auto outcome = start(std::move(task));
    const core::TimePoint end = scheduler.now() + limit;
    for (;;) {
        QCoreApplication::processEvents();
        scheduler.flush();
        QCoreApplication::processEvents();
        if (outcome->done || scheduler.now() >= end) {
            break;
        }
        scheduler.advance(step);
    }
    return outcome;
}

}  // namespace vesk::test
