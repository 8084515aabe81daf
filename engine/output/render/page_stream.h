// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>

#include "output/stream/job_stream.h"

namespace vesk::engine::output {

class PageRenderer;
class WorkerPool;

struct PageStats {
    // Dots of white ink on one copy of the page.
    std::uint64_t whiteDots = 0;
};

// Renders the page once and writes the whole stream: the header, every copy as a page of its
// own (later copies replayed from a spool file under `spoolFolder`) and the closing record.
// Throws OutputError, also when cancelled.
PageStats writePageStream(const PageJob& job, PageRenderer& renderer, WorkerPool& pool,
                          prn::Writer& writer, const std::filesystem::path& spoolFolder,
                          const StreamControl& control);

}  // namespace vesk::engine::output
