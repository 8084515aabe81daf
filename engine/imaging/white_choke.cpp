// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/white_choke.h"

#include <algorithm>
#include <cmath>

#include "imaging/plate_rules.h"

namespace vesk::engine::imaging {

int chokeRadius(double chokeMM, double pixelsPerMM) {
    const double reach = chokeMM * pixelsPerMM;
    return std::isfinite(reach) && reach > 0.0 ? static_cast<int>(std::lround(reach)) : 0;
}

// Both directions use the same running-minimum scheme: cut the line into blocks as long as the
// window, keep each block's minima from its start and from its end, and a window's minimum is
// the smaller of the two blocks it spans at its ends.

WhiteChoke::WhiteChoke(int width, int height, int radiusX, int radiusY)
    : _width(width)
    , _height(height)
    , _radiusX(std::max(radiusX, 0))
    , _radiusY(std::max(radiusY, 0))
    , _window(2 * _radiusY + 1) {
    const auto padded = static_cast<std::size_t>(_width) + 2 * static_cast<std::size_t>(_radiusX);
    _padded.assign(padded, 0);
    _prefix.assign(padded, 0);
    _suffix.assign(padded, 0);
    // Above the page there is no white.
    for (int i = 0; i < _radiusY; ++i) {
        accept(std::vector<std::uint8_t>(static_cast<std::size_t>(_width), 0));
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
    for (std::size_t start = 0; start < n; start += window) {
        const std::size_t end = std::min(start + window, n);
        _prefix[start] = _padded[start];
        for (std::size_t i = start + 1; i < end; ++i) {
            _prefix[i] = std::min(_prefix[i - 1], _padded[i]);
        }
        _suffix[end - 1] = _padded[end - 1];
        for (std::size_t i = end - 1; i > start; --i) {
            _suffix[i - 1] = std::min(_suffix[i], _padded[i - 1]);
        }
    }
    for (int x = 0; x < _width; ++x) {
        out[x] = std::min(_suffix[static_cast<std::size_t>(x)],
                          _prefix[static_cast<std::size_t>(x) + window - 1]);
    }
}

void WhiteChoke::push(std::span<const std::uint8_t> row) {
    std::vector<std::uint8_t> across(static_cast<std::size_t>(_width));
    erodeAcross(row, across);
    accept(std::move(across));
}

void WhiteChoke::accept(std::vector<std::uint8_t> row) {
    const int inBlock = static_cast<int>(_blockRows.size());
    if (inBlock == 0) {
        _blockPrefix.push_back(row);
    } else {
        std::vector<std::uint8_t> prefix(row.size());
        std::transform(row.begin(), row.end(), _blockPrefix.back().begin(), prefix.begin(),
                       [](std::uint8_t a, std::uint8_t b) { return std::min(a, b); });
        _blockPrefix.push_back(std::move(prefix));
    }
    _blockRows.push_back(std::move(row));
    const bool complete = static_cast<int>(_blockRows.size()) == _window;
    // The window ending at this row starts (window - 1) rows up; a block-aligned window is the
    // whole block, which only a complete block gives.
    if (complete) {
        _ready.push_back(_blockPrefix.back());
    } else if (!_previousSuffix.empty()) {
        const int start = inBlock + 1;  // the window's first row, within the previous block
        std::vector<std::uint8_t> out(_blockPrefix.back().size());
        std::transform(_previousSuffix[static_cast<std::size_t>(start)].begin(),
                       _previousSuffix[static_cast<std::size_t>(start)].end(),
                       _blockPrefix.back().begin(), out.begin(),
                       [](std::uint8_t a, std::uint8_t b) { return std::min(a, b); });
        _ready.push_back(std::move(out));
    }
    if (complete) {
        for (int i = _window - 2; i >= 0; --i) {
            std::transform(_blockRows[i].begin(), _blockRows[i].end(), _blockRows[i + 1].begin(),
                           _blockRows[i].begin(),
                           [](std::uint8_t a, std::uint8_t b) { return std::min(a, b); });
        }
        _previousSuffix = std::move(_blockRows);
        _blockRows.clear();
        _blockPrefix.clear();
    }
}

void WhiteChoke::finish() {
    // Below the page there is no white either.
    while (_emitted + static_cast<int>(_ready.size()) < _height) {
        accept(std::vector<std::uint8_t>(static_cast<std::size_t>(_width), 0));
    }
}

std::vector<std::uint8_t> WhiteChoke::takeRow() {
    std::vector<std::uint8_t> row = std::move(_ready.front());
    _ready.pop_front();
    ++_emitted;
    return row;
}

ChokedWhite::ChokedWhite(const PlateRules& rules, int width, int height, int radiusX, int radiusY)
    : _rules(rules), _choke(width, height, radiusX, radiusY) {}

std::vector<std::uint8_t> ChokedWhite::takeRow() {
    std::vector<std::uint8_t> row = _choke.takeRow();
    for (std::uint8_t& amount : row) {
        amount = _rules.white(amount);
    }
    return row;
}

void chokeWhitePlane(const PlateRules& rules, std::vector<std::uint8_t>& plane, int width,
                     int height, int radiusX, int radiusY) {
    ChokedWhite white(rules, width, height, radiusX, radiusY);
    std::size_t next = 0;
    const auto take = [&] {
        while (white.hasRow()) {
            const std::vector<std::uint8_t> row = white.takeRow();
            std::copy(row.begin(), row.end(), plane.begin() + static_cast<std::ptrdiff_t>(next));
            next += row.size();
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
