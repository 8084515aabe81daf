// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <string>

#include "output/stream/print_job.h"
#include "output/stream/prn_writer.h"

namespace vesk::engine::output {

// Rows of a band: a page is written, and rendered and screened, a band at a time.
inline constexpr int kBandRows = 128;

// What a stream is written under.
struct StreamControl {
    std::function<bool()> cancelled;
    // The share of the stream written, 0..1.
    std::function<void(double)> progress;
    // The run the stream is written for, which numbers its stages in the timing log.
    int run = 0;
};

prn::Header pageHeader(const PageJob& job, int widthDots, int heightDots);

// A nozzle check: one page with a strip of staggered lines for every channel, each at the
// largest drop.
void writeNozzleCheck(const PageJob& job, prn::Writer& writer);

// A stream of one printer command and no page.
void writeCommand(const PageJob& job, const std::string& command, prn::Writer& writer);

}  // namespace vesk::engine::output
