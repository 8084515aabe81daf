// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <gtest/gtest.h>
#include <memory>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "core/qt_scheduler.h"
#include "diagnostics/trace_log.h"
#include "ffi/dynamic_library.h"
#include "ffi/rip_ffi_wrapper.h"
#include "records/print_settings.h"
#include "support/coro_test.h"

namespace vesk::test {

// The wrapper over the built stand-in engine, found as the application finds it (../lib beside
// bin/), over the build's resource root with fresh user and cache roots, a private startup log
// and the real clock. Engine knobs go into `environment` before the engine reads them.
class BuiltEngineTest : public testing::Test {
protected:
    static inline const QString kExecutable = QStringLiteral(VESK_BUILD_ROOT "/bin/vesk-studio");
    static inline const QString kLibrary =
        QStringLiteral(VESK_BUILD_ROOT "/lib/libvesk_rip_ffi.so");
    static inline const QString kResourceRoot = QStringLiteral(VESK_BUILD_ROOT "/config");

    void TearDown() override { wrapper.reset(); }

    // Runs the task on the event loop until it ends.
    template <typename T>
    std::shared_ptr<Outcome<T>> await(QCoro::Task<T> task) {
        auto outcome = start(std::move(task));
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 30000));
        return outcome;
    }

    void initialize() {
        const auto outcome = await(wrapper->initialize());
        ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    }

    std::shared_ptr<Outcome<void>> create() {
        return await(wrapper->createControllerWithRoots(kResourceRoot, user, cache));
    }

    // A controller whose runtime has become ready.
    void createReady() {
        const auto created = create();
        ASSERT_FALSE(created->error) << created->errorText().toStdString();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return wrapper->runtimeReadiness() == ffi::RuntimeReadiness::ready; }, 10000));
    }

    // A network printer on this machine, from the catalogue's raw TCP driver with its own
    // channels and standard quality.
    QString createTcpPrinter() {
        return wrapper->createUserPrinter({"driver:vesk-film-a3-tcp",
                                           "Press",
                                           "",
                                           {"C", "M", "Y", "K", "W", "W"},
                                           "tcp-standard",
                                           "127.0.0.1",
                                           9100});
    }

    // A 16 × 16 pixel artwork of one colour imported as a page, 5 × 5 mm on a 10 × 10 mm page:
    // quick to print.
    void importSmallPage(const QColor& colour) {
        const QString artwork = roots.filePath("small-page.png");
        QImage art(16, 16, QImage::Format_RGB32);
        art.fill(colour);
        ASSERT_TRUE(art.save(artwork));
        ASSERT_EQ(wrapper->importFile(artwork), "");
        records::PrintSettings settings = wrapper->getSettings();
        settings.pageWidthMM = 10;
        settings.pageHeightMM = 10;
        settings.imageWidthMM = 5;
        settings.imageHeightMM = 5;
        ASSERT_TRUE(wrapper->applySettings(settings));
    }

    TraceLog log;
    ScopedEnvironment environment;
    QTemporaryDir roots;
    QString user = roots.path() + "/user";
    QString cache = roots.path() + "/cache";
    core::QtScheduler scheduler;
    std::unique_ptr<ffi::RipFfiWrapper> wrapper = std::make_unique<ffi::RipFfiWrapper>(
        scheduler, nullptr,
        ffi::RipLibraryLoader{[] { return kExecutable; }, &ffi::openDynamicLibrary});
};

}  // namespace vesk::test
