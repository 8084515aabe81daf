// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <vector>

namespace vesk::quicklook {

// 8-bit RGBA pixels with premultiplied alpha, rows top to bottom, no padding.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4

    RgbaImage() = default;
    RgbaImage(int width, int height)
        : width(width), height(height), pixels(std::size_t(width) * std::size_t(height) * 4) {}
    bool isNull() const { return width <= 0 || height <= 0; }
};

// A rectangle on a device in pixel units; fractional where the geometry is.
struct DeviceRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Scales an image that arrives row by row to width x height by area averaging: each target
// pixel is the mean of the source area it covers, so a large image does not alias when it
// shrinks. Holds only the few rows a target row needs, not the source image.
class AreaScaler {
public:
    AreaScaler(int sourceWidth, int sourceHeight, int width, int height);
    ~AreaScaler();

    // The next source row, sourceWidth premultiplied RGBA pixels.
    void addRow(const std::uint8_t* row);
    // The scaled image once every source row has been added; null before.
    RgbaImage take();

private:
    struct Span;
    struct Pending;
    int _sourceHeight;
    int _rowsAdded = 0;
    int _nextTargetRow = 0;
    std::vector<Span> _columns;
    std::vector<Span> _rows;
    std::vector<Pending> _pending;  // horizontally scaled source rows still needed
    RgbaImage _scaled;
};

// The whole image through an AreaScaler.
RgbaImage scaledByArea(const RgbaImage& image, int width, int height);

// Draws `image` stretched over `target` (source over), sampling bilinearly: the pixels whose
// centres lie in the rectangle are painted.
void drawOver(RgbaImage& canvas, const RgbaImage& image, const DeviceRect& target);

}  // namespace vesk::quicklook
