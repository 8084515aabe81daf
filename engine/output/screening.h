// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "output/print_job.h"

namespace vesk::engine::output {

// Turns one ink's amounts (0..255 a dot) into drop levels (0..levels), row after row from the
// top of the page. Error diffusion carries its error from one row into the next, so one screener
// serves one plane of one page.
class Screener {
public:
    Screener(Dither dither, int levels, int width);

    // Answers true when the row got no drop because it has no ink and no error reaches it.
    bool screen(int y, std::span<const std::uint8_t> amounts, std::span<std::uint8_t> dots);

private:
    void ordered(int y, std::span<const std::uint8_t> amounts, std::span<std::uint8_t> dots) const;
    void diffuse(int y, std::span<const std::uint8_t> amounts, std::span<std::uint8_t> dots);
    bool errorClear();

    Dither _dither;
    int _levels;
    // Error diffusion: the error this row receives and the one it hands on, with a margin of one
    // dot on either side; 16 times the amount, so the weights stay whole.
    std::vector<std::int32_t> _error;
    std::vector<std::int32_t> _next;
    bool _errorClear = true;  // known to hold no error
};

}  // namespace vesk::engine::output
