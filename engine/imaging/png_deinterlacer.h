// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Interlaced PNGs in rows: their passes spread each row over the whole file, so a decoder that
// hands out rows in order must hold every pass at once, which for the largest artwork is
// gigabytes. Written once with the rows in order, the same picture reads a few rows at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace vesk::engine::imaging {

// A PNG that could not be put in order: the library's or the system's reason, or stopped() when
// the stop hook asked for it.
class PngDeinterlaceError : public std::runtime_error {
public:
    PngDeinterlaceError(std::string reason, bool stopped)
        : std::runtime_error(std::move(reason)), _stopped(stopped) {}
    bool stopped() const { return _stopped; }

private:
    bool _stopped;
};

// Whether the file is a PNG whose header says its rows are interlaced.
bool isInterlacedPng(const std::filesystem::path& file);

// Writes `target` as the same PNG with its rows in order, every chunk but the pixel data as the
// source has it (animation chunks aside: the still image is what is kept); refused once it
// passes `mostBytes`. The passes are read a row at a time into a scratch file beside `target` and put
// together from it, so memory stays a few rows whatever the size; the work is refused before it
// starts when the folder has less free space than the scratch file and `target` can take.
// `stop` is asked before every row; once it answers true the work ends there. On failure
// nothing is left at `target`. `written`, when given, is told how many of target's bytes can be
// read from the file, every megabyte or so while it is written and once it is whole, so that
// another thread can read it meanwhile.
void deinterlacePng(const std::filesystem::path& source, const std::filesystem::path& target,
                    std::uint64_t mostBytes, const std::function<bool()>& stop,
                    const std::function<void(std::uint64_t)>& written = {});

}  // namespace vesk::engine::imaging
