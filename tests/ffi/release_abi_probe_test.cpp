// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The steps of the release self-check in this process: the report's own form, the runtime
// steps over the fake engine (where time is fake too), and a stuck start of the real engine.
#include "ffi/release_abi_probe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "built_engine_test.h"
#include "fake_engine.h"
#include "ffi/release_abi_report.h"
#include "ffi/release_runtime_probe.h"
#include "ffi/rip_ffi_bindings.h"
#include "support/coro_test.h"
#include "support/fake_scheduler.h"

using namespace vesk;
using ffi::ReleaseAbiReport;

namespace {

TEST(ReleaseAbiReportTest, KeysKeepTheirFirstPlaceAndTextsAreEscaped) {
    // A quote, a backslash, a newline, a tab, the control character U+0001 and a two-byte UTF-8
    // letter. The space after \x01 ends that escape.
    const QString text = QString::fromUtf8("q\"b\\l\nt\tc\x01 \xC3\xA9");
    ReleaseAbiReport report;
    report.set("ok", false);
    report.set("error", text);
    report.set("buildId", QJsonValue::Null);
    // The second set of "ok" replaces false with true but must leave the key in front of "error",
    // where the first set put it.
    report.set("ok", true);

    const QByteArray json = report.toJson();

    // The exact spelling is checked only up to the tab. How the control character and the accented
    // letter are written is left open, as long as parsing gives the same text back.
    EXPECT_TRUE(json.startsWith(R"({"ok":true,"error":"q\"b\\l\nt\t)")) << json.toStdString();
    EXPECT_TRUE(json.endsWith(R"(","buildId":null})")) << json.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(json).object()["error"].toString(), text);
}

// What the fake engine does in the runtime steps beyond the readiness it already fakes.
struct RuntimeEngine {
    bool createFails = false;
    // Nullopt makes the engine answer with a null text, which differs from an empty one. The
    // default is a refusal that the probe accepts.
    std::optional<std::string> saveAnswer = "A printer preset must be selected.";
    bool saveWritesFile = false;
    std::vector<std::string> roots;
    int initialized = 0;
};
// The functions given to define are plain function pointers and cannot capture the fixture, so
// they reach its state through this pointer. The constructor sets it and the destructor clears it,
// so only one fixture may be alive at a time.
RuntimeEngine* g_runtime = nullptr;

// Runs the runtime steps over the fake engine with a temporary folder of its own. TearDown holds
// every test to the same clean-up, so a failing step must also leave no folder and no unreleased
// text.
class ReleaseRuntimeProbeTest : public testing::Test {
protected:
    ReleaseRuntimeProbeTest() {
        g_runtime = &runtime;
        environment.set("TMPDIR", temporary.path().toUtf8());
        engine.define({
            {"rip_controller_create_with_roots",
             test::symbolAddress(+[](char* resource, char* user, char* cache) {
                 // Copied into strings during the call, so the tests can compare the roots after
                 // the probe has finished.
                 g_runtime->roots = {resource, user, cache};
                 return g_runtime->createFails ? nullptr : test::FakeEngine::handle(2);
             })},
            {"rip_controller_initialize",
             test::symbolAddress(+[](RipController*) { ++g_runtime->initialized; })},
            {"rip_controller_save_prn", test::symbolAddress(+[](RipController*, char* path) {
                 if (g_runtime->saveWritesFile) {
                     // Opening for writing is enough to create the file; it stays empty and is
                     // closed at the end of the statement.
                     QFile(QString::fromUtf8(path)).open(QIODevice::WriteOnly);
                 }
                 return test::FakeEngine::current().handOut(g_runtime->saveAnswer);
             })},
        });
    }
    ~ReleaseRuntimeProbeTest() override { g_runtime = nullptr; }

    void TearDown() override {
        EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList())
            << "temporary folder left behind";
        EXPECT_EQ(engine.outstandingTexts(), 0u);
        EXPECT_EQ(engine.badFrees, 0);
    }

    // The error's text form, "" when the steps passed.
    QString verify() {
        // Declared before outcome, so the bindings are still there when outcome is destroyed.
        ffi::RipFfi bindings(engine.lookup());
        const auto outcome = test::drive(
            scheduler, ffi::verifyReleaseRuntime(bindings, report, "/release/config", scheduler,
                                                 ffi::ReleaseRuntimeLimits{}));
        EXPECT_TRUE(outcome->done);
        return outcome->errorText();
    }

    test::FakeEngine engine;
    RuntimeEngine runtime;
    test::ScopedEnvironment environment;
    QTemporaryDir temporary;
    test::FakeScheduler scheduler;
    ReleaseAbiReport report;
};

TEST_F(ReleaseRuntimeProbeTest, AReadyRuntimeThatRefusesForWantOfAPresetPasses) {
    // Not the default refusal: a missing quality must be accepted as well as a missing printer.
    runtime.saveAnswer = "A quality preset must be selected.";

    EXPECT_EQ(verify(), "");

    EXPECT_EQ(report.toJson(),
              R"({"architecture":"x86_64","resourceRoot":"/release/config",)"
              R"("runtimeReadiness":3,"filePreflight":"A quality preset must be selected."})");
    ASSERT_EQ(runtime.roots.size(), 3u);
    EXPECT_EQ(runtime.roots[0], "/release/config");
    const QString user = QString::fromStdString(runtime.roots[1]);
    EXPECT_TRUE(user.startsWith(temporary.path() + "/vesk-release-runtime-")) << runtime.roots[1];
    EXPECT_TRUE(user.endsWith("/user"));
    // Dropping the 5 characters of "/user" gives the folder made for this run, so the user and
    // cache roots must lie side by side in it.
    EXPECT_EQ(QString::fromStdString(runtime.roots[2]), user.chopped(5) + "/cache");
    EXPECT_EQ(runtime.initialized, 1);
    // Comparing the whole list shows that the created controller is destroyed exactly once.
    EXPECT_EQ(engine.destroyed, std::vector<RipController*>{test::FakeEngine::handle(2)});
}

TEST_F(ReleaseRuntimeProbeTest, EachRuntimeFaultFailsWithItsCauseAndIsCleanedUp) {
    struct Case {
        const char* what;
        std::function<void(test::FakeEngine&, RuntimeEngine&)> arrange;
        QString error;
    };
    const QString unexpected = "Bad state: Unexpected release file preflight: ";
    // The message is the prefix followed by the engine's answer, so an empty and a null answer
    // both give the bare prefix. A file left at the path fails the check even though the refusal
    // text is one that otherwise passes.
    const QList<Case> cases = {
        {"print file accepted", [](auto&, auto& r) { r.saveAnswer = ""; }, unexpected},
        {"null answer", [](auto&, auto& r) { r.saveAnswer = std::nullopt; }, unexpected},
        {"other refusal", [](auto&, auto& r) { r.saveAnswer = "error: Printer offline."; },
         unexpected + "error: Printer offline."},
        {"file left at the path", [](auto&, auto& r) { r.saveWritesFile = true; },
         unexpected + "A printer preset must be selected."},
        {"degraded with a reason",
         [](auto& e, auto&) {
             e.readinessCode = 4;
             e.readinessError = "Catalogue unreadable.";
         },
         "Bad state: Catalogue unreadable."},
        {"degraded without one", [](auto& e, auto&) { e.readinessCode = 4; },
         "Bad state: Release worker degraded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so whatever an earlier case changed is put back first.
        // Assigning to runtime keeps its address, which g_runtime still points to.
        engine.readinessCode = 3;
        engine.readinessError.reset();
        runtime = RuntimeEngine{};
        engine.destroyed.clear();
        report = ReleaseAbiReport{};
        c.arrange(engine, runtime);

        EXPECT_EQ(verify(), c.error);

        // A degraded state (4) is reported just as a ready one (3) is, while the preflight answer
        // is entered only when it was accepted.
        EXPECT_EQ(report.value("runtimeReadiness").toInt(), engine.readinessCode);
        EXPECT_TRUE(report.value("filePreflight").isUndefined());
        EXPECT_EQ(engine.destroyed, std::vector<RipController*>{test::FakeEngine::handle(2)});
    }
}

TEST_F(ReleaseRuntimeProbeTest, ARuntimeStillLoadingAfter30SecondsTimesOut) {
    // The code never leaves 2, so only the time limit can end the wait.
    engine.readinessCode = 2;

    EXPECT_EQ(verify(), "Bad state: Release worker readiness timed out");

    // The fake clock shows how long the probe waited: at least the full 30 seconds, and at most
    // 100 ms more for its last step.
    EXPECT_GE(scheduler.now(), std::chrono::seconds(30));
    EXPECT_LE(scheduler.now(), std::chrono::milliseconds(30100));
    // The wait ended without a final state, so none may be reported, but the controller must still
    // be destroyed.
    EXPECT_TRUE(report.value("runtimeReadiness").isUndefined());
    EXPECT_EQ(engine.destroyed.size(), 1u);
}

TEST_F(ReleaseRuntimeProbeTest, NoControllerMeansNothingToDestroy) {
    // Creation returns null, so neither initialize nor destroy may be called. TearDown still
    // expects the temporary folder to be gone.
    runtime.createFails = true;
    EXPECT_EQ(verify(), "Bad state: Release probe could not create a native controller");
    EXPECT_EQ(runtime.initialized, 0);
    EXPECT_TRUE(engine.destroyed.empty());
}

using ReleaseAbiProbeTest = test::BuiltEngineTest;

TEST_F(ReleaseAbiProbeTest, AStuckEngineTimesOutAndLeavesNoRuntimeFolder) {
    QTemporaryDir temporary;
    // Both variables must be set before checkRelease starts, which is when the folder and the
    // engine's state are decided.
    environment.set("TMPDIR", temporary.path().toUtf8());
    environment.set("VESK_ENGINE_READINESS", "stuck");
    ffi::ReleaseAbiProbeSettings settings = ffi::ReleaseAbiProbeSettings::forExecutable(
        kExecutable, {"26.10.2", "development", "local", std::nullopt});
    // Replaces the default limit, so the stuck start ends soon.
    settings.runtime.readinessLimit = std::chrono::milliseconds(300);

    const auto outcome = await(ffi::checkRelease(settings, scheduler));

    // A failed check still yields a report as its value; the failure is in its "ok" and "error"
    // keys. An outcome without a value would mean that no report was made at all.
    ASSERT_TRUE(outcome->value) << outcome->errorText().toStdString();
    const ReleaseAbiReport& report = *outcome->value;
    EXPECT_EQ(report.value("error").toString(), "Bad state: Release worker readiness timed out");
    EXPECT_FALSE(report.value("ok").toBool());
    // The ABI version was read before the runtime steps, so it stays in the report although they
    // failed.
    EXPECT_EQ(report.value("nativeAbi").toInt(), 34);
    EXPECT_TRUE(report.value("runtimeReadiness").isUndefined());
    EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
}

}  // namespace
