// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "diagnostics/startup_trace.h"

#include <ctime>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "core/errors.h"
#include "diagnostics/trace_log.h"

using namespace std::chrono;
using vesk::diagnostics::StartupTrace;
using vesk::test::ScopedEnvironment;
using vesk::test::TraceLog;

namespace {

system_clock::time_point at(qint64 millis, int extraMicros = 0) {
    return system_clock::time_point(microseconds(millis * 1000 + extraMicros));
}

QString localStamp(qint64 millis) {
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

constexpr qint64 kMillis = 1741944413589;  // an instant with a non-zero millisecond part

// Local time in a zone without daylight saving (UTC+05:30), so stamps can be written out.
class FixedZone {
public:
    FixedZone() {
        _environment.set("TZ", "XST-05:30");
        tzset();
    }

private:
    struct Reset {
        ~Reset() { tzset(); }
    } _reset;  // after the environment has been restored
    ScopedEnvironment _environment;
};

}  // namespace

TEST(StartupTraceLineTest, LeavesOutMissingFieldsAndAddsMicrosecondsOnlyWhenNotZero) {
    const FixedZone zone;
    EXPECT_EQ(StartupTrace::formatLine(at(kMillis), "ffi.library.open.complete", {}, {}, {}),
              "2025-03-14T14:56:53.589 | ffi.library.open.complete\n");
    EXPECT_EQ(StartupTrace::formatLine(at(kMillis), "x.failed", QString("detail"),
                                       QString("Bad state: no"), {}),
              "2025-03-14T14:56:53.589 | x.failed | detail | error=Bad state: no\n");
    EXPECT_EQ(
        StartupTrace::formatLine(at(kMillis, 7), "e", {}, QString("E"), QString("#0 a\n#1 b")),
        "2025-03-14T14:56:53.589007 | e | error=E | #0 a\n#1 b\n");
    EXPECT_EQ(StartupTrace::formatLine(at(kMillis, 250), "e", {}, {}, {}),
              "2025-03-14T14:56:53.589250 | e\n");
    // A whole second still has its three fractional digits.
    EXPECT_EQ(StartupTrace::formatLine(at(1741944413000), "e", {}, {}, {}),
              "2025-03-14T14:56:53.000 | e\n");
}

TEST(StartupTraceLogPathTest, FollowsStateHomeThenHomeFolders) {
    struct Case {
        std::optional<QByteArray> userProfile, home, stateHome;
        QString expected;
    };
    const std::vector<Case> cases = {
        {{}, "/home/a", "/state", "/state/Vesk Studio/startup.log"},
        {{}, "/home/a", {}, "/home/a/.local/state/Vesk Studio/startup.log"},
        {{}, "/home/a", "", "/home/a/.local/state/Vesk Studio/startup.log"},
        {"/profile", "/home/a", {}, "/profile/.local/state/Vesk Studio/startup.log"},
        {"", "/home/a", {}, "/home/a/.local/state/Vesk Studio/startup.log"},
        {{}, {}, {}, "./.local/state/Vesk Studio/startup.log"},
        {"", "", {}, "./.local/state/Vesk Studio/startup.log"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        environment.set("USERPROFILE", c.userProfile);
        environment.set("HOME", c.home);
        environment.set("XDG_STATE_HOME", c.stateHome);
        EXPECT_EQ(StartupTrace::logPath(), c.expected);
    }
}

TEST(StartupTraceRecordTest, AppendsOneLinePerEventCreatingTheFolder) {
    TraceLog log;
    const auto previous = StartupTrace::setClock([] { return at(kMillis); });
    StartupTrace::record("first");
    StartupTrace::record("second", QString("/lib/x.so"));
    StartupTrace::recordFailure("third", std::make_exception_ptr(std::runtime_error("plain")));
    try {
        throw vesk::core::StateError("kept");
    } catch (...) {
        StartupTrace::recordFailure("fourth", std::current_exception());
    }
    StartupTrace::setClock(previous);

    // The last event's stack trace runs over several lines.
    const QStringList lines = log.lines();
    ASSERT_GT(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], localStamp(kMillis) + " | first");
    EXPECT_EQ(lines[1], localStamp(kMillis) + " | second | /lib/x.so");
    // An error that carries no stack trace gives no stack field.
    EXPECT_EQ(lines[2], localStamp(kMillis) + " | third | error=plain");
    EXPECT_TRUE(
        lines[3].startsWith(localStamp(kMillis) + " | fourth | error=Bad state: kept | #0 "))
        << lines[3].toStdString();
}

TEST(StartupTraceRecordTest, AnUnwritableLogIsIgnored) {
    TraceLog log;
    // The state folder is a file, so the log folder cannot be made.
    QFile blocker(QFileInfo(log.path()).absolutePath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_NO_THROW(StartupTrace::record("lost", QString("detail")));
    EXPECT_TRUE(log.lines().isEmpty());
}
