// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// PDF import over real files: a page's pixels are poppler's render of the whole page, drawn once,
// and importing writes nothing through to disk (its files are working copies and cache).
#include "project/pdf_document.h"

#include <atomic>
#include <cairo.h>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poppler.h>
#include <set>
#include <thread>
#include <vector>

#include "base/engine_error.h"
#include "base/file_io.h"
#include "imaging/artwork_imaging.h"
#include "imaging/image_library.h"
#include "project/page_builder.h"
#include "project/work_folder.h"
#include "project_test_support.h"
#include "stored_page_settings.h"
#include "synthetic_pdf.h"

namespace {

std::atomic<int> pageRenders{0};
std::atomic<int> flushes{0};
// Turned true by the render that brings pageRenders to cancelAt.
std::atomic<bool> cancelled{false};
std::atomic<int> cancelAt{0};
std::mutex drawingMutex;
std::set<std::thread::id> drawingThreads;

template <typename Function>
Function* next(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Counted on their way to the libraries.
extern "C" void poppler_page_render(PopplerPage* page, cairo_t* cairo) {
    static auto* const real = next<void(PopplerPage*, cairo_t*)>("poppler_page_render");
    if (++pageRenders == cancelAt) {
        cancelled = true;
    }
    {
        std::lock_guard lock(drawingMutex);
        drawingThreads.insert(std::this_thread::get_id());
    }
    real(page, cairo);
}

extern "C" int fsync(int fd) {
    static auto* const real = next<int(int)>("fsync");
    ++flushes;
    return real(fd);
}

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

// Small enough to render fast, tall enough for several strips of rows; the shapes below the
// photo are translucent over nothing.
constexpr PdfPage kSmallPage{144, 216, 300, 400};

// The page drawn whole onto one surface, as straight R, G, B, A rows.
std::vector<std::uint8_t> wholePageRender(const fs::path& pdf, int index, int width, int height) {
    gchar* uri = g_filename_to_uri(fs::absolute(pdf).c_str(), nullptr, nullptr);
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, nullptr);
    g_free(uri);
    PopplerPage* page = poppler_document_get_page(document, index);
    double widthPoints = 0;
    double heightPoints = 0;
    poppler_page_get_size(page, &widthPoints, &heightPoints);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        pixels.data(), CAIRO_FORMAT_ARGB32, width, height, width * 4);
    cairo_t* cairo = cairo_create(surface);
    cairo_scale(cairo, engine::PdfDocument::kDpi / 72.0, engine::PdfDocument::kDpi / 72.0);
    poppler_page_render(page, cairo);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    g_object_unref(page);
    g_object_unref(document);
    for (std::size_t at = 0; at < pixels.size(); at += 4) {
        std::uint8_t* pixel = pixels.data() + at;
        const unsigned alpha = pixel[3];
        const auto straight = [alpha](unsigned value) {
            return static_cast<std::uint8_t>(
                alpha == 0 ? 0 : std::min(255U, (value * 255 + alpha / 2) / alpha));
        };
        const std::uint8_t blue = pixel[0];
        pixel[0] = straight(pixel[2]);
        pixel[1] = straight(pixel[1]);
        pixel[2] = straight(blue);
    }
    return pixels;
}

std::vector<std::uint8_t> pngPixels(const fs::path& png) {
    engine::imaging::Image image;
    *image.out() = vips_image_new_from_file(png.c_str(), nullptr);
    EXPECT_NE(image.get(), nullptr);
    EXPECT_EQ(vips_image_get_bands(image.get()), 4);
    std::size_t size = 0;
    void* memory = vips_image_write_to_memory(image.get(), &size);
    std::vector<std::uint8_t> pixels(static_cast<std::uint8_t*>(memory),
                                     static_cast<std::uint8_t*>(memory) + size);
    g_free(memory);
    return pixels;
}

// How many samples differ, and by at most how much.
std::pair<std::size_t, int> differences(const std::vector<std::uint8_t>& actual,
                                        const std::vector<std::uint8_t>& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    std::pair<std::size_t, int> found{0, 0};
    for (std::size_t at = 0; at < std::min(actual.size(), expected.size()); ++at) {
        const int by = std::abs(actual[at] - expected[at]);
        found.first += by != 0 ? 1 : 0;
        found.second = std::max(found.second, by);
    }
    return found;
}

// The most two straight R, G, B, A images differ by laid over white, where a colour under no
// alpha counts for nothing.
int mostOverWhite(const std::vector<std::uint8_t>& actual,
                  const std::vector<std::uint8_t>& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    const auto overWhite = [](const std::uint8_t* pixel, int band) {
        return static_cast<int>(std::lround(pixel[band] * pixel[3] / 255.0 + 255 - pixel[3]));
    };
    int most = 0;
    for (std::size_t at = 0; at + 4 <= std::min(actual.size(), expected.size()); at += 4) {
        for (int band = 0; band < 3; ++band) {
            most = std::max(most, std::abs(overWhite(actual.data() + at, band) -
                                           overWhite(expected.data() + at, band)));
        }
    }
    return most;
}

// How far a page's thumbnail is from the thumbnail of its file: in any sample, and laid over
// white.
struct ThumbnailDifference {
    int most = 0;
    int mostOverWhite = 0;
};

ThumbnailDifference fromFileThumbnail(const fs::path& pageFile, const fs::path& thumbnail,
                                      const fs::path& folder) {
    // Named for the page: libvips keeps files it opened by their name.
    const fs::path scaled = folder / (pageFile.stem().string() + "-scaled.png");
    engine::writeCacheFile(
        scaled, engine::ArtworkImaging::renderPng(pageFile, engine::PageBuilder::kThumbnailSide,
                                                  engine::imaging::neverStopped()));
    const std::vector<std::uint8_t> made = pngPixels(thumbnail);
    const std::vector<std::uint8_t> expected = pngPixels(scaled);
    return ThumbnailDifference{differences(made, expected).second, mostOverWhite(made, expected)};
}

// The bytes this process has read so far, from files and anything else (the kernel's count).
std::uint64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    ADD_FAILURE() << "no read count";
    return 0;
}

// A file of `bytes` that holds a PDF's first line and nothing else, as a damaged PDF does:
// poppler reads all of it looking for its objects. Sparse, so it may be of any size.
fs::path writeHollowPdf(const fs::path& file, std::uintmax_t bytes) {
    std::ofstream(file, std::ios::binary) << "%PDF-1.4\n";
    fs::resize_file(file, bytes);
    return file;
}

class PdfImportTest : public testing::Test {
protected:
    void SetUp() override { engine::imaging::requireImageLibrary(); }

    ProjectRoots roots;
    const engine::ProjectLimits limits{};
    engine::WorkFolder work{roots.cache};
    const engine::PageBuilder builder{work, limits};
};

TEST_F(PdfImportTest, APageIsItsWholePageRenderDrawnOnce) {
    const fs::path pdf = writePhotoPdf(roots.files / "photos.pdf", 2, kSmallPage);
    const engine::PdfDocument document(pdf);
    for (const int index : {0, 1}) {
        SCOPED_TRACE(index);
        const fs::path target = roots.files / ("page" + std::to_string(index) + ".png");
        pageRenders = 0;
        const engine::ArtworkInfo artwork =
            document.renderPage(index, target, 64, engine::imaging::neverStopped()).artwork;
        EXPECT_EQ(pageRenders.load(), 1);
        ASSERT_EQ(artwork, (engine::ArtworkInfo{"png", 600, 900}));
        EXPECT_EQ(differences(pngPixels(target), wholePageRender(pdf, index, 600, 900)),
                  (std::pair<std::size_t, int>{0, 0}));
    }
}

TEST_F(PdfImportTest, APageOverTheStripBudgetIsDrawnInStripsEachOnce) {
    const fs::path pdf = writePhotoPdf(roots.files / "photos.pdf", 1, kSmallPage);
    // 100 rows a strip: nine for the page's 900.
    const engine::PdfDocument document(pdf, 600 * 4 * 100);
    const fs::path target = roots.files / "page.png";
    pageRenders = 0;
    const auto rendered = document.renderPage(0, target, engine::PageBuilder::kThumbnailSide,
                                              engine::imaging::neverStopped());
    EXPECT_EQ(pageRenders.load(), 9);
    // Strips drawn apart scale the photo a shade differently from one render; a strip out of
    // place would differ by far more.
    EXPECT_LE(differences(pngPixels(target), wholePageRender(pdf, 0, 600, 900)).second, 2);
    // The thumbnail is made of every strip, not the last alone.
    const fs::path thumbnail = roots.files / "thumbnail.png";
    engine::writeCacheFile(thumbnail, rendered.thumbnailPng);
    EXPECT_LE(fromFileThumbnail(target, thumbnail, roots.files).most, 1);
}

TEST_F(PdfImportTest, AThumbnailIsThePageFileScaledDown) {
    const struct {
        PdfPage size;
        int pages;
        // None where the blocks the page is first averaged in fit its sides: then every sample
        // is within 1.
        std::optional<int> mostOverWhite;
    } cases[] = {
        {kSmallPage, 2, {}},  // pages side by side each get their own
        {PdfPage{216, 144, 400, 300}, 1, {}},
        {PdfPage{36, 54, 60, 80}, 1, {}},      // under the thumbnail's size: not scaled up
        {PdfPage{384, 576, 600, 900}, 1, {}},  // averaged in blocks of 4 first
        // 1250 × 1801, averaged in blocks of 3 that do not fit its sides: the photo's sharp edges
        // fall into them a little differently (18 measured; 33 with the blocks lined up with the
        // first pixel rather than overhanging both ends).
        {PdfPage{300, 432.3, 500, 720}, 1, 20},
    };
    for (const auto& [size, count, mostOverWhite] : cases) {
        SCOPED_TRACE(size.heightPoints);
        const fs::path pdf = writePhotoPdf(
            roots.files / ("photos " + std::to_string(size.heightPoints) + ".pdf"), count, size);
        const auto pages = builder.importPdf(pdf, 0, engine::imaging::neverStopped());
        ASSERT_EQ(pages.size(), static_cast<std::size_t>(count));
        for (const auto& page : pages) {
            SCOPED_TRACE(page.name);
            const ThumbnailDifference found =
                fromFileThumbnail(page.artworkFile, page.thumbnailFile, roots.files);
            if (mostOverWhite) {
                EXPECT_LE(found.mostOverWhite, *mostOverWhite);
            } else {
                EXPECT_LE(found.most, 1);
            }
        }
    }
}

// Drawing a page takes memory of its own (the photo decoded whole) that the allocator keeps for
// the thread that freed it: drawn on one thread, the pages made side by side keep one such heap.
TEST_F(PdfImportTest, EveryPageIsDrawnOnTheOneThread) {
    const fs::path pdf = writePhotoPdf(roots.files / "photos.pdf", 8, kSmallPage);
    {
        std::lock_guard lock(drawingMutex);
        drawingThreads.clear();
    }
    const auto pages = builder.importPdf(pdf, 0, engine::imaging::neverStopped());
    ASSERT_EQ(pages.size(), 8u);
    std::lock_guard lock(drawingMutex);
    EXPECT_EQ(drawingThreads.size(), 1u);
}

TEST_F(PdfImportTest, ImportingFlushesNothingToDisk) {
    const fs::path pdf = writePhotoPdf(roots.files / "photos.pdf", 2, kSmallPage);
    flushes = 0;
    const auto pages = builder.importPdf(pdf, 0, engine::imaging::neverStopped());
    ASSERT_EQ(pages.size(), 2u);
    for (const auto& page : pages) {
        EXPECT_TRUE(fs::is_regular_file(page.artworkFile));
        EXPECT_TRUE(fs::is_regular_file(page.thumbnailFile));
    }
    EXPECT_EQ(flushes.load(), 0);
}

TEST_F(PdfImportTest, ACancelledImportStopsAndLeavesNoFilesBehind) {
    const fs::path pdf = writePhotoPdf(roots.files / "photos.pdf", 12, kSmallPage);
    pageRenders = 0;
    cancelled = false;
    cancelAt = 3;
    EXPECT_THROW(builder.importPdf(pdf, 0, cancelled), engine::EngineError);
    cancelAt = 0;
    EXPECT_LT(pageRenders.load(), 12);
    std::vector<fs::path> left;
    for (const auto& entry : fs::recursive_directory_iterator(work.path())) {
        if (entry.is_regular_file()) {
            left.push_back(entry.path());
        }
    }
    EXPECT_EQ(left, std::vector<fs::path>{});
}

// The project's byte limit is kept while the pages are made: an import that will not fit ends as
// soon as what is certain (the bytes held, the bytes written, the least a page yet to come can
// take) passes it, not after every page is rendered.
TEST_F(PdfImportTest, AnImportPastTheProjectsBytesStopsOnceThatIsCertain) {
    const fs::path one = writePhotoPdf(roots.files / "one.pdf", 1, kSmallPage);
    const std::uint64_t pageBytes =
        engine::artworkBytesOf(builder.importPdf(one, 0, engine::imaging::neverStopped()));
    const fs::path pdf = writePhotoPdf(roots.files / "photos.pdf", 12, kSmallPage);
    const struct {
        std::uint64_t held;
        std::uint64_t limit;
        int mostRenders;
    } cases[] = {
        {0, 1000, 0},  // the least 12 pages can take is more
        {(std::uint64_t{1} << 30) - 500, std::uint64_t{1} << 30, 0},  // the project is nearly full
        {0, pageBytes * 5 / 2, 11},  // found out while the pages are made
    };
    for (const auto& [held, limit, mostRenders] : cases) {
        SCOPED_TRACE(limit);
        engine::ProjectLimits small;
        small.projectBytes = limit;
        const engine::PageBuilder limited{work, small};
        pageRenders = 0;
        try {
            limited.importPdf(pdf, 0, engine::imaging::neverStopped(), held);
            ADD_FAILURE() << "imported";
        } catch (const engine::EngineError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with("The PDF cannot be imported: "))
                << error.what();
            EXPECT_NE(std::string(error.what()).find(std::to_string(limit) + " a project may have"),
                      std::string::npos)
                << error.what();
        }
        EXPECT_LE(pageRenders.load(), mostRenders);
    }
}

// A PDF is held to the artwork's byte limit, before anything of it past its head is read.
TEST_F(PdfImportTest, APdfPastTheArtworkLimitIsRefusedByItsSizeUnread) {
    const std::uintmax_t bytes = std::uintmax_t{3} << 30;
    const fs::path pdf = writeHollowPdf(roots.files / "huge.pdf", bytes);
    const std::uint64_t before = bytesRead();
    try {
        builder.importPdf(pdf, 0, engine::imaging::neverStopped());
        ADD_FAILURE() << "imported";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.what(), "The PDF cannot be imported: the artwork of a page takes " +
                                    std::to_string(bytes) + " bytes, more than the " +
                                    std::to_string(limits.artworkBytes) + " a project may have.");
    }
    EXPECT_LT(bytesRead() - before, std::uint64_t{1} << 20);
}

// poppler's open of a damaged PDF reads all of it, for a minute and more of a large one; a
// project put in the import's place or the store's end stops it within moments, whatever the
// open is doing. What the process reads from the stop to the load's end tells the two apart
// whatever the machine's load: a few blocks, where an open left to run reads the whole file.
TEST_F(PdfImportTest, TheOpenOfADamagedPdfEndsWhenItsLoadIsStopped) {
    const fs::path pdf = writeHollowPdf(roots.files / "hollow.pdf", limits.artworkBytes);
    StoredPageSettings settings;
    auto store = std::make_unique<engine::ProjectStore>(
        roots.user, roots.cache, settings,
        engine::ProjectStoreOptions{[] { return true; }, {}, limits, {}, {}});
    ASSERT_EQ(store->importFile(writeImage(roots.files / "a.png", 8, 8).string()), "");
    ASSERT_EQ(store->writeRecovery(), "");
    const std::string package = store->recoveries().front();
    const struct {
        const char* name;
        std::function<void()> stop;
    } stops[] = {
        {"new project", [&] { EXPECT_EQ(store->newProject("Other"), ""); }},
        {"restored", [&] { EXPECT_EQ(store->restoreRecovery(package), ""); }},
        {"store destroyed", [&] { store.reset(); }},
    };
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        const std::uint64_t started = bytesRead();
        ASSERT_EQ(store->beginPdfImport(pdf.string()), "");
        // Under way: poppler reads the file.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bytesRead() - started > (8U << 20); }, 300000));
        const std::uint64_t stopping = bytesRead();
        stop();
        if (store) {
            const std::optional<std::string> answer = finishLoad(*store);
            ASSERT_TRUE(answer);
            EXPECT_TRUE(answer->starts_with("error: ")) << *answer;
        }
        EXPECT_LT(bytesRead() - stopping, std::uint64_t{64} << 20);
    }
}

}  // namespace
}  // namespace vesk::test
