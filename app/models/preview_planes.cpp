// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/preview_planes.h"

#include <utility>

#include "abi/rip_setting_choices.h"
#include "core/errors.h"
#include "ffi/rip_ffi_wrapper.h"
#include "models/settings_sync.h"
#include "records/print_settings.h"

namespace vesk::models {

namespace {

// Connects preview requests to a coordinator that renders the color and white planes, and turns
// the engine's pixels into images. A request chooses planes by display mode and passes on
// signatures built from the settings, the source page and a revision number. The coordinator works
// through callbacks, which push the edited settings, render a plane, convert it and drop old
// images. Its changes are relayed to this object's listeners, who then read the images, loading
// state and error. The helper here wraps a value already known as a task, for a callback that has
// nothing to wait for.
template <typename T>
QCoro::Task<T> ready(T value) {
    co_return value;
}

}  // namespace

// Any name other than the white plane's, an empty or unknown one included, counts as color.
PreviewMode previewModeOfPlane(QStringView plane) {
    return plane == QLatin1StringView(rip_choice::kWhitePlane) ? PreviewMode::white
                                                               : PreviewMode::color;
}

// Overlay has no plane of its own and maps to the color plane, so converting it to a plane and
// back gives color, not overlay.
QString previewPlaneOfMode(PreviewMode mode) {
    return QString::fromLatin1(mode == PreviewMode::white ? rip_choice::kWhitePlane
                                                          : rip_choice::kColorPlane);
}

QString previewModeText(PreviewMode mode) {
    switch (mode) {
        case PreviewMode::color:
            return QStringLiteral("PreviewMode.color");
        case PreviewMode::white:
            return QStringLiteral("PreviewMode.white");
        case PreviewMode::overlay:
            return QStringLiteral("PreviewMode.overlay");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// The lambdas capture the wrapper and the settings by reference, so both must outlive the
// coordinator that stores them.
SoftProofCoordinator<QImage>::Callbacks PreviewPlanes::_coordinatorCallbacks(
    ffi::RipFfiWrapper& ffi, SettingsSync& settings) {
    return {
        // The engine renders what it holds: the edits the request was made from.
        .applySettings =
            [&settings](const records::PrintSettings&) {
                // pushRuntimeSettings returns a refusal text or nothing, so the absence of a value
                // is what counts as success.
                return ready(!settings.pushRuntimeSettings().has_value());
            },
        .toTexture = [](records::PreviewResult result) -> QCoro::Task<QImage> {
            co_return previewResultToImage(result);
        },
        // An image is released by dropping the last reference to it.
        .disposeTexture = [](QImage& image) { image = QImage(); },
        .renderPlane =
            [&ffi](SoftProofPlane plane) { return ffi.generatePreview(softProofPlaneName(plane)); },
    };
}

PreviewPlanes::PreviewPlanes(core::Scheduler& scheduler, ffi::RipFfiWrapper& ffi,
                             SettingsSync& settings, std::function<bool()> isInitialized,
                             QObject* parent)
    : core::Observable(parent)
    , _isInitialized(std::move(isInitialized))
    , _softProof(scheduler, _coordinatorCallbacks(ffi, settings)) {
    connect(&_softProof, &core::Observable::changed, this, &PreviewPlanes::notifyListeners);
}

PreviewPlanes::~PreviewPlanes() {
    // Named with its class because virtual dispatch in a destructor stops at this class anyway.
    // After an earlier dispose() it returns at once.
    PreviewPlanes::dispose();
}

void PreviewPlanes::generatePreview(const records::PrintSettings& settings, bool force,
                                    std::optional<qint64> sourcePageIndex) {
    if (isDisposed() || !_isInitialized()) {
        return;
    }
    // Without an index the last page given stays in force, here and in invalidatePreview.
    if (sourcePageIndex) {
        _sourcePageIndex = *sourcePageIndex;
    }
    // Each test excludes the one mode that does not need the plane: color gives color alone, white
    // gives white alone, and overlay passes both tests and gives color, then white.
    QList<SoftProofPlane> planes;
    if (previewMode() != PreviewMode::white) {
        planes.append(SoftProofPlane::color);
    }
    if (previewMode() != PreviewMode::color) {
        planes.append(SoftProofPlane::white);
    }
    _softProof.schedule(
        force, planes, settings,
        SoftProofTextureSignatures::fromSettings(settings, _sourcePageIndex, _previewRevision));
}

void PreviewPlanes::invalidatePreview(std::optional<qint64> sourcePageIndex) {
    if (isDisposed()) {
        return;
    }
    // The revision goes into the signatures of the next request, so they are built from a new
    // number even when settings and page are the same.
    ++_previewRevision;
    if (sourcePageIndex) {
        _sourcePageIndex = *sourcePageIndex;
    }
    _softProof.invalidate();
}

void PreviewPlanes::setPreviewMode(PreviewMode mode) {
    if (isDisposed() || mode == previewMode()) {
        return;
    }
    _softProof.setDisplayMode(mode);
    notifyListeners();
}

bool PreviewPlanes::previewLoading() const {
    return _softProof.rendering();
}

SoftProofDiagnostics& PreviewPlanes::softProofDiagnostics() {
    return _softProof.diagnostics();
}

std::optional<QImage> PreviewPlanes::colorPreviewImage() const {
    return _softProof.colorTexture();
}

std::optional<QImage> PreviewPlanes::whitePreviewImage() const {
    return _softProof.whiteTexture();
}

std::optional<QImage> PreviewPlanes::activePreviewImage() const {
    switch (previewMode()) {
        case PreviewMode::color:
            return colorPreviewImage();
        case PreviewMode::white:
            return whitePreviewImage();
        case PreviewMode::overlay:
            break;
    }
    // Overlay has two images but one can be returned: color is preferred, white stands in while
    // there is no color, and with neither the result is empty.
    std::optional<QImage> color = colorPreviewImage();
    return color ? color : whitePreviewImage();
}

std::optional<QString> PreviewPlanes::previewError() const {
    const std::exception_ptr error = _softProof.error();
    if (!error) {
        return std::nullopt;
    }
    // An exception_ptr can only be inspected by rethrowing it. Engine failures show their bare
    // message; everything else goes through the general error text.
    try {
        std::rethrow_exception(error);
    } catch (const core::FfiException& failure) {
        return failure.message();
    } catch (...) {
        return core::errorText(error);
    }
}

void PreviewPlanes::dispose() {
    if (isDisposed()) {
        return;
    }
    // Cut before the coordinator is disposed, so that a change it signals while shutting down does
    // not notify listeners of an object that is itself going away.
    disconnect(&_softProof, nullptr, this, nullptr);
    _softProof.dispose();
    core::Observable::dispose();
}

QImage PreviewPlanes::previewResultToImage(const records::PreviewResult& result) {
    constexpr qsizetype kBytesPerPixel = 4;
    // Rows are packed without padding, so 100 × 50 needs exactly 20000 bytes. The size must match
    // because QImage reads the buffer without knowing its length. Widening the width first keeps
    // the product out of int arithmetic, where large dimensions could overflow.
    if (result.width <= 0 || result.height <= 0 ||
        result.pixels.size() != qsizetype{result.width} * result.height * kBytesPerPixel) {
        throw core::FormatException(
            QStringLiteral("A %1 × %2 soft proof cannot hold %3 bytes of RGBA pixels.")
                .arg(result.width)
                .arg(result.height)
                .arg(result.pixels.size()));
    }
    // A deep copy: the image must not point into the result's bytes, which go with the result.
    return QImage(reinterpret_cast<const uchar*>(result.pixels.constData()), result.width,
                  result.height, result.width * kBytesPerPixel, QImage::Format_RGBA8888)
        .copy();
}

}  // namespace vesk::models
