// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/engine_callable.h"

#include <array>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "core/errors.h"
#include "core/task.h"

namespace vesk::ffi {

// Shared by the callable and the messages in flight; touched on the event loop only, apart from
// the reference count.
struct EngineCallable::State {
    QPointer<QObject> context;
    std::function<void()> onEventLoop;
    bool closed = false;
};

namespace {

constexpr std::size_t kPoolSize = 64;

std::mutex& poolMutex() {
    static std::mutex mutex;
    return mutex;
}

std::array<std::shared_ptr<EngineCallable::State>, kPoolSize>& pool() {
    static std::array<std::shared_ptr<EngineCallable::State>, kPoolSize> entries;
    return entries;
}

// Runs on an engine thread: never throws, never waits for the event loop.
void dispatch(std::size_t slot) noexcept {
    try {
        std::shared_ptr<EngineCallable::State> state;
        {
            const std::lock_guard lock(poolMutex());
            state = pool()[slot];
        }
        QCoreApplication* application = QCoreApplication::instance();
        if (!state || application == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [state = std::move(state)] {
                if (!state->closed && state->context) {
                    const auto onEventLoop = state->onEventLoop;
                    core::runGuarded(onEventLoop);
                }
            },
            Qt::QueuedConnection);
    } catch (...) {
        // Nothing may unwind into the engine.
    }
}

template <std::size_t Slot>
void trampoline(void* /*userData*/) noexcept {
    dispatch(Slot);
}

template <std::size_t... Slots>
constexpr std::array<RipRuntimeReadinessCallback, kPoolSize> makeTrampolines(
    std::index_sequence<Slots...>) {
    return {&trampoline<Slots>...};
}

constexpr auto kTrampolines = makeTrampolines(std::make_index_sequence<kPoolSize>());

}  // namespace

std::unique_ptr<EngineCallable> EngineCallable::listener(QObject* context,
                                                         std::function<void()> onEventLoop) {
    auto state = std::make_shared<State>();
    state->context = context;
    state->onEventLoop = std::move(onEventLoop);
    const std::lock_guard lock(poolMutex());
    // Round robin, so a callable just closed is not handed out again at once: a late call of
    // its address then finds nothing rather than the next listener.
    static std::size_t next = 0;
    for (std::size_t tried = 0; tried < kPoolSize; ++tried) {
        const std::size_t slot = (next + tried) % kPoolSize;
        if (!pool()[slot]) {
            next = slot + 1;
            pool()[slot] = state;
            return std::unique_ptr<EngineCallable>(new EngineCallable(slot, std::move(state)));
        }
    }
    throw core::StateError(QStringLiteral("No engine callback is free."));
}

EngineCallable::EngineCallable(std::size_t slot, std::shared_ptr<State> state)
    : _slot(slot), _function(kTrampolines[slot]), _state(std::move(state)) {}

void EngineCallable::close() noexcept {
    if (!_state || _state->closed) {
        return;
    }
    _state->closed = true;
    const std::lock_guard lock(poolMutex());
    if (pool()[_slot] == _state) {
        pool()[_slot].reset();
    }
}

}  // namespace vesk::ffi
