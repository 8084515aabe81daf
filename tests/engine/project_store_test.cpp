// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The engine's project store over real files: pages, saving and opening, loads, dirty flag and
// revision, recovery packages and recent projects.

#include "project/project_store.h"

#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <map>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <zip.h>
#include <zlib.h>

#include "base/engine_error.h"
#include "base/file_io.h"
#include "base/uuid.h"
#include "project/recent_projects.h"
#include "project/work_folder.h"
#include "project_test_support.h"
#include "stored_page_settings.h"
#include "synthetic_files.h"

namespace vesk::test {
namespace {

using engine::ProjectStore;

toml::table widthSetting(double millimetres) {
    return toml::table{{"imageWidthMM", millimetres}};
}

class ProjectStoreTest : public testing::Test {
protected:
    std::unique_ptr<ProjectStore> makeStore(StoredPageSettings& pageSettings,
                                            std::chrono::milliseconds loadDelay = {},
                                            engine::ProjectLimits limits = {},
                                            LoadGate* gate = nullptr) {
        engine::ProjectStoreOptions options{[this] { return ready; }, loadDelay, limits, {}, {}};
        if (gate != nullptr) {
            options.holdLoad = gate->hold();
        }
        return std::make_unique<ProjectStore>(roots.user, roots.cache, pageSettings,
                                              std::move(options));
    }

    std::string importImage(const std::string& name, const char* format = "PNG") {
        return store->importFile(writeImage(roots.files / name, 64, 32, format).string());
    }

    ProjectRoots roots;
    bool ready = true;
    StoredPageSettings settings;
    std::unique_ptr<ProjectStore> store = makeStore(settings);
};

TEST_F(ProjectStoreTest, ReopeningASavedProjectGivesTheSamePagesAndSettings) {
    settings.set(widthSetting(120.5));
    ASSERT_EQ(importImage("front.png"), "");
    settings.set(widthSetting(80.0));
    ASSERT_EQ(importImage("back.jpg", "JPG"), "");
    settings.set(widthSetting(33.0));
    const auto file = roots.files / "Poster.veskstudio";
    ASSERT_EQ(store->saveAs(file.string()), "");
    EXPECT_EQ(store->name(), "Poster");
    EXPECT_FALSE(store->dirty());

    StoredPageSettings reopenedSettings;
    auto reopened = makeStore(reopenedSettings);
    ASSERT_EQ(reopened->beginOpen(file.string()), "");
    ASSERT_EQ(finishLoad(*reopened), std::optional<std::string>(""));

    const auto jobs = reopened->jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].name, "front");
    EXPECT_EQ(jobs[1].name, "back");
    EXPECT_EQ(jobs[1].format, "jpeg");
    EXPECT_EQ(reopened->activeIndex(), 1);
    EXPECT_EQ(reopened->page(0)->settings, widthSetting(80.0));
    EXPECT_EQ(reopenedSettings.capture(), widthSetting(33.0));
    EXPECT_EQ(reopened->uuid(), store->uuid());
    EXPECT_EQ(reopened->name(), "Poster");
    EXPECT_EQ(reopened->path(), file.string());
    EXPECT_FALSE(reopened->dirty());
}

// Pages are made on several threads at once (a PDF's, a project's as it opens, imports on the
// callers' threads), also before the working folder is there.
TEST(WorkFolderTest, NamesFilesForSeveralThreadsAtOnceBeforeItIsMade) {
    ProjectRoots roots;
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        engine::WorkFolder work(roots.cache);
        std::vector<std::string> failures(kThreads);
        std::latch start(kThreads);
        {
            std::vector<std::jthread> threads;
            for (int i = 0; i < kThreads; ++i) {
                threads.emplace_back([&, i] {
                    start.arrive_and_wait();
                    try {
                        work.thumbnailPath(work.newArtworkPath("png"), 1);
                    } catch (const engine::EngineError& error) {
                        failures[i] = error.what();
                    }
                });
            }
        }
        EXPECT_EQ(failures, std::vector<std::string>(kThreads)) << "round " << round;
    }
}

TEST_F(ProjectStoreTest, PdfImportAddsOnePagePerPdfPage) {
    ASSERT_EQ(store->beginPdfImport(writePdf(roots.files / "flyer.pdf", 2).string()), "");
    ASSERT_EQ(finishLoad(*store), std::optional<std::string>(""));
    const auto jobs = store->jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].name, "flyer (1)");
    EXPECT_EQ(jobs[1].name, "flyer (2)");
    EXPECT_EQ(jobs[0].format, "png");
    EXPECT_TRUE(jobs[0].active);
    // 200 × 100 pt at 300 dpi.
    EXPECT_EQ(store->page(0)->artwork.width, 833);
    EXPECT_TRUE(store->dirty());
}

TEST_F(ProjectStoreTest, UnreadableFilesAreRefusedWithAnErrorText) {
    writeText(roots.files / "notes.png", "not an image");
    const std::string png = readText(writeImage(roots.files / "whole.png", 400, 400, "PNG"));
    writeText(roots.files / "cut.png", png.substr(0, png.size() / 2));
    // Decoded at a quarter of its size for the check, from all of its data all the same.
    const std::string jpeg = readText(writeImage(roots.files / "whole.jpg", 2400, 1600, "JPG"));
    writeText(roots.files / "cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    writeText(roots.files / "vector.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    writePdf(roots.files / "flyer.pdf", 1);
    // A header claiming 100000 × 100000 pixels, and the data ending after 4 KiB.
    writeFlatPng(roots.files / "claims-huge.png", 100000, 100000, 4096);

    for (const char* name : {"notes.png", "cut.png", "cut.jpg", "vector.svg", "flyer.pdf",
                             "missing.png", "claims-huge.png"}) {
        const std::string result = store->importFile((roots.files / name).string());
        EXPECT_TRUE(result.starts_with("error: ")) << name << ": " << result;
    }
    EXPECT_EQ(store->beginPdfImport((roots.files / "notes.png").string()), "");
    EXPECT_TRUE(finishLoad(*store)->starts_with("error: "));
    EXPECT_TRUE(store->jobs().empty());
    EXPECT_FALSE(store->dirty());
}

// A file that is no image is refused by its size and its header, never read through: sparse
// files of zeros, past the artwork limit and just within it, each named as a PNG. A store put
// away while such an import runs waits for nothing more than that either.
TEST_F(ProjectStoreTest, AHugeFileThatIsNoImageIsRefusedByItsSizeAndHeaderAlone) {
    const auto sparse = [&](const char* name, std::uintmax_t bytes) {
        const auto file = roots.files / name;
        std::ofstream(file).close();
        std::filesystem::resize_file(file, bytes);
        return file.string();
    };
    const std::string huge = sparse("huge.png", 12ULL << 30);
    const std::string within = sparse("zeros.png", engine::ProjectLimits{}.artworkBytes);
    const struct {
        std::string file;
        std::string refusal;
    } cases[] = {
        {huge,
         "error: The artwork cannot be imported: the artwork of a page takes 12884901888 bytes, "
         "more than the 1073741824 a project may have."},
        {within,
         "error: The file format is not supported (PNG, JPEG, TIFF, WebP and PDF are): "
         "zeros.png"},
    };
    for (const auto& [file, refusal] : cases) {
        SCOPED_TRACE(file);
        ASSERT_EQ(store->beginImport(file), "");
        EXPECT_EQ(finishLoad(*store), std::optional<std::string>(refusal));
    }
    EXPECT_EQ(store->jobCount(), 0);
    ASSERT_EQ(store->beginImport(within), "");
    store.reset();
}

// What a project file could not hold is refused when it is imported, before the work on it.
TEST_F(ProjectStoreTest, ImportsPastTheProjectLimitsAreRefusedUpFront) {
    // The default limits: no page of a PDF longer than a project may be is rendered.
    ASSERT_EQ(store->beginPdfImport(writePdf(roots.files / "thick.pdf", 4500).string()), "");
    EXPECT_EQ(finishLoad(*store),
              std::optional<std::string>("error: The PDF cannot be imported: 4500 pages are more "
                                         "than the 4000 a project may have."));
    EXPECT_TRUE(store->jobs().empty());

    engine::ProjectLimits twoPages;
    twoPages.pages = 2;
    StoredPageSettings small;
    auto full = makeStore(small, {}, twoPages);
    for (const char* name : {"a.png", "b.png"}) {
        ASSERT_EQ(full->importFile(writeImage(roots.files / name, 8, 8).string()), "");
    }
    EXPECT_EQ(
        full->importFile((roots.files / "a.png").string()),
        "error: The artwork cannot be added: 3 pages are more than the 2 a project may have.");
    ASSERT_EQ(full->beginPdfImport(writePdf(roots.files / "one.pdf", 1).string()), "");
    EXPECT_EQ(finishLoad(*full),
              std::optional<std::string>(
                  "error: The PDF cannot be imported: 3 pages are more than the 2 a project "
                  "may have."));
    // What it holds saves and opens again.
    const auto file = roots.files / "full.veskstudio";
    ASSERT_EQ(full->saveAs(file.string()), "");
    auto reopened = makeStore(small, {}, twoPages);
    ASSERT_EQ(reopened->beginOpen(file.string()), "");
    EXPECT_EQ(finishLoad(*reopened), std::optional<std::string>(""));
    EXPECT_EQ(reopened->jobCount(), 2);

    engine::ProjectLimits fewPixels;
    fewPixels.artworkPixels = 1000;
    StoredPageSettings pixelSettings;
    EXPECT_EQ(makeStore(pixelSettings, {}, fewPixels)
                  ->importFile(writeImage(roots.files / "c.png", 64, 32).string()),
              "error: The artwork cannot be imported: the artwork of a page has 2048 pixels, "
              "more than the 1000 a project may have.");
    // A rendered PDF page too, or save would refuse the project the import made.
    auto fewPixelStore = makeStore(pixelSettings, {}, fewPixels);
    ASSERT_EQ(fewPixelStore->beginPdfImport(writePdf(roots.files / "big.pdf", 1).string()), "");
    EXPECT_EQ(finishLoad(*fewPixelStore),
              std::optional<std::string>(
                  "error: The PDF cannot be imported: the artwork of a page has 347361 pixels, "
                  "more than the 1000 a project may have."));
    EXPECT_TRUE(fewPixelStore->jobs().empty());

    // Past the pixel limit, a header that promises more than the file holds is found out by
    // decoding it whole.
    engine::ProjectLimits manyPixels;
    manyPixels.artworkPixels = 10'000'000'000;
    StoredPageSettings hugeSettings;
    const std::string cut =
        makeStore(hugeSettings, {}, manyPixels)
            ->importFile(writeFlatPng(roots.files / "cut.png", 100000, 100000, 4096).string());
    EXPECT_TRUE(cut.starts_with("error: The image could not be decoded whole")) << cut;
}

// A load whose pages no longer fit when it is polled leaves none of their files behind.
TEST_F(ProjectStoreTest, PagesALoadCannotAddAreRemovedWithTheirFiles) {
    const auto filesInCache = [&] {
        return std::count_if(std::filesystem::recursive_directory_iterator(roots.cache),
                             std::filesystem::recursive_directory_iterator{},
                             [](const auto& entry) { return entry.is_regular_file(); });
    };
    engine::ProjectLimits twoPages;
    twoPages.pages = 2;
    const auto art = writeImage(roots.files / "a.png", 8, 8);
    for (const bool pdf : {true, false}) {
        SCOPED_TRACE(pdf ? "PDF" : "artwork");
        LoadGate gate;
        StoredPageSettings slowSettings;
        auto slow = makeStore(slowSettings, {}, twoPages, &gate);
        ASSERT_EQ(slow->importFile(art.string()), "");
        ASSERT_EQ(pdf ? slow->beginPdfImport(writePdf(roots.files / "one.pdf", 1).string())
                      : slow->beginImport(art.string()),
                  "");
        // The page the load counted on is taken meanwhile, before the load writes a file.
        ASSERT_EQ(slow->importFile(art.string()), "");
        const auto meanwhile = filesInCache();
        gate.release();
        const std::optional<std::string> refused = finishLoad(*slow);
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->starts_with("error: ")) << *refused;
        EXPECT_EQ(slow->jobCount(), 2);
        EXPECT_EQ(filesInCache(), meanwhile);
    }
}

TEST_F(ProjectStoreTest, LoadsWaitForTheRuntimeAndRunOneAtATime) {
    ready = false;
    const std::string refused = store->beginOpen((roots.files / "any.veskstudio").string());
    EXPECT_NE(refused.find("print worker"), std::string::npos) << refused;
    EXPECT_NE(refused.find("not ready"), std::string::npos) << refused;
    ready = true;

    LoadGate gate;
    StoredPageSettings slowSettings;
    auto slow = makeStore(slowSettings, std::chrono::milliseconds(300), {}, &gate);
    const auto pdf = writePdf(roots.files / "one.pdf", 1);
    ASSERT_EQ(slow->beginPdfImport(pdf.string()), "");
    EXPECT_EQ(slow->beginPdfImport(pdf.string()), "error: A document is already loading.");
    EXPECT_EQ(slow->pollDocumentLoad(), std::nullopt);
    gate.release();
    EXPECT_EQ(finishLoad(*slow), std::optional<std::string>(""));
    EXPECT_EQ(slow->pollDocumentLoad(),
              std::optional<std::string>("error: No document is loading."));

    // A store destroyed mid-load cancels and joins its load.
    ASSERT_EQ(slow->beginPdfImport(pdf.string()), "");
    slow.reset();
}

// The application's road for artwork: decoded on the load's thread, added when polled.
TEST_F(ProjectStoreTest, AnArtworkLoadAddsItsPageWhenPolledAndNothingToAProjectThatWentMeanwhile) {
    EXPECT_EQ(store->beginImport(""), "error: No file was given to import.");
    ASSERT_EQ(store->beginImport(writeImage(roots.files / "front.png", 64, 32).string()), "");
    EXPECT_EQ(finishLoad(*store), std::optional<std::string>(""));
    ASSERT_EQ(store->jobCount(), 1);
    EXPECT_EQ(store->jobs()[0].name, "front");
    EXPECT_TRUE(store->dirty());

    writeText(roots.files / "notes.png", "not an image");
    ASSERT_EQ(store->beginImport((roots.files / "notes.png").string()), "");
    const std::optional<std::string> refused = finishLoad(*store);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->starts_with("error: ")) << *refused;
    EXPECT_EQ(store->jobCount(), 1);

    engine::ProjectLimits onePage;
    onePage.pages = 1;
    StoredPageSettings fullSettings;
    auto full = makeStore(fullSettings, {}, onePage);
    ASSERT_EQ(full->importFile((roots.files / "front.png").string()), "");
    EXPECT_EQ(
        full->beginImport((roots.files / "front.png").string()),
        "error: The artwork cannot be added: 2 pages are more than the 1 a project may have.");

    StoredPageSettings slowSettings;
    auto slow = makeStore(slowSettings, std::chrono::milliseconds(300));
    ASSERT_EQ(slow->beginImport((roots.files / "front.png").string()), "");
    ASSERT_EQ(slow->newProject("Other"), "");
    EXPECT_EQ(finishLoad(*slow),
              std::optional<std::string>("error: Project changed while the document was loading."));
    EXPECT_EQ(slow->jobCount(), 0);
    EXPECT_FALSE(slow->dirty());

    // A store destroyed mid-load cancels and joins it.
    ASSERT_EQ(slow->beginImport((roots.files / "front.png").string()), "");
    slow.reset();
}

// An import belongs to the project it began in: a project put in its place, new, restored or
// opened, ends it there and then, and the next load may start once its answer is taken; an open
// answers after it. The load's wait stands for an import that would run on for minutes.
TEST_F(ProjectStoreTest, AReplacedProjectEndsItsImport) {
    const auto art = writeImage(roots.files / "front.png", 64, 32);
    const auto pdf = writePdf(roots.files / "one.pdf", 1);
    ASSERT_EQ(store->importFile(art.string()), "");
    ASSERT_EQ(store->writeRecovery(), "");
    const std::string package = store->recoveries().front();
    StoredPageSettings savedSettings;
    auto saved = makeStore(savedSettings);
    ASSERT_EQ(saved->importFile(art.string()), "");
    ASSERT_EQ(saved->importFile(art.string()), "");
    const auto file = roots.files / "Two.veskstudio";
    ASSERT_EQ(saved->saveAs(file.string()), "");

    StoredPageSettings slowSettings;
    auto slow = makeStore(slowSettings, std::chrono::minutes(10));
    const struct {
        const char* name;
        std::function<std::string()> begin;
        const char* answer;
    } imports[] = {
        {"artwork", [&] { return slow->beginImport(art.string()); },
         "error: Project changed while the document was loading."},
        {"PDF", [&] { return slow->beginPdfImport(pdf.string()); },
         "error: Project changed while the document was loading."},
    };
    const struct {
        const char* name;
        std::function<std::string()> replace;
        int pages;
        bool polled;  // a load of its own
    } replacements[] = {
        {"new", [&] { return slow->newProject("Other"); }, 0, false},
        {"restored", [&] { return slow->restoreRecovery(package); }, 1, false},
        {"opened", [&] { return slow->beginOpen(file.string()); }, 2, true},
    };
    for (const auto& import : imports) {
        for (const auto& replacement : replacements) {
            SCOPED_TRACE(std::string(import.name) + ", " + replacement.name);
            ASSERT_EQ(import.begin(), "");
            ASSERT_EQ(replacement.replace(), "");
            EXPECT_EQ(finishLoad(*slow), std::optional<std::string>(import.answer));
            if (replacement.polled) {
                EXPECT_EQ(finishLoad(*slow), std::optional<std::string>(""));
                EXPECT_EQ(slow->path(), file.string());
            }
            EXPECT_EQ(slow->jobCount(), replacement.pages);
            // The next load may start: one of the new project, ended as it is replaced again.
            ASSERT_EQ(slow->beginImport(art.string()), "");
            ASSERT_EQ(slow->newProject("Again"), "");
            ASSERT_TRUE(finishLoad(*slow));
        }
    }
}

TEST_F(ProjectStoreTest, DirtyFlagAndRevisionFollowEveryChange) {
    std::uint64_t last = store->revision();
    const auto moved = [&] {
        const std::uint64_t now = store->revision();
        return std::exchange(last, now) != now;
    };
    EXPECT_FALSE(store->dirty());

    ASSERT_EQ(importImage("a.png"), "");
    EXPECT_TRUE(moved());
    EXPECT_TRUE(store->dirty());
    ASSERT_EQ(importImage("b.png"), "");
    ASSERT_EQ(store->saveAs((roots.files / "p.veskstudio").string()), "");
    EXPECT_TRUE(moved());
    EXPECT_FALSE(store->dirty());

    store->activate(0);  // looking at another page is no edit
    EXPECT_TRUE(moved());
    EXPECT_FALSE(store->dirty());
    store->activate(7);
    EXPECT_FALSE(moved());

    settings.set(widthSetting(10.0));
    EXPECT_TRUE(moved());
    EXPECT_TRUE(store->dirty());
    EXPECT_FALSE(moved());

    ASSERT_EQ(store->writeRecovery(), "");  // the recovery list changed
    EXPECT_TRUE(moved());
    ASSERT_EQ(store->save(), "");
    EXPECT_TRUE(moved());
    EXPECT_FALSE(store->dirty());

    store->remove(0);
    EXPECT_TRUE(moved());
    EXPECT_TRUE(store->dirty());
    EXPECT_EQ(store->newProject("Untitled"), "");
    EXPECT_TRUE(moved());
    EXPECT_FALSE(store->dirty());
    EXPECT_EQ(store->path(), "");
}

TEST_F(ProjectStoreTest, PageRowsCarryThumbnailsAndKeysThatFollowTheRendering) {
    ASSERT_EQ(importImage("a.png"), "");
    ASSERT_EQ(importImage("b.png"), "");
    const auto before = store->jobs();
    ASSERT_EQ(before.size(), 2u);
    for (const auto& row : before) {
        EXPECT_TRUE(std::filesystem::is_regular_file(row.thumbnailPath)) << row.thumbnailPath;
        EXPECT_TRUE(roots.insideCache(row.thumbnailPath)) << row.thumbnailPath;
        EXPECT_EQ(row.cacheKeyFirst, row.pageId);
        EXPECT_EQ(row.subtitle, "64 × 32 px");
    }
    EXPECT_FALSE(before[0].active);
    EXPECT_TRUE(before[1].active);
    // Stored on its side, the size a page names is the one it is laid out upright at.
    const std::filesystem::path turned = writeImage(roots.files / "turned.jpg", 64, 32, "JPEG");
    test::tagJpegOrientation(turned, 6);
    ASSERT_EQ(store->importFile(turned.string()), "");
    EXPECT_EQ(store->jobs().back().subtitle, "32 × 64 px");
    // Its thumbnail is upright too.
    EXPECT_EQ(QImage(QString::fromStdString(store->jobs().back().thumbnailPath)).size(),
              QSize(32, 64));
    store->remove(2);

    settings.set(widthSetting(55.0));  // edits the active page, b
    const auto after = store->jobs();
    EXPECT_EQ(after[0].cacheKeySecond, before[0].cacheKeySecond);
    EXPECT_NE(after[1].cacheKeySecond, before[1].cacheKeySecond);

    store->remove(1);
    EXPECT_FALSE(std::filesystem::exists(before[1].thumbnailPath));
    EXPECT_EQ(store->activeIndex(), 0);
}

// The working copies of a run that ended without removing them (a crash, a kill) go when the
// next store starts; those of a store still open stay.
TEST_F(ProjectStoreTest, WorkingCopiesOfAnEndedRunAreRemovedAndThoseOfALiveOneKept) {
    ASSERT_EQ(importImage("live.png"), "");
    const std::filesystem::path live = store->page(0)->artworkFile;
    const std::filesystem::path work = roots.cache / "work";
    std::vector<std::filesystem::path> ended;
    for (const bool locked : {true, false}) {
        const std::filesystem::path folder = work / engine::newUuid();
        std::filesystem::create_directories(folder / "thumbnails");
        writeText(folder / "copy.png", "artwork");
        if (locked) {
            writeText(folder.string() + ".lock", "");
        }
        ended.push_back(folder);
    }
    StoredPageSettings nextSettings;
    const auto next = makeStore(nextSettings);
    for (const auto& folder : ended) {
        EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
        EXPECT_FALSE(std::filesystem::exists(folder.string() + ".lock")) << folder;
    }
    EXPECT_TRUE(std::filesystem::exists(live));
    ASSERT_EQ(next->importFile(writeImage(roots.files / "next.png", 8, 8).string()), "");
    // The first store's folder stays while the second starts and imports, and goes with it.
    StoredPageSettings thirdSettings;
    makeStore(thirdSettings).reset();
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(next->page(0)->artworkFile));
    store.reset();
    EXPECT_FALSE(std::filesystem::exists(live.parent_path()));
    EXPECT_FALSE(std::filesystem::exists(live.parent_path().string() + ".lock"));
}

TEST_F(ProjectStoreTest, RecoveryBringsBackAnUnsavedPage) {
    settings.set(widthSetting(42.0));
    ASSERT_EQ(importImage("only.png"), "");
    ASSERT_EQ(store->writeRecovery(), "");
    const std::string package = (roots.cache / "recovery" / store->uuid() / "state.toml").string();
    EXPECT_EQ(store->recoveries(), std::vector<std::string>{package});
    const std::string id = store->uuid();
    store.reset();  // the interrupted run

    StoredPageSettings nextSettings;
    auto next = makeStore(nextSettings);
    EXPECT_EQ(next->recoveries(), std::vector<std::string>{package});
    ASSERT_EQ(next->restoreRecovery(package), "");
    ASSERT_EQ(next->jobs().size(), 1u);
    EXPECT_EQ(next->jobs()[0].name, "only");
    EXPECT_EQ(next->uuid(), id);
    EXPECT_TRUE(next->dirty());
    EXPECT_EQ(nextSettings.capture(), widthSetting(42.0));

    // Saving makes the package obsolete.
    ASSERT_EQ(next->saveAs((roots.files / "saved.veskstudio").string()), "");
    EXPECT_TRUE(next->recoveries().empty());
}

TEST_F(ProjectStoreTest, DiscardingByPathRemovesOnlyRecoveryPackages) {
    ASSERT_EQ(importImage("a.png"), "");
    ASSERT_EQ(store->writeRecovery(), "");
    const auto package = roots.cache / "recovery" / store->uuid();
    const auto outside = roots.base / "keep" / "0b5e7a8c-52f4-4c1e-9d7a-3f1c2b6e8a90";
    std::filesystem::create_directories(outside);
    writeText(outside / "state.toml", "mine");
    // A package folder that is a link to somewhere else.
    std::filesystem::create_symlink(outside, roots.cache / "recovery" / outside.filename());

    for (const auto& path :
         {roots.cache, roots.cache / "work", roots.cache / "recovery", outside / "state.toml",
          outside, roots.cache / "recovery" / outside.filename() / "state.toml",
          package / ".." / ".." / "recovery"}) {
        store->discardRecoveryPath(path.string());
    }
    EXPECT_TRUE(std::filesystem::exists(package / "state.toml"));
    EXPECT_TRUE(std::filesystem::exists(outside / "state.toml"));
    EXPECT_EQ(store->jobs().size(), 1u);

    store->discardRecoveryPath((package / "state.toml").string());
    EXPECT_FALSE(std::filesystem::exists(package));
}

TEST_F(ProjectStoreTest, RecentProjectsFollowOpenAndSave) {
    ASSERT_EQ(importImage("a.png"), "");
    const auto first = roots.files / "first.veskstudio";
    const auto second = roots.files / "second.veskstudio";
    ASSERT_EQ(store->saveAs(first.string()), "");
    ASSERT_EQ(store->saveAs(second.string()), "");
    ASSERT_EQ(store->beginOpen(first.string()), "");
    ASSERT_EQ(finishLoad(*store), std::optional<std::string>(""));

    auto& recent = store->recent();
    EXPECT_EQ(recent.paths(), (std::vector<std::string>{first.string(), second.string()}));
    const auto rows = recent.list();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "first");
    EXPECT_TRUE(
        std::regex_match(rows[0].lastOpenedAt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << rows[0].lastOpenedAt;
    EXPECT_TRUE(rows[0].available);
    QImage thumbnail(QString::fromStdString(rows[0].thumbnailPath));
    EXPECT_FALSE(thumbnail.isNull()) << rows[0].thumbnailPath;

    std::filesystem::remove(second);
    EXPECT_FALSE(recent.list()[1].available);
    EXPECT_TRUE(recent.remove(second.string()));
    EXPECT_FALSE(recent.remove(second.string()));
    recent.clear();
    EXPECT_TRUE(recent.list().empty());
    EXPECT_FALSE(std::filesystem::exists(rows[0].thumbnailPath));
}

// File names may hold anything but "/" and NUL; the names made from them are display names.
TEST_F(ProjectStoreTest, NamesMadeFromFileNamesAreShownOnOneLine) {
    ASSERT_EQ(importImage("a\x1b[1m\tb\xe2\x80\xa8.png"), "");
    ASSERT_EQ(store->saveAs((roots.files / "x\x07\ny\xe2\x80\xae.veskstudio").string()), "");
    ASSERT_EQ(store->jobs().size(), 1u);
    EXPECT_EQ(store->jobs()[0].name, "a[1m b ");
    EXPECT_EQ(store->name(), "x y");
    EXPECT_EQ(store->recent().list().at(0).name, "x y");
}

// A PNG of a few bytes that declares a picture of 100000 × 100000 pixels.
std::vector<std::uint8_t> declaredHugePng() {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto chunk = [&](const char* type, std::vector<std::uint8_t> data) {
        const auto size = static_cast<std::uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.push_back(static_cast<std::uint8_t>(size >> shift));
        }
        std::vector<std::uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        png.insert(png.end(), typed.begin(), typed.end());
        const auto crc = static_cast<std::uint32_t>(::crc32(0, typed.data(), typed.size()));
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.push_back(static_cast<std::uint8_t>(crc >> shift));
        }
    };
    chunk("IHDR", {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 6, 0, 0, 0});
    chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return png;
}

// The list names every project by its absolute path, however it was given, and takes only a
// stored thumbnail of a thumbnail's size into the cache.
TEST_F(ProjectStoreTest, RecentProjectsAreListedByAbsolutePathWithThumbnailsOfAThumbnailsSize) {
    ASSERT_EQ(importImage("a.png"), "");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(roots.files);
    const std::string saved = store->saveAs("relative.veskstudio");
    std::filesystem::current_path(before);
    ASSERT_EQ(saved, "");
    const std::filesystem::path file = roots.files / "relative.veskstudio";
    EXPECT_EQ(store->path(), file.string());
    EXPECT_EQ(store->recent().paths(), std::vector<std::string>{file.string()});

    // Stored elsewhere with a thumbnail that declares a picture far past any thumbnail.
    const std::vector<std::uint8_t> huge = declaredHugePng();
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), 0, &error);
    ASSERT_NE(zip, nullptr);
    const zip_int64_t entry = zip_name_locate(zip, "preview/thumbnail.png", 0);
    ASSERT_GE(entry, 0);
    ASSERT_EQ(zip_file_replace(zip, static_cast<zip_uint64_t>(entry),
                               zip_source_buffer(zip, huge.data(), huge.size(), 0), 0),
              0);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(entry), ZIP_CM_STORE, 0);
    ASSERT_EQ(zip_close(zip), 0);
    ProjectRoots elsewhere;
    StoredPageSettings otherSettings;
    ProjectStore other(elsewhere.user, elsewhere.cache, otherSettings,
                       engine::ProjectStoreOptions{[] { return true; }, {}, {}, {}, {}});
    ASSERT_EQ(other.beginOpen(file.string()), "");
    ASSERT_EQ(finishLoad(other), std::optional<std::string>(""));
    const auto rows = other.recent().list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].thumbnailPath, "");
    EXPECT_FALSE(std::filesystem::exists(elsewhere.cache / "recent-thumbnails") &&
                 !std::filesystem::is_empty(elsewhere.cache / "recent-thumbnails"));
}

// A file that cannot be written says why as the system gave it, and leaves nothing behind; a
// file size limit stands in for a full disk, and ends nothing: the engine ignores its signal.
TEST(FileWritingTest, AWriteThatFailsSaysWhy) {
    ProjectRoots roots;
    rlimit previousLimit{};
    ::getrlimit(RLIMIT_FSIZE, &previousLimit);
    rlimit limited = previousLimit;
    limited.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const std::filesystem::path target = roots.files / "thumbnail.png";
    std::string message;
    try {
        engine::writeFileAtomically(target, std::vector<std::uint8_t>(4096, 7));
    } catch (const engine::EngineError& error) {
        message = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    EXPECT_EQ(message, "The file could not be written: " + target.string() + " (File too large)");
    EXPECT_TRUE(std::filesystem::is_empty(roots.files));
}

// A stored TOML file is bounded before it is parsed: one past its bound is refused by its size
// at once, however large (a sparse file stands in for a huge one), and one within it parses.
TEST(FileReadingTest, AStoredTomlFileIsReadOnlyWithinItsBound) {
    ProjectRoots roots;
    const std::filesystem::path file = roots.files / "state.toml";
    std::ofstream(file) << "name = \"front\"\n";
    EXPECT_EQ(engine::readTomlFile(file, 15)["name"].value_or(std::string()), "front");
    const auto refusal = [&](std::uintmax_t bound) {
        try {
            engine::readTomlFile(file, bound);
        } catch (const engine::EngineError& error) {
            return std::string(error.what());
        }
        return std::string("read");
    };
    EXPECT_EQ(refusal(14), "The file is too large: " + file.string());
    std::filesystem::resize_file(file, std::uintmax_t{3} << 30);
    EXPECT_EQ(refusal(engine::kMostStoredSettingsBytes), "The file is too large: " + file.string());
    EXPECT_THROW(engine::readTomlFile(roots.files / "missing.toml", 15), engine::EngineError);
}

TEST(RecentProjectsTest, AThumbnailIsNamedAfterItsContentAndTheOldOneGoesWhenItChanges) {
    ProjectRoots roots;
    engine::RecentProjects recent(roots.user, roots.cache);
    const std::string project = (roots.files / "p.veskstudio").string();
    const std::vector<std::uint8_t> first{1, 2, 3};
    const std::vector<std::uint8_t> second{4, 5, 6};
    const auto thumbnail = [&] { return recent.list().at(0).thumbnailPath; };
    const auto bytesOf = [](const std::string& file) { return engine::readFileBytes(file, 1024); };
    const auto now = std::chrono::system_clock::now();

    recent.touch(project, "p", first, now);
    const std::string original = thumbnail();
    EXPECT_EQ(bytesOf(original), first);
    recent.touch(project, "p", first, now);
    EXPECT_EQ(thumbnail(), original);

    recent.touch(project, "p", second, now);
    const std::string changed = thumbnail();
    EXPECT_NE(changed, original);
    EXPECT_EQ(bytesOf(changed), second);
    EXPECT_FALSE(std::filesystem::exists(original));
    // Opening a project without a stored thumbnail keeps the picture it had.
    recent.touch(project, "p", {}, now);
    EXPECT_EQ(thumbnail(), changed);

    // A list edited by hand cannot point a thumbnail outside the folder.
    const std::string key = std::filesystem::path(changed).filename().string().substr(0, 16);
    for (const std::string& name : {std::string("../../files/x.png"), key + "-../../../x.png",
                                    key + "-ABCDEFABCDEFABCD.png", std::string("other.png")}) {
        std::string list = "[[projects]]\npath = '";
        list += project;
        list += "'\nthumbnail = '";
        list += name;
        list += "'\n";
        engine::writeFileAtomically(roots.user / "recent-projects.toml", list);
        EXPECT_EQ(thumbnail(), "") << name;
    }
}

TEST_F(ProjectStoreTest, AListOfRecentProjectsThatCannotBeWrittenFailsNeitherSaveNorOpen) {
    std::filesystem::create_directories(roots.user / "recent-projects.toml");
    ASSERT_EQ(importImage("a.png"), "");
    const auto file = roots.files / "kept.veskstudio";
    EXPECT_EQ(store->saveAs(file.string()), "");
    EXPECT_EQ(store->path(), file.string());

    StoredPageSettings reopenedSettings;
    auto reopened = makeStore(reopenedSettings);
    ASSERT_EQ(reopened->beginOpen(file.string()), "");
    EXPECT_EQ(finishLoad(*reopened), std::optional<std::string>(""));
    EXPECT_EQ(reopened->path(), file.string());
    EXPECT_TRUE(reopened->recent().paths().empty());
}

// A project the operator made private, or shared with a group, stays so when it is saved again;
// one made read-only is not replaced.
TEST_F(ProjectStoreTest, ASaveKeepsThePermissionsOfTheFileItReplaces) {
    const std::filesystem::path file = roots.files / "p.veskstudio";
    ASSERT_EQ(store->saveAs(file.string()), "");
    for (const auto mode : {std::filesystem::perms(0600), std::filesystem::perms(0664)}) {
        std::filesystem::permissions(file, mode);
        ASSERT_EQ(store->saveAs(file.string()), "");
        EXPECT_EQ(static_cast<int>(std::filesystem::status(file).permissions()),
                  static_cast<int>(mode));
    }
    // One nobody may write is refused and kept as it is, through a link too.
    const std::filesystem::path link = roots.files / "link.veskstudio";
    std::filesystem::create_symlink(file, link);
    std::filesystem::permissions(file, std::filesystem::perms(0444));
    const std::string before = readText(file);
    ASSERT_EQ(importImage("a.png"), "");
    for (const auto& target : {file, link}) {
        EXPECT_EQ(store->saveAs(target.string()),
                  "error: The project cannot be saved: " + target.string() + " is read-only.");
    }
    EXPECT_TRUE(readText(file) == before);
    EXPECT_TRUE(store->dirty());
}

TEST_F(ProjectStoreTest, SavingNeedsAFileAndAFolder) {
    EXPECT_TRUE(store->save().starts_with("error: "));
    EXPECT_TRUE(store->saveAs((roots.files / "no" / "such" / "p.veskstudio").string())
                    .starts_with("error: "));
    // A project without pages still saves, with plain previews.
    EXPECT_EQ(store->saveAs((roots.files / "empty.veskstudio").string()), "");
}

TEST_F(ProjectStoreTest, ASaveReplacesOnlyARegularFile) {
    const std::filesystem::path fifo = roots.files / "pipe.veskstudio";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path folder = roots.files / "folder.veskstudio";
    std::filesystem::create_directory(folder);
    for (const auto& target : {fifo, folder}) {
        SCOPED_TRACE(target.string());
        const std::filesystem::file_type before = std::filesystem::symlink_status(target).type();
        EXPECT_EQ(store->saveAs(target.string()), "error: The project cannot be saved: " +
                                                      target.string() + " is not a regular file.");
        EXPECT_EQ(std::filesystem::symlink_status(target).type(), before);
        // Every other file the engine keeps is committed the same way.
        EXPECT_THROW(engine::writeFileAtomically(target, "text"), engine::EngineError);
        EXPECT_EQ(std::filesystem::symlink_status(target).type(), before);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(roots.files),
                            std::filesystem::directory_iterator()),
              2);
    // A link to a regular file is saved through: the link stays, the file it names is replaced.
    const std::filesystem::path real = roots.files / "real.veskstudio";
    ASSERT_EQ(store->saveAs(real.string()), "");
    const std::filesystem::path link = roots.files / "link.veskstudio";
    std::filesystem::create_symlink(real, link);
    ASSERT_EQ(importImage("a.png"), "");
    const std::string before = readText(real);
    EXPECT_EQ(store->saveAs(link.string()), "");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(readText(real), before);
    EXPECT_EQ(store->path(), link.string());
    // A dangling link is a missing file.
    const std::filesystem::path dangling = roots.files / "dangling.veskstudio";
    std::filesystem::create_symlink(roots.files / "gone.veskstudio", dangling);
    EXPECT_EQ(store->saveAs(dangling.string()), "");
}

}  // namespace
}  // namespace vesk::test

namespace vesk::test {
namespace {

// A name as long as the folder takes saves and opens again, whatever a writer appends to the
// temporary files it makes beside it.
TEST_F(ProjectStoreTest, AProjectSavesUnderAnyNameTheFolderTakes) {
    ASSERT_EQ(importImage("a.png"), "");
    std::string wide;
    for (int i = 0; i < 81; ++i) {
        wide += "\xE7\x89\x88";  // three bytes a character
    }
    for (const std::string& stem : {std::string(207, 'p'), std::string(244, 'q'), wide}) {
        const std::filesystem::path file = roots.files / (stem + ".veskstudio");
        SCOPED_TRACE(file.filename().string().size());
        ASSERT_EQ(store->saveAs(file.string()), "");
        ASSERT_EQ(store->saveAs(file.string()), "");  // and over itself
        StoredPageSettings reopenedSettings;
        auto reopened = makeStore(reopenedSettings);
        ASSERT_EQ(reopened->beginOpen(file.string()), "");
        ASSERT_EQ(finishLoad(*reopened), std::optional<std::string>(""));
        EXPECT_EQ(reopened->name(), stem);
        EXPECT_EQ(reopened->jobs().size(), 1u);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(roots.files),
                            std::filesystem::directory_iterator()),
              4);  // the artwork and the three projects
}

// A recovery package is outside input: the path it names for the next Save is kept only when it
// is an absolute path of a project file, and its pages are read only from inside the package.
TEST_F(ProjectStoreTest, ARecoveryPackageNamesNoFileOutsideWhatItMayName) {
    ASSERT_EQ(importImage("a.png"), "");
    ASSERT_EQ(store->writeRecovery(), "");
    const std::filesystem::path state = roots.cache / "recovery" / store->uuid() / "state.toml";
    const std::string written = readText(state);
    // A save removes the package: each case starts from a copy.
    const std::filesystem::path kept = roots.base / "package";
    std::filesystem::copy(state.parent_path(), kept, std::filesystem::copy_options::recursive);
    store.reset();
    const std::filesystem::path victim = roots.files / "victim.txt";
    writeText(victim, "keep me");
    struct Case {
        std::string path;
        bool kept;
    };
    const std::string project = (roots.files / "p.veskstudio").string();
    // Would land in the working folder.
    constexpr const char* kRelative = "recovery-test-relative.veskstudio";
    const Case cases[] = {
        {project, true},
        {victim.string(), false},
        {kRelative, false},
        {std::string("./") + kRelative, false},
        {(roots.files / "p.veskstudio.txt").string(), false},
        {std::string(project).append(1, '\0').append("x.veskstudio"), false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::filesystem::remove_all(state.parent_path());
        std::filesystem::copy(kept, state.parent_path(), std::filesystem::copy_options::recursive);
        toml::table manifest = toml::parse(written);
        manifest.insert_or_assign("path", c.path);
        std::ostringstream text;
        text << manifest;
        writeText(state, text.str());
        StoredPageSettings nextSettings;
        auto next = makeStore(nextSettings);
        ASSERT_EQ(next->restoreRecovery(state.string()), "");
        EXPECT_EQ(next->path(), c.kept ? c.path : "");
        EXPECT_EQ(next->save() == "", c.kept);
        EXPECT_TRUE(readText(victim) == "keep me");
        writeText(victim, "keep me");
        EXPECT_FALSE(std::filesystem::exists(kRelative));
        std::filesystem::remove(project);
        std::filesystem::remove(kRelative);
    }
}

// A pages folder that is a link to a folder elsewhere is neither read nor cleaned up.
TEST_F(ProjectStoreTest, ARecoveryPackageReadsAndTidiesOnlyItsOwnPages) {
    ASSERT_EQ(importImage("a.png"), "");
    ASSERT_EQ(store->writeRecovery(), "");
    const std::filesystem::path package = roots.cache / "recovery" / store->uuid();
    const std::filesystem::path outside = roots.base / "outside";
    std::filesystem::rename(package / "pages", outside);
    std::filesystem::create_symlink(outside, package / "pages");
    writeText(outside / "mine.txt", "keep me");

    StoredPageSettings nextSettings;
    auto next = makeStore(nextSettings);
    EXPECT_TRUE(next->restoreRecovery((package / "state.toml").string()).starts_with("error: "));
    EXPECT_TRUE(next->jobs().empty());
    // Writing the package again neither copies into the folder outside nor removes from it.
    const auto entries = [&] {
        return std::distance(std::filesystem::directory_iterator(outside),
                             std::filesystem::directory_iterator());
    };
    const auto before = entries();
    EXPECT_TRUE(store->writeRecovery().starts_with("error: "));
    EXPECT_EQ(readText(outside / "mine.txt"), "keep me");
    EXPECT_EQ(entries(), before);
}

}  // namespace
}  // namespace vesk::test
