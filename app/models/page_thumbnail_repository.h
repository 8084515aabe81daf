// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QImage>
#include <QString>

#include "core/errors.h"
#include "core/task.h"
#include "models/job_entry.h"

namespace vesk::models {

// A thumbnail file that exists but cannot be read.
class ThumbnailReadError : public core::Error {
public:
    using Error::Error;
    QString text() const override { return message(); }
};

// A thumbnail reference as a file path: "" stays "", a text not starting with "file:" is
// already a path, a file URL gives its local path with escapes decoded, and a URL that does
// not parse gives "".
QString pathFromFileUrl(const QString& text);

// Decoded page thumbnails keyed by the engine's identity of each page's thumbnail. Files are
// read and decoded on a worker thread; concurrent loads of one key share one decode. Only
// decoded images are kept: a missing, unreadable or undecodable file is tried again by the next
// load. Callers borrow the images (QImage shares its data).
class PageThumbnailRepository {
public:
    PageThumbnailRepository();
    PageThumbnailRepository(const PageThumbnailRepository&) = delete;
    PageThumbnailRepository& operator=(const PageThumbnailRepository&) = delete;
    ~PageThumbnailRepository();

    // cacheKeyFirst|cacheKeySecond|cacheKeyNumber.
    static QString cacheKey(const JobEntry& entry);

    // The cached image at once, else the decode in flight for the key, else a new decode. None
    // for no file, an empty file or one that does not decode; ThumbnailReadError when the file
    // cannot be read.
    QCoro::Task<std::optional<QImage>> load(JobEntry entry);
    // Forgets the key: its image, and the sharing of a decode still running (whose image is
    // stored again when it arrives).
    void release(const JobEntry& entry);
    // Forgets everything; later decodes are not stored.
    void dispose();

private:
    using Pending = core::Completer<std::optional<QImage>>;
    struct State;
    static QCoro::Task<void> _decode(std::shared_ptr<State> state, QString key,
                                     QString thumbnailPath, std::uint64_t decode, Pending pending);

    std::shared_ptr<State> _state;
};

}  // namespace vesk::models
