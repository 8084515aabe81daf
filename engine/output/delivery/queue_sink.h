// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "output/delivery/output_sink.h"

namespace vesk::engine::output {

// A raw job on a print queue through the print system, under `jobName`; connect() refuses a
// queue that does not exist or does not accept jobs.
std::unique_ptr<OutputSink> openQueue(const std::string& queue, const std::string& jobName,
                                      std::shared_ptr<const std::atomic<bool>> cancelled);

// The name the operator knows a queue by: a system queue's own name without the engine's scheme
// ("cups://Film" is "Film"), a printer address as it is.
std::string queueName(const std::string& queue);

}  // namespace vesk::engine::output
