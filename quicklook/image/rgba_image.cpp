// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/image/rgba_image.h"

#include <algorithm>
#include <cmath>

namespace vesk::quicklook {

namespace {

// Shrinks or enlarges premultiplied RGBA by averaging areas, and blends one image over another.
// AreaScaler works out the weights for both axes up front; addRow() then averages each source row
// across, holds it in `_pending`, and finishes every target row whose sources are complete, until
// take() hands over the result. scaledByArea drives it over a whole image. drawOver is separate
// and samples its source directly; both paths round and clamp their float sums to bytes here.
std::uint8_t channel(float value) {
    return std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

// What a target index averages: source indices from `first` on, with their weights.
struct AreaScaler::Span {
    int first = 0;
    std::vector<float> weights;

    int last() const { return first + int(weights.size()) - 1; }

    // The source area [i * scale, (i + 1) * scale) of every target index i, as overlap weights
    // that sum to 1.
    static std::vector<Span> of(int source, int target) {
        // Going from 5 to 2 gives a scale of 2.5. Target 0 covers [0, 2.5) with weights 0.4, 0.4,
        // 0.2 from source 0; target 1 covers [2.5, 5) with 0.2, 0.4, 0.4 from source 2, so both
        // share source 2.
        const double scale = double(source) / target;
        std::vector<Span> spans(static_cast<std::size_t>(target));
        for (int i = 0; i < target; ++i) {
            const double begin = i * scale;
            // Capped, as is `first` below, because the rounded product may land slightly past the
            // source's end.
            const double end = std::min(double(source), (i + 1) * scale);
            Span& span = spans[std::size_t(i)];
            span.first = std::min(source - 1, int(std::floor(begin)));
            for (int s = span.first; s < source && s < end; ++s) {
                const double overlap = std::min(end, s + 1.0) - std::max(begin, double(s));
                span.weights.push_back(float(overlap / (end - begin)));
            }
            // If rounding left no overlap, the nearest source index counts fully, so no span is
            // empty and last() is never below `first`.
            if (span.weights.empty()) {
                span.weights.push_back(1);
            }
        }
        return spans;
    }
};

// A source row already averaged to the target width. It stays in floats so that rounding happens
// once, after the pass down.
struct AreaScaler::Pending {
    int sourceRow;
    std::vector<float> across;  // width * 4
};

AreaScaler::AreaScaler(int sourceWidth, int sourceHeight, int width, int height)
    : _sourceHeight(sourceHeight) {
    // With any side below 1 nothing is built and `_scaled` stays null, which makes addRow() ignore
    // its input.
    if (sourceWidth > 0 && sourceHeight > 0 && width > 0 && height > 0) {
        _columns = Span::of(sourceWidth, width);
        _rows = Span::of(sourceHeight, height);
        _scaled = RgbaImage(width, height);
    }
}

AreaScaler::~AreaScaler() = default;

void AreaScaler::addRow(const std::uint8_t* row) {
    // Rows beyond the declared height are ignored too.
    if (_scaled.isNull() || _rowsAdded >= _sourceHeight) {
        return;
    }
    const int sourceRow = _rowsAdded++;
    const int width = _scaled.width;
    // Across at once, kept while a target row below still needs it.
    Pending pending{sourceRow, std::vector<float>(std::size_t(width) * 4)};
    for (int x = 0; x < width; ++x) {
        const Span& span = _columns[std::size_t(x)];
        float* sum = pending.across.data() + std::size_t(x) * 4;
        for (std::size_t k = 0; k < span.weights.size(); ++k) {
            const std::uint8_t* pixel = row + std::size_t(span.first + int(k)) * 4;
            for (int c = 0; c < 4; ++c) {
                // The channels are premultiplied, so transparent pixels add no colour of their own
                // to the average.
                sum[c] += span.weights[k] * pixel[c];
            }
        }
    }
    _pending.push_back(std::move(pending));
    // Then down, for every target row whose source rows have all arrived.
    while (_nextTargetRow < _scaled.height &&
           _rows[std::size_t(_nextTargetRow)].last() <= sourceRow) {
        const Span& span = _rows[std::size_t(_nextTargetRow)];
        std::uint8_t* target =
            _scaled.pixels.data() + std::size_t(_nextTargetRow) * std::size_t(width) * 4;
        for (int x = 0; x < width * 4; ++x) {
            float sum = 0;
            for (const Pending& held : _pending) {
                // Keeps the weight index below within the span, whatever rows are held.
                if (held.sourceRow >= span.first && held.sourceRow <= span.last()) {
                    sum += span.weights[std::size_t(held.sourceRow - span.first)] *
                           held.across[std::size_t(x)];
                }
            }
            target[x] = channel(sum);
        }
        ++_nextTargetRow;
        // Spans start no earlier than the one before, so rows above the next span's start are
        // finished with. In the 5 to 2 case, source row 2 completes target row 0; rows 0 and 1 are
        // then dropped and row 2 stays for target row 1. After the last target row everything
        // goes.
        const int stillNeeded = _nextTargetRow < _scaled.height
                                    ? _rows[std::size_t(_nextTargetRow)].first
                                    : _sourceHeight;
        std::erase_if(_pending,
                      [stillNeeded](const Pending& held) { return held.sourceRow < stillNeeded; });
    }
}

RgbaImage AreaScaler::take() {
    // An image with missing rows is never given out, as when decoding stopped early.
    if (_rowsAdded < _sourceHeight || _nextTargetRow < _scaled.height) {
        return {};
    }
    // Moves the pixels out, so a scaler gives its result once.
    return std::move(_scaled);
}

RgbaImage scaledByArea(const RgbaImage& image, int width, int height) {
    AreaScaler scaler(image.width, image.height, width, height);
    for (int y = 0; y < image.height; ++y) {
        scaler.addRow(image.pixels.data() + std::size_t(y) * std::size_t(image.width) * 4);
    }
    return scaler.take();
}

void drawOver(RgbaImage& canvas, const RgbaImage& image, const DeviceRect& target) {
    // Written as !(x > 0) so that a NaN side is rejected along with zero and negative ones.
    if (canvas.isNull() || image.isNull() || !(target.width > 0) || !(target.height > 0)) {
        return;
    }
    // Pixels whose centres lie in [x, x + width) x [y, y + height).
    const int left = std::max(0, int(std::ceil(target.x - 0.5)));
    // With y = 0.5 and height 2 this gives rows 0 and 1, whose centres 0.5 and 1.5 lie in [0.5,
    // 2.5). As the upper edge is excluded, rectangles that share an edge do not blend the same
    // pixel twice. The limits also clip to the canvas.
    const int top = std::max(0, int(std::ceil(target.y - 0.5)));
    const int right = std::min(canvas.width, int(std::ceil(target.x + target.width - 0.5)));
    const int bottom = std::min(canvas.height, int(std::ceil(target.y + target.height - 0.5)));
    // Pixel for pixel where the image lands at its own size on whole pixels: sampling would
    // give each source pixel as it is, at many times the cost. Rounded in whole numbers as the
    // sampled blend below rounds (p * (255 - a) / 255 is never a half).
    if (target.width == image.width && target.height == image.height &&
        target.x == std::floor(target.x) && target.y == std::floor(target.y)) {
        for (int py = top; py < bottom; ++py) {
            // Allows for clipping: at target.x = -3, `left` is 0 and reading starts at source
            // column 3.
            const std::uint8_t* source =
                image.pixels.data() + (std::size_t(py - int(target.y)) * image.width +
                                       std::size_t(left - int(target.x))) *
                                          4;
            std::uint8_t* pixel =
                canvas.pixels.data() + (std::size_t(py) * canvas.width + left) * 4;
            for (int px = left; px < right; ++px, source += 4, pixel += 4) {
                const int keep = 255 - source[3];
                if (keep == 0) {
                    std::copy_n(source, 4, pixel);
                    continue;
                }
                // The source is already multiplied by its alpha, so it is added as it is. A value
                // of 100 at alpha 128 over 200 gives 100 + (200 * 127 + 127) / 255 = 200. The cap
                // matters only for a source colour greater than its alpha.
                for (int k = 0; k < 4; ++k) {
                    pixel[k] =
                        std::uint8_t(std::min(255, source[k] + (pixel[k] * keep + 127) / 255));
                }
            }
        }
        return;
    }
    // Source pixels per canvas pixel. Sampling reads just four neighbours, so a strong reduction
    // passes over source pixels that scaledByArea would average in.
    const double scaleX = image.width / target.width;
    const double scaleY = image.height / target.height;
    // Neighbours outside the image repeat its edge pixels, which keeps the border from fading out.
    const auto at = [&image](int x, int y) {
        x = std::clamp(x, 0, image.width - 1);
        y = std::clamp(y, 0, image.height - 1);
        return image.pixels.data() + (std::size_t(y) * image.width + x) * 4;
    };
    for (int py = top; py < bottom; ++py) {
        // The halves convert between pixel centres and indices. For 2 rows drawn 4 high at y = 0,
        // canvas row 0 gives v = -0.25, so y0 = -1, fy = 0.75 and both neighbours clamp to row 0;
        // canvas row 1 gives v = 0.25. Truncating instead of taking the floor would make the first
        // fraction negative.
        const double v = (py + 0.5 - target.y) * scaleY - 0.5;
        const int y0 = int(std::floor(v));
        const double fy = v - y0;
        std::uint8_t* row = canvas.pixels.data() + std::size_t(py) * canvas.width * 4;
        for (int px = left; px < right; ++px) {
            const double u = (px + 0.5 - target.x) * scaleX - 0.5;
            const int x0 = int(std::floor(u));
            const double fx = u - x0;
            const std::uint8_t* a = at(x0, y0);
            const std::uint8_t* b = at(x0 + 1, y0);
            const std::uint8_t* c = at(x0, y0 + 1);
            const std::uint8_t* d = at(x0 + 1, y0 + 1);
            double source[4];
            for (int k = 0; k < 4; ++k) {
                source[k] =
                    (a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy;
            }
            std::uint8_t* pixel = row + std::size_t(px) * 4;
            // The interpolated alpha stays fractional here, so each channel is rounded only once,
            // when it is stored.
            const double keep = 1 - source[3] / 255;
            for (int k = 0; k < 4; ++k) {
                pixel[k] = channel(float(source[k] + pixel[k] * keep));
            }
        }
    }
}

}  // namespace vesk::quicklook
