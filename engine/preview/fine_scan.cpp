// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "preview/fine_scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

#include "base/file_io.h"
#include "imaging/image_library.h"
#include "preview/soft_proof_imaging.h"

namespace vesk::engine {

namespace {

// Draws a PNG chart that sets two drop sizes of one ink side by side. The caller's channels and
// drop sizes are first condensed into options, a request is then checked against these, and only
// then is the chart drawn. Drawing does not repeat the check: an unknown comparison would be drawn
// as levels 2 and 3, and an absent level would bring NaN into the coverage. The images are later
// recognised by their folder and by the name given to them here.
constexpr int kPatches = 11;
constexpr int kPatchSide = 100;
constexpr int kGap = 20;
// Pixels per millimetre the image is written at, so a patch prints 10 mm square wherever the
// chart is imported.
constexpr double kPixelsPerMM = 10.0;

// Levels count from 1 and the array from 0, so only levels 1 to 3 may be passed.
bool has(const FineScanOptions& options, int level) {
    return !std::isnan(options.dropSizes[level - 1]);
}

std::string missing(int level) {
    return "Current resolution does not provide drop size " + std::to_string(level) + ".";
}

// The two levels a comparison puts side by side, smaller first.
std::array<int, 2> levelsOf(std::int32_t compareMode) {
    switch (compareMode) {
        case 0:
            return {1, 2};
        case 1:
            return {1, 3};
        default:
            return {2, 3};
    }
}

// Only the first letter counts, and in upper case: "C" and "Cyan" give the same colour, while "Lc"
// falls through to black.
std::array<std::uint8_t, 3> inkColour(const std::string& channel) {
    if (channel.starts_with('C')) {
        return {0x00, 0xae, 0xef};
    }
    if (channel.starts_with('M')) {
        return {0xec, 0x00, 0x8c};
    }
    if (channel.starts_with('Y')) {
        return {0xff, 0xf2, 0x00};
    }
    if (channel.starts_with('W')) {
        return {kWhitePlateTint[0], kWhitePlateTint[1], kWhitePlateTint[2]};
    }
    return {0x00, 0x00, 0x00};
}

// Patches are numbered from 0, left to right.
int patchOf(int x) {
    // Integer division: x 0 to 99 is patch 0, and x 1099, the last column, is patch 10.
    return x / kPatchSide;
}

// Letters and digits of the channel, so that no request names a file.
std::string fileNamePart(const std::string& channel) {
    std::string part;
    for (const char c : channel) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // Works byte by byte, so a space becomes one underscore and a two-byte UTF-8 letter
        // becomes two.
        part += plain ? c : '_';
    }
    return part.empty() ? std::string("channel") : part;
}

}  // namespace

FineScanOptions fineScanOptions(const std::vector<std::string>& channels,
                                const std::vector<double>& dropSizes) {
    FineScanOptions options;
    for (const std::string& channel : channels) {
        if (!channel.empty() && std::find(options.channels.begin(), options.channels.end(),
                                          channel) == options.channels.end()) {
            options.channels.push_back(channel);
        }
    }
    int count = 0;
    for (const double size : dropSizes) {
        if (count == 3) {
            break;
        }
        // An unusable size is skipped without leaving a hole, and later ones move up: 7, NaN, 14
        // gives level 1 = 7 and level 2 = 14.
        if (std::isfinite(size) && size > 0.0) {
            options.dropSizes[count++] = size;
        }
    }
    // No size and one size both give 0; `available` is false for both.
    options.dropModeCode = std::max(count - 1, 0);
    options.available = count >= 2;
    // Levels fill from the front, so the mask is 0, 1 or 3: two sizes give 1, three give 3.
    options.counterpartMask =
        (has(options, 1) && has(options, 2) ? 1 : 0) | (has(options, 1) && has(options, 3) ? 2 : 0);
    options.counterpartSelectable = options.counterpartMask == 3;
    return options;
}

std::string fineScanRefusal(const FineScanOptions& options, const std::string& channel,
                            std::int32_t compareMode, double density) {
    if (std::find(options.channels.begin(), options.channels.end(), channel) ==
        options.channels.end()) {
        return "Unknown ink channel for the fine scan: \"" + channel + "\".";
    }
    if (compareMode < 0 || compareMode > 2) {
        return "Unknown fine-scan comparison: " + std::to_string(compareMode) + ".";
    }
    if (!options.available) {
        return "Current resolution does not provide two drop sizes.";
    }
    // Asked before the loop below, so that comparing levels 2 and 3 with two sizes gets this text;
    // comparing 1 with 3 is left to the loop, which names drop size 3.
    if (compareMode == 2 && options.dropModeCode == 1) {
        return "Current resolution does not provide three drop sizes.";
    }
    for (const int level : levelsOf(compareMode)) {
        if (!has(options, level)) {
            return missing(level);
        }
    }
    // NaN is false in both comparisons, so it needs the finite test.
    if (!std::isfinite(density) || density <= 0.0 || density > 1.0) {
        return "The fine-scan density must be above 0 and at most 1.";
    }
    return {};
}

namespace {
constexpr std::string_view kImagePrefix = "drop-size-fine-scan-";
}  // namespace

std::filesystem::path fineScanFolder(const std::filesystem::path& cacheRoot) {
    return cacheRoot / "fine-scan";
}

bool isFineScanImage(const std::filesystem::path& folder, const std::filesystem::path& file) {
    std::error_code error;
    // Links and ".." are resolved before the folders are compared, so a link inside the folder
    // that leads elsewhere does not count. The weak form also accepts a path that does not exist
    // yet.
    const std::filesystem::path parent =
        std::filesystem::weakly_canonical(file, error).parent_path();
    if (error) {
        return false;
    }
    const std::filesystem::path home = std::filesystem::weakly_canonical(folder, error);
    const std::string name = file.filename().string();
    return !error && parent == home && name.starts_with(kImagePrefix) && name.ends_with(".png");
}

std::filesystem::path writeFineScanImage(const std::filesystem::path& folder,
                                         const FineScanOptions& options, const std::string& channel,
                                         std::int32_t compareMode, double density) {
    imaging::requireImageLibrary();
    const auto [small, large] = levelsOf(compareMode);
    // A larger drop lays the same ink with proportionally fewer drops.
    const double ratio = options.dropSizes[small - 1] / options.dropSizes[large - 1];
    const int width = kPatches * kPatchSide;
    const int height = 2 * kPatchSide + kGap;
    // Zero is fully transparent, which leaves the gap between the two rows empty. The cast comes
    // first so that the product is computed in size_t.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    const auto colour = inkColour(channel);
    for (int y = 0; y < height; ++y) {
        const bool upper = y < kPatchSide;
        if (!upper && y < kPatchSide + kGap) {
            continue;
        }
        for (int x = 0; x < width; ++x) {
            // Starting with the double keeps the division from truncating. With density 0.8 and
            // sizes 7 and 14, patch 5 gets 0.8 * 5 / 10 = 0.4 above and, at ratio 0.5, 0.2 below:
            // alpha 102 and 51. Patch 0 is always blank.
            const double coverage = density * patchOf(x) / (kPatches - 1) * (upper ? 1.0 : ratio);
            std::uint8_t* px = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            std::copy(colour.begin(), colour.end(), px);
            // Coverage is carried by alpha alone, over an unchanging colour. The clamp matters
            // when the sizes were not given in ascending order, since the ratio can then exceed 1.
            px[3] = static_cast<std::uint8_t>(std::lround(std::clamp(coverage, 0.0, 1.0) * 255.0));
        }
    }
    imaging::Image image;
    *image.out() = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 4,
                                                   VIPS_FORMAT_UCHAR);
    if (image.get() == nullptr) {
        imaging::fail("The fine-scan image could not be drawn");
    }
    image.then(
        [](VipsImage* in, VipsImage** out) {
            return vips_copy(in, out, "xres", kPixelsPerMM, "yres", kPixelsPerMM, nullptr);
        },
        "The fine-scan image could not be drawn");
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_pngsave_buffer(image.get(), &buffer, &length, "strip", TRUE, nullptr) != 0) {
        imaging::fail("The fine-scan image could not be encoded");
    }
    const std::vector<std::uint8_t> png(static_cast<std::uint8_t*>(buffer),
                                        static_cast<std::uint8_t*>(buffer) + length);
    // libvips allocates the encoded buffer with GLib, so it must be released with g_free, once its
    // bytes are copied.
    g_free(buffer);
    // The density enters the name in thousandths: channel "C", levels 1 and 3 at 0.8 end in
    // "C-1-vs-3-800.png". The same request gets the same name and replaces its earlier image.
    const long permille = std::lround(density * 1000.0);
    std::filesystem::path target =
        folder / (std::string(kImagePrefix) + fileNamePart(channel) + "-" + std::to_string(small) +
                  "-vs-" + std::to_string(large) + "-" + std::to_string(permille) + ".png");
    std::error_code error;
    // The error is not looked at: if the folder could not be made, the write below fails and
    // reports it.
    std::filesystem::create_directories(folder, error);
    try {
        writeFileAtomically(target, png);
    } catch (const std::exception& failure) {
        throw SoftProofError(std::string("The fine-scan image could not be written: ") +
                             failure.what());
    }
    return target;
}

}  // namespace vesk::engine
