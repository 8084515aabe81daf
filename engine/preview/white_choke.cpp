// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "preview/white_choke.h"

#include <algorithm>
#include <cstddef>

namespace vesk::engine {

namespace {

// Far enough for any sheet, finite so that differences of two stay numbers.
constexpr double kFar = 1e30;

// One line of the exact squared distance transform (the lower envelope of parabolas):
// out[p] = min over q of in[q] + weight * (p - q)^2.
void transformLine(const double* in, double* out, std::size_t n, double weight,
                   std::vector<std::size_t>& hull, std::vector<double>& bounds) {
    hull.assign(n, 0);
    bounds.assign(n + 1, 0.0);
    std::size_t k = 0;
    hull[0] = 0;
    bounds[0] = -kFar;
    bounds[1] = kFar;
    const auto meet = [&](std::size_t q, std::size_t v) {
        const double dq = static_cast<double>(q);
        const double dv = static_cast<double>(v);
        return ((in[q] + weight * dq * dq) - (in[v] + weight * dv * dv)) /
               (2.0 * weight * (dq - dv));
    };
    for (std::size_t q = 1; q < n; ++q) {
        double s = meet(q, hull[k]);
        while (s <= bounds[k]) {
            --k;
            s = meet(q, hull[k]);
        }
        ++k;
        hull[k] = q;
        bounds[k] = s;
        bounds[k + 1] = kFar;
    }
    k = 0;
    for (std::size_t p = 0; p < n; ++p) {
        while (bounds[k + 1] < static_cast<double>(p)) {
            ++k;
        }
        const double d = static_cast<double>(p) - static_cast<double>(hull[k]);
        out[p] = in[hull[k]] + weight * d * d;
    }
}

}  // namespace

void chokeCoverage(std::vector<float>& coverage, int width, int height, double mmPerPixelX,
                   double mmPerPixelY, double chokeMM) {
    if (chokeMM <= 0.0 || width <= 0 || height <= 0) {
        return;
    }
    // One ring of uncovered pixels around the image stands for the sheet outside it.
    const std::size_t w = static_cast<std::size_t>(width) + 2;
    const std::size_t h = static_cast<std::size_t>(height) + 2;
    std::vector<double> field(w * h, 0.0);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            if (coverage[y * width + x] > 0.0f) {
                field[(y + 1) * w + x + 1] = kFar;
            }
        }
    }
    std::vector<std::size_t> hull;
    std::vector<double> bounds;
    std::vector<double> line(std::max(w, h));
    std::vector<double> result(std::max(w, h));
    const double weightX = mmPerPixelX * mmPerPixelX;
    const double weightY = mmPerPixelY * mmPerPixelY;
    for (std::size_t y = 0; y < h; ++y) {
        transformLine(&field[y * w], result.data(), w, weightX, hull, bounds);
        std::copy(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(w), &field[y * w]);
    }
    for (std::size_t x = 0; x < w; ++x) {
        for (std::size_t y = 0; y < h; ++y) {
            line[y] = field[y * w + x];
        }
        transformLine(line.data(), result.data(), h, weightY, hull, bounds);
        for (std::size_t y = 0; y < h; ++y) {
            field[y * w + x] = result[y];
        }
    }
    // A relative margin, so that a choke of exactly n pixels takes n pixels despite rounding.
    const double reach = chokeMM * chokeMM * (1.0 + 1e-9);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            if (field[(y + 1) * w + x + 1] <= reach) {
                coverage[y * width + x] = 0.0f;
            }
        }
    }
}

}  // namespace vesk::engine
