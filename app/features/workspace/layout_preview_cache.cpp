// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/layout_preview_cache.h"

#include <algorithm>
#include <atomic>

#include <QPainter>
#include <QPromise>
#include <QThreadPool>
#include <QTransform>

namespace vesk::workspace {

namespace {

constexpr int kPyramidsKept = 4;
// A cell's planes are laid over whole where the cell is at most this many times the part on show.
constexpr qint64 kWholeCompositeShare = 3;

QImage premultiplied(const QImage& image) {
    return image.format() == QImage::Format_ARGB32_Premultiplied
               ? image
               : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The image at half its size each way, smoothly and premultiplied; a full-size premultiplied
// copy lives only while this runs.
QImage halved(const QImage& image) {
    return premultiplied(image).scaled(image.width() / 2, image.height() / 2, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
}

// The source, then each half of the last, down to a side of one pixel.
QList<QImage> pyramidLevels(const QImage& source) {
    QList<QImage> levels{source};
    for (QSize half(source.width() / 2, source.height() / 2); !half.isEmpty();
         half = QSize(half.width() / 2, half.height() / 2)) {
        levels.append(halved(levels.last()));
    }
    return levels;
}

// Whether every pixel of `image`, premultiplied, is opaque.
bool opaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb p) { return qAlpha(p) == 255; })) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A pyramid's build, claimed once: by the worker it was handed to or, when a paint needs the
// pyramid first, by the paint itself.
struct LayoutPreviewCache::Build {
    explicit Build(QImage image) : source(std::move(image)), future(promise.future()) {
        promise.start();
    }

    // Builds the levels unless another thread claimed them; they are there once `future` has
    // finished.
    void run() {
        if (claimed.test_and_set()) {
            return;
        }
        levels = pyramidLevels(source);
        promise.finish();
    }

    // The levels, built here when no one has begun them.
    QList<QImage> take() {
        run();
        future.waitForFinished();
        return std::move(levels);
    }

    QImage source;
    std::atomic_flag claimed;
    QPromise<void> promise;
    QFuture<void> future;
    QList<QImage> levels;
};

LayoutPreviewCache::LayoutPreviewCache()
    : LayoutPreviewCache([](std::function<void()> build) {
        QThreadPool::globalInstance()->start(std::move(build));
    }) {}

LayoutPreviewCache::LayoutPreviewCache(Runner runner) : _runner(std::move(runner)) {}

LayoutPreviewCache::LayoutPreviewCache(LayoutPreviewCache&&) noexcept = default;
LayoutPreviewCache& LayoutPreviewCache::operator=(LayoutPreviewCache&&) noexcept = default;
LayoutPreviewCache::~LayoutPreviewCache() = default;

const LayoutPreviewCache::Pyramid* LayoutPreviewCache::find(qint64 key) const {
    const auto found = std::find_if(_pyramids.begin(), _pyramids.end(),
                                    [key](const Pyramid& p) { return p.key == key; });
    return found != _pyramids.end() ? &*found : nullptr;
}

QFuture<void> LayoutPreviewCache::prepare(const QImage& source) {
    if (source.isNull()) {
        return QtFuture::makeReadyFuture();
    }
    if (const Pyramid* known = find(source.cacheKey())) {
        return known->build ? known->build->future : QtFuture::makeReadyFuture();
    }
    auto build = std::make_shared<Build>(source);
    _pyramids.push_front(Pyramid{source.cacheKey(), {}, build, {}, {}, 0, 0});
    if (_pyramids.size() > kPyramidsKept) {
        _pyramids.pop_back();
    }
    _runner([build] { build->run(); });
    return build->future;
}

bool LayoutPreviewCache::isPrepared(const QImage& source) const {
    const Pyramid* known = find(source.cacheKey());
    return known != nullptr && (!known->build || known->build->future.isFinished());
}

bool LayoutPreviewCache::isBuilding(const QImage& source) const {
    const Pyramid* known = find(source.cacheKey());
    return known != nullptr && known->build && !known->build->future.isFinished();
}

LayoutPreviewCache::Pyramid& LayoutPreviewCache::pyramidOf(const QImage& source) {
    const qint64 key = source.cacheKey();
    const auto found = std::find_if(_pyramids.begin(), _pyramids.end(),
                                    [key](const Pyramid& p) { return p.key == key; });
    if (found != _pyramids.end()) {
        if (found != _pyramids.begin()) {
            Pyramid moved = std::move(*found);
            _pyramids.erase(found);
            _pyramids.push_front(std::move(moved));
        }
    } else {
        _pyramids.push_front(Pyramid{key, pyramidLevels(source), {}, {}, {}, 0, 0});
        if (_pyramids.size() > kPyramidsKept) {
            _pyramids.pop_back();
        }
    }
    Pyramid& pyramid = _pyramids.front();
    if (pyramid.build) {
        pyramid.levels = pyramid.build->take();
        pyramid.build.reset();
    }
    return pyramid;
}

QImage LayoutPreviewCache::scaled(const QImage& source, QSize size) {
    if (source.isNull() || size.isEmpty()) {
        return {};
    }
    Pyramid& pyramid = pyramidOf(source);
    if (pyramid.lastScaled.size() == size) {
        return pyramid.lastScaled;  // a drag that moves the artwork keeps its size
    }
    // The smallest level that still covers the wanted size.
    const auto level =
        std::find_if(pyramid.levels.crbegin(), pyramid.levels.crend(), [size](const QImage& image) {
            return image.width() >= size.width() && image.height() >= size.height();
        });
    const QImage& from = level != pyramid.levels.crend() ? *level : pyramid.levels.first();
    QImage scaled = premultiplied(
        from.size() == size ? from
                            : from.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (size != QSize(1, 1)) {
        pyramid.lastScaled = scaled;
    }
    return scaled;
}

QImage LayoutPreviewCache::turned(const QImage& source, QSize size, int turn) {
    const QImage image = scaled(source, size);
    if (turn == 0 || image.isNull()) {
        return image;
    }
    Pyramid& pyramid = pyramidOf(source);
    if (pyramid.lastTurned.isNull() || pyramid.lastTurn != turn ||
        pyramid.turnedFrom != image.cacheKey()) {
        pyramid.lastTurned = image.transformed(QTransform().rotate(turn));
        pyramid.lastTurn = turn;
        pyramid.turnedFrom = image.cacheKey();
    }
    return pyramid.lastTurned;
}

QColor LayoutPreviewCache::average(const QImage& source) {
    const QImage one = scaled(source, QSize(1, 1));
    return one.isNull() ? QColor(Qt::transparent) : one.pixelColor(0, 0);
}

const QImage& LayoutPreviewCache::sheet(const SheetKey& key,
                                        const std::function<void(QPainter&)>& draw) {
    SheetLayer& layer = _sheet;
    if (layer.image.isNull() || !(layer.key == key)) {
        layer.image = QImage(key.area.size() * key.pixelRatio, QImage::Format_RGB32);
        layer.image.setDevicePixelRatio(key.pixelRatio);
        QPainter sheet(&layer.image);
        sheet.translate(-key.area.topLeft());
        draw(sheet);
        sheet.end();
        layer.image.setDevicePixelRatio(1);
        layer.key = key;
    }
    return layer.image;
}

const LayoutPreviewCache::Composite& LayoutPreviewCache::composite(
    Cells cells, const QList<CompositePlane>& planes, QSize cell, QRect part) {
    // Laid over each other once, so each cell takes one blend instead of one per plane; laying
    // over is associative, so the sheet shows the same. A plane smaller than the cell is
    // stretched here too, so a drag copies its pixels instead of resampling them on every move.
    KeptComposite& kept = _composites[cells == Cells::first ? 0 : 1];
    QList<std::pair<qint64, double>> key;
    for (const CompositePlane& plane : planes) {
        key.append({plane.image.cacheKey(), plane.opacity});
    }
    if (kept.composite.image.isNull() || kept.planes != key || kept.cell != cell ||
        !kept.part.contains(part)) {
        // Room for the cell to move by a quarter of what shows before it is laid over again; the
        // whole cell where that is at most three times what shows. Laying over a cell larger
        // than its planes stretches them, which takes several frames' time: a drag then never
        // does it again.
        const QRect whole(QPoint(), cell);
        const bool small = qint64{cell.width()} * cell.height() <=
                           kWholeCompositeShare * qint64{part.width()} * part.height();
        const QRect grown = small ? whole
                                  : part.adjusted(-part.width() / 4, -part.height() / 4,
                                                  part.width() / 4, part.height() / 4) &
                                        whole;
        QImage image(grown.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const CompositePlane& plane : planes) {
            painter.setOpacity(std::clamp(plane.opacity, 0.0, 1.0));
            painter.drawImage(QRect(-grown.topLeft(), cell), plane.image);
        }
        painter.end();
        // Only a plane laid down at full opacity can hide the sheet.
        const bool mayHide = std::any_of(planes.begin(), planes.end(),
                                         [](const CompositePlane& p) { return p.opacity >= 1.0; });
        kept = {key, cell, grown, {image, grown.topLeft(), mayHide && opaque(image)}};
    }
    return kept.composite;
}

void LayoutPreviewCache::dropComposites() {
    for (KeptComposite& unused : _composites) {
        unused = {};
    }
}

}  // namespace vesk::workspace
