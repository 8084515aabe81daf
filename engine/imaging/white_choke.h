// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace vesk::engine::imaging {

class PlateRules;

// The choke's reach in whole pixels at a scale of pixels per millimetre.
int chokeRadius(double chokeMM, double pixelsPerMM);

// The white choke, one rule for print and proof: every dot takes the smallest amount within
// ±radiusX dots across and ±radiusY dots down, and outside the plate counts as no white.
// Rows go in from the top; each comes out once the rows it depends on are in, so the output runs
// radiusY rows behind. The work per dot does not grow with the radii.
class WhiteChoke {
public:
    WhiteChoke(int width, int height, int radiusX, int radiusY);

    void push(std::span<const std::uint8_t> row);
    // After the last row: every remaining row can come out.
    void finish();
    bool hasRow() const { return !_ready.empty(); }
    // The next row, top to bottom.
    std::vector<std::uint8_t> takeRow();

private:
    void erodeAcross(std::span<const std::uint8_t> row, std::span<std::uint8_t> out);
    // One row of the page padded with a band of no white above and below.
    void accept(std::vector<std::uint8_t> row);

    int _width;
    int _height;
    int _radiusX;
    int _radiusY;
    int _window;  // rows in a vertical window, and rows in a block
    int _emitted = 0;
    // Across: scratch for the running minima of one row.
    std::vector<std::uint8_t> _padded;
    std::vector<std::uint8_t> _prefix;
    std::vector<std::uint8_t> _suffix;
    // Down: the block being filled (its rows and their running minima from the block's top),
    // and the last complete block's minima to the block's bottom.
    std::vector<std::vector<std::uint8_t>> _blockRows;
    std::vector<std::vector<std::uint8_t>> _blockPrefix;
    std::vector<std::vector<std::uint8_t>> _previousSuffix;
    std::deque<std::vector<std::uint8_t>> _ready;
};

// The white plate as it prints: each row choked, then the white density. Rows in and out as
// with WhiteChoke.
class ChokedWhite {
public:
    ChokedWhite(const PlateRules& rules, int width, int height, int radiusX, int radiusY);

    void push(std::span<const std::uint8_t> row) { _choke.push(row); }
    void finish() { _choke.finish(); }
    bool hasRow() const { return _choke.hasRow(); }
    std::vector<std::uint8_t> takeRow();

private:
    const PlateRules& _rules;
    WhiteChoke _choke;
};

// A whole plane at once (row-major, width × height), in place.
void chokeWhitePlane(const PlateRules& rules, std::vector<std::uint8_t>& plane, int width,
                     int height, int radiusX, int radiusY);

}  // namespace vesk::engine::imaging
