// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// vesk-prn-info: reads a print stream of the engine (a .prn file, a captured TCP stream or a
// queue's job file), checks all of it and tells what it holds.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "imaging/png_row_writer.h"
#include "prn_info/prn_reader.h"

namespace prn = vesk::engine::prn;

namespace {

constexpr const char* kUsage =
    "Usage: vesk-prn-info [--png DIR] FILE|-\n"
    "\n"
    "Reads a print stream (a print file, a captured TCP stream or a queue's job file; \"-\" reads\n"
    "standard input), checks every part of it and prints its header and one line per page and\n"
    "plate: the plate's raster checksum, which is the same for the same page whichever way it\n"
    "travelled, and for each channel the ink's bounding box in dots and millimetres.\n"
    "\n"
    "  --png DIR   also write each plate as DIR/page-<n>-<plate>.png; a run that fails\n"
    "              removes the images it wrote\n"
    "  --help      show this text\n"
    "\n"
    "Exit status: 0 for a sound stream, 1 for a damaged or unreadable one, 2 for wrong use.\n";

class FileSource final : public prn::ByteSource {
public:
    explicit FileSource(std::istream& in) : _in(in) {}

    std::size_t read(std::span<std::uint8_t> out) override {
        _in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
        if (_in.bad()) {
            throw prn::FormatError("the stream cannot be read");
        }
        return static_cast<std::size_t>(_in.gcount());
    }

private:
    std::istream& _in;
};

// Draws each plate as an image: the colour plate as the inks would look on white, the white
// plate as white ink on black. Rows are written as they come, each image to a temporary file
// that takes its place once complete; a run that fails takes back every image it wrote, since
// part of a set would pass for the whole. The images' names are the program's own, so in the
// folder only a regular file is replaced: a link there is not followed, a pipe never opened.
class PlateImages final : public prn::PlateRows {
public:
    // `created`: the folder is this run's, to be removed with the images when it fails.
    PlateImages(std::filesystem::path folder, bool created)
        : _folder(std::move(folder)), _created(created) {}

    void started(const prn::Header& header) override {
        _header = header;
        // What a dot of each level leaves of the light, and the white it lays down; a value
        // past the largest drop the packing can hold counts as the largest drop.
        for (int level = 0; level < 256; ++level) {
            const double amount =
                static_cast<double>(std::min(level, header.levels)) / header.levels;
            _white[level] = static_cast<std::uint8_t>(amount * 255);
            for (int v = 0; v < 256; ++v) {
                _keep[level][v] = static_cast<std::uint8_t>(v * (1 - amount));
            }
        }
    }

    void row(int page, prn::Plate plate, int y, const std::vector<int>& slots,
             const std::vector<std::span<const std::uint8_t>>& dots) override {
        const bool color = plate == prn::Plate::color;
        Image& image = _images[{page, static_cast<int>(plate)}];
        try {
            if (!image.writer) {
                start(image, page, plate);
            }
            draw(color, slots, dots);
            image.writer->row(_pixels);
            if (y == _header.heightDots - 1) {
                image.writer->finish();
                image.writer.reset();
                refuseUnlessReplaceable(image.file);
                vesk::engine::commitTemporary(image.temporary, image.file,
                                              vesk::engine::Links::refuse);
                image.temporary.clear();
                _written.push_back(image.file);
            }
        } catch (const vesk::engine::imaging::PngWriteError& error) {
            throw std::runtime_error("cannot write " + image.file.string() + ": " + error.reason());
        }
    }

    // Closes and removes every image of this run, and the folder if the run made it and it
    // holds nothing else; answers what it removed of what was in place.
    std::vector<std::filesystem::path> removeAll() {
        std::error_code error;
        for (auto& [key, image] : _images) {
            image.writer.reset();
            vesk::engine::removeQuietly(image.temporary);
        }
        _images.clear();
        std::vector<std::filesystem::path> removed;
        for (const std::filesystem::path& file : _written) {
            if (std::filesystem::remove(file, error)) {
                removed.push_back(file);
            }
        }
        _written.clear();
        if (_created && std::filesystem::is_empty(_folder, error) &&
            std::filesystem::remove(_folder, error)) {
            removed.push_back(_folder);
        }
        return removed;
    }

private:
    struct Image {
        std::filesystem::path file;
        std::filesystem::path temporary;
        std::unique_ptr<vesk::engine::imaging::PngRowWriter> writer;
    };

    static void refuseUnlessReplaceable(const std::filesystem::path& file) {
        if (const std::string why = vesk::engine::replaceRefusal(file, vesk::engine::Links::refuse);
            !why.empty()) {
            throw std::runtime_error("cannot write " + file.string() + ": it " + why);
        }
    }

    void start(Image& image, int page, prn::Plate plate) {
        const bool color = plate == prn::Plate::color;
        image.file = _folder / ("page-" + std::to_string(page) + "-" +
                                std::string(prn::plateName(plate)) + ".png");
        refuseUnlessReplaceable(image.file);
        image.temporary = vesk::engine::temporarySibling(image.file);
        // Halftoned dots gain little from row filters.
        image.writer = std::make_unique<vesk::engine::imaging::PngRowWriter>(
            image.temporary, vesk::engine::imaging::PngRowFormat{.width = _header.widthDots,
                                                                 .height = _header.heightDots,
                                                                 .channels = color ? 3 : 1});
    }

    // The row's pixels from the dots of each slot.
    void draw(bool color, const std::vector<int>& slots,
              const std::vector<std::span<const std::uint8_t>>& dots) {
        const auto width = static_cast<std::size_t>(_header.widthDots);
        _pixels.assign(width * (color ? 3 : 1), color ? 255 : 0);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // Most rows of a slot carry no ink.
            if (dots[i][0] == 0 &&
                std::memcmp(dots[i].data(), dots[i].data() + 1, width - 1) == 0) {
                continue;
            }
            const std::string& ink = _header.mapping[static_cast<std::size_t>(slots[i])];
            // Each ink takes away the light it absorbs.
            const bool red = ink == "C" || ink == "K";
            const bool green = ink == "M" || ink == "K";
            const bool blue = ink == "Y" || ink == "K";
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t level = dots[i][x];
                if (level == 0) {
                    continue;
                }
                if (!color) {
                    _pixels[x] = std::max(_pixels[x], _white[level]);
                    continue;
                }
                std::uint8_t* rgb = &_pixels[x * 3];
                const auto& keep = _keep[level];
                rgb[0] = red ? keep[rgb[0]] : rgb[0];
                rgb[1] = green ? keep[rgb[1]] : rgb[1];
                rgb[2] = blue ? keep[rgb[2]] : rgb[2];
            }
        }
    }

    std::filesystem::path _folder;
    bool _created = false;
    prn::Header _header;
    std::map<std::pair<int, int>, Image> _images;
    std::vector<std::filesystem::path> _written;
    std::vector<std::uint8_t> _pixels;
    std::array<std::uint8_t, 256> _white{};
    std::array<std::array<std::uint8_t, 256>, 256> _keep{};
};

std::string fixed3(double value) {
    std::array<char, 64> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed, 3)
                         .ptr;
    return std::string(buffer.data(), end);
}

std::string hex8(std::uint32_t value) {
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%08x", value);
    return buffer.data();
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

std::string channelText(const prn::ChannelSummary& channel, const prn::Header& h) {
    if (channel.inkedDots == 0) {
        return channel.ink + ": no ink";
    }
    const int w = channel.maxX - channel.minX + 1;
    const int ht = channel.maxY - channel.minY + 1;
    const auto mmX = [&](int dots) { return fixed3(dots * 25.4 / h.dpiX); };
    const auto mmY = [&](int dots) { return fixed3(dots * 25.4 / h.dpiY); };
    return channel.ink + ": " + std::to_string(w) + " x " + std::to_string(ht) + " dots at " +
           std::to_string(channel.minX) + ", " + std::to_string(channel.minY) + " = " + mmX(w) +
           " x " + mmY(ht) + " mm at " + mmX(channel.minX) + ", " + mmY(channel.minY);
}

void print(const prn::StreamSummary& summary) {
    const prn::Header& h = summary.header;
    std::string plates;
    for (prn::Plate plate : h.plates) {
        plates += (plates.empty() ? "" : " ") + std::string(prn::plateName(plate));
    }
    std::cout << "job: " << h.job << "\n"
              << "printer: " << h.printer << "\n"
              << "resolution: " << h.dpiX << "x" << h.dpiY << " dpi\n"
              << "channels: " << joined(h.channels) << "\n"
              << "mapping: " << joined(h.mapping) << "\n"
              << "page: " << fixed3(h.pageWidthMM) << " x " << fixed3(h.pageHeightMM) << " mm, "
              << h.widthDots << " x " << h.heightDots << " dots\n"
              << "plates: " << plates << "\n"
              << "copies: " << h.copies << "\n"
              << "levels: " << h.levels << "\n";
    for (const std::string& command : summary.commands) {
        std::cout << "command: " << command << "\n";
    }
    for (const prn::PlateSummary& plate : summary.plates) {
        std::cout << "page " << plate.page << " " << prn::plateName(plate.plate) << ": checksum "
                  << hex8(plate.checksum);
        for (const prn::ChannelSummary& channel : plate.channels) {
            std::cout << "; " << channelText(channel, h);
        }
        std::cout << "\n";
    }
    std::cout << "ok: " << summary.pages << " pages, " << summary.bytes << " bytes\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> pngFolder;
    std::optional<std::string> input;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--png" && i + 1 < argc) {
            pngFolder = argv[++i];
        } else if (!input && (arg == "-" || !arg.starts_with("-"))) {
            input = arg;
        } else {
            std::cerr << kUsage;
            return 2;
        }
    }
    if (!input) {
        std::cerr << kUsage;
        return 2;
    }
    std::ifstream file;
    if (*input != "-") {
        file.open(*input, std::ios::binary);
        if (!file) {
            std::cerr << "vesk-prn-info: cannot open " << *input << ": " << std::strerror(errno)
                      << "\n";
            return 1;
        }
    }
    std::istream& in = *input == "-" ? std::cin : file;
    std::optional<PlateImages> images;
    try {
        FileSource source(in);
        if (pngFolder) {
            images.emplace(*pngFolder, std::filesystem::create_directories(*pngFolder));
        }
        print(prn::readStream(source, images ? &*images : nullptr));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "vesk-prn-info: " << error.what() << "\n";
        if (images) {
            for (const std::filesystem::path& file : images->removeAll()) {
                std::cerr << "vesk-prn-info: removed " << file.string() << "\n";
            }
        }
        return 1;
    }
}
