// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QImage>
#include <QStringList>

namespace vesk::home {

// The decoded thumbnails Home shows, keyed by file path and shared by every tile. A file that
// cannot be read or decoded gives a null image and is tried again next time.
class ThumbnailCache {
public:
    static QImage image(const QString& path);
    // Drops the pictures of files that are no longer shown (or have been replaced).
    static void evict(const QStringList& paths);
    static bool contains(const QString& path);
};

}  // namespace vesk::home
