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

    int width() const { return _width; }

    void push(std::span<const std::uint8_t> row);
    // After the last row: every remaining row can come out.
    void finish();
    bool hasRow() const { return !_ready.empty(); }
    // The next row, top to bottom.
    std::vector<std::uint8_t> takeRow();
    // The same into `out` (width dots).
    void takeRow(std::span<std::uint8_t> out);

private:
    using Row = std::vector<std::uint8_t>;

    // Rows are used over again, so a row in costs no allocation.
    Row freshRow();
    void recycle(Row& row);
    void erodeAcross(std::span<const std::uint8_t> row, std::span<std::uint8_t> out);
    // One row of the page padded with a band of no white above and below.
    void accept(Row row);

    int _width;
    int _height;
    int _radiusX;
    int _radiusY;
    int _window;  // rows in a vertical window, and rows in a block
    int _emitted = 0;
    // Across: the row padded with no white, and the minima over runs of dots.
    Row _padded;
    Row _runs;
    // Down: the block being filled (its rows and their running minima from the block's top),
    // and the last complete block's minima to the block's bottom.
    std::vector<Row> _blockRows;
    std::vector<Row> _blockPrefix;
    std::vector<Row> _previousSuffix;
    std::deque<Row> _ready;
    std::vector<Row> _spare;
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
    void takeRow(std::span<std::uint8_t> out);

private:
    const PlateRules& _rules;
    WhiteChoke _choke;
};

// A whole plane at once (row-major, width × height), in place.
void chokeWhitePlane(const PlateRules& rules, std::vector<std::uint8_t>& plane, int width,
                     int height, int radiusX, int radiusY);

}  // namespace vesk::engine::imaging
