// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The A3 page the print benchmarks take their numbers from, and the CPU time they report.
#pragma once

#include <sys/resource.h>

namespace vesk::test::a3 {

inline constexpr int kArtworkWidth = 6000;
inline constexpr int kArtworkHeight = 4000;
inline constexpr double kPageWidthMM = 297;
inline constexpr double kPageHeightMM = 420;
// The artwork across the page's width, keeping its shape, in the middle of the page.
inline constexpr double kImageWidthMM = kPageWidthMM;
inline constexpr double kImageHeightMM = kPageWidthMM * kArtworkHeight / kArtworkWidth;
inline constexpr int kDpiX = 720;
inline constexpr int kDpiY = 1440;

// User and system time of the process (RUSAGE_SELF) or of its waited-for children.
inline double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace vesk::test::a3
