// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "output/stream/print_job.h"
#include "output/stream/prn_writer.h"

namespace vesk::engine::output {

class PageRenderer;
class WorkerPool;

struct StreamControl {
    std::function<bool()> cancelled;
    // The share of the stream written, 0..1.
    std::function<void(double)> progress;
    // Numbers the stages in the timing log.
    int job = 0;
};

struct PageStats {
    // Dots of white ink on one copy of the page.
    std::uint64_t whiteDots = 0;
};

prn::Header pageHeader(const PageJob& job, int widthDots, int heightDots);

// Renders the page once and writes the whole stream: the header, every copy as a page of its
// own (later copies replayed from a spool file under `spoolFolder`) and the closing record.
// Throws OutputError, also when cancelled.
PageStats writePageStream(const PageJob& job, PageRenderer& renderer, WorkerPool& pool,
                          prn::Writer& writer, const std::filesystem::path& spoolFolder,
                          const StreamControl& control);

// A nozzle check: one page with a strip of staggered lines for every channel, each at the
// largest drop.
void writeNozzleCheck(const PageJob& job, prn::Writer& writer);

// A stream of one printer command and no page.
void writeCommand(const PageJob& job, const std::string& command, prn::Writer& writer);

}  // namespace vesk::engine::output
