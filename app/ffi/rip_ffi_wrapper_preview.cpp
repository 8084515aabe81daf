// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Soft-proof previews and the drop-size fine scan.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "abi/rip_ffi_types.h"
#include "core/errors.h"
#include "ffi/native_memory.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/rip_ffi_conventions.h"
#include "ffi/rip_ffi_poll_tick.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::ffi {

using namespace std::chrono_literals;

namespace {

constexpr core::Duration kPreviewPollInterval = 20ms;
// With 20 ms between polls this allows at most about 3000 of them.
constexpr core::Duration kPreviewTimeLimit = 60s;
// 1073741824 bytes, which at 4 bytes per pixel is 268435456 pixels: 16384 x 16384 just fits and
// 16384 x 16385 is refused.
constexpr std::int64_t kMaxPreviewBytes = std::int64_t{1} << 30;
constexpr int kPreviewBytesPerPixel = 4;

const QString kPreviewTimedOut = QStringLiteral("Native soft-proof rendering timed out.");
const QString kPreviewFailed = QStringLiteral("Native soft-proof rendering failed.");

// Copies the engine's pixels into a result and hands the buffer back, exactly once, on every
// path. Anything but packed 4-byte RGBA would be read past its end as such, so it is refused.
records::PreviewResult imageDataToApp(RipFfi& ffi, const RipImageData& image) {
    // Without pixels there is no buffer to hand back, so this is the one exit that releases
    // nothing.
    if (image.pixels == nullptr) {
        return {};
    }
    const auto release = [&] { ffi.freePixels(image.pixels); };
    // A size of zero or less gives an empty result, not an error, but the buffer still has to go
    // back.
    if (image.width <= 0 || image.height <= 0 || image.bytesPerPixel <= 0) {
        release();
        return {};
    }
    if (image.bytesPerPixel != kPreviewBytesPerPixel) {
        release();
        throw core::FormatException(
            QStringLiteral("Native soft-proof image has %1 bytes per pixel; expected %2.")
                .arg(image.bytesPerPixel)
                .arg(kPreviewBytesPerPixel));
    }
    // Each factor is below 2^31, so the first product fits; the second is checked before it is
    // formed.
    const std::int64_t pixels = std::int64_t{image.width} * image.height;
    // Dividing the limit avoids forming a large product. 20000 x 20000 is 400000000 pixels, more
    // than 268435456, and is refused.
    if (pixels > kMaxPreviewBytes / image.bytesPerPixel) {
        release();
        throw core::StateError(QStringLiteral("native returned oversized image"));
    }
    const qsizetype size = static_cast<qsizetype>(pixels) * image.bytesPerPixel;
    return readThenRelease(
        [&] {
            // This QByteArray constructor makes a deep copy, so the pixels can be freed as soon as
            // the result exists.
            return records::PreviewResult{
                image.width, image.height,
                QByteArray(reinterpret_cast<const char*>(image.pixels), size)};
        },
        release);
}

}  // namespace

// Turns `this` into a guarded pointer and moves the plane into the coroutine's own frame.
QCoro::Task<records::PreviewResult> RipFfiWrapper::generatePreview(QString plane) {
    return _generatePreview(this, std::move(plane));
}

// Static, with what it needs held by the frame: the wrapper may go while the engine renders,
// and is reached only through `self`, checked after every wait.
QCoro::Task<records::PreviewResult> RipFfiWrapper::_generatePreview(QPointer<RipFfiWrapper> self,
                                                                    QString plane) {
    // `self` is used unchecked up to the first wait, so the wrapper must be alive when this is
    // called.
    RipController* const controller = self->_ensureController();
    const std::shared_ptr<RipFfi> ffi = self->_ffi;
    core::Scheduler& scheduler = self->_scheduler;
    // Disposal and replacement both move the counter, so a changed value means that `controller`
    // must not be used again.
    const std::uint64_t generation = self->_controllerGeneration;
    const NativeUtf8 planeName(plane);
    const std::uint64_t id = ffi->controllerRequestPreview(controller, planeName.get());
    // Id 0 means that no rendering was started, and the caller gets an empty result, not an error.
    if (id == 0) {
        co_return records::PreviewResult{};
    }
    const NativeBlock<RipImageData> image;
    NativeTextSlot error(*ffi);
    const core::TimePoint deadline = scheduler.now() + kPreviewTimeLimit;
    for (;;) {
        // Checked before each wait, so the last poll may fall slightly after the deadline.
        if (scheduler.now() >= deadline) {
            throw core::TimeoutException(kPreviewTimedOut);
        }
        // Three tests guard the poll below: the tick's answer, the wrapper itself and the
        // generation. A disposal during the wait destroys the controller, and polling it then
        // would use a dead handle.
        const bool wrapperStays = co_await PollTick(*self, kPreviewPollInterval);
        if (!wrapperStays || !self || self->_controllerGeneration != generation) {
            co_return records::PreviewResult{};
        }
        const int rc = ffi->controllerPollPreviewChecked(controller, id, image.get(), error.get());
        // Taken on every round, before the code is looked at, so a text is not left behind for the
        // next poll.
        const std::optional<QString> text = error.take();
        // 0 keeps waiting, and its `continue` applies to the loop. 1 delivers the image, -1 ends
        // quietly with an empty result, and any other code throws with the engine's text if it is
        // not empty.
        switch (rc) {
            case 0:
                continue;
            case 1:
                co_return imageDataToApp(*ffi, *image);
            case -1:
                co_return records::PreviewResult{};
            default:
                throw core::FfiException(text && !text->isEmpty() ? *text : kPreviewFailed);
        }
    }
}

// Copies the engine's option block into a record and frees the block afterwards. Refused options
// throw before there is anything to release.
records::NativeDropSizeFineScanOptions RipFfiWrapper::dropSizeFineScanOptions() {
    RipController* controller = _ensureController();
    const NativeBlock<RipDropSizeFineScanOptions> options;
    if (!_ffi->controllerDropSizeFineScanOptions(controller, options.get())) {
        throw core::RipNativeOperationException(
            QStringLiteral("Drop-size fine-scan options could not be loaded."));
    }
    return readThenRelease(
        [&] {
            const RipDropSizeFineScanOptions& native = *options;
            // A count of 0 or less needs no array, because the loop below then does not run and
            // the channel list stays empty.
            if (native.channelCount > 0 && native.channels == nullptr) {
                throw core::FormatException(
                    QStringLiteral("Drop-size fine-scan options list %1 channels without an array.")
                        .arg(native.channelCount));
            }
            records::NativeDropSizeFineScanOptions copy;
            for (int i = 0; i < native.channelCount; ++i) {
                copy.channels.append(toAppStringSafe(native.channels[i]));
            }
            // Sizes and codes are copied as they are; only the flags go through `readFlag()`.
            copy.dropSize1 = native.dropSize1;
            copy.dropSize2 = native.dropSize2;
            copy.dropSize3 = native.dropSize3;
            copy.dropModeCode = native.dropModeCode;
            copy.available = readFlag(native.available);
            copy.counterpartSelectable = readFlag(native.counterpartSelectable);
            copy.counterpartMask = native.counterpartMask;
            return copy;
        },
        [&] { _ffi->freeDropSizeFineScanOptions(options.get()); });
}

QString RipFfiWrapper::exportDropSizeFineScanAndImport(
    const records::DropSizeFineScanExportRequest& request) {
    // The request struct borrows its texts from the locals below, which stay alive until the
    // engine has answered. Compare mode and density are passed on unchecked.
    RipController* controller = _ensureController();
    const NativeBlock<RipDropSizeFineScanRequest> native;
    // The engine chooses the file: whatever the request holds, no output path is sent.
    const NativeUtf8 outputPath{QString()};
    const NativeUtf8 channel(request.channel);
    native->outputPath = outputPath.get();
    native->channel = channel.get();
    native->compareMode = request.compareMode;
    native->density = request.density;
    return _stringToAppAndFree(
        _ffi->controllerExportDropSizeFineScanAndImport(controller, native.get()));
}

}  // namespace vesk::ffi
