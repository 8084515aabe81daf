// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// libFuzzer entry: any bytes as a project file, opened as the project store opens one, artwork
// extracted into a work folder. The reader may refuse them with EngineError and nothing else;
// an allocation past the runner's -malloc_limit_mb is a finding.
#include <atomic>
#include <cstdlib>

#include "base/engine_error.h"
#include "fuzz_files.h"
#include "project/project_archive.h"
#include "project/work_folder.h"

using namespace vesk::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = vesk::fuzz::inputFile({data, size}, "input.veskstudio");
    const std::atomic<bool> cancelled{false};
    WorkFolder work(vesk::fuzz::scratchFolder() / "cache");
    try {
        ProjectArchive::read(file, work, ProjectLimits{}, cancelled);
    } catch (const EngineError&) {
    }
    return 0;
}
