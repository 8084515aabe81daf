// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The preflight worker stood in for by small shell scripts, so each kind of answer, and each
// way a worker can fail to give one, is shown without a library that misbehaves.
#include "ffi/native_library_preflight.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/qt_scheduler.h"
#include "support/coro_test.h"

using namespace vesk;
using ffi::NativeLibraryPreflight;
using ffi::PreflightWorkerCommand;

namespace {

using Opened = std::unique_ptr<NativeLibraryPreflight>;

// Starts NativeLibraryPreflight::open with /bin/sh children as workers and checks two things: the
// value or error text that comes back, and whether the child process has been collected. script()
// builds the command, open() runs the coroutine on the real Qt event loop until it finishes, and
// workerReaped() looks up the process id that the script left in the temporary folder.
class NativeLibraryPreflightTest : public testing::Test {
protected:
    // A worker that first writes its process id where the test can read it; "$1" is the path.
    PreflightWorkerCommand script(const QString& body) const {
        // After -c, sh takes the next argument as $0, so the trailing "sh" fills that place and
        // the library path added behind it becomes $1. The two-argument arg() replaces both
        // markers in one pass, so a percent sign in the body is not expanded again.
        return {"/bin/sh", {"-c", QStringLiteral("echo $$ > '%1'; %2").arg(pidFile, body), "sh"}};
    }

    std::shared_ptr<test::Outcome<Opened>> open(const PreflightWorkerCommand& command,
                                                core::Duration limit = std::chrono::seconds(30)) {
        auto outcome =
            test::start(NativeLibraryPreflight::open("/lib/engine.so", command, scheduler, limit));
        // The wait is shorter than the default limit of 30 s, so a hanging worker fails here
        // before it can turn into a timeout answer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 20000));
        return outcome;
    }

    // Gone, not merely dead: a zombie still answers signal 0.
    bool workerReaped() const {
        QFile file(pidFile);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        const pid_t pid = file.readAll().trimmed().toInt();
        // Signal 0 only asks whether the process exists. An empty or unreadable id parses as 0,
        // and kill(0, 0) would address the test's own process group, hence the check for a
        // positive id.
        return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH;
    }

    QTemporaryDir folder;
    // Initialised from folder, so it has to stay declared after it.
    QString pidFile = folder.path() + "/worker.pid";
    core::QtScheduler scheduler;
};

TEST_F(NativeLibraryPreflightTest, ALoadedWorkerLivesUntilReleasedThenIsReaped) {
    // exec lets sleep take over the shell's process id, so the id written to the file stays that
    // of the running worker.
    const auto outcome =
        open(script(R"(test "$1" = /lib/engine.so && echo '["loaded"]'; exec sleep 60)"));
    ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    ASSERT_TRUE(outcome->value && *outcome->value);
    EXPECT_FALSE(workerReaped());

    (*outcome->value)->release();

    EXPECT_TRUE(workerReaped());
}

TEST_F(NativeLibraryPreflightTest, EachAnswerDecidesTheOutcomeAndTheWorkerIsReaped) {
    const QString invalid = "Bad state: Native library preflight returned an invalid response.";
    // Each pair is a script body and the expected error text; an empty text means success. The
    // printf case shows that an answer without a line end still counts when the worker exits right
    // after it.
    const std::vector<std::pair<QString, QString>> cases = {
        {R"(echo '[["cannot open engine.so","#0 dlopen"]]'; exec sleep 60)",
         "Bad state: Native library preflight failed: cannot open engine.so\n#0 dlopen"},
        {R"(echo '[["no trace"]]'; exec sleep 60)", invalid},
        {R"(echo '[42]'; exec sleep 60)", invalid},
        {R"(echo 'loaded'; exec sleep 60)", invalid},
        {R"(printf '["loaded"]'; exit 0)", QString()},
        {"exit 3", "Bad state: Native library preflight ended without an answer (exit code 3)."},
        {"kill -9 $$", "Bad state: Native library preflight ended without an answer (signal 9)."},
    };
    for (const auto& [body, error] : cases) {
        SCOPED_TRACE(body.toStdString());
        // A file left by the previous case would name a process already gone, and workerReaped()
        // would pass without looking at this worker.
        QFile::remove(pidFile);
        const auto outcome = open(script(body));
        EXPECT_EQ(outcome->errorText(), error);
        if (outcome->value && *outcome->value) {
            (*outcome->value)->release();
        }
        EXPECT_TRUE(workerReaped());
    }
}

TEST_F(NativeLibraryPreflightTest, ASilentWorkerTimesOutAndIsKilled) {
    const auto outcome = open(script("exec sleep 60"), std::chrono::milliseconds(200));
    EXPECT_EQ(outcome->errorText(),
              "TimeoutException: Native library preflight did not answer within 0.2 s.");
    EXPECT_TRUE(workerReaped());
}

TEST_F(NativeLibraryPreflightTest, AWorkerThatCannotStartFails) {
    // No script runs here, so there is no process id to check; workerReaped() would return false.
    const auto outcome = open({"/nonexistent/worker", {}});
    EXPECT_TRUE(
        outcome->errorText().startsWith("Bad state: Native library preflight could not start: "))
        << outcome->errorText().toStdString();
}

}  // namespace
