// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Controller creation and disposal, and runtime readiness.
#include <chrono>

#include <QPointer>

#include "core/task.h"
#include "core/trace_sink.h"
#include "ffi/engine_callable.h"
#include "ffi/native_memory.h"
#include "ffi/progress_stream_controller.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/rip_ffi_conventions.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::ffi {

using namespace std::chrono_literals;

namespace {

// This is also the longest a superseded creation takes to notice, since ownership is checked only
// after each sleep.
constexpr core::Duration kCreatePollInterval = 50ms;
// Tested only after a poll that found the request unfinished, so a late answer still counts: at
// 30.04 s a finished creation is adopted, while an unfinished one times out.
constexpr std::chrono::microseconds kCreateTimeLimit = 30s;

// Negative answers are failures. Any other answer, 0 included, means keep polling until the time
// limit.
enum PollCreateAnswer : std::int32_t { kCreateDone = 1 };

}  // namespace

QCoro::Task<void> RipFfiWrapper::createControllerWithRoots(QString resourceRoot, QString userRoot,
                                                           QString cacheRoot) {
    // Disposing first means a failure further down leaves the wrapper with no controller, and the
    // generation read below is the one after this disposal's increment.
    disposeController();
    if (!_ffi) {
        const auto error =
            std::make_exception_ptr(core::StateError(QStringLiteral("FFI not initialized")));
        core::traceFailure(QStringLiteral("ffi.controller.initialize.failed"), error);
        std::rethrow_exception(error);
    }

    // This frame may outlive the wrapper: it keeps its own table and reaches the wrapper only
    // through `self`, re-checked after every wait.
    const std::shared_ptr<RipFfi> ffi = _ffi;
    // Taken before the first wait, because the member cannot be read once the wrapper is gone. The
    // scheduler itself must outlive this frame.
    core::Scheduler& scheduler = _scheduler;
    const QPointer<RipFfiWrapper> self(this);
    // Stamps the request: if the disposal above moved the counter from 4 to 5, this creation is
    // known as 5 until it ends.
    const std::uint64_t generation = _controllerGeneration;
    // Empty until the engine has accepted the request, which tells the handler below whether there
    // is anything to clear or cancel.
    std::optional<std::uint64_t> requestId;
    // The engine has answered the request, so it needs no cancel.
    bool concluded = false;

    NativeBlock<RipController*> handleSlot;
    // Declared after `ffi`, so it is destroyed before this frame lets go of the table it was built
    // on.
    NativeTextSlot errorSlot(*ffi);
    try {
        core::traceEvent(QStringLiteral("ffi.controller.create.begin"), resourceRoot);
        core::traceEvent(QStringLiteral("ffi.controller.initialize.begin"));
        {
            const NativeUtf8 resource(resourceRoot);
            const NativeUtf8 user(userRoot);
            const NativeUtf8 cache(cacheRoot);
            // The three encoded paths end with this inner block, before the first wait, so the
            // engine may use them only during this call.
            const std::uint64_t id =
                ffi->controllerCreateWithRootsAsync(resource.get(), user.get(), cache.get());
            // Id 0 means no request exists. The throw comes before `requestId` is set, so the
            // handler only reports it.
            if (id == 0) {
                throw core::FfiException(
                    QStringLiteral("Native controller initialization could not be scheduled."));
            }
            requestId = id;
            // Recorded before the first wait, so that a disposal during any sleep can find the
            // request and cancel it.
            _pendingControllerCreateRequest = PendingCreate{id, generation};
        }

        const core::TimePoint started = scheduler.now();
        for (;;) {
            // Polled before the first sleep, so a creation that is already finished is adopted
            // without a delay.
            const std::int32_t answer =
                ffi->controllerPollCreate(*requestId, handleSlot.get(), errorSlot.get());
            if (answer == kCreateDone) {
                concluded = true;
                break;
            }
            if (answer < 0) {
                concluded = true;
                throw statusError(errorSlot.take(),
                                  QStringLiteral("Native controller initialization failed."));
            }
            if (scheduler.now() - started >= kCreateTimeLimit) {
                // `concluded` is still false here, so the handler cancels the request in the
                // engine.
                throw core::TimeoutException(
                    QStringLiteral("Native controller initialization exceeded 30 seconds."));
            }
            co_await scheduler.sleep(kCreatePollInterval);
            if (!self || !self->_isPendingControllerCreateRequest(*requestId, generation)) {
                // A later creation, a disposal or the wrapper's destruction took over and has
                // cancelled the request; polling it further would only read that cancel back.
                throw core::StateError(
                    QStringLiteral("Native controller initialization was superseded."));
            }
        }

        // Nothing waits between the last check and here, so the request is still this one's.
        _clearPendingControllerCreateRequest(*requestId, generation);
        // The record is already cleared at this point, so a null handle is reported and rethrown
        // without a cancel.
        RipController* const handle = *handleSlot;
        if (handle == nullptr) {
            throw core::FfiException(
                QStringLiteral("Native controller initialization returned null."));
        }
        _controller = handle;
        // The second step of the generation: work started under 5 sees 6 and knows that the
        // controller it captured is no longer current.
        ++_controllerGeneration;
        core::traceEvent(QStringLiteral("ffi.controller.create.complete"));
        core::traceEvent(QStringLiteral("ffi.controller.initialize.complete"));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        core::traceFailure(QStringLiteral("ffi.controller.initialize.failed"), error);
        // Only a request still this creation's own: one taken over has been cancelled already.
        if (self && requestId && self->_isPendingControllerCreateRequest(*requestId, generation)) {
            // A failed poll only drops the record, because the engine has finished with that id; a
            // timeout still has a live request to cancel.
            if (concluded) {
                self->_clearPendingControllerCreateRequest(*requestId, generation);
            } else {
                core::runGuarded([&] { self->_cancelPendingControllerCreateRequest(); });
            }
        }
        std::rethrow_exception(error);
    }
}

// Empties the record before calling the engine, so a request is cancelled at most once and the
// creation waiting on it finds itself superseded at its next check.
void RipFfiWrapper::_cancelPendingControllerCreateRequest() {
    const std::optional<PendingCreate> pending = std::exchange(_pendingControllerCreateRequest, {});
    if (pending && _ffi) {
        _ffi->controllerCancelCreate(pending->id);
    }
}

// A creation that ends late cannot wipe the record of a newer one, since the pair has to match.
void RipFfiWrapper::_clearPendingControllerCreateRequest(std::uint64_t id,
                                                         std::uint64_t generation) {
    if (_isPendingControllerCreateRequest(id, generation)) {
        _pendingControllerCreateRequest.reset();
    }
}

// Compares the stamp stored with the request, not the current counter. A record of id 7 and
// generation 5 does not match a frame holding 7 and 3, so a repeated id is not mistaken for the
// old request. After a disposal the record is empty and the answer is false.
bool RipFfiWrapper::_isPendingControllerCreateRequest(std::uint64_t id,
                                                      std::uint64_t generation) const {
    return _pendingControllerCreateRequest && _pendingControllerCreateRequest->id == id &&
           _pendingControllerCreateRequest->generation == generation;
}

// Works from the outside in: polling stops, the pending creation is cancelled, the listener is
// detached, and only then is the controller destroyed. It can be called again, or with no
// controller.
void RipFfiWrapper::disposeController() {
    _stopProgressPolling();
    _stopTimingLogPolling();
    core::runGuarded([this] { _cancelPendingControllerCreateRequest(); });
    if (_ffi && _controller != nullptr) {
        // Null detaches the engine from the callable, which must happen before the reset below
        // destroys the function it was given.
        core::runGuarded(
            [this] { _ffi->controllerOnRuntimeReadinessChanged(_controller, nullptr, nullptr); });
    }
    _runtimeReadinessCallable.reset();
    _runtimeReadinessListener = nullptr;
    // The member is null before the engine call, so anything that looks at `_controller` during
    // the destruction finds none.
    if (RipController* const controller = std::exchange(_controller, nullptr)) {
        if (_ffi) {
            core::runGuarded([&] { _ffi->controllerDestroy(controller); });
        }
    }
    // Also without a controller: a creation in flight must see that it has been superseded.
    ++_controllerGeneration;
}

void RipFfiWrapper::dispose() {
    disposeController();
    _progressController->close();
}

// Having no controller also reads as ready, so this answer does not prove that one exists.
RuntimeReadiness RipFfiWrapper::runtimeReadiness() {
    if (!_ffi || _controller == nullptr) {
        return RuntimeReadiness::ready;
    }
    return runtimeReadinessFromCode(_ffi->controllerRuntimeReadiness(_controller));
}

// Empty without a controller.
QString RipFfiWrapper::runtimeReadinessError() {
    if (!_ffi || _controller == nullptr) {
        return {};
    }
    return _stringToAppAndFree(_ffi->controllerRuntimeReadinessError(_controller));
}

void RipFfiWrapper::retryRuntimeInitialization() {
    if (_ffi && _controller != nullptr) {
        _ffi->controllerRetryRuntimeInitialization(_controller);
    }
}

// Call this after a creation has finished: creating starts with a disposal, which drops the stored
// listener, and without a controller the listener is stored but not registered. The old
// registration is removed before its callable is destroyed.
void RipFfiWrapper::onRuntimeReadinessChanged(std::function<void()> listener) {
    if (_ffi && _controller != nullptr) {
        _ffi->controllerOnRuntimeReadinessChanged(_controller, nullptr, nullptr);
    }
    _runtimeReadinessCallable.reset();
    _runtimeReadinessListener = std::move(listener);
    if (!_ffi || _controller == nullptr) {
        return;
    }
    // The callable captures no listener; the stored one is looked up at each delivery.
    _runtimeReadinessCallable =
        EngineCallable::listener(this, [this] { _deliverRuntimeReadinessChange(); });
    _ffi->controllerOnRuntimeReadinessChanged(_controller, _runtimeReadinessCallable->function(),
                                              nullptr);
}

// A notice that arrives after disposal finds an empty listener and calls nothing.
void RipFfiWrapper::_deliverRuntimeReadinessChange() {
    // A copy, so a listener that replaces itself finishes its own run.
    const std::function<void()> listener = _runtimeReadinessListener;
    if (listener) {
        listener();
    }
}

}  // namespace vesk::ffi
