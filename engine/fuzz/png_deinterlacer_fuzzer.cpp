// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// libFuzzer entry: any bytes as interlaced PNG artwork put in order, as the import does. The
// re-writer may refuse them with PngDeinterlaceError and nothing else, and leaves no file
// behind when it does; a descriptor or a libpng structure it keeps is a finding (the leak check
// at the end of the run).
#include <cstdlib>

#include "fuzz_files.h"
#include "imaging/png_deinterlacer.h"

using namespace vesk::engine::imaging;

namespace {

// The sides the IHDR gives, where there is one.
std::uint64_t pixelsOf(const std::uint8_t* data, std::size_t size) {
    if (size < 24) {
        return 0;
    }
    const auto side = [&](std::size_t at) {
        return std::uint64_t{data[at]} << 24 | std::uint64_t{data[at + 1]} << 16 |
               std::uint64_t{data[at + 2]} << 8 | data[at + 3];
    };
    return side(16) * side(20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The import takes only artwork within its pixel limit this far; far fewer pixels here keep
    // each run quick, since the rows of a large image are written out before damage stops them.
    if (pixelsOf(data, size) > (std::uint64_t{1} << 22)) {
        return 0;
    }
    const auto source = vesk::fuzz::inputFile({data, size}, "input.png");
    const auto target = vesk::fuzz::scratchFolder() / "output.png";
    try {
        isInterlacedPng(source);
        deinterlacePng(source, target, std::uint64_t{8} << 20, {});
    } catch (const PngDeinterlaceError&) {
        if (std::filesystem::exists(target)) {
            std::abort();
        }
    }
    std::filesystem::remove(target);
    return 0;
}
