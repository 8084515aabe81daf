// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// libFuzzer entry: any bytes as PNG artwork for the chunk checks the import makes before a
// decoder sees the file, and the chunk filter run over a preview. A PNG they pass holds chunks
// that fit in the bytes there are.
#include <cstdlib>

#include "base/engine_error.h"
#include "fuzz_files.h"
#include "imaging/png_chunk_filter.h"

using namespace vesk::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    pngChecksumProblem(vesk::fuzz::inputFile(bytes, "input.png"));
    const std::vector<std::string> types = pngChunkTypes(bytes);
    try {
        const std::vector<std::uint8_t> filtered = withoutPngChunk(bytes, "pHYs");
        if (types.empty() || filtered.size() > size) {
            std::abort();
        }
    } catch (const EngineError&) {
        if (!types.empty()) {
            std::abort();
        }
    }
    return 0;
}
