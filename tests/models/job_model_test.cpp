// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Pages and their thumbnails over the fake engine, with thumbnail files in a temporary folder.
#include "models/job_model.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "l10n/app_strings.h"
#include "models_test_support.h"

using namespace vesk;
using models::JobEntry;
using models::PageThumbnailRepository;

namespace {

// Drives the page list model against an engine whose state the tests set by hand, then checks what
// the model shows and what it asked of the engine. The tests write pages into `model.jobs` and
// have `jobs` read them with a refresh or a locale sync. Thumbnail tests compare QImage cache
// keys, which are equal for copies of one image and differ between separate decodes, to tell a
// cached picture from a new one. Loads finish on the event loop, and the release after a removal
// waits for the scheduler's flush.
records::JobInfo page(const char* name, bool active = false) {
    records::JobInfo job;
    job.name = QString::fromUtf8(name);
    job.active = active;
    return job;
}

QStringList names(const QList<JobEntry>& entries) {
    QStringList found;
    for (const JobEntry& entry : entries) {
        found << entry.name;
    }
    return found;
}

class JobModelTest : public test::ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        initializeState();
    }

    // Built with the fixture, before SetUp runs, so `wrapper` and `settings` must already be in
    // place when the base class constructor ends.
    models::JobModel jobs{scheduler, *wrapper, *settings};
};

TEST_F(JobModelTest, UnnamedPagesTakeTheDefaultNameOfTheInterfaceLanguage) {
    model.jobs = {page(""), page("Cover"), page("")};
    jobs.syncUiLocale(l10n::AppLocale("en"));
    // The number is the page's place in the list, not a count of unnamed pages: the third page is
    // 3 although only one unnamed page precedes it.
    EXPECT_EQ(names(jobs.jobs()), (QStringList{"Job 1", "Cover", "Job 3"}));

    const l10n::AppLocale german("de");
    const QString job = l10n::AppStrings::fromLocale(german).defaultJobName();
    // If both languages used the same word, the check below would pass without the names having
    // been made anew.
    ASSERT_NE(job, "Job");
    jobs.syncUiLocale(german);
    EXPECT_EQ(names(jobs.jobs()), (QStringList{job + " 1", "Cover", job + " 3"}));

    // The same locale again reads nothing.
    const int reads = calls("rip_controller_get_jobs");
    jobs.syncUiLocale(german);
    EXPECT_EQ(calls("rip_controller_get_jobs"), reads);
}

TEST_F(JobModelTest, APageIsActiveByItsOwnMarkOrByTheActiveIndex) {
    model.jobs = {page("a"), page("b", true), page("c")};
    model.activeJobIndex = 0;
    jobs.refreshJobs();
    EXPECT_EQ(jobs.activeJobIndex(), 0);
    const QList<JobEntry> entries = jobs.jobs();
    EXPECT_TRUE(entries[0].active);
    EXPECT_TRUE(entries[1].active);
    EXPECT_FALSE(entries[2].active);
}

TEST_F(JobModelTest, AFailedRefreshLeavesTheEntries) {
    model.jobs = {page("a")};
    jobs.refreshJobs();
    model.jobs = {page("a"), page("b")};
    // The engine now reports two pages but hands out no rows, which the refresh must reject before
    // it replaces the entry it already holds.
    model.jobRowsMissing = true;
    EXPECT_THROW(jobs.refreshJobs(), core::FormatException);
    EXPECT_EQ(names(jobs.jobs()), QStringList{"a"});
}

// The engine reads a page with the settings it holds, so an import, an activation and a removal
// push a pending edit before they reach it; an edit the engine refuses stops them there.
TEST_F(JobModelTest, PageOperationsPushThePendingEditFirstAndStopWhenItIsRefused) {
    const struct {
        const char* label;
        std::function<bool()> run;  // whether the operation went through
    } cases[] = {
        {"import",
         [&] {
             const auto outcome = test::drive(scheduler, jobs.importFileAsync("/art/a.png"));
             EXPECT_TRUE(outcome->done);
             const QString text = outcome->value.value_or(QString());
             // A refused push comes back as the import's text, a fixed prefix followed by the
             // engine's reason; an empty text means the import went through.
             if (text.startsWith(models::kSettingsNotAppliedError)) {
                 EXPECT_EQ(text, models::kSettingsNotAppliedError + ": too wide");
                 return false;
             }
             EXPECT_EQ(text, "");
             return true;
         }},
        {"activation", [&] { return jobs.activateJob(1); }},
        {"removal", [&] { return jobs.removeJob(1); }},
    };
    for (const auto& c : cases) {
        // Each case starts afresh, since a removal takes a page from the engine's list and an
        // accepted edit is added to `applied`.
        model.jobs = {page("a"), page("b"), page("c")};
        model.activeJobIndex = 0;
        model.appliedAtPageCalls.clear();
        model.applied.clear();
        settings->loadSettings();
        jobs.refreshJobs();

        settings->setPageWidthMM(111);
        model.applyStatus = 2;
        model.applyError = "too wide";
        EXPECT_FALSE(c.run()) << c.label;
        EXPECT_TRUE(model.appliedAtPageCalls.empty()) << c.label << ": the engine was asked";
        EXPECT_EQ(names(jobs.jobs()), (QStringList{"a", "b", "c"})) << c.label;
        EXPECT_TRUE(settings->runtimeSettingsPending()) << c.label;

        // The edit is still pending after the refusal, so the same operation now pushes it without
        // the width being set again.
        model.applyStatus = 0;
        EXPECT_TRUE(c.run()) << c.label;
        // One page call, with one apply already taken when it arrived; a page call made before the
        // push would have recorded 0.
        EXPECT_EQ(model.appliedAtPageCalls, std::vector<std::size_t>{1})
            << c.label << ": the engine read the page before the edit";
        ASSERT_EQ(model.applied.size(), 1u) << c.label;
        EXPECT_EQ(model.applied[0].pageWidthMM, 111) << c.label;
        EXPECT_FALSE(settings->runtimeSettingsPending()) << c.label;
    }
}

// --- Thumbnails ---

class ThumbnailTest : public JobModelTest {
protected:
    // A PNG of the given width under the temporary folder.
    QString picture(const QString& name, int width) {
        QImage image(width, 10, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Entries made with the same `first` share a cache key, "page|r|1" by default, whatever their
    // path.
    JobEntry entry(const QString& thumbnail, const char* first = "page") {
        return JobEntry{.thumbnailPath = thumbnail,
                        .cacheKeyFirst = first,
                        .cacheKeySecond = "r",
                        .cacheKeyNumber = 1};
    }

    // Waits for the worker thread and the event loop to finish the load.
    template <typename T>
    void finish(const std::shared_ptr<test::Outcome<T>>& outcome) {
        // Runs the event loop for at most ten seconds; a timeout fails the test but does not stop
        // it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 10000));
    }

    std::optional<QImage> load(const JobEntry& e) {
        const auto outcome = test::start(jobs.thumbnails().load(e));
        finish(outcome);
        EXPECT_FALSE(outcome->error) << outcome->errorText().toStdString();
        // Empty when the load found no image, and also when it failed or did not finish, which the
        // checks above have then reported.
        return outcome->value.value_or(std::nullopt);
    }

    QTemporaryDir folder;
};

TEST_F(ThumbnailTest, ConcurrentLoadsShareOneDecodeAndAReleaseDecodesAgain) {
    const JobEntry e = entry(picture("a.png", 16));
    auto first = test::start(jobs.thumbnails().load(e));
    auto second = test::start(jobs.thumbnails().load(e));
    finish(first);
    finish(second);
    ASSERT_TRUE(first->value && *first->value);
    ASSERT_TRUE(second->value && *second->value);
    EXPECT_EQ((*first->value)->cacheKey(), (*second->value)->cacheKey()) << "one decode";
    EXPECT_EQ(load(e)->cacheKey(), (*first->value)->cacheKey()) << "cached";

    jobs.thumbnails().release(e);
    const std::optional<QImage> again = load(e);
    ASSERT_TRUE(again);
    EXPECT_NE(again->cacheKey(), (*first->value)->cacheKey());
}

TEST_F(ThumbnailTest, NothingThatFailedToDecodeIsKept) {
    // The path and cache key stay the same through all four states of the file, so a kept failure
    // would hide the picture written last.
    const QString path = folder.filePath("late.png");
    const JobEntry e = entry(path);
    EXPECT_EQ(load(e), std::nullopt) << "no file yet";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(load(e), std::nullopt) << "empty";
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    EXPECT_EQ(load(e), std::nullopt) << "undecodable";

    picture("late.png", 24);
    const std::optional<QImage> image = load(e);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 24);
}

TEST_F(ThumbnailTest, AnUnreadableFileFailsTheLoadAndIsTriedAgain) {
    // A folder where the file should be: it exists, and opening it fails even for root.
    const QString path = folder.filePath("odd.png");
    ASSERT_TRUE(QDir().mkdir(path));
    const JobEntry e = entry(path);
    // Started by hand because `load` treats an error as a test failure.
    const auto failed = test::start(jobs.thumbnails().load(e));
    finish(failed);
    EXPECT_TRUE(failed->errorText().startsWith("Cannot read thumbnail " + path))
        << failed->errorText().toStdString();

    ASSERT_TRUE(QDir().rmdir(path));
    picture("odd.png", 8);
    const std::optional<QImage> image = load(e);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 8);
}

TEST_F(ThumbnailTest, FileUrlsAreReadAsTheirPaths) {
    // The space makes the encoded URL differ from the path, so the load finds the file only if the
    // URL is decoded.
    const QString path = picture("a b.png", 12);
    const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(url.contains("%20"));
    const std::optional<QImage> image = load(entry(url));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 12);
}

TEST(PathFromFileUrl, ThumbnailReferencesBecomePaths) {
    // Plain paths pass through unchanged, percent escapes are decoded as UTF-8, and a URL with a
    // space in its host is invalid and gives an empty path.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"/tmp/c.png", "/tmp/c.png"},
        {"relative/c.png", "relative/c.png"},
        {"file:///tmp/a%20b.png", "/tmp/a b.png"},
        {"file:///tmp/%E4%B8%AD.png", "/tmp/\u4e2d.png"},
        {"file://exa mple/x.png", ""},
    };
    for (const auto& [reference, path] : cases) {
        EXPECT_EQ(models::pathFromFileUrl(QString::fromUtf8(reference)), QString::fromUtf8(path))
            << reference;
    }
}

TEST(PageThumbnailRepository, CacheKeysJoinTheThreeParts) {
    EXPECT_EQ(PageThumbnailRepository::cacheKey(
                  JobEntry{.cacheKeyFirst = "a", .cacheKeySecond = "b", .cacheKeyNumber = 3}),
              "a|b|3");
    // Empty parts keep their separators, so a part cannot slide into its neighbour's place.
    EXPECT_EQ(PageThumbnailRepository::cacheKey(JobEntry{.cacheKeyFirst = "x"}), "x||0");
}

TEST_F(ThumbnailTest, ARemovedPageLetsGoOfItsThumbnailAfterTheFrame) {
    const QString path = picture("p.png", 10);
    model.jobs = {page("a"), page("b")};
    model.jobs[1].thumbnailPath = path;
    model.jobs[1].cacheKeyFirst = "b";
    jobs.refreshJobs();
    // A copy, since its cache key is needed after the page has left the list.
    const JobEntry removed = jobs.jobs()[1];
    const std::optional<QImage> shown = load(removed);
    ASSERT_TRUE(shown);

    jobs.removeJob(7);  // no such page: the engine is asked, nothing is released
    EXPECT_EQ(calls("rip_controller_remove_job"), 1);
    scheduler.flush();
    EXPECT_EQ(load(removed)->cacheKey(), shown->cacheKey());

    // The entry goes at once but its image is released by the flush, so a load before it still
    // finds the cached image and one after it decodes the file anew.
    jobs.removeJob(1);
    EXPECT_EQ(names(jobs.jobs()), QStringList{"a"});
    EXPECT_EQ(load(removed)->cacheKey(), shown->cacheKey()) << "still painted this frame";
    scheduler.flush();
    EXPECT_NE(load(removed)->cacheKey(), shown->cacheKey());
}

}  // namespace
