// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The A3 print the print benchmarks time: the generated 6000 × 4000 picture, and the job that
// prints it across the page's width at the printer's standard quality.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include <QImage>
#include <QPainter>
#include <QString>

#include "a3_page.h"
#include "file_printer.h"
#include "output/print_output.h"

namespace vesk::test::a3 {

// Smooth colour ramps and shapes under a photo's grain, so neighbouring pixels seldom repeat;
// with alpha, a transparent margin around the ramps and the shapes translucent over it. Written
// as a JPEG without alpha, as a PNG with it.
inline bool makeArtwork(const QString& path, bool alpha) {
    constexpr int kMargin = 200;
    QImage art(kArtworkWidth, kArtworkHeight, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kArtworkHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(art.scanLine(y));
        for (int x = 0; x < kArtworkWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 28) - 8;
            const auto ramp = [grain](int v) { return std::clamp(v + grain, 0, 255); };
            const bool inside = x >= kMargin && y >= kMargin && x < kArtworkWidth - kMargin &&
                                y < kArtworkHeight - kMargin;
            row[x] =
                !alpha || inside
                    ? qRgb(ramp(230 - 210 * x / kArtworkWidth), ramp(40 + 200 * y / kArtworkHeight),
                           ramp(60 + 150 * (x + y) / (kArtworkWidth + kArtworkHeight)))
                    : qRgba(0, 0, 0, 0);
        }
    }
    QPainter painter(&art);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(i * 6, 190, 90 + i * 2, 160));
        painter.drawEllipse(QPoint(100 * i, 270 * i % kArtworkHeight), 350, 260);
    }
    painter.end();
    if (!(alpha ? art.save(path, "PNG") : art.save(path, "JPEG", 92))) {
        std::fprintf(stderr, "the artwork could not be written\n");
        return false;
    }
    return true;
}

inline engine::output::PageJob pageJob(const std::string& artwork) {
    engine::output::PageJob job;
    job.name = "A3";
    job.artwork = artwork;
    job.placement = engine::output::Placement{.pageWidthMM = kPageWidthMM,
                                              .pageHeightMM = kPageHeightMM,
                                              .xMM = 0,
                                              .yMM = (kPageHeightMM - kImageHeightMM) / 2,
                                              .widthMM = kImageWidthMM,
                                              .heightMM = kImageHeightMM};
    standardQuality(job, kDpiX, kDpiY);
    return job;
}

}  // namespace vesk::test::a3
