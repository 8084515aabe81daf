// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/page_thumbnail_repository.h"

#include <cstdint>

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "core/task.h"

namespace vesk::models {

namespace {

// What the worker thread found; `error` is set when the file exists but cannot be read.
struct Decoded {
    // Empty together with an empty `error` means there is nothing to show, which is not a failure.
    std::optional<QImage> image;
    QString error;
};

// Runs on a worker thread, so it works only on its argument and reports failures as text in the
// result. The caller turns that text into an exception.
Decoded decodeThumbnailFile(const QString& thumbnailPath) {
    const QString path = pathFromFileUrl(thumbnailPath);
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt,
                QStringLiteral("Cannot read thumbnail %1: %2").arg(path, file.errorString())};
    }
    const QByteArray bytes = file.readAll();
    // Checked before the test for emptiness: a failed read can also yield no bytes and would
    // otherwise pass for an empty file.
    if (file.error() != QFileDevice::NoError) {
        return {std::nullopt,
                QStringLiteral("Cannot read thumbnail %1: %2").arg(path, file.errorString())};
    }
    if (bytes.isEmpty()) {
        return {};
    }
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        return {};
    }
    return {std::move(image), {}};
}

}  // namespace

QString pathFromFileUrl(const QString& text) {
    if (text.isEmpty() || !text.startsWith(u"file:")) {
        return text;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) {
        return {};
    }
    return url.toLocalFile();
}

// Held through a shared pointer by the repository and by every running load and decode, so a
// coroutine that resumes after the repository is gone still has valid maps to work on.
struct PageThumbnailRepository::State {
    struct InFlight {
        // Tells apart successive decodes of one key, which the key alone cannot do.
        std::uint64_t decode;
        Pending pending;
    };
    QHash<QString, QImage> decodedImages;
    QHash<QString, InFlight> inFlightDecodes;
    std::uint64_t nextDecode = 0;
    bool disposed = false;
};

PageThumbnailRepository::PageThumbnailRepository() : _state(std::make_shared<State>()) {}

// Sets the disposed flag for decodes that still hold the state. Running it again after an explicit
// dispose() does no harm.
PageThumbnailRepository::~PageThumbnailRepository() {
    dispose();
}

QString PageThumbnailRepository::cacheKey(const JobEntry& entry) {
    return entry.cacheKeyFirst + u'|' + entry.cacheKeySecond + u'|' +
           QString::number(entry.cacheKeyNumber);
}

// Static and with all parameters by value, because it is spawned and outlives the call that
// started it.
QCoro::Task<void> PageThumbnailRepository::_decode(std::shared_ptr<State> state, QString key,
                                                   QString thumbnailPath, std::uint64_t decode,
                                                   Pending pending) {
    QFuture<Decoded> running = QtConcurrent::run(&decodeThumbnailFile, thumbnailPath);
    const Decoded decoded = co_await running;
    // A released key may have a newer decode in flight by now; that one stays shared.
    const auto it = state->inFlightDecodes.constFind(key);
    if (it != state->inFlightDecodes.constEnd() && it->decode == decode) {
        // Removed before the completer is settled, so a load that follows a failure starts a new
        // decode instead of joining the finished one.
        state->inFlightDecodes.erase(it);
    }
    if (!decoded.error.isEmpty()) {
        pending.completeError(std::make_exception_ptr(ThumbnailReadError(decoded.error)));
        co_return;
    }
    // After disposal the image still reaches those waiting for it but is no longer kept.
    if (decoded.image && !state->disposed) {
        state->decodedImages.insert(key, *decoded.image);
    }
    pending.complete(decoded.image);
}

QCoro::Task<std::optional<QImage>> PageThumbnailRepository::load(JobEntry entry) {
    // Keeps the state alive across the await below, after which `this` may be gone.
    const std::shared_ptr<State> state = _state;
    const QString key = cacheKey(entry);
    if (const auto found = state->decodedImages.constFind(key);
        found != state->decodedImages.constEnd()) {
        co_return *found;
    }
    Pending pending;
    if (const auto running = state->inFlightDecodes.constFind(key);
        running != state->inFlightDecodes.constEnd()) {
        pending = running->pending;
    } else {
        // Example: a load starts decode 1, release drops the key, and another load starts decode
        // 2. When 1 finishes it finds 2 under the key and leaves that entry for later loads to
        // join.
        const std::uint64_t decode = ++state->nextDecode;
        // Registered before the decode is spawned, so that _decode finds its own entry to remove.
        state->inFlightDecodes.insert(key, {decode, pending});
        core::spawn(_decode(state, key, entry.thumbnailPath, decode, pending));
    }
    co_return co_await pending.future();
}

void PageThumbnailRepository::release(const JobEntry& entry) {
    const QString key = cacheKey(entry);
    _state->inFlightDecodes.remove(key);
    _state->decodedImages.remove(key);
}

void PageThumbnailRepository::dispose() {
    _state->disposed = true;
    _state->inFlightDecodes.clear();
    _state->decodedImages.clear();
}

}  // namespace vesk::models
