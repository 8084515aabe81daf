// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The colour plane of a 6000 × 4000 artwork through a CMYK profile, beside `vips thumbnail` and
// `vips icc_transform` of the same file to the same size, as a ratio of the medians. Built with
// the tests, never run by them; numbers come from a release build, by hand:
//   soft_proof_benchmark [--runs N] [--profile FILE.icc] [--keep FOLDER]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <vips/vips.h>

#include "preview/soft_proof_imaging.h"

// Run hands this to the child process, so the vips tools see the same environment as the
// benchmark.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both sides must stay above 400, because writeArtwork takes a 200-pixel margin off each edge for
// the opaque part.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A noisy RGBA photograph-like image with a transparent margin, so PNG decoding does real work.
void writeArtwork(const fs::path& file) {
    VipsImage* xy = nullptr;
    VipsImage* noise = nullptr;
    if (vips_xyz(&xy, kWidth, kHeight, nullptr) != 0 ||
        vips_gaussnoise(&noise, kWidth, kHeight, "mean", 128.0, "sigma", 30.0, nullptr) != 0) {
        throw std::runtime_error("the artwork could not be drawn");
    }
    // vips_xyz gives each pixel its own position, x in band 0 and y in band 1; the two bands
    // become the red and green ramps. At x = 3000 red is 3000 * 255 / 6000 = 127.5, cut to 127 by
    // the cast to bytes.
    VipsImage* x = nullptr;
    VipsImage* y = nullptr;
    vips_extract_band(xy, &x, 0, nullptr);
    vips_extract_band(xy, &y, 1, nullptr);
    VipsImage* red = nullptr;
    VipsImage* green = nullptr;
    vips_linear1(x, &red, 255.0 / kWidth, 0.0, nullptr);
    vips_linear1(y, &green, 255.0 / kHeight, 0.0, nullptr);
    // Opaque inside a 200-pixel margin.
    VipsImage* inside = nullptr;
    VipsImage* alpha = nullptr;
    VipsImage* bands[4] = {red, green, noise, nullptr};
    // The opaque part is 5600 x 3600 zeros raised to 255 by 0 * 1 + 255. Embedding it at 200, 200
    // in the full canvas leaves the border at 0, which is transparent.
    vips_black(&inside, kWidth - 400, kHeight - 400, nullptr);
    VipsImage* opaque = nullptr;
    vips_linear1(inside, &opaque, 1.0, 255.0, nullptr);
    vips_embed(opaque, &alpha, 200, 200, kWidth, kHeight, nullptr);
    bands[3] = alpha;
    VipsImage* joined = nullptr;
    // libvips works lazily, so most of the pixels are computed only while the PNG is written. The
    // cast clips noise that falls outside 0 to 255.
    VipsImage* bytes = nullptr;
    if (vips_bandjoin(bands, &joined, 4, nullptr) != 0 ||
        vips_cast_uchar(joined, &bytes, nullptr) != 0 ||
        vips_pngsave(bytes, file.c_str(), "compression", 6, nullptr) != 0) {
        throw std::runtime_error("the artwork could not be written");
    }
    for (VipsImage* image : {xy, noise, x, y, red, green, inside, opaque, alpha, joined, bytes}) {
        g_object_unref(image);
    }
}

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Takes a copy so that sorting leaves the caller's order alone: main still prints engine.front()
// as the first run. The list must not be empty, and an even count gives the upper middle value,
// index 2 of 4.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Starts a program and blocks until it ends, so a caller's clock covers the whole process. At
// least two arguments are needed, since the failure message quotes the second.
void run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        // These pointers reach into the strings of arguments, which outlive the call; the cast is
        // only there for the char* signature.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    // The spawned program finds the end of its argument list by this null entry.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("could not start " + arguments[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status, so WIFEXITED has to be asked first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(arguments[0] + " " + arguments[1] + " failed");
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    // The engine's built-in CMYK profile, unless another is given.
    fs::path profile = VESK_BUILTIN_ICC;
    fs::path keep;
    // Options come in pairs of name and value. A last name without a value ends the loop, and an
    // unknown name is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs") {
            // atoi gives 0 for text that is not a number; the floor of 1 keeps both medians from
            // reading an empty list.
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--profile") {
            profile = argv[i + 1];
        } else if (option == "--keep") {
            keep = argv[i + 1];
        }
    }
    if (VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "libvips could not be started\n");
        return 1;
    }
    const fs::path folder = keep.empty()
                                ? fs::temp_directory_path() /
                                      ("vesk-soft-proof-benchmark-" + std::to_string(::getpid()))
                                : keep;
    fs::create_directories(folder);
    try {
        const fs::path artwork = folder / "artwork.png";
        writeArtwork(artwork);

        vesk::engine::SoftProofJob job;
        job.artworkFile = artwork;
        job.artworkWidthPx = kWidth;
        job.artworkHeightPx = kHeight;
        job.color.iccProfile = profile;
        // One object serves all the runs, so anything a render leaves in it is there for the next.
        // The first time is therefore printed beside the median.
        vesk::engine::SoftProofProfiles profiles;
        std::vector<double> engine;
        int width = 0;
        int height = 0;
        for (int i = 0; i < runs; ++i) {
            const auto begin = Clock::now();
            const vesk::engine::SoftProofImage image = vesk::engine::renderSoftProof(job, profiles);
            engine.push_back(seconds(Clock::now() - begin));
            width = image.width;
            height = image.height;
            // Saved after the clock was read, so --keep does not add to the measured time.
            if (i == 0 && !keep.empty()) {
                // libvips does not copy this buffer, so image has to live until out is released.
                VipsImage* out =
                    vips_image_new_from_memory(image.pixels.get(), std::size_t(width) * height * 4,
                                               width, height, 4, VIPS_FORMAT_UCHAR);
                vips_pngsave(out, (folder / "colour-plane.png").c_str(), nullptr);
                g_object_unref(out);
            }
        }

        const std::string size = std::to_string(vesk::engine::kSoftProofMaxSide);
        const std::string thumbnail = (folder / "thumbnail.v").string();
        const std::string transformed = (folder / "transformed.v").string();
        std::vector<double> tools;
        for (int i = 0; i < runs; ++i) {
            const auto begin = Clock::now();
            // The same size for width and height makes a square box that the result must fit;
            // "down" keeps smaller artwork from being enlarged.
            run({"vips", "thumbnail", artwork.string(), thumbnail, size, "--height", size, "--size",
                 "down"});
            run({"vips", "icc_transform", thumbnail, transformed, profile.string(),
                 "--input-profile", "srgb", "--intent", "perceptual"});
            tools.push_back(seconds(Clock::now() - begin));
        }

        const double ours = median(engine);
        const double theirs = median(tools);
        std::printf("artwork %d x %d -> colour plane %d x %d, %d runs each\n", kWidth, kHeight,
                    width, height, runs);
        std::printf("engine colour plane          median %.3f s (first %.3f s)\n", ours,
                    engine.front());
        std::printf("vips thumbnail+icc_transform median %.3f s\n", theirs);
        // Below 1 the engine is the faster one: 0.5 s against 1.0 s prints 0.50.
        std::printf("ratio engine / vips          %.2f\n", ours / theirs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "soft_proof_benchmark: %s\n", error.what());
        return 1;
    }
    if (keep.empty()) {
        fs::remove_all(folder);
    }
    return 0;
}
