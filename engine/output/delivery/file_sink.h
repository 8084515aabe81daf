// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>
#include <memory>

#include "output/delivery/output_sink.h"

namespace vesk::engine::output {

// A print file: written to a temporary file beside the target, flushed to disk and renamed over
// it. Refuses an empty path, an existing target that is not a regular file and a folder that
// takes no new file.
std::unique_ptr<OutputSink> openFile(const std::filesystem::path& path);

}  // namespace vesk::engine::output
