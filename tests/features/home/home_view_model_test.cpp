// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Home's recent-project list: loads with Home's own reachability test, overlapping loads,
// disposal, removal and the thumbnails a save replaces.
#include "features/home/logic/home_view_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHash>
#include <QSignalSpy>

#include "core/errors.h"
#include "core/task.h"
#include "features/home/logic/recent_project_repository.h"
#include "support/coro_test.h"

namespace vesk::test {
namespace {

using home::HomeViewModel;
using home::RecentProject;

// Builds a listed project whose name is the part after the last slash, so "/p/a" is named "a". The
// thumbnail flag is true exactly when a thumbnail path is given. engineFlag fills the availability
// the repository reports, which a test can set against Home's own answer.
RecentProject entry(const QString& path, const QString& thumbnail = {}, bool engineFlag = true) {
    return {path,       path.section('/', -1), QStringLiteral("2024-03-05T07:08:09Z"), thumbnail,
            engineFlag, !thumbnail.isEmpty()};
}

// An in-memory list that answers at once and throws the repository's exception when told to.
// failChange covers remove and clear, failLoad covers load alone, so a refused change can be told
// apart from a failed reload.
class FakeRepository : public home::RecentProjectRepository {
public:
    QList<RecentProject> load() override {
        // Counted before the failure check, so an attempt that throws is counted too.
        ++loads;
        if (failLoad) {
            throw core::PresetRepositoryException("load recent projects", "list unreadable");
        }
        return listed;
    }
    void remove(const QString& path) override {
        if (failChange) {
            throw core::PresetRepositoryException("remove recent project", "refused");
        }
        // Drops every entry with this path. A path that is not listed changes nothing and raises
        // no error.
        listed.removeIf([&](const RecentProject& project) { return project.path == path; });
    }
    void clear() override {
        if (failChange) {
            throw core::PresetRepositoryException("clear recent projects", "refused");
        }
        listed.clear();
    }

    QList<RecentProject> listed;
    bool failLoad = false;
    bool failChange = false;
    int loads = 0;
};

// Answers each path's reachability when the test says so; paths in `reachable` at once.
class FakeReachability {
public:
    // The closure keeps a pointer to this object, so the object must outlive the model that holds
    // the test. In a coroutine lambda the captures stay in the closure and only the parameters are
    // copied into the frame, which is why path is taken by value.
    HomeViewModel::ProjectExists test() {
        return [this](QString path) -> QCoro::Task<bool> {
            // Failing paths win over reachable ones, and whatever is in neither waits. Because the
            // lambda is a coroutine, the exception surfaces where the task is awaited, not where
            // it is called.
            if (failing.contains(path)) {
                throw core::PlatformException("project_file_access", "denied");
            }
            if (reachable.contains(path)) {
                co_return reachable.value(path);
            }
            // The first request creates the completer under its path, and a test finds it there
            // later to complete it.
            co_return co_await pending[path].future();
        };
    }

    QHash<QString, bool> reachable;
    QSet<QString> failing;
    QHash<QString, core::Completer<bool>> pending;
};

// Resuming one coroutine can queue the event that resumes the next, so a single pass may stop
// halfway. The number of passes is fixed, so a load still waiting for an answer does not hang the
// test.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

class HomeViewModelTest : public testing::Test {
protected:
    // Starts the task and lets it get as far as it can without waiting for its end. When a
    // reachability answer is pending, the outcome comes back with done still false, and the test
    // settles again after completing it.
    template <typename T>
    std::shared_ptr<Outcome<T>> run(QCoro::Task<T> task) {
        auto outcome = start(std::move(task));
        settle();
        return outcome;
    }

    QStringList paths() const {
        QStringList result;
        for (const RecentProject& project : model.projects()) {
            result << project.path;
        }
        return result;
    }

    // The order of these members matters: the model refers to the repository and the reachability
    // fake, so both are built before it and destroyed after it. The spy attaches last but before
    // any load, so it counts the first load's notifications too.
    FakeRepository repository;
    FakeReachability reachability;
    HomeViewModel model{repository, reachability.test()};
    QSignalSpy changes{&model, &core::Observable::changed};
};

// Each entry takes a different route: "/p/a" is reachable against a false flag, "/p/b" unreachable
// against a true one, "/p/c" throws and "/p/d" stays pending.
TEST_F(HomeViewModelTest, HomesOwnTestDecidesAvailabilityAndTheOrderIsKept) {
    repository.listed = {entry("/p/a", "/t/a.png", false), entry("/p/b", "", true),
                         entry("/p/c", "/t/c.png", true), entry("/p/d")};
    reachability.reachable = {{"/p/a", true}, {"/p/b", false}};
    reachability.failing = {"/p/c"};
    // The slowest test answers first of the pending ones: the list keeps the engine's order.
    const auto loaded = run(model.load());
    // "/p/d" has no answer yet, so the load hangs there. The single change so far is the one that
    // announced loading.
    EXPECT_TRUE(model.loading());
    EXPECT_EQ(changes.count(), 1);
    reachability.pending["/p/d"].complete(true);
    settle();

    ASSERT_TRUE(loaded->done);
    EXPECT_FALSE(model.loading());
    // One change for the start and one for the end: the four separate answers do not notify on
    // their own.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(model.loadError());
    EXPECT_EQ(paths(), (QStringList{"/p/a", "/p/b", "/p/c", "/p/d"}));
    QList<bool> available;
    for (const RecentProject& project : model.projects()) {
        available << project.available;
    }
    // "/p/c" is false because its test threw. One failing test marks that project unavailable and
    // leaves the load and the other projects alone.
    EXPECT_EQ(available, (QList<bool>{true, false, false, true}));
    // The thumbnail flag is the repository's, untouched.
    EXPECT_TRUE(model.projects()[0].thumbnailAvailable);
    EXPECT_FALSE(model.projects()[1].thumbnailAvailable);

    // Without a reachability test the load still finishes and lists all four projects.
    HomeViewModel withoutTest(repository, nullptr);
    run(withoutTest.load());
    ASSERT_EQ(withoutTest.projects().size(), 4);
    EXPECT_FALSE(withoutTest.projects()[0].available);
}

TEST_F(HomeViewModelTest, AFailedLoadEmptiesTheListAndKeepsTheFailure) {
    repository.listed = {entry("/p/a")};
    reachability.reachable = {{"/p/a", true}};
    run(model.load());
    ASSERT_EQ(model.projects().size(), 1);

    // The list holds one project from the load before, so an empty list afterwards shows that the
    // failure cleared it.
    repository.failLoad = true;
    const auto failed = run(model.load());
    ASSERT_TRUE(failed->done);
    // The task itself ends normally. The exception is caught inside the load and kept in
    // loadError, where the text joins the operation and the message.
    EXPECT_FALSE(failed->error);
    EXPECT_TRUE(model.projects().isEmpty());
    EXPECT_FALSE(model.loading());
    EXPECT_EQ(core::errorText(model.loadError()), "load recent projects: list unreadable");

    repository.failLoad = false;
    run(model.load());
    EXPECT_FALSE(model.loadError());
}

TEST_F(HomeViewModelTest, AnOvertakenLoadChangesNothingWhenItEndsLast) {
    repository.listed = {entry("/p/old")};
    // "/p/old" has no answer, so this load is suspended with the old list already read.
    const auto first = run(model.load());
    repository.listed = {entry("/p/new")};
    reachability.reachable = {{"/p/new", true}};
    const auto second = run(model.load());

    ASSERT_TRUE(second->done);
    EXPECT_EQ(paths(), QStringList{"/p/new"});
    EXPECT_FALSE(model.loading());
    // The count is taken after the second load has finished, so any later notification must come
    // from the overtaken one.
    const int seen = changes.count();

    // The late answer lets the first load run to its end, but its result is stale: it may neither
    // replace the list nor notify.
    reachability.pending["/p/old"].complete(true);
    settle();
    EXPECT_TRUE(first->done);
    EXPECT_EQ(paths(), QStringList{"/p/new"});
    EXPECT_FALSE(model.loading());
    EXPECT_EQ(changes.count(), seen);
}

TEST_F(HomeViewModelTest, AfterDisposeNothingLoadsOrNotifies) {
    repository.listed = {entry("/p/a")};
    const auto running = run(model.load());
    // The load is still waiting at this point. Its answer arrives after disposal, and the task
    // must end without touching the list.
    model.dispose();
    reachability.pending["/p/a"].complete(true);
    settle();
    EXPECT_TRUE(running->done);
    EXPECT_TRUE(model.projects().isEmpty());

    const int loads = repository.loads;
    run(model.load());
    // A load on a disposed model returns before it asks the repository.
    EXPECT_EQ(repository.loads, loads);
    EXPECT_EQ(changes.count(), 1);  // the running load's start, before dispose
}

TEST_F(HomeViewModelTest, RemoveAndClearReloadAndARefusalReachesTheCallerWithoutOne) {
    repository.listed = {entry("/p/a"), entry("/p/b")};
    reachability.reachable = {{"/p/a", true}, {"/p/b", true}};
    run(model.load());

    // The model rereads the repository after a successful removal, which is how "/p/b" alone is
    // left.
    EXPECT_FALSE(run(model.remove("/p/a"))->error);
    EXPECT_EQ(paths(), QStringList{"/p/b"});

    repository.failChange = true;
    // Both refusals are measured against this count: an equal count afterwards means neither call
    // went on to reload. Unlike a failed load, a refused change is thrown to the caller.
    const int loads = repository.loads;
    const auto refusedRemove = run(model.remove("/p/b"));
    const auto refusedClear = run(model.clear());
    EXPECT_EQ(refusedRemove->errorText(), "remove recent project: refused");
    EXPECT_EQ(refusedClear->errorText(), "clear recent projects: refused");
    EXPECT_EQ(repository.loads, loads);

    repository.failChange = false;
    EXPECT_FALSE(run(model.clear())->error);
    EXPECT_TRUE(model.projects().isEmpty());
}

TEST_F(HomeViewModelTest, AReloadAfterSaveRetiresOnlyTheSavedProjectsReplacedThumbnail) {
    repository.listed = {entry("/p/a", "/t/a-1.png"), entry("/p/b", "/t/b-1.png")};
    reachability.reachable = {{"/p/a", true}, {"/p/b", true}};
    run(model.load());
    QSignalSpy replaced(&model, &HomeViewModel::thumbnailsReplaced);

    struct Case {
        const char* label;
        QString savedThumbnail;
        QStringList expected;
    };
    // The cases build on each other, since each one starts from the thumbnail the previous one
    // left. That is why the last expects "/t/a-2.png" to be retired and not "/t/a-1.png".
    const Case cases[] = {
        {"same picture", "/t/a-1.png", {}},
        {"new picture", "/t/a-2.png", {"/t/a-1.png"}},
        {"picture gone", "", {"/t/a-2.png"}},
    };
    for (const Case& c : cases) {
        replaced.clear();
        // The other project moves from "/t/b-1.png" to "/t/b-2.png" in the first case, yet is not
        // reported, because only the path passed to reloadAfterSave is compared.
        repository.listed = {entry("/p/a", c.savedThumbnail), entry("/p/b", "/t/b-2.png")};
        run(model.reloadAfterSave("/p/a"));
        // No signal at all is read as an empty list, so "nothing retired" does not depend on
        // whether the signal is sent.
        EXPECT_EQ(replaced.isEmpty() ? QStringList() : replaced.first().first().toStringList(),
                  c.expected)
            << c.label;
    }
}

TEST(RecentProjectTest, LastOpenedShowsInLocalTimeWithoutSeconds) {
    // The time zone belongs to the whole process, so the old value is kept here and put back at
    // the end for the tests that follow.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "CET-1");  // an hour ahead of UTC, no summer time in March
    tzset();
    struct Case {
        const char* text;
        const char* shown;
    };
    // With the zone an hour ahead, 07:08:09Z shows as 08:08, and 23:59:59.999 passes midnight into
    // the next day. Seconds are cut off, not rounded, and text that is no date is shown as it
    // stands.
    const Case cases[] = {
        {"2024-03-05T07:08:09Z", "2024-03-05 08:08"},
        {"2024-03-05T23:59:59.999+00:00", "2024-03-06 00:59"},
        {"2024-03-05T07:08:09", "2024-03-05 07:08"},  // no zone: local already
        {"0987-01-02T03:04:05", "0987-01-02 03:04"},
        {"yesterday", "yesterday"},
        {"", ""},
    };
    for (const Case& c : cases) {
        RecentProject project;
        project.lastOpenedAt = QString::fromLatin1(c.text);
        EXPECT_EQ(project.localLastOpenedAt(), QString::fromLatin1(c.shown)) << c.text;
    }
    // A null array means the variable was not set, which differs from set but empty, so it is
    // removed again instead of being written back.
    if (zone.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", zone);
    }
    tzset();
}

}  // namespace
}  // namespace vesk::test
