// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// A print file saved through the wrapper and the built stand-in engine, followed by the pollers
// on the real clock.
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>

#include "built_engine_test.h"
#include "console_capture.h"
#include "engine/cmyk_test_profile.h"
#include "ffi/progress_stream_controller.h"
#include "records/print_settings.h"

using namespace vesk;

using PrintingEngineTest = test::BuiltEngineTest;

TEST_F(PrintingEngineTest, ASavedPrintFileIsFollowedToItsEndWithItsTimingLines) {
    const QString profile = roots.filePath("ink.icc");
    const QString artwork = roots.filePath("art.png");
    test::writeCmykTestProfile(profile.toStdString());
    QImage art(16, 16, QImage::Format_ARGB32);
    art.fill(QColor(200, 40, 90));
    ASSERT_TRUE(art.save(artwork));
    // The job waits a moment on the engine's output thread, so the pollers see it busy and then
    // idle: a job that is over before the first tick leaves its later timing lines untaken.
    environment.set("VESK_ENGINE_OUTPUT_DELAY_MS", "300");
    initialize();
    createReady();
    ASSERT_EQ(wrapper->importFile(artwork), "");
    records::PrintSettings settings = wrapper->getSettings();
    settings.printerDriver = QStringLiteral("vesk-film-a3");
    settings.resolution = QStringLiteral("720x720");
    settings.cmykProfilePath = profile;
    settings.pageWidthMM = 10;
    settings.pageHeightMM = 10;
    settings.imageWidthMM = 5;
    settings.imageHeightMM = 5;
    ASSERT_TRUE(wrapper->applySettings(settings));

    test::ConsoleCapture console;
    QSignalSpy progress(wrapper->progressStream(), &ffi::ProgressStreamController::valueAdded);
    const QString file = roots.filePath("a.prn");
    EXPECT_EQ(wrapper->savePrn(file), "");
    // The last reading comes 300 ms after the tick that finds the engine idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.size() >= 2; }, 20000));
    QTest::qWait(400);
    EXPECT_EQ(progress.last().at(0).toDouble(), 100);
    EXPECT_EQ(wrapper->status(), "Print job sent: a.prn");
    EXPECT_TRUE(QFileInfo(file).isFile());
    const QStringList timing = console.lines.filter(QStringLiteral("Print timing: job "));
    EXPECT_EQ(timing.size(), 5) << console.lines.join('\n').toStdString();
}
