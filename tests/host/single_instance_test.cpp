// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/single_instance.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace vesk::host;
using Role = InstanceClaim::Role;
using Result = ForwardResult;

namespace {

// Sends raw bytes to the instance and answers what came back before it hung up.
QByteArray exchangeRaw(const QString& socketPath, const QByteArray& bytes) {
    // Speaks to the socket directly, so a test can send frames that the regular forwarding call
    // would not build.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath);
    // The address was zeroed, so a name shorter than sun_path ends with a null byte without one
    // being copied.
    std::memcpy(address.sun_path, name.constData(), name.size());
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        // The sending side is shut by now, so the instance sees the end of the input at once.
        // Reading goes on until it closes the connection or an error occurs.
        char buffer[16];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
            answer.append(buffer, n);
        }
    }
    ::close(fd);
    return answer;
}

// The caller owns the descriptor and has to close it. Nothing is sent, so the instance is left
// waiting for a frame.
int connectTo(const QString& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath);
    std::memcpy(address.sun_path, name.constData(), name.size());
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

// Whether the instance hung up on the connection; a generous limit only keeps a fault from
// hanging the suite.
bool hungUp(int fd) {
    // poll answers 1 for data as well as for a hang-up. The read tells them apart: 1 is a byte
    // that arrived, 0 or less means the connection has ended.
    pollfd wait{fd, POLLIN, 0};
    char byte;
    return ::poll(&wait, 1, 30000) == 1 && ::read(fd, &byte, 1) <= 0;
}

// Runs work on another thread while this one serves events, as the second process would.
template <typename Work>
auto whileServing(Work&& work) {
    // The server answers from this thread's event loop. A blocking client call made here would
    // wait for an answer that could not be sent, so the work goes elsewhere while events are
    // served about every 5 ms.
    auto result = std::async(std::launch::async, std::forward<Work>(work));
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    return result.get();
}

// A frame is the magic, the number of paths, and then each path as a length and its bytes, with
// numbers in the machine's byte order. One path "/a.veskstudio" makes 4 + 4 + 4 + 13 = 25 bytes.
// The count is passed apart from the list so that a test can announce more paths than it sends.
QByteArray frame(quint32 count, const QList<QByteArray>& paths, const QByteArray& magic = "VSKF") {
    QByteArray out = magic;
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (const QByteArray& path : paths) {
        const quint32 length = path.size();
        out.append(reinterpret_cast<const char*>(&length), 4);
        out.append(path);
    }
    return out;
}

class SingleInstanceTest : public testing::Test {
protected:
    // QTemporaryDir makes its folder for the owner alone, which is what the check demands. False
    // means that a missing folder is not to be created.
    InstanceFolder private_() const { return privateFolder(_folder.path(), false); }
    QTemporaryDir _folder;
};

}  // namespace

TEST_F(SingleInstanceTest, ASecondClaimForwardsToTheFirstOverItsSocket) {
    InstanceClaim first = InstanceClaim::claim(private_());
    ASSERT_EQ(first.role(), Role::First) << first.error().toStdString();
    InstanceServer server(first);
    ASSERT_TRUE(server.isListening());
    QSignalSpy received(&server, &InstanceServer::pathsReceived);

    // Both claims live in one process here, so the lock has to hold between two claims and not
    // merely between two processes.
    const InstanceClaim second = InstanceClaim::claim(private_());
    EXPECT_EQ(second.role(), Role::Other);
    EXPECT_EQ(second.socketPath(), first.socketPath());

    // A space and a letter outside ASCII check that paths cross the socket byte for byte.
    const QStringList paths{"/work/a.veskstudio", QString::fromUtf8("/w\xc3\xb6rk/b c.veskstudio")};
    QString error;
    EXPECT_EQ(
        whileServing([&] { return forwardToRunningInstance(second.socketPath(), paths, &error); }),
        Result::Confirmed)
        << error.toStdString();
    ASSERT_EQ(received.size(), 1);
    // The paths arrive together in one signal and in their order, not one signal for each.
    EXPECT_EQ(received.at(0).at(0).toStringList(), paths);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(first.socketPath()).constData(), &st), 0);
    // Only the user who owns the socket may read from it or write to it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SingleInstanceTest, MalformedForwardsAreDroppedUnanswered) {
    InstanceClaim first = InstanceClaim::claim(private_());
    InstanceServer server(first);
    QSignalSpy received(&server, &InstanceServer::pathsReceived);
    const QByteArray tooLong(kMaxForwardPathBytes + 1, 'a');
    // In turn: a wrong magic, a count one above the limit, a path one byte too long, bytes after a
    // complete frame, and a frame that ends before its second path.
    const QByteArray cases[] = {
        frame(1, {"/a.veskstudio"}, "XXXX"),  frame(kMaxForwardPaths + 1, {}), frame(1, {tooLong}),
        frame(1, {"/a.veskstudio"}) + "more", frame(2, {"/a.veskstudio"}),  // hangs up before the
                                                                            // second
    };
    for (const QByteArray& bytes : cases) {
        EXPECT_EQ(whileServing([&] { return exchangeRaw(first.socketPath(), bytes); }),
                  QByteArray());
    }
    // A frame with no paths is valid. It is confirmed with "K" and emits a signal, the only one of
    // this test, since none of the malformed frames gave one.
    EXPECT_EQ(whileServing([&] { return exchangeRaw(first.socketPath(), frame(0, {})); }), "K");
    EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, IdleConnectionsHoldBackNoForward) {
    InstanceClaim first = InstanceClaim::claim(private_());
    InstanceServer server(first);
    QSignalSpy received(&server, &InstanceServer::pathsReceived);
    std::vector<int> idle;
    QString error;
    const Result result = whileServing([&] {
        // Some say nothing, some stop half-way through a frame.
        for (int i = 0; i < 20; ++i) {
            // The even ten stay silent and the odd ten send the magic alone. All are still open
            // when the real forward connects, so the server must not wait for one connection
            // before it reads the next.
            idle.push_back(connectTo(first.socketPath()));
            if (i % 2 == 1) {
                ::send(idle.back(), "VSKF", 4, MSG_NOSIGNAL);
            }
        }
        return forwardToRunningInstance(first.socketPath(), {"/a.veskstudio"}, &error);
    });
    EXPECT_EQ(result, Result::Confirmed) << error.toStdString();
    EXPECT_EQ(received.size(), 1);

    // Each connection has a short time to say what it wants, and is dropped after it.
    server.setReadDeadline(std::chrono::milliseconds(1));
    const int late = whileServing([&] { return connectTo(first.socketPath()); });
    EXPECT_TRUE(whileServing([&] { return hungUp(late); }));
    for (const int fd : idle) {
        ::close(fd);
    }
    ::close(late);
}

TEST_F(SingleInstanceTest, AnInstanceThatIsClosingOrQuittingTakesNoForward) {
    InstanceClaim first = InstanceClaim::claim(private_());
    InstanceServer server(first);
    QSignalSpy received(&server, &InstanceServer::pathsReceived);
    // Both answers look the same to the launch: it is told to try again and gets an error text,
    // and the running instance emits no paths.
    for (const Acceptance acceptance : {Acceptance::Busy, Acceptance::Refuse}) {
        server.setAcceptance([acceptance] { return acceptance; });
        QString error;
        EXPECT_EQ(whileServing([&] {
                      return forwardToRunningInstance(first.socketPath(), {"/a.veskstudio"},
                                                      &error);
                  }),
                  Result::TryAgain);
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(received.size(), 0);
}

// The running instance first asks its operator, then quits; the launch waits and starts by itself.
TEST_F(SingleInstanceTest, ALaunchWhileTheInstanceQuitsStartsByItself) {
    // Held by pointer so that both can be destroyed in the middle of the test. The server is built
    // on the claim and has to go first.
    auto first = std::make_unique<InstanceClaim>(InstanceClaim::claim(private_()));
    auto server = std::make_unique<InstanceServer>(*first);
    // Changed and read on this thread alone, since the server asks for it while events are
    // processed. The two counters below are shared with the launch thread and so are atomic.
    Acceptance answer = Acceptance::Busy;
    server->setAcceptance([&answer] { return answer; });
    // Each wait is one step of the running instance, taken on the thread that serves it.
    std::atomic<int> waits = 0;
    std::atomic<int> stepsTaken = 0;
    auto launch = std::async(std::launch::async, [&] {
        return claimOrForward(private_(), {"/a.veskstudio"}, [&] {
            // Stands in for the pause between two tries: it blocks until the main thread has taken
            // the matching step, which makes the order certain without any timing. From the tenth
            // wait on it answers false, so a fault cannot keep the launch trying for ever.
            const int step = ++waits;
            while (stepsTaken < step) {
                std::this_thread::yield();
            }
            return step < 10;
        });
    });
    while (launch.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
        if (stepsTaken < waits) {
            // The first try meets Busy. During wait 1 the answer becomes Refuse, which the second
            // try meets. During wait 2 the server and the claim go, so the third try gets the
            // lock.
            if (waits == 1) {
                answer = Acceptance::Refuse;
            } else if (waits == 2) {
                server.reset();
                first.reset();
            }
            // Counted after the change is made, so the launch cannot go on before it is in effect.
            ++stepsTaken;
        }
    }
    LaunchResult result = launch.get();
    EXPECT_EQ(waits, 2);
    ASSERT_EQ(result.outcome, LaunchResult::Outcome::Start) << result.error.toStdString();
    ASSERT_TRUE(result.claim);
    EXPECT_EQ(result.claim->role(), Role::First);
}

TEST_F(SingleInstanceTest, ASecondLaunchForwardsAbsolutePathsAndEndsWithZero) {
    InstanceClaim first = InstanceClaim::claim(private_());
    InstanceServer server(first);
    QSignalSpy received(&server, &InstanceServer::pathsReceived);
    QTemporaryDir workingFolder;

    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the program at the folder in which this test holds the claim.
    environment.insert("XDG_RUNTIME_DIR", _folder.path());
    environment.remove("DISPLAY");
    // With no display and a platform plugin that does not exist, the program could not start its
    // interface. Ending with 0 therefore shows that it forwarded its paths before it needed one.
    environment.insert("QT_QPA_PLATFORM", "none-such");
    launch.setProcessEnvironment(environment);
    launch.setWorkingDirectory(workingFolder.path());
    launch.start(VESK_STUDIO_BINARY, {"--flag", "sub/../x.veskstudio", "/abs/y.veskstudio"});
    // Waiting on the spy runs the event loop, without which the server could not take the
    // connection.
    ASSERT_TRUE(received.wait(10000));
    ASSERT_TRUE(launch.waitForFinished(10000));
    EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    // The flag is left out, and the relative path is resolved against the program's working
    // folder. sub does not exist; "sub/.." is removed from the text of the path.
    EXPECT_EQ(received.at(0).at(0).toStringList(),
              (QStringList{workingFolder.filePath("x.veskstudio"), "/abs/y.veskstudio"}));
}

TEST(HostCommandTest, HelpPrintsTheUsageWithoutADisplay) {
    QProcess help;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The usage must be printed before anything tries to reach a display.
    environment.remove("DISPLAY");
    help.setProcessEnvironment(environment);
    help.start(VESK_STUDIO_BINARY, {"--help"});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().startsWith("usage: vesk-studio [PROJECT.veskstudio"));
}

TEST_F(SingleInstanceTest, TheLockGoesWithTheFirstInstance) {
    {
        InstanceClaim first = InstanceClaim::claim(private_());
        ASSERT_EQ(first.role(), Role::First);
    }
    // Its socket file is still there, as after a crash; the next instance takes over.
    InstanceClaim next = InstanceClaim::claim(private_());
    EXPECT_EQ(next.role(), Role::First) << next.error().toStdString();
    QString error;
    // Nobody listens at this name. The call has to return with a reason instead of waiting for an
    // answer.
    EXPECT_NE(forwardToRunningInstance(_folder.filePath("nobody.socket"), {}, &error),
              Result::Confirmed);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(SingleInstanceTest, OnlyAPrivateFolderOfThisUserHoldsTheInstance) {
    const QString base = _folder.path();
    QDir().mkpath(base + "/open");
    ::chmod(QFile::encodeName(base + "/open").constData(), 0755);
    QDir().mkpath(base + "/foreign");
    ::chmod(QFile::encodeName(base + "/foreign").constData(), 0700);
    // The mode is right and only the owner is wrong, so this case tests ownership alone. Giving a
    // folder away needs root.
    ASSERT_EQ(::chown(QFile::encodeName(base + "/foreign").constData(), 65534, 65534), 0);
    QDir().mkpath(base + "/private");
    ::chmod(QFile::encodeName(base + "/private").constData(), 0700);
    // The link leads to the folder that is accepted under its own name, so a refusal shows that
    // the link itself is examined and not its target.
    QFile::link(base + "/private", base + "/link");
    QFile(base + "/file").open(QIODevice::WriteOnly);

    struct Case {
        QString path;
        bool create;
        bool accepted;
    };
    const Case cases[] = {
        {base + "/private", false, true},  {base + "/fresh", true, true},
        {base + "/open", false, false},    {base + "/foreign", false, false},
        {base + "/link", false, false},    {base + "/file", false, false},
        {base + "/missing", false, false},
    };
    for (const Case& c : cases) {
        const InstanceFolder folder = privateFolder(c.path, c.create);
        EXPECT_EQ(!folder.path.isEmpty(), c.accepted) << c.path.toStdString();
        EXPECT_EQ(folder.error.isEmpty(), c.accepted) << folder.error.toStdString();
    }
    // Qt keeps the permissions of group and others in one hexadecimal digit each, so 0x0077 covers
    // both: a folder made here gives them no rights.
    EXPECT_EQ(QFileInfo(base + "/fresh").permissions() & 0x0077, 0);
    // A refused folder does not make the claim fail. The instance gets the role Alone, with nobody
    // to forward to.
    EXPECT_EQ(InstanceClaim::claim(privateFolder(base + "/open", false)).role(), Role::Alone);
}

TEST(ForwardablePathsTest, ArgumentsBecomeBoundedAbsolutePaths) {
    const QString cwd = "/home/op/prints";
    // Arguments that begin with a dash and empty ones are dropped. The rest are made absolute
    // against cwd, with ".." resolved.
    EXPECT_EQ(forwardablePaths({"a.veskstudio", "../b.veskstudio", "/abs/c.veskstudio", "-v",
                                "--verify-release-abi=-", ""},
                               cwd),
              (QStringList{"/home/op/prints/a.veskstudio", "/home/op/b.veskstudio",
                           "/abs/c.veskstudio"}));

    // The slash makes this one byte longer than the limit. It is left out by itself, and the
    // argument after it is still taken.
    const QString longName = "/" + QString(kMaxForwardPathBytes, 'x');
    EXPECT_EQ(forwardablePaths({longName, "ok.veskstudio"}, cwd),
              QStringList{"/home/op/prints/ok.veskstudio"});

    QStringList many;
    for (int i = 0; i < kMaxForwardPaths + 6; ++i) {
        many.append(QStringLiteral("/p%1.veskstudio").arg(i));
    }
    // Six more than the limit are given; the first ones are kept in order and the surplus is cut
    // from the end.
    EXPECT_EQ(forwardablePaths(many, cwd), many.first(kMaxForwardPaths));
}
