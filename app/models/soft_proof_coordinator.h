// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include "core/errors.h"
#include "core/observable.h"
#include "core/scheduler.h"
#include "core/task.h"
#include "models/soft_proof_plane.h"
#include "models/soft_proof_signature.h"
#include "records/preview_result.h"
#include "records/print_settings.h"

namespace vesk::models {

// When the coordinator's render cycle runs: one action at a time, replaced by the next.
class SoftProofScheduler {
public:
    virtual ~SoftProofScheduler() = default;
    // Runs `action` once after `delay`, dropping any action still scheduled.
    virtual void schedule(core::Duration delay, std::function<void()> action) = 0;
    virtual void cancel() = 0;
};

// One one-shot timer of the application's scheduler.
class TimerSoftProofScheduler final : public SoftProofScheduler {
public:
    explicit TimerSoftProofScheduler(core::Scheduler& scheduler) : _scheduler(scheduler) {}

    void schedule(core::Duration delay, std::function<void()> action) override {
        _timer = _scheduler.after(delay, std::move(action));
    }
    void cancel() override { _timer.cancel(); }

private:
    core::Scheduler& _scheduler;
    core::TimerHandle _timer;
};

// Turns settings into soft-proof textures, one per plane: it renders only the planes whose
// texture does not show the requested signature, waits for a quiet moment before rendering,
// drops results of requests that were superseded meanwhile and releases every texture it
// replaces or drops exactly once. Texture is the caller's type; it is stored, handed out and
// released only through the callbacks. Notifies when a cycle starts and ends, when abandoned
// work was rendering, on invalidate and on a display-mode change.
template <typename Texture>
class SoftProofCoordinator : public core::Observable {
public:
    struct Callbacks {
        std::function<QCoro::Task<bool>(records::PrintSettings)> applySettings;
        std::function<QCoro::Task<Texture>(records::PreviewResult)> toTexture;
        // Must stay callable after the coordinator is gone: a cycle that was waiting on the
        // engine then releases what it rendered.
        std::function<void(Texture&)> disposeTexture;
        std::function<QCoro::Task<records::PreviewResult>(SoftProofPlane)> renderPlane;
    };

    static constexpr core::Duration kDebounce{150};

    SoftProofCoordinator(core::Scheduler& scheduler, Callbacks callbacks, QObject* parent = nullptr)
        : core::Observable(parent)
        , _callbacks(std::make_shared<const Callbacks>(std::move(callbacks)))
        , _scheduler(std::make_unique<TimerSoftProofScheduler>(scheduler)) {}
    ~SoftProofCoordinator() override { SoftProofCoordinator::dispose(); }

    // True when a new request was accepted and its cycle scheduled after the debounce. A
    // request whose planes already show its signatures abandons whatever is pending or running.
    bool schedule(bool force, const QList<SoftProofPlane>& planes,
                  const records::PrintSettings& settings,
                  const SoftProofTextureSignatures& signatures) {
        if (isDisposed()) {
            return false;
        }
        ++_diagnostics.requests;
        QList<SoftProofPlane> needed;
        for (SoftProofPlane plane : planes) {
            const auto shown = _textureSignatures.find(plane);
            if (force || !_textures.contains(plane) || shown == _textureSignatures.end() ||
                shown->second != signatures.of(plane)) {
                needed.append(plane);
            }
        }
        if (needed.isEmpty()) {
            if (!_pending && _inFlight.empty()) {
                return false;
            }
            const bool wasRendering = _rendering;
            ++_generation;
            _scheduler->cancel();
            _pending.reset();
            _inFlight.clear();
            _rendering = false;
            _error = nullptr;
            if (wasRendering) {
                notifyListeners();
            }
            return false;
        }
        if (force ||
            !(_sameAsPending(needed, signatures) || _coveredInFlight(needed, signatures))) {
            ++_generation;
            _pending = Pending{signatures, settings.copy(), needed};
            _scheduler->schedule(kDebounce, [this] { _renderPending(); });
            return true;
        }
        return false;
    }

    // Forgets every texture, signature and request; releases the textures and notifies.
    void invalidate() {
        if (isDisposed()) {
            return;
        }
        ++_generation;
        _scheduler->cancel();
        _pending.reset();
        _inFlight.clear();
        _textureSignatures.clear();
        _rendering = false;
        _error = nullptr;
        _releaseTextures();
        notifyListeners();
    }

    // Releases every texture and ends the model; a cycle still waiting releases its results.
    void dispose() override {
        if (isDisposed()) {
            return;
        }
        ++_generation;
        _scheduler->cancel();
        _pending.reset();
        _releaseTextures();
        core::Observable::dispose();
    }

    std::optional<Texture> colorTexture() const { return _texture(SoftProofPlane::color); }
    std::optional<Texture> whiteTexture() const { return _texture(SoftProofPlane::white); }
    bool rendering() const noexcept { return _rendering; }
    std::exception_ptr error() const noexcept { return _error; }
    SoftProofDiagnostics& diagnostics() noexcept { return _diagnostics; }
    PreviewMode displayMode() const noexcept { return _displayMode; }

    // Stores a different mode and notifies; rendering does not depend on it.
    void setDisplayMode(PreviewMode mode) {
        if (isDisposed() || mode == _displayMode) {
            return;
        }
        _displayMode = mode;
        notifyListeners();
    }

private:
    struct Pending {
        SoftProofTextureSignatures signatures;
        records::PrintSettings settings;
        QList<SoftProofPlane> planes;
    };
    // What a cycle renders, tagged with the generation that owns it: a superseded cycle
    // removes only its own entries, never a newer cycle's with an equal signature.
    struct InFlight {
        SoftProofTextureSignature signature;
        std::uint64_t generation = 0;
    };

    bool _sameAsPending(const QList<SoftProofPlane>& needed,
                        const SoftProofTextureSignatures& signatures) const {
        if (!_pending || _pending->planes.size() != needed.size()) {
            return false;
        }
        for (SoftProofPlane plane : needed) {
            if (!_pending->planes.contains(plane) ||
                _pending->signatures.of(plane) != signatures.of(plane)) {
                return false;
            }
        }
        return true;
    }

    // Only the current cycle's renders count: a superseded one's result will be dropped.
    bool _coveredInFlight(const QList<SoftProofPlane>& needed,
                          const SoftProofTextureSignatures& signatures) const {
        if (_pending) {
            return false;
        }
        for (SoftProofPlane plane : needed) {
            const auto entry = _inFlight.find(plane);
            if (entry == _inFlight.end() || entry->second.generation != _generation ||
                entry->second.signature != signatures.of(plane)) {
                return false;
            }
        }
        return true;
    }

    std::optional<Texture> _texture(SoftProofPlane plane) const {
        const auto found = _textures.find(plane);
        return found == _textures.end() ? std::nullopt : std::optional<Texture>(found->second);
    }

    void _releaseTextures() {
        for (auto& [plane, texture] : std::exchange(_textures, {})) {
            _callbacks->disposeTexture(texture);
        }
    }

    static bool _sameTexture(const Texture& a, const Texture& b) {
        if constexpr (requires { a.cacheKey(); }) {
            return a.cacheKey() == b.cacheKey();  // identity, not equal pixels
        } else {
            return a == b;
        }
    }

    void _renderPending() {
        if (!_pending) {
            return;
        }
        Pending request = std::move(*_pending);
        _pending.reset();
        const std::uint64_t generation = _generation;
        for (SoftProofPlane plane : request.planes) {
            _inFlight[plane] = InFlight{request.signatures.of(plane), generation};
        }
        _rendering = true;
        _error = nullptr;
        notifyListeners();
        core::spawn(_cycle(this, _callbacks, std::move(request), generation));
    }

    bool _isCurrent(std::uint64_t generation) const { return _generation == generation; }

    // Keeps a texture of the current generation and releases the one it replaces; releases a
    // stale one.
    void _store(SoftProofPlane plane, Texture texture, const SoftProofTextureSignature& signature,
                std::uint64_t generation) {
        ++_diagnostics.convertedRenders;
        if (!_isCurrent(generation)) {
            _callbacks->disposeTexture(texture);
            ++_diagnostics.discardedStaleRenders;
            return;
        }
        std::optional<Texture> older;
        if (const auto found = _textures.find(plane); found != _textures.end()) {
            older = std::move(found->second);
        }
        _textures.insert_or_assign(plane, texture);
        _textureSignatures.insert_or_assign(plane, signature);
        if (older && !_sameTexture(*older, texture)) {
            _callbacks->disposeTexture(*older);
        }
    }

    void _finish(const Pending& request, std::uint64_t generation, std::exception_ptr failure) {
        for (SoftProofPlane plane : request.planes) {
            const auto entry = _inFlight.find(plane);
            if (entry != _inFlight.end() && entry->second.generation == generation) {
                _inFlight.erase(entry);
            }
        }
        if (!_isCurrent(generation)) {
            return;
        }
        _error = std::move(failure);
        _rendering = false;
        notifyListeners();
    }

    // A static coroutine: the coordinator may be disposed or destroyed while it waits, so it
    // reaches the coordinator only through `self`, checked after every wait, and releases what
    // it rendered itself once the coordinator has gone.
    static QCoro::Task<void> _cycle(QPointer<SoftProofCoordinator> self,
                                    std::shared_ptr<const Callbacks> callbacks, Pending request,
                                    std::uint64_t generation) {
        const auto alive = [&] { return self && !self->isDisposed(); };
        std::exception_ptr failure;
        try {
            // Each task is held before it is awaited: GCC 12 mishandles temporaries with
            // destructors inside a co_await expression.
            QCoro::Task<bool> applying = callbacks->applySettings(request.settings);
            const bool applied = co_await std::move(applying);
            if (!alive()) {
                co_return;
            }
            if (!applied) {
                throw core::StateError(
                    QStringLiteral("Unable to apply runtime settings for soft proof."));
            }
            for (SoftProofPlane plane : request.planes) {
                ++self->_diagnostics.requestedRenders;
                QCoro::Task<records::PreviewResult> rendering = callbacks->renderPlane(plane);
                const records::PreviewResult result = co_await std::move(rendering);
                if (!alive()) {
                    co_return;
                }
                if (result.isEmpty()) {
                    throw core::StateError(QStringLiteral("No ") + softProofPlaneName(plane) +
                                           QStringLiteral(" soft proof."));
                }
                QCoro::Task<Texture> converting = callbacks->toTexture(result);
                Texture texture = co_await std::move(converting);
                if (!alive()) {
                    callbacks->disposeTexture(texture);
                    co_return;
                }
                self->_store(plane, std::move(texture), request.signatures.of(plane), generation);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive()) {
            self->_finish(request, generation, std::move(failure));
        }
    }

    std::shared_ptr<const Callbacks> _callbacks;
    std::unique_ptr<SoftProofScheduler> _scheduler;
    SoftProofDiagnostics _diagnostics;
    std::map<SoftProofPlane, Texture> _textures;
    std::map<SoftProofPlane, SoftProofTextureSignature> _textureSignatures;
    std::map<SoftProofPlane, InFlight> _inFlight;
    std::optional<Pending> _pending;
    std::uint64_t _generation = 0;
    bool _rendering = false;
    std::exception_ptr _error;
    PreviewMode _displayMode = PreviewMode::color;
};

}  // namespace vesk::models
