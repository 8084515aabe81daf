// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/soft_proof_image_source.h"

#include <utility>

#include <QImage>

#include "features/workspace/logic/soft_proof_coordinator.h"

namespace vesk::workspace {

namespace {

// Presents a SoftProofCoordinator over QImage textures as a models::SoftProofSource. Requests and
// queries are forwarded to the coordinator, which holds the state, and its change signal is
// relayed as this object's own, so listeners need to know only the source.
class ImageSoftProofSource final : public models::SoftProofSource {
public:
    using Coordinator = SoftProofCoordinator<QImage>;

    // The callbacks are moved across by position, so their order here must match the fields of
    // Coordinator::Callbacks.
    ImageSoftProofSource(core::Scheduler& scheduler, models::SoftProofCallbacks callbacks)
        : _coordinator(scheduler, Coordinator::Callbacks{std::move(callbacks.applySettings),
                                                         std::move(callbacks.toTexture),
                                                         std::move(callbacks.disposeTexture),
                                                         std::move(callbacks.renderPlane)}) {
        connect(&_coordinator, &core::Observable::changed, this,
                &ImageSoftProofSource::notifyListeners);
    }

    bool schedule(bool force, const QList<SoftProofPlane>& planes,
                  const records::PrintSettings& settings, qint64 sourcePageIndex,
                  qint64 revision) override {
        // Signatures for both planes are built from the same settings, page and revision, so the
        // coordinator gets a consistent pair to tell what each texture shows.
        return _coordinator.schedule(
            force, planes, settings,
            SoftProofTextureSignatures::fromSettings(settings, sourcePageIndex, revision));
    }
    void invalidate() override { _coordinator.invalidate(); }
    void setDisplayMode(SoftProofDisplayMode mode) override { _coordinator.setDisplayMode(mode); }
    std::optional<QImage> colorTexture() const override { return _coordinator.colorTexture(); }
    std::optional<QImage> whiteTexture() const override { return _coordinator.whiteTexture(); }
    bool rendering() const override { return _coordinator.rendering(); }
    std::exception_ptr error() const override { return _coordinator.error(); }
    SoftProofDiagnostics& diagnostics() override { return _coordinator.diagnostics(); }

    void dispose() override {
        // The coordinator is disposed before the base class, whose listeners its changes are
        // relayed to.
        _coordinator.dispose();
        models::SoftProofSource::dispose();
    }

private:
    Coordinator _coordinator;
};

}  // namespace

std::unique_ptr<models::SoftProofSource> makeSoftProofSource(core::Scheduler& scheduler,
                                                             models::SoftProofCallbacks callbacks) {
    return std::make_unique<ImageSoftProofSource>(scheduler, std::move(callbacks));
}

}  // namespace vesk::workspace
