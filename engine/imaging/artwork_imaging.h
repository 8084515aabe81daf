// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vesk::engine {

struct ArtworkInfo {
    std::string format;  // the name of an artwork format (imaging/artwork_format.h)
    int width = 0;
    int height = 0;

    bool operator==(const ArtworkInfo&) const = default;
};

// The artwork as it is laid out on a page: upright (as the previews show it) and at its own
// resolution, the one the file stores or else 300 dpi.
struct ArtworkExtent {
    int width = 0;  // pixels, upright
    int height = 0;
    double widthMM = 0;
    double heightMM = 0;
};

namespace imaging {
class GrowingFile;
class Image;
}  // namespace imaging

// Decoding, scaling and encoding of artwork through libvips. Every function is safe to call from
// any thread and throws EngineError with a readable reason. Those that take `cancelled` stop
// within moments once it turns true, also in the middle of an image.
class ArtworkImaging {
public:
    // The name of the file's format (see imaging/artwork_format.h) from its leading bytes, never
    // its name.
    static std::string detectFormat(const std::filesystem::path& file);
    // The header of a PNG, JPEG, TIFF or WebP file; anything else is refused.
    static ArtworkInfo probeRaster(const std::filesystem::path& file);
    // The artwork's upright size and its size in millimetres. The resolution is a PNG's pHYs
    // in metres, a JPEG's or TIFF's resolution tags; WebP stores none of its own.
    static constexpr double kDefaultDpi = 300.0;
    static ArtworkExtent extentOf(const std::filesystem::path& file, const ArtworkInfo& artwork);
    // Decodes all of the file's data, so a truncated or damaged file fails here, as the proof
    // decodes it (a format whose decoder decodes scaled from all of its data, JPEG, at the
    // proof's size), into its proof input; the thumbnail is made from that: scaled down (never
    // up) to fit thumbnailSide × thumbnailSide. Where the proof input is smaller than the
    // artwork it is kept in the file `keepProofInput` names (when one is named) for the proof to
    // start from.
    static std::vector<std::uint8_t> decodeWhole(const std::filesystem::path& file,
                                                 int thumbnailSide,
                                                 const std::atomic<bool>& cancelled,
                                                 const std::filesystem::path& keepProofInput = {});
    // decodeWhole of a PNG another thread is writing, read as it is written (see
    // imaging::openArtworkWhileWritten).
    static std::vector<std::uint8_t> decodeWhileWritten(
        const imaging::GrowingFile& png, int thumbnailSide, const std::atomic<bool>& cancelled,
        const std::filesystem::path& keepProofInput);

    // The largest side of the soft proof in pixels; artwork is scaled down to it, never up.
    static constexpr int kProofSide = 2048;
    // The artwork as the soft proof starts from it, whatever the page's settings: upright, 8-bit
    // sRGB samples and the alpha (3 or 4 bands), scaled down (never up) to fit kProofSide ×
    // kProofSide, as a pipeline that decodes the file as it is read. Answers the file's own RGB
    // profile where it describes those samples, else nothing. Throws imaging::ImagingError;
    // `stop` as for imaging::openArtwork.
    static std::vector<std::uint8_t> proofInput(const std::filesystem::path& file,
                                                const std::atomic<bool>* stop,
                                                imaging::Image& image);
    // Where decodeWhole keeps the proof input of the artwork file with that CRC-32: named after
    // both, so artwork of other bytes never finds it.
    static std::filesystem::path keptProofInputFile(const std::filesystem::path& artworkFile,
                                                    std::uint32_t crc);
    // The proof input kept for the artwork file with that CRC-32, read from its file as the
    // caller reads it, and its profile; nullopt when none is kept or it cannot be read.
    static std::optional<std::vector<std::uint8_t>> keptProofInput(
        const std::filesystem::path& artworkFile, std::uint32_t crc, imaging::Image& image);

    // Why the leading bytes of an artwork file are not those of the declared artwork: the
    // format's signature and, for PNG, the size in its header. "" when they are.
    static std::string headerMismatch(const ArtworkInfo& declared,
                                      std::span<const std::uint8_t> head);
    // How many leading bytes headerMismatch needs (fewer only for a shorter file).
    static constexpr std::size_t kHeaderBytes = 24;
    // The width and height a PNG's leading bytes declare: its signature, then IHDR. nullopt for
    // anything else.
    static std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(
        std::span<const std::uint8_t> head);

    // The image scaled down (never up) to fit maxSide × maxSide, as 8-bit sRGB or grey PNG
    // without a pHYs chunk. Decodes the whole file, so a damaged one fails here.
    static std::vector<std::uint8_t> renderPng(const std::filesystem::path& file, int maxSide,
                                               const std::atomic<bool>& cancelled);
    // The thumbnail of straight 8-bit R, G, B, A rows, as they would come from a PNG, made from
    // the rows as they pass, top to bottom, so the image is never held
    // whole: each row is weighted by alpha and summed into the blocks libvips would average the
    // image by first, and only that much smaller image is handed to libvips to filter the rest.
    // Where the blocks do not divide a side, libvips places its last, part-filled block as no
    // whole block can lie; the blocks here overhang both ends alike instead, which puts them in
    // the same place but not the same pixels into them, so the thumbnail differs a little from
    // libvips's own (over white, by a few levels at sharp edges).
    class RowThumbnail {
    public:
        RowThumbnail(int width, int height, int maxSide);
        // `count` rows of width × 4 samples, one after another.
        void add(const std::uint8_t* rgba, int count);
        // Once every row is in.
        std::vector<std::uint8_t> png(const std::atomic<bool>& cancelled) const;

    private:
        void endBlockRow();

        int _width;
        int _height;
        // The pixels of a block a side, how far the first block reaches before the image's
        // first pixel (filled out with copies of it, as the last one is of the last pixel), and
        // the scale from the blocks to the thumbnail.
        int _blockWidth = 1;
        int _blockHeight = 1;
        int _overhangX = 0;
        int _overhangY = 0;
        double _scaleAcross = 1;
        double _scaleDown = 1;
        int _blocksAcross = 0;
        int _rowsIn = 0;
        // The weighted colours and alpha of the block row being summed, and of the last row.
        std::vector<std::uint64_t> _sums;
        std::vector<std::uint64_t> _lastRow;
        // The blocks averaged: colours weighted by alpha on 0 to 255, and alpha.
        std::vector<float> _blocks;
    };
    // A plain white square PNG, for a project without pages.
    static std::vector<std::uint8_t> placeholderPng(int side);
};

}  // namespace vesk::engine
