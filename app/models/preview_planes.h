// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QString>

#include "core/observable.h"
#include "models/soft_proof_coordinator.h"
#include "models/soft_proof_plane.h"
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

// "PreviewMode." and the value's name.
QString previewModeText(PreviewMode mode);
// The mode a print settings' preview plane stands for: white for "white", else color, never
// overlay; and the plane a chosen mode is stored as ("white" or "color").
PreviewMode previewModeOfPlane(QStringView plane);
QString previewPlaneOfMode(PreviewMode mode);

// The preview side of the application state: the preview mode, the soft-proof coordinator it
// owns, the preview revision and source page, and the planes' images. It renders through the
// wrapper once waiting print settings are pushed. Raises changed() on every notification of the
// coordinator and on a mode change.
class PreviewPlanes : public core::Observable {
    Q_OBJECT

public:
    // `isInitialized`: whether the engine controller exists. A render waits for `settings` to be
    // pushed and renders nothing when the engine refuses them.
    PreviewPlanes(core::Scheduler& scheduler, ffi::RipFfiWrapper& ffi, SettingsSync& settings,
                  std::function<bool()> isInitialized, QObject* parent = nullptr);
    ~PreviewPlanes() override;

    // Asks for the planes of the current mode. Nothing without a controller, and then a given
    // page index is not stored either. Notifies only through the coordinator.
    void generatePreview(const records::PrintSettings& settings, bool force = false,
                         std::optional<qint64> sourcePageIndex = std::nullopt);
    // Raises the revision, stores a given page index and drops every plane, with or without a
    // controller. Notifies through the coordinator.
    void invalidatePreview(std::optional<qint64> sourcePageIndex = std::nullopt);
    // Passes a new mode to the coordinator, which keeps it, and notifies; the same mode does
    // nothing. Renders nothing: the caller asks with generatePreview.
    void setPreviewMode(PreviewMode mode);

    PreviewMode previewMode() const noexcept { return _softProof.displayMode(); }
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
    // The engine's side of the coordinator's work: push the edits, render, decode, release.
    static SoftProofCoordinator<QImage>::Callbacks _coordinatorCallbacks(ffi::RipFfiWrapper& ffi,
                                                                         SettingsSync& settings);

    std::function<bool()> _isInitialized;
    SoftProofCoordinator<QImage> _softProof;
    qint64 _previewRevision = 0;
    qint64 _sourcePageIndex = 0;
};

}  // namespace vesk::models
