// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The peak memory of importing, proofing and printing the largest artwork the project limits
// take, in the forms whose decoders would hold it whole (interlaced PNG, 8 and 16 bits a
// sample; WebP; TIFF in strips past the decode budget) and plain PNG beside them. Each step
// runs in a process of its own, so each peak is its own; a peak of anonymous memory over the
// bound fails the run (exit status 1): the resident peak beside it also counts pages of files,
// which the kernel takes back whenever it needs the room. Never run by the tests; the numbers
// come from a release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build build/release --target artwork_memory_benchmark
//   build/release/tests/bin/artwork_memory_benchmark [--side PIXELS] [--keep FOLDER]
//       [--only open|proof|print]  (the import always runs: the other steps read what it
//       made; "proof stopped" is a proof told to stop 2 s in, and says how soon it ended)
//       [--kind TEXT]  (only the artwork whose name holds TEXT, "WebP" say)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <vips/vips.h>

#include "base/engine_error.h"
#include "file_printer.h"
#include "imaging/artwork_imaging.h"
#include "imaging/image_library.h"
#include "output/print_output.h"
#include "peak_memory.h"
#include "preview/soft_proof_imaging.h"
#include "project/page_builder.h"
#include "project/work_folder.h"
#include "synthetic_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long kBoundKilobytes = 1500L * 1000;

struct Outcome {
    long peakKilobytes = -1;
    // What of it the machine could not reclaim: anonymous memory, not pages of a file.
    long anonKilobytes = -1;
    double seconds = 0;
    bool ok = false;
};

// Runs `step` in a child process: its peak resident and anonymous memory, its time, and whether
// it went well.
Outcome inChild(const std::function<void()>& step) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        vesk::test::resetPeak();
        vesk::test::AnonPeak anon;
        bool ok = true;
        try {
            step();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "  failed: %s\n", error.what());
            ok = false;
        }
        const long peak = vesk::test::peakKilobytes();
        const Outcome outcome{peak, anon.stop(), 0, ok};
        (void)!write(pipeEnds[1], &outcome, sizeof outcome);
        _exit(0);
    }
    close(pipeEnds[1]);
    Outcome outcome;
    if (read(pipeEnds[0], &outcome, sizeof outcome) != sizeof outcome) {
        outcome = Outcome{};
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return outcome;
}

// The large WebP as libvips writes it: WebP's own limit is 16383 a side.
fs::path writeWebp(const fs::path& file, int side) {
    VipsImage* xy = nullptr;
    VipsImage* bytes = nullptr;
    if (vips_xyz(&xy, side, side, nullptr) != 0 || vips_cast_uchar(xy, &bytes, nullptr) != 0 ||
        vips_webpsave(bytes, file.c_str(), "lossless", TRUE, "effort", 0, nullptr) != 0) {
        std::fprintf(stderr, "the WebP could not be written: %s\n", vips_error_buffer());
        std::exit(2);
    }
    g_object_unref(bytes);
    g_object_unref(xy);
    return file;
}

// Grey in two uncompressed strips, each past what the import lets a decoder take in one call:
// libtiff reads such a strip whole (it splits up only a file's one and only strip).
fs::path writeStripTiff(const fs::path& file, int side) {
    VipsImage* grey = nullptr;
    if (vips_black(&grey, side, side, nullptr) != 0 ||
        vips_tiffsave(grey, file.c_str(), "compression", VIPS_FOREIGN_TIFF_COMPRESSION_NONE,
                      "tile_height", (side + 1) / 2, nullptr) != 0) {
        std::fprintf(stderr, "the TIFF could not be written: %s\n", vips_error_buffer());
        std::exit(2);
    }
    g_object_unref(grey);
    return file;
}

void importInto(const fs::path& artwork, const fs::path& cache, const fs::path& kept) {
    vesk::engine::imaging::requireImageLibrary();
    const vesk::engine::ProjectLimits limits{};
    vesk::engine::WorkFolder work(cache);
    const vesk::engine::PageBuilder builder(work, limits);
    const vesk::engine::ProjectPage page =
        builder.importImage(artwork, vesk::engine::imaging::neverStopped());
    fs::copy_file(page.artworkFile, kept, fs::copy_options::overwrite_existing);
}

// The page opened from a project or a recovery package that holds no checksum of it, so that
// it is decoded whole to check it and its thumbnail is drawn again.
void open(const fs::path& artwork, const fs::path& cache) {
    vesk::engine::imaging::requireImageLibrary();
    const vesk::engine::ProjectLimits limits{};
    vesk::engine::WorkFolder work(cache);
    const vesk::engine::PageBuilder builder(work, limits);
    vesk::engine::ProjectPage page;
    page.name = "memory";
    page.artwork = vesk::engine::ArtworkImaging::probeRaster(artwork);
    page.artworkFile = artwork;
    builder.adopt(page, vesk::engine::imaging::neverStopped());
    fs::remove(page.thumbnailFile);
}

// The colour or white plane; with `stopAfter`, the proof is told to stop that long after it
// started, and says how soon after the stop it ended.
void proof(const fs::path& artwork, vesk::engine::SoftProofPlane plane,
           std::optional<std::chrono::milliseconds> stopAfter = std::nullopt) {
    vesk::engine::imaging::requireImageLibrary();
    std::atomic<bool> stop{false};
    vesk::engine::SoftProofJob job;
    job.stop = &stop;
    job.plane = plane;
    job.artworkFile = artwork;
    VipsImage* header = vips_image_new_from_file(artwork.c_str(), nullptr);
    job.artworkWidthPx = vips_image_get_width(header);
    job.artworkHeightPx = vips_image_get_height(header);
    g_object_unref(header);
    job.placement.widthMM = 297;
    job.placement.heightMM = 297;
    job.white.chokeMM = 0.3;
    job.color.iccProfile = VESK_BUILTIN_ICC;
    vesk::engine::SoftProofProfiles profiles;
    if (!stopAfter) {
        (void)vesk::engine::renderSoftProof(job, profiles);
        return;
    }
    Clock::time_point raised;
    std::thread stopper([&] {
        std::this_thread::sleep_for(*stopAfter);
        raised = Clock::now();
        stop = true;
    });
    try {
        (void)vesk::engine::renderSoftProof(job, profiles);
    } catch (const vesk::engine::SoftProofError&) {
    }
    const Clock::time_point ended = Clock::now();
    stopper.join();
    if (ended < raised) {
        std::printf("  the proof ended before the stop\n");
    } else {
        std::printf("  the proof ended %.3f s after the stop\n",
                    std::chrono::duration<double>(ended - raised).count());
    }
    std::fflush(stdout);
}

void print(const fs::path& artwork, const fs::path& folder) {
    using namespace vesk::engine::output;
    vesk::engine::imaging::requireImageLibrary();
    PageJob job;
    job.name = "memory";
    job.artwork = artwork;
    job.placement = Placement{.pageWidthMM = 297,
                              .pageHeightMM = 420,
                              .xMM = 0,
                              .yMM = 0,
                              .widthMM = 297,
                              .heightMM = 297};
    vesk::test::standardQuality(job, 720, 720);
    vesk::test::FilePrinter printer(folder);
    if (const std::string failed = printer.print(job, folder / "memory.prn"); !failed.empty()) {
        throw std::runtime_error(failed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t side = 32768;
    fs::path keep;
    std::string only;
    std::string kindWanted;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--side") {
            side = static_cast<std::uint32_t>(std::stoul(argv[i + 1]));
        } else if (option == "--keep") {
            keep = argv[i + 1];
        } else if (option == "--only") {
            only = argv[i + 1];
        } else if (option == "--kind") {
            kindWanted = argv[i + 1];
        }
    }
    if (VIPS_INIT(argv[0]) != 0) {
        return 2;
    }
    const fs::path folder =
        keep.empty() ? fs::temp_directory_path() / ("artwork-memory-" + std::to_string(getpid()))
                     : keep;
    fs::create_directories(folder / "cache");
    fs::create_directories(folder / "user");

    struct Kind {
        const char* name;
        const char* extension;
        std::function<fs::path(const fs::path&)> write;
    };
    const std::uint32_t webpSide = std::min<std::uint32_t>(side, 16383);
    const std::uint32_t tiffSide = std::min<std::uint32_t>(side, 20000);
    const Kind kinds[] = {
        {"interlaced PNG, RGBA 8 bits", ".png",
         [&](const fs::path& f) { return vesk::test::writeRampPng(f, side, side, 4, 8, true); }},
        {"interlaced PNG, RGBA 16 bits", ".png",
         [&](const fs::path& f) { return vesk::test::writeRampPng(f, side, side, 4, 16, true); }},
        {"plain PNG, RGBA 8 bits", ".png",
         [&](const fs::path& f) { return vesk::test::writeRampPng(f, side, side, 4, 8, false); }},
        {"WebP, RGBA lossless", ".webp",
         [&](const fs::path& f) { return writeWebp(f, static_cast<int>(webpSide)); }},
        {"TIFF, grey, 2 raw strips", ".tif",
         [&](const fs::path& f) { return writeStripTiff(f, static_cast<int>(tiffSide)); }},
    };
    bool within = true;
    std::printf("%-30s %-12s %12s %12s %10s\n", "artwork", "step", "peak (MB)", "anon (MB)",
                "time (s)");
    int index = 0;
    for (const Kind& kind : kinds) {
        if (std::string(kind.name).find(kindWanted) == std::string::npos) {
            ++index;
            continue;
        }
        const fs::path source = folder / ("source-" + std::to_string(index) + kind.extension);
        // Written in a child too: the threads libvips starts for a save would be missing from
        // every later child, whose own work would then wait for them for ever.
        if (!inChild([&] { (void)kind.write(source); }).ok) {
            return 2;
        }
        const fs::path imported = folder / ("imported-" + std::to_string(index++) + ".artwork");
        const auto report = [&](const char* step, const Outcome& outcome, bool mayRefuse = false) {
            std::printf("%-30s %-12s %12.0f %12.0f %10.1f %s\n", kind.name, step,
                        outcome.peakKilobytes / 1000.0, outcome.anonKilobytes / 1000.0,
                        outcome.seconds, outcome.ok ? "" : "(refused or failed)");
            std::fflush(stdout);
            within = within && outcome.anonKilobytes >= 0 &&
                     outcome.anonKilobytes <= kBoundKilobytes && (outcome.ok || mayRefuse);
        };
        const Outcome imports = inChild([&] { importInto(source, folder / "cache", imported); });
        report("import", imports, true);
        // Artwork an import refuses may still be a page of a project made before.
        const fs::path page = imports.ok ? imported : source;
        if (only.empty() || only == "open") {
            report("open", inChild([&] { open(page, folder / "cache"); }));
        }
        if (only.empty() || only == "proof") {
            report("proof colour",
                   inChild([&] { proof(page, vesk::engine::SoftProofPlane::color); }));
            report("proof white",
                   inChild([&] { proof(page, vesk::engine::SoftProofPlane::white); }));
            report("proof stopped", inChild([&] {
                       proof(page, vesk::engine::SoftProofPlane::color,
                             std::chrono::milliseconds(2000));
                   }));
        }
        if (only.empty() || only == "print") {
            report("print", inChild([&] { print(page, folder); }));
        }
        fs::remove(source);
        fs::remove(imported);
    }
    if (keep.empty()) {
        fs::remove_all(folder);
    }
    std::printf(
        within ? "every anonymous peak within %ld MB\n" : "an anonymous peak passed %ld MB\n",
        kBoundKilobytes / 1000);
    return within ? 0 : 1;
}
