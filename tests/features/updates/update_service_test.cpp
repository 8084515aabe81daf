// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The update check against answers served by a local server: the request, the strict judgement
// of each answer, and the limits on time, size and redirects.
#include "features/updates/logic/update_service.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "support/coro_test.h"

namespace vesk::test {
namespace {

using updates::UpdateEndpoint;
using updates::UpdateResult;
using updates::UpdateService;
using updates::UpdateStatus;

// The host an update page must have. It differs from the loopback address the server listens on,
// so the two parts of the endpoint are exercised separately.
constexpr const char* kHost = "releases.example.test";

// Answers every request on loopback with `response`, or holds the connection open when it is
// empty. Keeps the request lines it saw.
class AnswerServer : public QObject {
public:
    // Listens on a free port picked by the system. The inner loop takes all waiting sockets,
    // because one signal may stand for more than one connection.
    AnswerServer() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request can arrive in pieces, so bytes are gathered until the blank line
                    // that ends the headers. The buffer is shared between connections, which works
                    // as long as requests come one at a time.
                    buffer += socket->readAll();
                    if (!buffer.contains("\r\n\r\n")) {
                        return;
                    }
                    requests << QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")));
                    buffer.clear();
                    // An empty response leaves the socket open and unanswered, which is how the
                    // timeout test makes a check wait.
                    if (!response.isEmpty()) {
                        socket->write(response);
                        // Closes the connection once the written bytes have gone out, so the
                        // response is not cut short.
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }

    // Valid only while the server listens, since the port is read from it on each call. A test
    // that needs the address after closing has to take it beforehand.
    QUrl base() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    }

    QTcpServer server;
    // Read when a request is complete, so a test can change it between checks on the same server.
    QByteArray response;
    QByteArray buffer;
    QStringList requests;
};

// The length is taken from the body, so the headers match any size a test pads it to. Extra
// headers must bring their own line ending, as in "Location: /elsewhere\r\n", because the blank
// line is added right after them.
QByteArray http(const QByteArray& body, const QByteArray& status = "200 OK",
                const QByteArray& extraHeaders = {}) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" +
           body;
}

// The arguments are pasted in as raw JSON, so a text value has to carry its own quotes. That is
// what lets a case pass 26 or 7 unquoted and put a number where text is expected.
QByteArray release(const QByteArray& version,
                   const QByteArray& url = "\"https://releases.example.test/download\"",
                   const QByteArray& platform = "\"linux\"") {
    return R"({"ok": true, "release": {"platform": )" + platform +
           R"(, "channel": "direct", "version": )" + version + R"(, "url": )" + url + "}}";
}

class UpdateServiceTest : public testing::Test {
protected:
    // Runs the event loop until the check ends, for at most ten seconds of real time. No error may
    // escape: a failed check is reported as a status in the result. If no value arrived, a default
    // result is returned so the caller's comparisons can still run.
    UpdateResult check(UpdateService& service) {
        auto outcome = start(service.check());
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 10000));
        EXPECT_FALSE(outcome->error);
        return outcome->value.value_or(UpdateResult{});
    }
    UpdateResult answer(const QByteArray& response) {
        server.response = response;
        return check(service);
    }

    // The order matters: the service is built from the scheduler and from server.base(), which
    // needs a server that is already listening.
    FakeScheduler scheduler;
    AnswerServer server;
    UpdateService service{scheduler, UpdateEndpoint{server.base(), kHost}};
};

// The whole list is compared, so a second request would fail the test as well as a wrong query.
// The fixture names no platform, so the linux in the query is what the service chose by itself.
TEST_F(UpdateServiceTest, AsksOnceForThisPlatformAndChannel) {
    answer(http(R"({"ok": true, "release": null})"));
    EXPECT_EQ(server.requests,
              QStringList{"GET /api/releases/latest?platform=linux&channel=direct HTTP/1.1"});
}

TEST_F(UpdateServiceTest, TheAnswerIsJudgedStrictly) {
    const QUrl page(QStringLiteral("https://releases.example.test/download"));
    struct Case {
        const char* label;
        QByteArray body;
        UpdateStatus status;
    };
    // Versions compare part by part as numbers: 26.9.99 is older than 26.10.2 because 9 is less
    // than 10, although as text it would sort later, and 026.010.002 equals 26.10.2. Pages need
    // https, the exact host, no user and a real path. Port 443 passes because it is the https
    // default, while 8443 does not. The release must also name the platform and channel that were
    // asked for.
    const Case cases[] = {
        {"patch newer", release("\"26.10.3\""), UpdateStatus::available},
        {"minor newer", release("\"26.11.0\""), UpdateStatus::available},
        {"major newer", release("\"27.0.0\""), UpdateStatus::available},
        {"same", release("\"26.10.2\""), UpdateStatus::current},
        {"older minor", release("\"26.9.99\""), UpdateStatus::current},
        {"older major", release("\"25.99.99\""), UpdateStatus::current},
        {"leading zeros", release("\"026.010.002\""), UpdateStatus::current},
        {"two parts", release("\"26.10\""), UpdateStatus::failed},
        {"six digits", release("\"123456.0.0\""), UpdateStatus::failed},
        {"trailing line", release("\"26.10.3\\n\""), UpdateStatus::failed},
        {"leading text", release("\"v26.10.3\""), UpdateStatus::failed},
        {"wide digits", release("\"\xEF\xBC\x92\xEF\xBC\x96.10.3\""), UpdateStatus::failed},
        {"version a number", release("26"), UpdateStatus::failed},
        {"plain http", release("\"26.10.3\"", "\"http://releases.example.test/download\""),
         UpdateStatus::failed},
        {"other host", release("\"26.10.3\"", "\"https://example.test/download\""),
         UpdateStatus::failed},
        {"host inside", release("\"26.10.3\"", "\"https://releases.example.test.evil/d\""),
         UpdateStatus::failed},
        {"user", release("\"26.10.3\"", "\"https://me@releases.example.test/download\""),
         UpdateStatus::failed},
        {"port 8443", release("\"26.10.3\"", "\"https://releases.example.test:8443/download\""),
         UpdateStatus::failed},
        {"no path", release("\"26.10.3\"", "\"https://releases.example.test\""),
         UpdateStatus::failed},
        {"root path", release("\"26.10.3\"", "\"https://releases.example.test/\""),
         UpdateStatus::failed},
        {"relative", release("\"26.10.3\"", "\"/download\""), UpdateStatus::failed},
        {"url a number", release("\"26.10.3\"", "7"), UpdateStatus::failed},
        {"port 443", release("\"26.10.3\"", "\"https://releases.example.test:443/download\""),
         UpdateStatus::available},
        {"query", release("\"26.10.3\"", "\"https://releases.example.test/download?from=app\""),
         UpdateStatus::available},
        {"host in capitals", release("\"26.10.3\"", "\"https://RELEASES.example.test/download\""),
         UpdateStatus::available},
        {"other platform",
         release("\"26.10.3\"", "\"https://releases.example.test/d\"", "\"macos\""),
         UpdateStatus::failed},
        {"other channel",
         R"({"ok": true, "release": {"platform": "linux", "channel": "store", "version": "26.10.3", "url": "https://releases.example.test/d"}})",
         UpdateStatus::failed},
        {"ok as text", R"({"ok": "true", "release": null})", UpdateStatus::failed},
        {"ok false", R"({"ok": false, "release": null})", UpdateStatus::failed},
        {"no release", R"({"ok": true})", UpdateStatus::failed},
        {"release null", R"({"ok": true, "release": null})", UpdateStatus::unavailable},
        {"release a list", R"({"ok": true, "release": []})", UpdateStatus::failed},
        {"not an object", R"([true])", UpdateStatus::failed},
        {"not JSON", "<html>", UpdateStatus::failed},
    };
    for (const Case& c : cases) {
        const UpdateResult result = answer(http(c.body));
        EXPECT_EQ(result.status, c.status) << c.label;
        if (c.status == UpdateStatus::available) {
            // The available cases carry 26 or 27 as the major version, so the first digit is
            // enough to show that the version was passed on.
            EXPECT_TRUE(result.version.startsWith("2")) << c.label;
            // QUrl lowers the case of a host, so the page written in capitals also compares equal
            // here.
            EXPECT_EQ(result.url.host(), kHost) << c.label;
        } else {
            // Without an update to offer, the result carries neither version nor page, even when
            // the answer held a valid release that is merely not newer.
            EXPECT_EQ(result.version, "") << c.label;
            EXPECT_TRUE(result.url.isEmpty()) << c.label;
        }
    }
    const UpdateResult newer = answer(http(release("\"26.10.3\"")));
    EXPECT_EQ(newer, (UpdateResult{UpdateStatus::available, "26.10.3", page}));
}

TEST_F(UpdateServiceTest, StatusSizeAndRedirectsAreRefused) {
    const QByteArray fits = release("\"26.10.3\"");
    // Trailing spaces are allowed after a JSON value, so padding changes the size and not the
    // meaning. The size asked for must not be below that of the release itself.
    const auto padded = [&](qsizetype size) { return fits + QByteArray(size - fits.size(), ' '); };
    // The same oversized body streamed without a length.
    const QByteArray body = padded(20000);
    // The chunk length is written in hexadecimal, so 20000 becomes 4e20. With no length announced
    // up front, the limit has to hold against the bytes as they arrive.
    const QByteArray chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
        "Connection: close\r\n\r\n" +
        QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
    struct Case {
        const char* label;
        QByteArray response;
        UpdateStatus status;
    };
    // The limit is inclusive: 16384 bytes pass and one more fails. The server error carries a body
    // that would be accepted with status 200, so its status alone causes the refusal.
    const Case cases[] = {
        {"16384 bytes", http(padded(16384)), UpdateStatus::available},
        {"16385 bytes", http(padded(16385)), UpdateStatus::failed},
        {"streamed past the limit", chunked, UpdateStatus::failed},
        {"no content", http("", "204 No Content"), UpdateStatus::failed},
        {"server error", http(fits, "500 Internal Server Error"), UpdateStatus::failed},
        {"redirect", http("", "302 Found", "Location: /elsewhere\r\n"), UpdateStatus::failed},
    };
    for (const Case& c : cases) {
        // Cleared so that the count belongs to this case. One request means that a redirect was
        // not followed and a failure was not tried again.
        server.requests.clear();
        EXPECT_EQ(answer(c.response).status, c.status) << c.label;
        EXPECT_EQ(server.requests.size(), 1) << c.label;
    }
}

TEST_F(UpdateServiceTest, TenSecondsWithoutAnAnswerFail) {
    server.response.clear();
    auto outcome = start(service.check());
    // The request must have reached the server before the clock is moved, so that the check is
    // really waiting for its answer. The long real-time limit only leaves room for a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 1; }, 60000));
    // The scheduler's time is separate from real time: at 9999 ms the check is still open, and one
    // more millisecond makes the full 10000 and ends it as failed.
    scheduler.advance(std::chrono::milliseconds(9999));
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome->done);
    scheduler.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 60000));
    EXPECT_EQ(outcome->value->status, UpdateStatus::failed);
}

TEST_F(UpdateServiceTest, NoEndpointOrAnUnknownPlatformMakesNoRequest) {
    // The server offers a valid newer release, so a request sent by mistake would show up as an
    // available update as well as in the request list.
    server.response = http(release("\"26.10.3\""));
    UpdateService unset(scheduler, UpdateEndpoint{});
    UpdateService unknown(scheduler, UpdateEndpoint{server.base(), kHost}, "beos");
    EXPECT_EQ(check(unset).status, UpdateStatus::unavailable);
    EXPECT_EQ(check(unknown).status, UpdateStatus::unavailable);
    EXPECT_TRUE(server.requests.isEmpty());
    // In the build under test the endpoint made from the build settings has no base address, the
    // same state as the unset service above.
    EXPECT_TRUE(UpdateEndpoint::fromBuild().baseUrl.isEmpty());

    // The platform in the answer has to match the one the service was given, so the response is
    // rebuilt for each.
    for (const char* platform : {"windows", "macos"}) {
        UpdateService other(scheduler, UpdateEndpoint{server.base(), kHost}, platform);
        server.response = http(release("\"26.10.3\"", "\"https://releases.example.test/d\"",
                                       QByteArray("\"") + platform + "\""));
        EXPECT_EQ(check(other).status, UpdateStatus::available) << platform;
    }
}

TEST_F(UpdateServiceTest, AnUnreachableEndpointFails) {
    // Taken before closing, since the port is no longer known afterwards. The new service then
    // connects to a port where nobody listens and reports failure, not unavailability.
    const QUrl closed = server.base();
    server.server.close();
    UpdateService nobody(scheduler, UpdateEndpoint{closed, kHost});
    EXPECT_EQ(check(nobody).status, UpdateStatus::failed);
}

}  // namespace
}  // namespace vesk::test
