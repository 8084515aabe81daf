// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/home/thumbnail_cache.h"

#include <QCache>
#include <QImageReader>

namespace vesk::home {

namespace {

// Costs in KiB: 48 MiB of pictures, some hundred tiles' worth.
constexpr qsizetype kCapacityKiB = qsizetype{48} * 1024;
// Larger pictures are shrunk when they are read: a tile is never wider than 280 pixels.
constexpr int kLongestSide = 768;

QCache<QString, QImage>& cache() {
    static QCache<QString, QImage> images(kCapacityKiB);
    return images;
}

}  // namespace

QImage ThumbnailCache::image(const QString& path) {
    if (path.isEmpty()) {
        return {};
    }
    if (const QImage* cached = cache().object(path)) {
        return *cached;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > kLongestSide) {
        reader.setScaledSize(size.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    const qsizetype cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
    cache().insert(path, new QImage(image), cost);
    return image;
}

void ThumbnailCache::evict(const QStringList& paths) {
    for (const QString& path : paths) {
        cache().remove(path);
    }
}

bool ThumbnailCache::contains(const QString& path) {
    return cache().contains(path);
}

}  // namespace vesk::home
