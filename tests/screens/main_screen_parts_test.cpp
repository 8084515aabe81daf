// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "channel/messenger.h"
#include "channel/method_channel.h"
#include "diagnostics/trace_log.h"
#include "screens/project_open_handler.h"
#include "screens/recovery_offer.h"
#include "screens/runtime_roots.h"
#include "support/coro_test.h"
#include "support/thrown.h"
#include "support/widget_test.h"

namespace vesk::screens {
namespace {

// Tests pieces the main screen relies on without building the screen: finding the runtime folders,
// picking the newest path, asking about a recovery package and handling the host's project calls.
// The folder tests work on temporary directories and a scoped environment, and the path test on a
// table of times. The handler tests keep both ends of one channel in their fixture: send() calls
// from the host side, run() delivers messages and moves the fake clock, and the hooks read fixture
// fields. A test therefore changes a field first and then calls run() to let the handler notice.
TEST(RuntimeRootsTest, TheFirstCandidateHoldingTheCatalogueWins) {
    QTemporaryDir root;
    const QDir dir(root.path());
    // A failed ASSERT here leaves only the lambda; the test is marked as failed but goes on.
    const auto make = [&](const QString& folder, bool catalogue) {
        ASSERT_TRUE(dir.mkpath(folder));
        if (catalogue) {
            QFile file(dir.filePath(folder + "/catalog.toml"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    };
    const QString bin = dir.filePath("bin");
    make("bin", false);
    const QStringList candidates = {dir.filePath("bin/config"), dir.filePath("config"),
                                    dir.filePath("Resources/config"),
                                    dir.filePath("share/vesk-studio/config")};
    // The message lists the candidates in the order they are tried, so this also checks the order
    // before any catalogue exists.
    EXPECT_EQ(test::thrownText<core::Error>([&] { runtimeRoots(bin); }),
              QStringLiteral("FileSystemError: Vesk Studio configuration is missing or "
                             "incomplete., path = '%1'")
                  .arg(candidates.join("; ")));

    // An install prefix's root comes last, so a build tree never reads an installed one.
    make("share/vesk-studio/config", true);
    // Catalogues are added from the last candidate to the first and none is removed. Each later
    // step thus shows the new folder winning over those that are still valid.
    EXPECT_EQ(runtimeRoots(bin).resource, candidates[3]);
    make("Resources/config", true);
    EXPECT_EQ(runtimeRoots(bin).resource, candidates[2]);
    // A folder without the catalogue is passed over.
    make("config", false);
    EXPECT_EQ(runtimeRoots(bin).resource, candidates[2]);
    make("config", true);
    EXPECT_EQ(runtimeRoots(bin).resource, candidates[1]);
    make("bin/config", true);
    EXPECT_EQ(runtimeRoots(bin).resource, candidates[0]);
}

TEST(RuntimeRootsTest, UserAndCacheRootsFollowTheXdgFolders) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("bin/config"));
    // Without a catalogue runtimeRoots() would throw before giving the other two roots. The
    // temporary QFile closes at the end of the statement.
    QFile(root.filePath("bin/config/catalog.toml")).open(QIODevice::WriteOnly);
    const QString bin = root.filePath("bin");
    test::ScopedEnvironment environment;
    environment.set("USERPROFILE", std::nullopt);
    environment.set("HOME", "/home/operator");
    environment.set("XDG_DATA_HOME", "/data");
    // An empty variable counts as unset: the cache root falls back to ".cache" under HOME instead
    // of becoming "/Vesk Studio".
    environment.set("XDG_CACHE_HOME", "");
    RuntimeRoots roots = runtimeRoots(bin);
    EXPECT_EQ(roots.user, "/data/Vesk Studio");
    EXPECT_EQ(roots.cache, "/home/operator/.cache/Vesk Studio");
    environment.set("HOME", std::nullopt);
    environment.set("XDG_DATA_HOME", std::nullopt);
    // The environment is read again on each call. With neither HOME nor USERPROFILE set, the
    // fallback folders hang from ".".
    roots = runtimeRoots(bin);
    EXPECT_EQ(roots.user, "./.local/share/Vesk Studio");
    EXPECT_EQ(roots.cache, "./.cache/Vesk Studio");
}

TEST(NewestPathTest, AStrictOrderOfTimesReadOnce) {
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1000);
    std::map<QString, std::optional<QDateTime>> times = {
        {"/r/a", t0},           {"/r/b", t0.addSecs(60)},
        {"/r/c", std::nullopt}, {"/r/d", t0.addSecs(60)},
        {"/r/e", std::nullopt},
    };
    std::map<QString, int> reads;
    // at() throws for a path outside the table, so newestPath() may ask only about paths it was
    // given.
    const ModificationTime modified = [&](const QString& path) {
        ++reads[path];
        return times.at(path);
    };
    // Later times first; equal times by the path, descending; unreadable times last.
    EXPECT_EQ(newestPath({"/r/a", "/r/b", "/r/c", "/r/d", "/r/e"}, modified), "/r/d");
    // A path with a readable time wins even when one without comes first in the list.
    EXPECT_EQ(newestPath({"/r/c", "/r/a", "/r/e"}, modified), "/r/a");
    EXPECT_EQ(newestPath({"/r/c", "/r/e"}, modified), "/r/e");
    EXPECT_EQ(newestPath({}, modified), QString());
    // One read per path and call is the limit: "/r/c" and "/r/e" are in three of the lists, "/r/b"
    // in one. Reading inside the comparison would exceed this, and a time that changed midway
    // could break the order.
    for (const auto& [path, count] : reads) {
        EXPECT_LE(count, 3) << path.toStdString();
    }
    EXPECT_EQ(reads["/r/b"], 1);
}

class RecoveryDialogTest : public test::WindowTest {};

TEST_F(RecoveryDialogTest, OnlyAChoiceClosesItAndNoAnswerKeepsThePackage) {
    const auto outcome = test::start(askRecovery(&window));
    test::processEvents();
    auto* dialog = test::findInWindows<QDialog>("recovery-dialog");
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    // QDialog also goes through reject() when its window is closed, so this covers the close
    // button as well as Escape.
    dialog->reject();
    test::processEvents();
    EXPECT_FALSE(outcome->done);
    test::click(test::findInWindows("recovery-restore"));
    test::processEvents();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(*outcome->value, std::optional(true));

    const auto discarded = test::start(askRecovery(&window));
    test::processEvents();
    test::click(test::findInWindows("recovery-discard"));
    test::processEvents();
    EXPECT_EQ(*discarded->value, std::optional(false));

    const auto gone = test::start(askRecovery(&window));
    test::processEvents();
    // Destroying the dialog must still end the waiting task. Its nullopt differs from the false of
    // Discard, so the caller can tell that nobody chose.
    delete test::findInWindows<QDialog>("recovery-dialog");
    test::processEvents();
    EXPECT_EQ(*gone->value, std::nullopt);
}

// The handler over a channel whose host end records what it receives and answers.
class ProjectOpenHandlerTest : public test::WidgetTest {
protected:
    ProjectOpenHandlerTest()
        : host("veskstudio/project_open", messenger, channel::Messenger::Side::Host)
        , application("veskstudio/project_open", messenger, channel::Messenger::Side::Application) {
        host.setMethodCallHandler(
            [this](const channel::MethodCall& call, const channel::MethodReply& reply) {
                received << call.method;
                reply.success();
            });
    }

    // The handler is made here and not in the constructor because it announces itself with
    // "ready". The hooks capture the fixture and read its flags when called, so flags set after
    // install() still count.
    void install() {
        ProjectOpenHandler::Hooks hooks;
        hooks.initialized = [this] { return initialized; };
        hooks.initializationFailed = [this] { return failed; };
        hooks.acceptsProjects = [this] { return accepts; };
        hooks.openProject = [this](QString path) { return open(path); };
        hooks.requestClose = [this] { return close(); };
        handler = std::make_unique<ProjectOpenHandler>(scheduler, application, std::move(hooks));
    }

    // The path is noted before the wait, so a test can see an open that has started but not ended.
    // Once release is completed it stays so, and later opens end at once.
    QCoro::Task<void> open(QString path) {
        opened << path;
        auto held = release.future();
        co_await std::move(held);
    }
    QCoro::Task<void> close() {
        ++closes;
        co_return;
    }

    // Sends from the host; the answer lands in `answered` under the given label.
    void send(const QString& method, const QVariant& argument, const QString& label) {
        // The label is added for any kind of response, so `answered` shows the order of the
        // answers, not their success.
        host.invokeMethod(method, argument,
                          [this, label](const channel::MethodResponse&) { answered << label; });
    }

    // The first pass delivers queued messages, so that the timers they start exist before the
    // clock moves. The second runs what those timers set off.
    void run(core::Duration time = core::Duration(0)) {
        test::processEvents();
        scheduler.advance(time);
        test::processEvents();
    }

    // The order matters: the channels are built on the messenger, and the handler, declared after
    // them, is destroyed before them.
    channel::Messenger messenger;
    channel::MethodChannel host;
    channel::MethodChannel application;
    std::unique_ptr<ProjectOpenHandler> handler;
    bool initialized = false;
    bool failed = false;
    bool accepts = true;
    core::Completer<void> release;
    QStringList received;
    QStringList opened;
    QStringList answered;
    int closes = 0;
};

TEST_F(ProjectOpenHandlerTest, OpensWaitForInitialisationAndRunOneAtATime) {
    install();
    run();
    EXPECT_EQ(received, QStringList{"ready"});

    send("openProject", "/p/a.veskstudio", "a");
    send("openProject", "/p/b.veskstudio", "b");
    // A number is no path, so it is answered at once and does not queue behind the two projects
    // that wait.
    send("openProject", 42, "number");
    run(std::chrono::milliseconds(200));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(answered, QStringList{"number"});

    initialized = true;
    // The handler learns of the flag by polling, so the clock has to move by one interval.
    run(ProjectOpenHandler::kInitializationPoll);
    EXPECT_EQ(opened, QStringList{"/p/a.veskstudio"});
    // The second waits for the first, which holds its answer until it ends.
    release.complete();
    run();
    EXPECT_EQ(opened, (QStringList{"/p/a.veskstudio", "/p/b.veskstudio"}));
    run();
    EXPECT_EQ(answered, (QStringList{"number", "a", "b"}));

    send("requestExit", {}, "exit");
    run();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(answered.last(), "exit");

    // Closing: projects are answered and dropped.
    accepts = false;
    send("openProject", "/p/c.veskstudio", "c");
    run();
    // Still the first two: the third was answered without reaching openProject.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(answered.last(), "c");
}

TEST_F(ProjectOpenHandlerTest, TheWaitEndsWhenInitialisationFails) {
    install();
    send("openProject", "/p/a.veskstudio", "a");
    run(std::chrono::milliseconds(120));
    EXPECT_TRUE(answered.isEmpty());
    failed = true;
    run(ProjectOpenHandler::kInitializationPoll);
    EXPECT_EQ(answered, QStringList{"a"});
    EXPECT_TRUE(opened.isEmpty());
    // No timer is left, so the polling has stopped as well.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ProjectOpenHandlerTest, AGoneHandlerAnswersWhatWaitsAndLeavesTheChannel) {
    install();
    send("openProject", "/p/a.veskstudio", "a");
    run();
    handler.reset();
    run(ProjectOpenHandler::kInitializationPoll);
    // The host gets its answer although the handler went away while the project was still waiting.
    EXPECT_EQ(answered, QStringList{"a"});
    std::optional<channel::MethodResponse> late;
    host.invokeMethod("requestExit", {}, [&](const channel::MethodResponse& r) { late = r; });
    run();
    ASSERT_TRUE(late);
    // The channel has no handler any more, so the call is reported as not implemented instead of
    // reaching a destroyed object.
    EXPECT_EQ(late->kind, channel::MethodResponse::Kind::NotImplemented);
    EXPECT_EQ(closes, 0);
}

}  // namespace
}  // namespace vesk::screens
