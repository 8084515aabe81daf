// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "abi/rip_ffi_types.h"

class QObject;

namespace vesk::ffi {

// A C function of type void(void*) that the engine may call from any of its threads. A call only
// queues a message to the event loop and returns at once; the message runs the function there,
// unless the callable has been closed or its context destroyed meanwhile. The engine's argument
// is ignored, so each open callable owns a distinct function address from a fixed pool.
class EngineCallable {
public:
    // Throws a state error when every address of the pool is in use.
    static std::unique_ptr<EngineCallable> listener(QObject* context,
                                                    std::function<void()> onEventLoop);

    EngineCallable(const EngineCallable&) = delete;
    EngineCallable& operator=(const EngineCallable&) = delete;
    ~EngineCallable() { close(); }

    RipRuntimeReadinessCallback function() const noexcept { return _function; }
    // Later calls of the function, and messages not yet run, do nothing. Event-loop thread only.
    void close() noexcept;

    struct State;

private:
    EngineCallable(std::size_t slot, std::shared_ptr<State> state);

    std::size_t _slot;
    RipRuntimeReadinessCallback _function;
    std::shared_ptr<State> _state;
};

}  // namespace vesk::ffi
