// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Projects, pages, recent projects and recovery over an engine defined in the test.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

#include "ffi_test_support.h"
#include "support/thrown.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// The project functions of the test's engine; everything else comes from FakeEngine.
struct ProjectEngine {
    // The engine functions below are captureless lambdas, because only those convert to plain C
    // function pointers. They reach the running test's answers through this pointer, which is set
    // only while a ProjectWrapperTest fixture exists.
    static ProjectEngine* current;

    // Answers.
    std::optional<std::string> beginAnswer = std::string();
    // Kept apart from beginAnswer: import_file returns the result of the whole import at once,
    // while an empty text from a begin function only means that a load has started and must be
    // polled.
    std::optional<std::string> importAnswer = std::string();
    // Each poll takes one answer from the front. An empty queue also answers null, so a test that
    // queues nothing leaves its load waiting.
    std::deque<std::optional<std::string>> pollAnswers;  // nullopt: still loading (NULL)
    // Reported independently of listEntries, so a test can claim a count that no array backs.
    int listCount = 0;
    std::vector<std::optional<std::string>> listEntries;
    // False withholds the array while the count still stands, which is the malformed answer the
    // wrapper has to reject.
    bool listArray = true;
    int jobCount = 0;
    std::vector<RipJobInfo> jobRows;
    bool jobArray = true;
    // Kept for the test in which the release function is missing and the rows must be freed by the
    // test itself.
    RipJobInfo* lastJobRows = nullptr;
    std::int32_t recentStatus = 0;
    std::int32_t recentCount = 0;
    std::vector<RipRecentProjectItem> recentRows;
    std::optional<std::string> recentError;
    // Shared by the clear and remove functions. The returned bool reports the refusal and the text
    // travels separately, so a refusal can come with a text, an empty text or none.
    bool refuse = false;
    std::optional<std::string> refusal;

    // What it saw.
    std::vector<std::string> calls;  // name and argument
    int polls = 0;
    std::vector<core::TimePoint> pollTimes;
    // One list for texts, jobs and recent projects, in order of release. {2, 2} means two releases
    // of two entries each, and a read that released nothing leaves no trace here.
    std::vector<int> freedArrays;  // counts given to the release functions

    // The poll function reads the fake time from here, so it must be set before a load is polled;
    // the fixture's constructor does that.
    test::FakeScheduler* scheduler = nullptr;

    // A plain heap copy, because rip_free_string_array below gives each entry to std::free. A
    // nullopt stays a null entry in the array.
    static char* text(const std::optional<std::string>& value) {
        return value ? strdup(value->c_str()) : nullptr;
    }
    // For texts that cross the interface on their own. They come from FakeEngine, which keeps
    // track of what it has handed out.
    static char* handOut(const std::optional<std::string>& value) {
        return test::FakeEngine::current().handOut(value);
    }
    // Name and argument are joined by one space, so begin_open with /p.veskstudio is recorded as
    // "begin_open /p.veskstudio". A null argument leaves the bare name.
    static void saw(const char* name, const char* argument = nullptr) {
        current->calls.push_back(std::string(name) + (argument ? std::string(" ") + argument : ""));
    }
};
ProjectEngine* ProjectEngine::current = nullptr;

// The table holds no state of any test, since its functions go through ProjectEngine::current. One
// static instance can therefore serve every fixture.
const std::map<std::string, void*>& projectSymbols() {
    using E = ProjectEngine;
    static const std::map<std::string, void*> symbols = {
        {"rip_controller_import_file", test::symbolAddress(+[](RipController*, char* path) {
             E::saw("import_file", path);
             return E::handOut(E::current->importAnswer);
         })},
        {"rip_controller_begin_pdf_import", test::symbolAddress(+[](RipController*, char* path) {
             E::saw("begin_pdf_import", path);
             return E::handOut(E::current->beginAnswer);
         })},
        {"rip_controller_begin_import", test::symbolAddress(+[](RipController*, char* path) {
             E::saw("begin_import", path);
             return E::handOut(E::current->beginAnswer);
         })},
        {"rip_project_begin_open", test::symbolAddress(+[](RipController*, char* path) {
             E::saw("begin_open", path);
             return E::handOut(E::current->beginAnswer);
         })},
        {"rip_controller_poll_document_load", test::symbolAddress(+[](RipController*) -> char* {
             E& e = *E::current;
             // Counted before the queue is looked at, so a poll that answers null counts as well.
             ++e.polls;
             e.pollTimes.push_back(e.scheduler->now());
             if (e.pollAnswers.empty()) {
                 return nullptr;
             }
             // Copied out first, because pop_front destroys the element at the front.
             auto answer = e.pollAnswers.front();
             e.pollAnswers.pop_front();
             return E::handOut(answer);
         })},
        {"rip_project_new", test::symbolAddress(+[](RipController*, char* name) {
             E::saw("new", name);
             return E::handOut(std::string());
         })},
        {"rip_project_discard_recovery",
         test::symbolAddress(+[](RipController*) { E::saw("discard_recovery"); })},
        {"rip_project_discard_recovery_path", test::symbolAddress(+[](RipController*, char* path) {
             E::saw("discard_recovery_path", path);
         })},
        {"rip_project_is_dirty", test::symbolAddress(+[](RipController*) { return true; })},
        {"rip_project_revision", test::symbolAddress(+[](RipController*) -> std::uint64_t {
             // This is 2^64 - 2, above the largest signed 64-bit number. Read as signed with the
             // same bits it is -2, which the revision check expects.
             return 0xFFFFFFFFFFFFFFFEULL;
         })},
        {"rip_project_get_recoveries", test::symbolAddress(+[](RipController*, char*** out) {
             E& e = *E::current;
             // Without an array *out stays as the caller left it and just the count is returned.
             if (e.listArray && e.listCount > 0) {
                 // The extra element keeps the allocation non-empty even when a test reports a
                 // count but lists no entries.
                 auto** texts =
                     static_cast<char**>(std::calloc(e.listEntries.size() + 1, sizeof(char*)));
                 for (std::size_t i = 0; i < e.listEntries.size(); ++i) {
                     texts[i] = E::text(e.listEntries[i]);
                 }
                 *out = texts;
             }
             return e.listCount;
         })},
        {"rip_free_string_array", test::symbolAddress(+[](char** texts, int count) {
             // The count given by the wrapper bounds the loop below, so it has to be the count the
             // engine reported with the array.
             E::current->freedArrays.push_back(count);
             for (int i = 0; i < count; ++i) {
                 std::free(texts[i]);
             }
             std::free(texts);
         })},
        {"rip_controller_get_jobs", test::symbolAddress(+[](RipController*, RipJobInfo** out) {
             E& e = *E::current;
             if (e.jobArray && e.jobCount > 0) {
                 auto* rows = static_cast<RipJobInfo*>(
                     std::calloc(e.jobRows.size() + 1, sizeof(RipJobInfo)));
                 // The rows are copied as bytes and their text pointers still point to the test's
                 // local arrays. That is why rip_free_job_array frees the block alone and not the
                 // texts.
                 std::memcpy(static_cast<void*>(rows), e.jobRows.data(),
                             e.jobRows.size() * sizeof(RipJobInfo));
                 *out = e.lastJobRows = rows;
             }
             return e.jobCount;
         })},
        {"rip_free_job_array", test::symbolAddress(+[](RipJobInfo* rows, int count) {
             E::current->freedArrays.push_back(count);
             std::free(rows);
         })},
        {"rip_controller_get_recent_projects",
         test::symbolAddress(
             +[](RipController*, RipRecentProjectItem** out, std::int32_t* count, char** error) {
                 E& e = *E::current;
                 *error = E::handOut(e.recentError);
                 *count = e.recentCount;
                 // Whether there are rows depends on recentRows, not on recentCount. A test can
                 // thus report one row while the block holds two.
                 if (!e.recentRows.empty()) {
                     auto* rows = static_cast<RipRecentProjectItem*>(
                         std::calloc(e.recentRows.size(), sizeof(RipRecentProjectItem)));
                     std::memcpy(static_cast<void*>(rows), e.recentRows.data(),
                                 e.recentRows.size() * sizeof(RipRecentProjectItem));
                     *out = rows;
                 }
                 return e.recentStatus;
             })},
        {"rip_free_recent_project_items",
         test::symbolAddress(+[](RipRecentProjectItem* rows, std::int32_t count) {
             E::current->freedArrays.push_back(count);
             std::free(rows);
         })},
        {"rip_controller_clear_recent_projects",
         test::symbolAddress(+[](RipController*, char** error) {
             E::saw("clear_recent");
             *error = E::handOut(E::current->refusal);
             // True is success. The error text above is handed out either way, so the wrapper must
             // go by this value and not by the presence of a text.
             return !E::current->refuse;
         })},
        {"rip_controller_remove_recent_project",
         test::symbolAddress(+[](RipController*, char* path, char** error) {
             E::saw("remove_recent", path);
             *error = E::handOut(E::current->refusal);
             return !E::current->refuse;
         })},
    };
    return symbols;
}

// Adds the project functions to the engine of WrapperTest. The constructor defines them, then
// SetUp binds the engine and creates a controller. Since googletest runs SetUp after all
// constructors, a derived fixture can still change the engine in its own SetUp before anything is
// bound.
class ProjectWrapperTest : public test::WrapperTest {
protected:
    ProjectWrapperTest() {
        ProjectEngine::current = &projects;
        projects.scheduler = &scheduler;
        // Must come before initializeAndCreate, because the wrapper looks functions up when it
        // binds the engine.
        engine.define(projectSymbols());
    }
    // The state is a member of this fixture, so the pointer must not outlive it.
    ~ProjectWrapperTest() override { ProjectEngine::current = nullptr; }

    void SetUp() override { initializeAndCreate(); }

    // Googletest builds a new fixture for each test, so every test starts from the default answers
    // above.
    ProjectEngine projects;
};

// Every import is polled, so the event loop (and a quit request) never waits for a decode.
TEST_F(ProjectWrapperTest, ImportsRoutePdfNamesToThePdfLoadAndEveryOtherToTheArtworkLoad) {
    // The ending decides, in either letter case: flyer.PDF is a PDF, a.pdf.png is not. The bare
    // name "pdf" has no dot and so counts as an artwork.
    const std::vector<std::pair<QString, std::string>> cases = {
        {"/art/flyer.PDF", "begin_pdf_import /art/flyer.PDF"},
        {"/art/a.pdf.png", "begin_import /art/a.pdf.png"},
        {"pdf", "begin_import pdf"},
        {"/art/b.pdf", "begin_pdf_import /art/b.pdf"},
    };
    for (const auto& [path, call] : cases) {
        projects.calls.clear();
        // One finished answer, so the load ends at its first poll and the poll count below must be
        // 1.
        projects.pollAnswers = {std::string("imported")};
        const auto outcome = drive(scheduler, wrapper->importFileAsync(path));
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(projects.calls, std::vector<std::string>{call}) << path.toStdString();
        EXPECT_EQ(*outcome->value, "imported") << path.toStdString();
        EXPECT_EQ(projects.polls, 1) << path.toStdString();
        projects.polls = 0;
    }
}

// An engine of the interface's table alone has no artwork load: an artwork is imported at once,
// a PDF still loads polled, and the lack is looked up once, when the engine is bound.
class TableProjectWrapperTest : public ProjectWrapperTest {
protected:
    // The base SetUp is not called, because it would bind the engine before the function is marked
    // as missing.
    void SetUp() override {
        engine.missing.insert("rip_controller_begin_import");
        initializeAndCreate();
    }
};

// The third column is the expected number of polls: import_file brings its result with it and
// needs none, while the PDF load needs one.
TEST_F(TableProjectWrapperTest, AnArtworkIsImportedAtOnceAndAPdfStillLoadsPolled) {
    projects.importAnswer = "";
    const std::vector<std::tuple<QString, std::string, int>> cases = {
        {"/art/a.png", "import_file /art/a.png", 0},
        {"/art/b.pdf", "begin_pdf_import /art/b.pdf", 1},
        {"/art/c.tif", "import_file /art/c.tif", 0},
    };
    for (const auto& [path, call, polls] : cases) {
        projects.calls.clear();
        projects.polls = 0;
        // Queued for the artworks too, where it must stay unused. A needless poll would show in
        // the count.
        projects.pollAnswers = {std::string()};
        const auto outcome = drive(scheduler, wrapper->importFileAsync(path));
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(projects.calls, std::vector<std::string>{call}) << path.toStdString();
        EXPECT_EQ(*outcome->value, "") << path.toStdString();
        EXPECT_EQ(projects.polls, polls) << path.toStdString();
    }
    // Still 1 after three imports, two of which had to fall back to import_file.
    EXPECT_EQ(engine.lookups["rip_controller_begin_import"], 1);
}

// A text from the begin function is already the final answer. No load has started, so there is
// nothing to poll for.
TEST_F(ProjectWrapperTest, ARefusedBeginAnswersItsTextWithoutPolling) {
    projects.beginAnswer = "error: Another document is still loading.";
    const auto outcome = drive(scheduler, wrapper->openProjectAsync("/p.veskstudio"));
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(*outcome->value, "error: Another document is still loading.");
    EXPECT_EQ(projects.polls, 0);
}

// An empty begin text starts the polling, and each poll comes after a wait of one interval. The
// answers are null at 16 ms, null at 32 ms and an empty text, which is success, at 48 ms.
TEST_F(ProjectWrapperTest, TheLoadPollsEvery16MillisecondsUntilTheEngineAnswers) {
    projects.pollAnswers = {std::nullopt, std::nullopt, std::string()};
    const core::TimePoint began = scheduler.now();
    const auto outcome = drive(scheduler, wrapper->openProjectAsync("/p.veskstudio"));
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    EXPECT_EQ(*outcome->value, "");
    ASSERT_EQ(projects.polls, 3);
    EXPECT_EQ(projects.pollTimes[0] - began, 16ms);
    EXPECT_EQ(projects.pollTimes[2] - began, 48ms);
    EXPECT_EQ(projects.calls, std::vector<std::string>{"begin_open /p.veskstudio"});
}

// One poll answers every load, in the order they began: an open begun while an import is in
// flight takes its own answer, although its tick comes round before the import's.
TEST_F(ProjectWrapperTest, LoadsInFlightTogetherTakeTheirAnswersInTheOrderTheyBegan) {
    // The null leaves both loads waiting, the error belongs to the import and the empty text to
    // the open. If each tick kept whatever it polled, the open's tick at 26 ms would take the
    // import's error.
    projects.pollAnswers = {std::nullopt, std::string("error: replaced"), std::string()};
    auto import = test::start(wrapper->importFileAsync("/art/a.png"));  // polls at 16, 32 ms
    // Shifts the open's ticks between the import's: 26 ms falls after 16 and before 32.
    scheduler.advance(10ms);
    auto open = test::start(wrapper->openProjectAsync("/p.veskstudio"));  // polls from 26 ms
    // Limited to ten ticks, so a load that never ends fails the assertion below instead of hanging
    // the test.
    for (int tick = 0; tick < 10 && !(import->done && open->done); ++tick) {
        scheduler.advance(16ms);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(import->done && open->done);
    EXPECT_EQ(import->value->toStdString(), "error: replaced");
    EXPECT_EQ(open->value->toStdString(), "");
    EXPECT_EQ(projects.polls, 3);
}

// By the tick after the disposal the load has ended with a fixed text. The poll count stays at 1,
// so the engine is not asked again for a controller that is gone.
TEST_F(ProjectWrapperTest, DisposingTheControllerEndsTheLoadAtTheNextTick) {
    // Functions that start a load, not started loads, so that each one begins inside the loop with
    // a live controller.
    const std::vector<std::function<QCoro::Task<QString>()>> loads = {
        [&] { return wrapper->openProjectAsync("/p.veskstudio"); },
        [&] { return wrapper->importFileAsync("/art/a.png"); },
    };
    for (const auto& load : loads) {
        // Zero on the first pass, where the controller from SetUp is still in place. The second
        // pass finds 1 and needs a new controller.
        if (projects.polls > 0) {  // the previous load disposed of its controller
            ASSERT_TRUE(create()->done);
        }
        projects.polls = 0;
        auto outcome = test::start(load());
        EXPECT_FALSE(outcome->done);
        scheduler.advance(16ms);
        // No answers are queued, so this poll returned null and the load is waiting again when the
        // controller goes.
        EXPECT_EQ(projects.polls, 1);
        wrapper->disposeController();
        scheduler.advance(16ms);
        QCoreApplication::processEvents();
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(*outcome->value, "error: Document controller was closed.");
        EXPECT_EQ(projects.polls, 1);
    }
}

// At close the scheduler goes with the wrapper, so a load waiting for its next poll would never
// resume and its frame would be left behind.
TEST_F(ProjectWrapperTest, ALoadWaitingWhenTheWrapperIsDestroyedEndsAtOnce) {
    auto outcome = test::start(wrapper->openProjectAsync("/p.veskstudio"));
    scheduler.advance(16ms);
    ASSERT_EQ(projects.polls, 1);
    // The load must finish during this call: its outcome is checked next, with no tick and no
    // event processing in between.
    wrapper.reset();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(*outcome->value, "error: Document controller was closed.");
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "no timer left for the ended wait";
    scheduler.advance(16ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(projects.polls, 1) << "no poll after the wrapper has gone";
}

TEST_F(ProjectWrapperTest, TextListsNeedAnArrayAndATextInEveryEntry) {
    projects.listCount = 2;
    projects.listEntries = {std::string("/c/recovery/a/state.toml"),
                            std::string("/c/recovery/b/state.toml")};
    EXPECT_EQ(wrapper->projectRecoveries(),
              (QStringList{"/c/recovery/a/state.toml", "/c/recovery/b/state.toml"}));

    // The count is still 2 and the second entry is null. The whole read fails, so the caller does
    // not get a shortened list.
    projects.listEntries = {std::string("/x"), std::nullopt};
    EXPECT_THROW(wrapper->projectRecoveries(), core::FormatException);

    // The engine still reports 2 entries but sets no array.
    projects.listArray = false;
    EXPECT_THROW(wrapper->projectRecoveries(), core::FormatException);

    // A count of 0 is an ordinary empty list, although the array is still withheld.
    projects.listCount = 0;
    EXPECT_TRUE(wrapper->projectRecoveries().isEmpty());
    // Released with their counts, also when an entry failed; nothing without an array.
    EXPECT_EQ(projects.freedArrays, (std::vector<int>{2, 2}));
}

TEST_F(ProjectWrapperTest, PageRowsAreCopiedNullSafeInEngineOrder) {
    char name[] = "Cover";
    char thumbnail[] = "file:///tmp/t.png";
    char key[] = "k";
    // Zeroed, so each text that is not set below is a null pointer, which must come back as an
    // empty string.
    RipJobInfo cover{};
    cover.name = name;
    cover.thumbnailPath = thumbnail;
    cover.cacheKeyFirst = key;
    cover.cacheKeyNumber = -3;
    const std::uint8_t two = 2;  // any byte but 0 is true
    // Written as a byte, because assigning 2 to a bool would store 1 and the case would be lost.
    std::memcpy(static_cast<void*>(&cover.active), &two, 1);
    RipJobInfo unnamed{};
    unnamed.sourceIccMissing = true;
    projects.jobRows = {cover, unnamed};
    projects.jobCount = 2;

    const QList<records::JobInfo> jobs = wrapper->getJobs();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0].name, "Cover");
    EXPECT_EQ(jobs[0].thumbnailPath, "file:///tmp/t.png");
    EXPECT_TRUE(jobs[0].active);
    EXPECT_EQ(jobs[0].cacheKeyNumber, -3);
    EXPECT_EQ(jobs[1].name, "");
    EXPECT_FALSE(jobs[1].active);
    EXPECT_TRUE(jobs[1].sourceIccMissing);

    // Neither this empty answer nor the count without rows below may release anything, so
    // freedArrays keeps the single 2 from the first read.
    projects.jobCount = 0;
    EXPECT_TRUE(wrapper->getJobs().isEmpty());
    projects.jobCount = 1;
    projects.jobArray = false;
    EXPECT_THROW(wrapper->getJobs(), core::FormatException);
    EXPECT_EQ(projects.freedArrays, std::vector<int>{2});
}

TEST_F(ProjectWrapperTest, AMissingReleaseFunctionFailsTheReadInsteadOfEndingTheProcess) {
    projects.jobRows = {RipJobInfo{}};
    projects.jobCount = 1;
    // Set after the controller was created, so the lack comes to light when getJobs needs the
    // function.
    engine.missing = {"rip_free_job_array"};
    EXPECT_THROW(wrapper->getJobs(), core::NativeLibraryError);
    std::free(projects.lastJobRows);  // what the engine would have released
}

TEST_F(ProjectWrapperTest, TypedRecentsFailOnANullRowTextAndStillReleaseTheRows) {
    char path[] = "/p/a.veskstudio";
    char name[] = "a";
    char time[] = "2026-01-02T03:04:05Z";
    char empty[] = "";
    // One block serves two reads. With a count of 2 the null name in the second row fails the
    // list; with a count of 1 that row lies outside it and the first is read normally.
    projects.recentRows = {{path, name, time, empty, true}, {path, nullptr, time, empty, false}};
    projects.recentCount = 2;
    EXPECT_THROW(wrapper->getTypedRecentProjects(), core::FormatException);
    EXPECT_EQ(projects.freedArrays, std::vector<int>{2});

    projects.recentCount = 1;
    const auto rows = wrapper->getTypedRecentProjects();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (records::NativeRecentProjectRow{"/p/a.veskstudio", "a",
                                                        "2026-01-02T03:04:05Z", "", true}));

    projects.recentRows.clear();
    projects.recentCount = 0;
    EXPECT_TRUE(wrapper->getTypedRecentProjects().isEmpty());

    // A status other than 0 is a failure. The engine gives no text here, so the message is the
    // wrapper's own.
    projects.recentStatus = -1;
    EXPECT_EQ(test::thrownMessage<core::FfiException>([&] { wrapper->getTypedRecentProjects(); }),
              "native get recent projects failed");
}

// The engine's text is used if it has content. A missing text and an empty one both lead to the
// fixed message of the operation.
TEST_F(ProjectWrapperTest, RecentProjectRefusalsCarryTheEngineTextOrTheFixedOne) {
    projects.refuse = true;
    const auto messageOf = [](const std::function<void()>& call) {
        return test::thrownMessage<core::RipNativeOperationException>(call);
    };
    EXPECT_EQ(messageOf([&] { wrapper->clearRecentProjects(); }), "Recent projects clear failed.");
    projects.refusal = "";
    EXPECT_EQ(messageOf([&] { wrapper->removeRecentProject("/p"); }),
              "Recent project removal failed.");
    projects.refusal = "locked";
    EXPECT_EQ(messageOf([&] { wrapper->removeRecentProject("/p"); }), "locked");
    // The refusal text is still "locked", but the engine reports success, so the text must not
    // raise anything.
    projects.refuse = false;
    EXPECT_EQ(messageOf([&] { wrapper->clearRecentProjects(); }), test::kNothingThrown);
}

// A new project without a name is called "Untitled". A null path means no path, so it goes to the
// plain discard function and not to the path function with an empty text.
TEST_F(ProjectWrapperTest, NewAndDiscardPassWhatTheEngineExpects) {
    EXPECT_EQ(wrapper->newProject(), "");
    wrapper->discardProjectRecovery();
    wrapper->discardProjectRecovery(QString());
    wrapper->discardProjectRecovery(QStringLiteral("/c/recovery/u/state.toml"));
    EXPECT_EQ(projects.calls,
              (std::vector<std::string>{"new Untitled", "discard_recovery", "discard_recovery",
                                        "discard_recovery_path /c/recovery/u/state.toml"}));
    EXPECT_EQ(wrapper->projectRevision(), -2);  // the engine's uint64 bit for bit
}

// The engine stays bound here and just the controller is gone. Direct calls throw at once, while
// the import returns a task and reports through its outcome.
TEST_F(ProjectWrapperTest, WithoutAControllerNothingReachesTheEngine) {
    wrapper->disposeController();
    // Drops what was recorded up to here, so the final check speaks for the operations below
    // alone.
    projects.calls.clear();
    EXPECT_THROW(wrapper->projectDirty(), core::StateError);
    EXPECT_THROW(wrapper->getJobs(), core::StateError);
    EXPECT_THROW(wrapper->newProject(), core::StateError);
    const auto outcome = drive(scheduler, wrapper->importFileAsync("/a.pdf"));
    EXPECT_TRUE(outcome->done);
    // The exception was stored when the task ended, so it is rethrown to check its type.
    EXPECT_THROW(std::rethrow_exception(outcome->error), core::StateError);
    EXPECT_TRUE(projects.calls.empty());
}

}  // namespace
