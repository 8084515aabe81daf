// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "output/stream/job_stream.h"

namespace vesk::engine::output {

class PageRenderer;
class WorkerPool;

using BandRecords = std::function<void(const std::vector<std::uint8_t>&)>;

// Renders, screens and packs the page's bands on every worker of `pool` and hands their band
// records to `emit`, in the stream's order, from one worker at a time; `control.progress` hears
// the share of the page's rows handed on. Answers the dots of white ink on the page. Throws what
// the first failing work threw, OutputError once cancelled.
std::uint64_t streamBands(const PageJob& job, PageRenderer& renderer, WorkerPool& pool,
                          const StreamControl& control, const BandRecords& emit);

}  // namespace vesk::engine::output
