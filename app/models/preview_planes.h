// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QString>

#include "core/observable.h"
#include "records/preview_result.h"

namespace vesk::core {
class Scheduler;
}

namespace vesk::ffi {
class RipFfiWrapper;
}

namespace vesk::records {
class PrintSettings;
}

namespace vesk::models {

class SettingsSync;

// Which soft-proof planes the workspace shows.
enum class PreviewMode { color = 0, white = 1, overlay = 2 };
// "PreviewMode." and the value's name.
QString previewModeText(PreviewMode mode);
// The mode a print settings' preview plane stands for: white for "white", else color, never
// overlay; and the plane a chosen mode is stored as ("white" or "color").
PreviewMode previewModeOfPlane(QStringView plane);
QString previewPlaneOfMode(PreviewMode mode);

// A plane the engine renders; its name ("color", "white") is what the engine is asked for.
enum class SoftProofPlane { color = 0, white = 1 };
QString softProofPlaneName(SoftProofPlane plane);

// How the canvas combines the planes; the same positions as PreviewMode.
enum class SoftProofDisplayMode { color = 0, white = 1, overlay = 2 };

// Counters of the soft-proof coordinator, never reset. The canvas counts its paints here.
struct SoftProofDiagnostics {
    int requestedRenders = 0;
    int convertedRenders = 0;
    int discardedStaleRenders = 0;
    int paints = 0;
};

// What the coordinator is given to do its work.
struct SoftProofCallbacks {
    // Pushes the settings to the engine; false renders nothing.
    std::function<QCoro::Task<bool>(records::PrintSettings)> applySettings;
    std::function<QCoro::Task<QImage>(records::PreviewResult)> toTexture;
    std::function<void(QImage&)> disposeTexture;
    std::function<QCoro::Task<records::PreviewResult>(SoftProofPlane)> renderPlane;
};

// The workspace's soft-proof coordinator over decoded images, as the preview planes drive it.
// It lives with the workspace, above this layer, so the application root hands in a factory.
// It raises changed() on each of its own notifications.
class SoftProofSource : public core::Observable {
    Q_OBJECT

public:
    using core::Observable::Observable;

    // Renders, after the debounce, the planes whose textures do not show these settings of this
    // page and revision; true when a new request was accepted.
    virtual bool schedule(bool force, const QList<SoftProofPlane>& planes,
                          const records::PrintSettings& settings, qint64 sourcePageIndex,
                          qint64 revision) = 0;
    // Drops every texture and all pending and running work.
    virtual void invalidate() = 0;
    virtual void setDisplayMode(SoftProofDisplayMode mode) = 0;

    virtual std::optional<QImage> colorTexture() const = 0;
    virtual std::optional<QImage> whiteTexture() const = 0;
    virtual bool rendering() const = 0;
    // The failure of the last render cycle of the current request, or null.
    virtual std::exception_ptr error() const = 0;
    virtual SoftProofDiagnostics& diagnostics() = 0;
};

using SoftProofFactory =
    std::function<std::unique_ptr<SoftProofSource>(core::Scheduler&, SoftProofCallbacks)>;

// The preview side of the application state: the preview mode, the soft-proof coordinator it
// owns, the preview revision and source page, and the planes' images. It renders through the
// wrapper once waiting print settings are pushed. Raises changed() on every notification of the
// coordinator and on a mode change.
class PreviewPlanes : public core::Observable {
    Q_OBJECT

public:
    // `isInitialized`: whether the engine controller exists. A render waits for `settings` to be
    // pushed and renders nothing when the engine refuses them. Without `makeSource` the planes
    // render nothing and hold no image.
    PreviewPlanes(core::Scheduler& scheduler, ffi::RipFfiWrapper& ffi, SettingsSync& settings,
                  std::function<bool()> isInitialized, const SoftProofFactory& makeSource,
                  QObject* parent = nullptr);
    ~PreviewPlanes() override;

    // Asks for the planes of the current mode. Nothing without a controller, and then a given
    // page index is not stored either. Notifies only through the coordinator.
    void generatePreview(const records::PrintSettings& settings, bool force = false,
                         std::optional<qint64> sourcePageIndex = std::nullopt);
    // Raises the revision, stores a given page index and drops every plane, with or without a
    // controller. Notifies through the coordinator.
    void invalidatePreview(std::optional<qint64> sourcePageIndex = std::nullopt);
    // Stores a new mode, passes it to the coordinator and notifies; the same mode does nothing.
    // Renders nothing: the caller asks with generatePreview.
    void setPreviewMode(PreviewMode mode);

    PreviewMode previewMode() const noexcept { return _previewMode; }
    qint64 previewRevision() const noexcept { return _previewRevision; }
    qint64 sourcePageIndex() const noexcept { return _sourcePageIndex; }

    bool previewLoading() const;
    SoftProofDiagnostics& softProofDiagnostics();
    std::optional<QImage> colorPreviewImage() const;
    std::optional<QImage> whitePreviewImage() const;
    // Overlay shows the colour plane, or the white one while there is no colour plane.
    std::optional<QImage> activePreviewImage() const;
    // An engine failure by its message, anything else by its text form; none without failure.
    std::optional<QString> previewError() const;

    // Disposes the coordinator, which releases every image; then ends this model.
    void dispose() override;

    // The result's pixels as an image that owns a copy of them; FormatException when the bytes
    // do not make width × height RGBA pixels.
    static QImage previewResultToImage(const records::PreviewResult& result);

private:
    std::function<bool()> _isInitialized;
    std::unique_ptr<SoftProofSource> _softProof;
    PreviewMode _previewMode = PreviewMode::color;
    qint64 _previewRevision = 0;
    qint64 _sourcePageIndex = 0;
};

}  // namespace vesk::models
