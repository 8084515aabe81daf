// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Writes the application icon at each size of the desktop's icon theme:
//   vesk-icon-sizes ICON OUTPUT_ROOT SIZE...
// makes OUTPUT_ROOT/<SIZE>x<SIZE>/apps/vesk-studio.png, each scaled down from ICON by area.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "quicklook/image/png_codec.h"
#include "quicklook/image/rgba_image.h"

namespace {

// Decodes one PNG and writes a scaled copy of it for each size argument into an icon theme's
// folder tree. The source is read into memory and decoded once; a file that cannot be opened
// yields an empty vector, which goes to the decoder like any other content. Sizes are checked only
// as the loop reaches them, so a bad one ends the run with the earlier icons already written. The
// exit code is 2 for bad arguments and 1 for an image or output that fails.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: vesk-icon-sizes ICON OUTPUT_ROOT SIZE...\n");
        return 2;
    }
    const std::vector<std::uint8_t> bytes = readFile(argv[1]);
    const vesk::quicklook::RgbaImage icon = vesk::quicklook::decodePng(bytes);
    if (icon.isNull()) {
        std::fprintf(stderr, "vesk-icon-sizes: %s is not a PNG image\n", argv[1]);
        return 1;
    }
    for (int index = 3; index < argc; ++index) {
        const std::string_view text(argv[index]);
        int size = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
        // from_chars stops at the first character that is not a digit, so 48px parses as 48 but is
        // refused because the end is not reached. 0 and -16 fail the lower bound, and a size above
        // the icon's width is refused so that the width is never scaled up.
        if (error != std::errc() || end != text.data() + text.size() || size <= 0 ||
            size > icon.width) {
            std::fprintf(stderr, "vesk-icon-sizes: %s is not a size up to %d\n", argv[index],
                         icon.width);
            return 2;
        }
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = std::filesystem::path(argv[2]) / name / "apps";
        std::filesystem::create_directories(folder);
        const std::vector<std::uint8_t> png =
            vesk::quicklook::encodePng(vesk::quicklook::scaledByArea(icon, size, size));
        std::ofstream out(folder / "vesk-studio.png", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // A stream that failed to open stays failed through write, so this one check reports that
        // case as well.
        if (!out) {
            std::fprintf(stderr, "vesk-icon-sizes: cannot write %s\n", folder.c_str());
            return 1;
        }
    }
    return 0;
}
