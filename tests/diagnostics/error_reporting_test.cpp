// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "diagnostics/error_reporting.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/errors.h"
#include "diagnostics/console_log.h"
#include "diagnostics/file_error_report_transport.h"
#include "diagnostics/http_error_report_transport.h"
#include "diagnostics/trace_log.h"
#include "support/coro_test.h"
#include "support/fake_scheduler.h"

using vesk::diagnostics::ErrorReport;
using vesk::diagnostics::ErrorReporting;
using vesk::diagnostics::ErrorReportingClient;
using vesk::diagnostics::ErrorReportingConfig;
using vesk::diagnostics::ErrorReportTransport;
using vesk::diagnostics::ReportTags;
using vesk::test::ConsoleLog;
using vesk::test::TraceLog;

namespace {

// Follows error reports from the build's configuration and tags, through ErrorReporting and its
// client, to the transport that takes the finished JSON. Errors come in through the
// unhandled-error sink, by escaping run, or through reportStartupError, and the error_stage tag
// tells these apart. A failure of the reporting itself must end as a log or console line and never
// disturb the application. The constant has the shape of build id that resolve keeps: 40
// lower-case hexadecimal digits.
const QString kHash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

TEST(ErrorReportingConfigTest, OnlyAValidDistributionBuildIsProduction) {
    struct Case {
        QString channel, buildId;
        QString environment, distributionChannel;
        std::optional<QString> buildIdKept;
    };
    // Production needs a known channel and a valid id together; otherwise the environment and the
    // channel both fall back. The ids of 39 and 41 characters test the length, while the one with
    // a leading blank has the right length and must fail on its content.
    const std::vector<Case> cases = {
        {"direct", kHash, "production", "direct", kHash},
        {"microsoft_store", kHash, "production", "microsoft_store", kHash},
        {"app_store", kHash, "production", "app_store", kHash},
        // A hash on an unknown channel keeps the id but is no distribution build.
        {"beta", kHash, "development", "local", kHash},
        {"", kHash, "development", "local", kHash},
        {"direct", kHash.left(39), "development", "local", {}},
        {"direct", kHash + "8", "development", "local", {}},
        {"direct", kHash.toUpper(), "development", "local", {}},
        {"direct", " " + kHash.left(39), "development", "local", {}},
        {"direct", "", "development", "local", {}},
    };
    for (const Case& c : cases) {
        const auto config = ErrorReportingConfig::resolve(c.channel, c.buildId);
        SCOPED_TRACE((c.channel + " / " + c.buildId).toStdString());
        EXPECT_EQ(config.environment, c.environment);
        EXPECT_EQ(config.distributionChannel, c.distributionChannel);
        EXPECT_EQ(config.buildId, c.buildIdKept);
    }
    // The text form carries the type name in front, unlike the build_mode tag, which is just
    // "release".
    EXPECT_EQ(toString(ErrorReportingConfig::resolve("direct", kHash).buildMode),
              "ErrorReportingBuildMode.release");
}

TEST(ErrorReportTagsTest, BuildTagsReplaceTheReportsOwn) {
    const auto production = ErrorReportingConfig::resolve("direct", kHash);
    const auto local = ErrorReportingConfig::resolve("", "");
    struct Case {
        ReportTags own;
        ErrorReportingConfig config;
        ReportTags expected;
    };
    // error_stage is only filled in when the report has none, while the platform, channel and
    // build mode of the build win over the report's own. The local build has no id, so its
    // build_id tag is left out altogether.
    const std::vector<Case> cases = {
        {{},
         production,
         {{"app_platform", "linux"},
          {"error_stage", "unhandled"},
          {"distribution_channel", "direct"},
          {"build_mode", "release"},
          {"build_id", kHash}}},
        // Own tags stay, the stage is kept, and a forged build mode or platform is replaced.
        {{{"error_stage", "startup"}, {"build_mode", "debug"}, {"app_platform", "x"}, {"k", "v"}},
         local,
         {{"app_platform", "linux"},
          {"error_stage", "startup"},
          {"distribution_channel", "local"},
          {"build_mode", "release"},
          {"k", "v"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vesk::diagnostics::reportTags(c.own, c.config), c.expected);
    }
}

TEST(HttpErrorReportTransportTest, RefusesAddressesThatWouldSendInTheClearOrWithoutAKey) {
    vesk::test::FakeScheduler scheduler;
    // In turn: no encryption, no key before the host, a key without a host, text that is no
    // address, and nothing at all. The constructor itself refuses them, so no report can be
    // submitted to such an address.
    for (const char* address : {"http://key@reports.example/1", "https://reports.example/1",
                                "https://key@/1", "not a url", ""}) {
        EXPECT_THROW(vesk::diagnostics::HttpErrorReportTransport(QUrl(address), scheduler),
                     std::invalid_argument)
            << address;
    }
    EXPECT_NO_THROW(vesk::diagnostics::HttpErrorReportTransport(
        QUrl("https://key@reports.example/1"), scheduler));
}

// Keeps what it is handed, or refuses everything.
class RecordingTransport final : public ErrorReportTransport {
public:
    // The list is the caller's and must outlive the transport, which the client owns. It lets a
    // test read the reports even after the client is gone.
    explicit RecordingTransport(QList<QJsonObject>& sent, bool refuse = false)
        : _sent(sent), _refuse(refuse) {}
    void submit(const QByteArray& report) override {
        if (_refuse) {
            // Thrown before anything is recorded, so a refused report leaves the list as it was.
            throw std::runtime_error("refused");
        }
        _sent << QJsonDocument::fromJson(report).object();
    }

private:
    QList<QJsonObject>& _sent;
    bool _refuse;
};

// Holds the production configuration and records what is sent, printed and traced. Its own sink is
// in place before a test creates ErrorReporting, which takes that sink's place and passes errors
// on to it. A test's ErrorReporting must therefore end inside the test body, before the fixture
// restores the sink it found.
class ErrorReportingTest : public testing::Test {
protected:
    ErrorReportingTest() {
        _previousSink = vesk::core::setUnhandledErrorSink(
            [this](std::exception_ptr error) { keptHookSaw << vesk::core::errorText(error); });
    }
    // The destructor body runs before the members are destroyed, so the sink is withdrawn while
    // the list it writes to still exists.
    ~ErrorReportingTest() override { vesk::core::setUnhandledErrorSink(_previousSink); }

    // Each call of the returned function makes a new client with its own transport, all of them
    // writing to the fixture's one list. The function captures the fixture, so it must not outlive
    // it.
    ErrorReporting::ClientStarter starter(bool refuse = false) {
        return [this, refuse] {
            return std::make_unique<ErrorReportingClient>(
                vesk::diagnostics::errorReportingOptions(config, QUrl()),
                std::make_unique<RecordingTransport>(sent, refuse), nullptr);
        };
    }

    // value() gives an empty object for an index that is out of range, so a missing report shows
    // up as an empty stage and not as a crash.
    QString stageOf(int index) const {
        return sent.value(index)["tags"].toObject()["error_stage"].toString();
    }

    ErrorReportingConfig config = ErrorReportingConfig::resolve("direct", kHash);
    QList<QJsonObject> sent;
    QStringList keptHookSaw;
    TraceLog log;
    ConsoleLog console;
    vesk::test::FakeScheduler scheduler;

private:
    vesk::core::UnhandledErrorSink _previousSink;
};

TEST_F(ErrorReportingTest, EachKindOfErrorIsReportedWithItsStage) {
    {
        // The enclosing block ends the reporting before the test does, so that the last checks can
        // see the former sink at work again.
        ErrorReporting reporting(starter());
        ASSERT_TRUE(reporting.isActive());
        // One run yields two reports: the first goes through the sink while the runner continues,
        // the second is the exception that ends it.
        const auto outcome = vesk::test::drive(scheduler, reporting.run([]() -> QCoro::Task<void> {
            vesk::core::reportUnhandled(
                std::make_exception_ptr(vesk::core::StateError("in an event handler")));
            throw vesk::core::FormatException("escaped the runner");
            co_return;
        }));
        ASSERT_TRUE(outcome->done);
        EXPECT_FALSE(outcome->error) << "the guard must swallow what escapes the runner";
        reporting.reportStartupError(std::make_exception_ptr(std::runtime_error("no engine")));

        ASSERT_EQ(sent.size(), 3);
        // An error handed to reportUnhandled carries this stage; "unhandled" is kept for the one
        // that escaped run.
        EXPECT_EQ(stageOf(0), "trevane");
        EXPECT_EQ(stageOf(1), "unhandled");
        EXPECT_EQ(stageOf(2), "startup");
        EXPECT_EQ(sent[0]["error"].toObject()["text"].toString(), "Bad state: in an event handler");
        EXPECT_FALSE(sent[0]["error"].toObject()["stack_trace"].toString().isEmpty());
        EXPECT_EQ(sent[2]["error"].toObject()["text"].toString(), "no engine");
        EXPECT_EQ(sent[2]["release"].toString(), "vesk-studio@26.10.2");
        EXPECT_EQ(sent[2]["environment"].toString(), "production");
        EXPECT_EQ(sent[2]["tags"].toObject()["build_id"].toString(), kHash);
        EXPECT_EQ(sent[2]["tags"].toObject()["app_platform"].toString(), "linux");
        // The hook it replaced still sees the error.
        EXPECT_EQ(keptHookSaw, QStringList{"Bad state: in an event handler"});
    }
    // Gone, it hands the hook back.
    vesk::core::reportUnhandled(std::make_exception_ptr(std::runtime_error("later")));
    // Still 3, since the error raised after the reporting ended reached only the fixture's sink,
    // whose list grows from 1 to 2.
    EXPECT_EQ(sent.size(), 3);
    EXPECT_EQ(keptHookSaw.size(), 2);
}

TEST_F(ErrorReportingTest, AReportTheClientRefusesIsOnlyAConsoleLine) {
    ErrorReporting reporting(starter(true));
    // The transport throws inside this call; the exception must stop there and leave exactly one
    // console line.
    EXPECT_NO_THROW(reporting.reportStartupError(std::make_exception_ptr(std::runtime_error("x"))));
    EXPECT_EQ(console.starting("Vesk Studio error report could not be sent.").size(), 1);
}

TEST_F(ErrorReportingTest, AClientThatCannotStartLeavesTheApplicationRunning) {
    // The starter's exception must not leave the constructor. The object stays usable but
    // inactive, and the reason goes to the trace log.
    ErrorReporting reporting(
        []() -> std::unique_ptr<ErrorReportingClient> { throw std::runtime_error("no client"); });
    EXPECT_FALSE(reporting.isActive());
    EXPECT_TRUE(log.lastLine("error_reporting.initialize.failed").endsWith("error=no client"));

    bool ran = false;
    // run must still execute the application's work when there is no client to report to.
    const auto outcome = vesk::test::drive(scheduler, reporting.run([&ran]() -> QCoro::Task<void> {
        ran = true;
        co_return;
    }));
    EXPECT_TRUE(outcome->done && ran);
    // Without a client the error is dropped silently: nothing is sent and no console line appears,
    // unlike the refusing client, which leaves one.
    reporting.reportStartupError(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join('\n').toStdString();
}

TEST_F(ErrorReportingTest, TheFileTransportAppendsOneLinePerReportUnderTheStateFolder) {
    const QString path = vesk::diagnostics::FileErrorReportTransport::defaultPath();
    // The report file lies in the same folder as the fixture's trace log.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(log.path()).absolutePath());
    {
        // Client and transport are gone at the end of this block, before the file is read back.
        ErrorReporting reporting([this, path] {
            return std::make_unique<ErrorReportingClient>(
                vesk::diagnostics::errorReportingOptions(config, QUrl()),
                std::make_unique<vesk::diagnostics::FileErrorReportTransport>(path), nullptr);
        });
        reporting.reportStartupError(std::make_exception_ptr(std::runtime_error("one")));
        reporting.reportStartupError(std::make_exception_ptr(std::runtime_error("two")));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3);  // two reports and the final line feed
    // The second line holds the second report, so the file was appended to and not overwritten.
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object()["error"].toObject()["text"], "two");

    // A file that cannot be written refuses the report.
    vesk::diagnostics::FileErrorReportTransport blocked(path + "/not-a-folder/reports.jsonl");
    // path is a regular file, so nothing can be created beneath it, whatever the user's rights.
    // Constructing the transport succeeds; only submit reports the failure.
    EXPECT_THROW(blocked.submit("{}"), std::runtime_error);
}

}  // namespace
