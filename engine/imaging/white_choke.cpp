// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/white_choke.h"

#include <algorithm>
#include <cmath>

#include "imaging/plate_rules.h"
#include "imaging/sample_rows.h"

namespace vesk::engine::imaging {

int chokeRadius(double chokeMM, double pixelsPerMM) {
    const double reach = chokeMM * pixelsPerMM;
    return std::isfinite(reach) && reach > 0.0 ? static_cast<int>(std::lround(reach)) : 0;
}

// Across, the minimum over the window comes from minima over runs of dots doubled in length
// until two runs cover the window: a few passes over the row, each simple enough to go many dots
// an instruction. Down, rows are cut into blocks as long as the window, each block keeps its
// minima from its start and from its end, and a window's minimum is the smaller of the two
// blocks it spans at its ends.

WhiteChoke::WhiteChoke(int width, int height, int radiusX, int radiusY)
    : _width(width)
    , _height(height)
    , _radiusX(std::max(radiusX, 0))
    , _radiusY(std::max(radiusY, 0))
    , _window(2 * _radiusY + 1) {
    const auto padded = static_cast<std::size_t>(_width) + 2 * static_cast<std::size_t>(_radiusX);
    _padded.assign(padded, 0);
    _runs.assign(padded, 0);
    // Above the page there is no white.
    for (int i = 0; i < _radiusY; ++i) {
        Row none = freshRow();
        std::fill(none.begin(), none.end(), 0);
        accept(std::move(none));
    }
}

WhiteChoke::Row WhiteChoke::freshRow() {
    if (_spare.empty()) {
        return Row(static_cast<std::size_t>(_width));
    }
    Row row = std::move(_spare.back());
    _spare.pop_back();
    return row;
}

void WhiteChoke::recycle(Row& row) {
    if (row.size() == static_cast<std::size_t>(_width)) {
        _spare.push_back(std::move(row));
    }
}

void WhiteChoke::erodeAcross(std::span<const std::uint8_t> row, std::span<std::uint8_t> out) {
    if (_radiusX == 0) {
        std::copy(row.begin(), row.end(), out.begin());
        return;
    }
    std::copy(row.begin(), row.end(), _padded.begin() + _radiusX);
    const std::size_t window = 2 * static_cast<std::size_t>(_radiusX) + 1;
    const std::size_t n = _padded.size();
    // runs[i] is the least of `run` dots from i on, for every i up to n - run. Runs that start in
    // the padding take in no white, so the padding stays so for the next row.
    const std::uint8_t* runs = _padded.data();
    std::size_t run = 1;
    int passes = 0;
    while (run * 2 <= window) {
        std::uint8_t* doubled = passes % 2 == 0 ? _runs.data() : _padded.data();
        leastOf(runs, runs + run, doubled, n - 2 * run + 1);
        runs = doubled;
        run *= 2;
        ++passes;
    }
    // Two runs, at the window's start and at its end, cover it.
    leastOf(runs, runs + (window - run), out.data(), static_cast<std::size_t>(_width));
}

void WhiteChoke::push(std::span<const std::uint8_t> row) {
    Row across = freshRow();
    erodeAcross(row, across);
    accept(std::move(across));
}

void WhiteChoke::accept(Row row) {
    const int inBlock = static_cast<int>(_blockRows.size());
    Row prefix = freshRow();
    if (inBlock == 0) {
        std::copy(row.begin(), row.end(), prefix.begin());
    } else {
        leastOf(row.data(), _blockPrefix.back().data(), prefix.data(), row.size());
    }
    _blockPrefix.push_back(std::move(prefix));
    _blockRows.push_back(std::move(row));
    const bool complete = static_cast<int>(_blockRows.size()) == _window;
    // The window ending at this row starts (window - 1) rows up; a block-aligned window is the
    // whole block, which only a complete block gives.
    if (complete) {
        Row out = freshRow();
        std::copy(_blockPrefix.back().begin(), _blockPrefix.back().end(), out.begin());
        _ready.push_back(std::move(out));
    } else if (!_previousSuffix.empty()) {
        const int start = inBlock + 1;  // the window's first row, within the previous block
        Row out = freshRow();
        leastOf(_previousSuffix[static_cast<std::size_t>(start)].data(), _blockPrefix.back().data(),
                out.data(), out.size());
        _ready.push_back(std::move(out));
    }
    if (complete) {
        for (int i = _window - 2; i >= 0; --i) {
            leastOf(_blockRows[i].data(), _blockRows[i + 1].data(), _blockRows[i].data(),
                    _blockRows[i].size());
        }
        for (Row& old : _previousSuffix) {
            recycle(old);
        }
        for (Row& old : _blockPrefix) {
            recycle(old);
        }
        _previousSuffix = std::move(_blockRows);
        _blockRows.clear();
        _blockPrefix.clear();
    }
}

void WhiteChoke::finish() {
    // Below the page there is no white either.
    while (_emitted + static_cast<int>(_ready.size()) < _height) {
        Row none = freshRow();
        std::fill(none.begin(), none.end(), 0);
        accept(std::move(none));
    }
}

std::vector<std::uint8_t> WhiteChoke::takeRow() {
    Row row = std::move(_ready.front());
    _ready.pop_front();
    ++_emitted;
    return row;
}

void WhiteChoke::takeRow(std::span<std::uint8_t> out) {
    Row& row = _ready.front();
    std::copy(row.begin(), row.end(), out.begin());
    recycle(row);
    _ready.pop_front();
    ++_emitted;
}

ChokedWhite::ChokedWhite(const PlateRules& rules, int width, int height, int radiusX, int radiusY)
    : _rules(rules), _choke(width, height, radiusX, radiusY) {}

std::vector<std::uint8_t> ChokedWhite::takeRow() {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(_choke.width()));
    takeRow(row);
    return row;
}

void ChokedWhite::takeRow(std::span<std::uint8_t> out) {
    _choke.takeRow(out);
    if (!_rules.whiteIsFull()) {
        for (std::uint8_t& amount : out) {
            amount = _rules.white(amount);
        }
    }
}

void chokeWhitePlane(const PlateRules& rules, std::vector<std::uint8_t>& plane, int width,
                     int height, int radiusX, int radiusY) {
    ChokedWhite white(rules, width, height, radiusX, radiusY);
    std::size_t next = 0;
    const auto take = [&] {
        while (white.hasRow()) {
            white.takeRow(std::span(plane).subspan(next, static_cast<std::size_t>(width)));
            next += static_cast<std::size_t>(width);
        }
    };
    for (int y = 0; y < height; ++y) {
        white.push(std::span<const std::uint8_t>(plane).subspan(static_cast<std::size_t>(y) * width,
                                                                static_cast<std::size_t>(width)));
        take();
    }
    white.finish();
    take();
}

}  // namespace vesk::engine::imaging
