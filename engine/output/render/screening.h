// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "output/stream/print_job.h"

namespace vesk::engine::output {

// Turns one ink's amounts (0..255 a dot) into drop levels (0..levels), row after row from the
// top of the page. Error diffusion carries its error from one row into the next, so one screener
// serves one plane of one page, or a few planes of it side by side: each dot of error diffusion
// waits on the last, and planes screened together share that wait.
class Screener {
public:
    // The most planes one screener takes.
    static constexpr std::size_t kMaxPlanes = 4;

    Screener(Dither dither, int levels, int width, std::size_t planes = 1);

    // Answers true when the row got no drop because it has no ink and no error that could give
    // one reaches it.
    bool screen(int y, std::span<const std::uint8_t> amounts, std::span<std::uint8_t> dots);
    // Row y of every plane, `width` dots each: each plane gets the dots a screener of its own
    // would give it. Answers the planes whose row got no drop for want of ink, a bit each.
    unsigned screen(int y, std::span<const std::uint8_t* const> amounts,
                    std::span<std::uint8_t* const> dots);
    // Rows from `firstRow` on with no ink in any plane: takes them and answers true when none
    // of them can get a drop, leaving their dots unwritten; answers false, taking none, when
    // error from above may still give drops there, so they are for screen().
    bool passOver(int firstRow, int rows);

private:
    void ordered(int y, const std::uint8_t* amounts, std::uint8_t* dots) const;
    void diffuse(int y, std::span<const std::uint8_t* const> amounts,
                 std::span<std::uint8_t* const> dots);
    unsigned dryPlanes() const;
    void wait(int y);

    Dither _dither;
    int _levels;
    int _width;
    std::size_t _planes;
    std::size_t _lanes;  // planes side by side in the error rows: 1, or kMaxPlanes
    // Error diffusion: the error this row receives and the one it hands on, with a margin of one
    // dot on either side; 16 times the amount, so the weights stay whole. Each dot holds a value
    // for each lane.
    std::vector<std::int32_t> _error;
    std::vector<std::int32_t> _next;
    // Amounts and dots of the planes side by side, a byte for each lane of a dot.
    std::vector<std::uint8_t> _together;
    std::vector<std::uint8_t> _togetherDots;
    unsigned _dry;  // planes known to hold no error that could give a drop
    bool _clear;    // known to hold no error at all
    // Rows without a drop in any plane, whose error is handed on once ink comes again; with a
    // row of no ink and one of dots nobody reads.
    std::vector<int> _waiting;
    std::vector<std::uint8_t> _none;
    std::vector<std::uint8_t> _spill;
};

}  // namespace vesk::engine::output
