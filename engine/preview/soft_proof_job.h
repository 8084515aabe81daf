// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// What a soft proof is rendered from: a copy of everything it reads, taken when it is
// requested, so the render needs nothing of the controller while it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "imaging/page_inputs.h"

namespace vesk::engine {

enum class SoftProofPlane { color, white };

// The page's shared inputs and the artwork of its cell. The cell's size on the sheet scales the
// choke; where it is 0 (the layout has not sized it yet) the artwork's pixels are taken at a
// print resolution. The rotation is the canvas's.
struct SoftProofJob : imaging::PageInputs {
    SoftProofPlane plane = SoftProofPlane::color;
    std::filesystem::path artworkFile;
    // The artwork's size as imported, for the preview's scale when the cell has none.
    int artworkWidthPx = 0;
    int artworkHeightPx = 0;
    // The CRC-32 the page records for its artwork file: what the import's check kept of that
    // file for the proof is started from instead of the file (see ArtworkImaging::decodeWhole).
    std::optional<std::uint32_t> artworkCrc;

    // Set by whoever runs the render; once it reads true the render gives up, within moments,
    // with kSoftProofStopped. Null for a render nobody stops.
    const std::atomic<bool>* stop = nullptr;
};

// malloc'd, so the application hands it back with rip_free_pixels.
struct FreePixels {
    void operator()(std::uint8_t* pixels) const noexcept { std::free(pixels); }
};
using PixelBuffer = std::unique_ptr<std::uint8_t, FreePixels>;

// One rendered plane: 8-bit RGBA with straight alpha, rows packed.
struct SoftProofImage {
    int width = 0;
    int height = 0;
    PixelBuffer pixels;
};

inline constexpr const char* kSoftProofStopped = "The soft-proof rendering was stopped.";

// A soft proof that cannot be rendered, with the text the application shows.
class SoftProofError : public std::runtime_error {
public:
    explicit SoftProofError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vesk::engine
