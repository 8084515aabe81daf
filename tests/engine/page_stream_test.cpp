// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The whole print stream of a page: the same bytes whatever the number of threads that render
// and screen it, the white dots it counts, a run that has ended holding nothing of its page, and
// a run that is cancelled or whose target fails stopping without hanging.
#include "output/render/page_stream.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Before Qt, whose keyword macros GLib's headers would meet.
#include <vips/vips.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "memory_source.h"
#include "output/print_output.h"
#include "output/render/page_renderer.h"
#include "output/render/worker_pool.h"
#include "output/stream/output_error.h"
#include "prn_info/prn_reader.h"
#include "support/open_files.h"

using namespace vesk::engine::output;
using vesk::engine::prn::Plate;

namespace {

class MemorySink : public vesk::engine::prn::ByteSink {
public:
    void write(std::span<const std::uint8_t> bytes) override {
        if (failAfter >= 0 && static_cast<long>(data.size() + bytes.size()) > failAfter) {
            throw OutputError("The target stopped taking data.");
        }
        data.insert(data.end(), bytes.begin(), bytes.end());
    }

    std::vector<std::uint8_t> data;
    long failAfter = -1;
};

// FNV-1a, carried on from `hash`.
std::uint64_t digest(std::span<const std::uint8_t> bytes,
                     std::uint64_t hash = 1469598103934665603ull) {
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

// The dots a stream prints, plate after plate as the stream delivers them, whatever its
// compressor made of them.
class DotDigest final : public vesk::engine::prn::PlateRows {
public:
    void row(int page, Plate plate, int y, const std::vector<int>& slotNumbers,
             const std::vector<std::span<const std::uint8_t>>& dots) override {
        const int where[] = {page, static_cast<int>(plate), y};
        hash = digest(std::span(reinterpret_cast<const std::uint8_t*>(where), sizeof where), hash);
        for (std::size_t i = 0; i < slotNumbers.size(); ++i) {
            const auto slot = static_cast<std::uint8_t>(slotNumbers[i]);
            hash = digest(std::span(&slot, 1), hash);
            hash = digest(dots[i], hash);
        }
    }

    std::uint64_t hash = 1469598103934665603ull;
};

std::uint64_t dotDigest(const std::vector<std::uint8_t>& stream) {
    vesk::test::MemorySource source(stream);
    DotDigest dots;
    vesk::engine::prn::readStream(source, &dots);
    return dots.hash;
}

class PageStreamTest : public testing::Test {
protected:
    void SetUp() override {
        // Gradients to screen, a transparent corner and a flat patch: every path of the
        // renderer and the white rules.
        QImage art(240, 160, QImage::Format_ARGB32);
        art.fill(Qt::transparent);
        QPainter painter(&art);
        QLinearGradient gradient(0, 0, 240, 160);
        gradient.setColorAt(0, QColor(230, 40, 60));
        gradient.setColorAt(0.5, QColor(250, 220, 30, 200));
        gradient.setColorAt(1, QColor(20, 90, 200));
        painter.fillRect(0, 0, 240, 120, gradient);
        painter.fillRect(150, 100, 90, 60, QColor(40, 40, 40));
        painter.end();
        ASSERT_TRUE(art.save(artwork));
        // The same picture on white, without an alpha channel: the opaque paths.
        QImage flat(art.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, art);
        ASSERT_TRUE(flat.save(opaqueArtwork));
    }

    // A 30 × 22 mm page at 720 × 1440 dpi (10 bands) with the artwork starting partway into
    // its third band.
    PageJob baseJob() const {
        PageJob job;
        job.name = "guard";
        job.printer = "test";
        job.artwork = artwork.toStdString();
        job.placement = Placement{.pageWidthMM = 30,
                                  .pageHeightMM = 22,
                                  .xMM = 3,
                                  .yMM = 5.3,
                                  .widthMM = 24,
                                  .heightMM = 14};
        job.raster = Raster{.dpiX = 720,
                            .dpiY = 1440,
                            .levels = 3,
                            .dither = Dither::errorDiffusion,
                            .channels = {"C", "M", "Y", "K", "W1", "W2"},
                            .mapping = {"C", "M", "Y", "K", "W", "W"}};
        job.color.iccProfile = VESK_BUILTIN_ICC;
        job.white.chokeMM = 0.3;
        job.plates = {Plate::white, Plate::color};
        return job;
    }

    std::vector<std::uint8_t> print(const PageJob& job, std::size_t threads,
                                    StreamControl control = {}, PageStats* stats = nullptr) {
        if (!control.cancelled) {
            control.cancelled = [] { return false; };
        }
        if (!control.progress) {
            control.progress = [](double) {};
        }
        WorkerPool pool(threads);
        PageRenderer renderer(job, pool, control.cancelled);
        vesk::engine::prn::Writer writer(sink);
        const PageStats written = writePageStream(job, renderer, pool, writer,
                                                  folder.filePath("spool").toStdString(), control);
        if (stats != nullptr) {
            *stats = written;
        }
        return std::exchange(sink.data, {});
    }

    QTemporaryDir folder;
    QString artwork = folder.filePath("art.png");
    QString opaqueArtwork = folder.filePath("opaque.png");
    MemorySink sink;
};

TEST_F(PageStreamTest, AStreamHasTheSameBytesWhateverTheThreadCount) {
    struct Case {
        const char* what;
        void (*edit)(PageJob&);
        // The digests of the dots printed, of the artwork with alpha and of the opaque one, fixed
        // when the bands were screened in turn.
        std::uint64_t dots;
        std::uint64_t opaqueDots;
    };
    const Case cases[] = {
        {"white under colour, two copies", [](PageJob& j) { j.copies = 2; }, 0x3702b006ee7063a7ull,
         0x283b0b8e2ec5d633ull},
        {"colour under white, mirrored, turned",
         [](PageJob& j) {
             j.plates = {Plate::color, Plate::white};
             j.placement.mirror = true;
             j.placement.rotationDegrees = 30;
         },
         0xe2df304896711cbdull, 0x5bfd67179aa2dbb7ull},
        // Eight slots, two of them sharing black and two white; a choke reaching further than a
        // band, so the white plate's bands trail the colour's by more than one.
        {"eight slots, a wide choke",
         [](PageJob& j) {
             j.raster.channels = {"C", "M", "Y", "K", "K2", "W1", "W2", "W3"};
             j.raster.mapping = {"C", "M", "Y", "K", "K", "W", "W", "W"};
             j.white.chokeMM = 3;
         },
         0xf5771c73e1f40186ull, 0x5de25702630f0c72ull},
        {"colour alone, one drop size",
         [](PageJob& j) {
             j.plates = {Plate::color};
             j.raster.levels = 1;
         },
         0x1e233055a7df9d98ull, 0x60e774e21c97e7b0ull},
        {"white alone, ordered",
         [](PageJob& j) {
             j.plates = {Plate::white};
             j.raster.dither = Dither::ordered;
         },
         0x06d4e11f959cd213ull, 0x07a50b4afbea7533ull},
        // Read from a row partway down the artwork, and never to its foot.
        {"a cell reaching past the page's top and foot",
         [](PageJob& j) {
             j.placement.yMM = -6;
             j.placement.heightMM = 34;
         },
         0x395c57d6933ff7eaull, 0xbee11be8a075655dull},
        {"turned a quarter, mirrored",
         [](PageJob& j) {
             j.placement.mirror = true;
             j.placement.rotationDegrees = 90;
         },
         0x3ba908bd3fd4a2d0ull, 0x5b2bf0c845993e63ull},
    };
    for (const Case& c : cases) {
        for (const bool opaque : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (opaque ? ", opaque" : ", with alpha"));
            PageJob job = baseJob();
            c.edit(job);
            if (opaque) {
                job.artwork = opaqueArtwork.toStdString();
            }
            const std::vector<std::uint8_t> reference = print(job, 1);
            EXPECT_EQ(dotDigest(reference), opaque ? c.opaqueDots : c.dots)
                << std::hex << dotDigest(reference);
            for (const std::size_t threads : {3, 8}) {
                EXPECT_TRUE(print(job, threads) == reference) << threads << " threads";
            }
        }
    }
}

// The white dots of a page tell automatic cleaning how much white ink went through the heads.
TEST_F(PageStreamTest, ThePageCountsTheWhiteDotsItsStreamPrints) {
    for (const auto& [levels, dither] :
         {std::pair{3, Dither::errorDiffusion}, std::pair{1, Dither::errorDiffusion},
          std::pair{7, Dither::ordered}}) {
        SCOPED_TRACE(testing::Message() << levels << " levels");
        PageJob job = baseJob();
        job.raster.levels = levels;
        job.raster.dither = dither;
        job.copies = 2;
        PageStats stats;
        std::vector<std::uint8_t> bytes = print(job, 3, {}, &stats);
        vesk::test::MemorySource source(bytes);
        const vesk::engine::prn::StreamSummary summary = vesk::engine::prn::readStream(source);
        const auto white = std::find_if(summary.plates.begin(), summary.plates.end(), [](auto& p) {
            return p.page == 1 && p.plate == Plate::white;
        });
        ASSERT_NE(white, summary.plates.end());
        ASSERT_FALSE(white->channels.empty());
        EXPECT_GT(stats.whiteDots, 0u);
        EXPECT_EQ(stats.whiteDots, white->channels.front().inkedDots);
    }
}

// The next run may start the moment one says it has ended: nothing of the last page may still be
// held then, in memory or open files.
TEST_F(PageStreamTest, APrintRunThatHasEndedHoldsNothingOfItsPage) {
    std::mutex statusMutex;
    std::string status;
    std::atomic<bool> busy{false};
    std::atomic<double> percent{0};
    const std::filesystem::path roots = folder.path().toStdString();
    PrintOutput output(roots / "user", roots / "cache",
                       OutputReport{[&](std::string text) {
                                        const std::lock_guard lock(statusMutex);
                                        status = std::move(text);
                                    },
                                    busy, percent});
    Target target;
    target.kind = Target::Kind::file;
    target.file = roots / "page.prn";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const std::size_t memory = vips_tracked_get_mem();
        ASSERT_EQ(output.printPage(baseJob(), target, ""), "");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !output.running(); }, 60000));
        EXPECT_LE(vips_tracked_get_mem(), memory + (std::size_t{1} << 20))
            << (vips_tracked_get_mem() - memory) / 1e6 << " MB more";
        EXPECT_EQ(vesk::test::timesOpen(baseJob().artwork), 0);
        const std::lock_guard lock(statusMutex);
        EXPECT_EQ(status, "Print job sent: page.prn");
    }
}

TEST_F(PageStreamTest, ARunThatIsCancelledOrWhoseTargetFailsStopsWithTheReason) {
    struct Case {
        const char* what;
        int cancelAfterChecks;  // -1: never
        long failAfterBytes;    // -1: never
        const char* reason;
    };
    for (const Case& c :
         {Case{"cancelled at once", 0, -1, "The print job was cancelled."},
          Case{"cancelled partway", 40, -1, "The print job was cancelled."},
          Case{"the target fails", -1, 20'000, "The target stopped taking data."}}) {
        SCOPED_TRACE(c.what);
        std::atomic<int> checks{0};
        double progress = 0;
        StreamControl control;
        control.cancelled = [&] {
            return c.cancelAfterChecks >= 0 && ++checks > c.cancelAfterChecks;
        };
        control.progress = [&](double share) { progress = share; };
        sink.failAfter = c.failAfterBytes;
        try {
            print(baseJob(), 8, control);
            ADD_FAILURE() << "the run went on to its end";
        } catch (const OutputError& error) {
            EXPECT_STREQ(error.what(), c.reason);
        }
        EXPECT_LT(progress, 0.9);
        sink.data.clear();
    }
}

}  // namespace
