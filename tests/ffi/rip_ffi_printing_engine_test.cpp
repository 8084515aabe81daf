// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// A print file saved through the wrapper and the built stand-in engine, followed by the pollers
// on the real clock.
#include <QFileInfo>
#include <QSignalSpy>

#include "built_engine_test.h"
#include "console_capture.h"
#include "ffi/progress_stream_controller.h"
#include "records/native_printer_records.h"
#include "records/print_settings.h"

using namespace vesk;

using PrintingEngineTest = test::BuiltEngineTest;

TEST_F(PrintingEngineTest, ASavedPrintFileIsFollowedToItsEndWithItsTimingLines) {
    // The job waits a moment on the engine's output thread, so the pollers see it busy and then
    // idle: a job that is over before the first tick leaves its later timing lines untaken.
    environment.set("VESK_ENGINE_OUTPUT_DELAY_MS", "300");
    initialize();
    createReady();
    // A network printer with the system ink and its draft quality, as the printer setup makes it.
    const QString printer = wrapper->createUserPrinter({.driverRef = "driver:vesk-film-a3-tcp",
                                                        .name = "Film printer",
                                                        .tcpHost = "127.0.0.1",
                                                        .tcpPort = 9});
    wrapper->selectTypedPreset(0, printer);
    wrapper->selectTypedPreset(1, QStringLiteral("system:vesk-film-ink"));
    wrapper->selectTypedPreset(2, QStringLiteral("system:tcp-draft"));
    importSmallPage(QColor(200, 40, 90));

    test::ConsoleCapture console;
    QSignalSpy progress(wrapper->progressStream(), &ffi::ProgressStreamController::valueAdded);
    const QString file = roots.filePath("a.prn");
    EXPECT_EQ(wrapper->savePrn(file), "");
    // Waited for by what the pollers report, not by how long the job should take: on a loaded
    // machine it takes seconds. The engine goes idle, the readings end at 100 (the last one
    // 300 ms after the tick that finds it idle) and the drains bring one line for each stage.
    const auto timing = [&] { return console.lines.filter(QStringLiteral("Print timing: job ")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wrapper->isBusy(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return progress.size() >= 2 && progress.last().at(0).toDouble() == 100; }, 10000))
        << "last reading " << (progress.isEmpty() ? -1 : progress.last().at(0).toDouble());
    ASSERT_TRUE(QTest::qWaitFor([&] { return timing().size() >= 5; }, 10000))
        << console.lines.join('\n').toStdString();
    EXPECT_EQ(wrapper->status(), "Print job sent: a.prn");
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(timing().size(), 5) << console.lines.join('\n').toStdString();
}
