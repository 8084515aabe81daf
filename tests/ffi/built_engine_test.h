// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <gtest/gtest.h>
#include <memory>

#include <QTemporaryDir>
#include <QTest>

#include "core/qt_scheduler.h"
#include "diagnostics/trace_log.h"
#include "ffi/dynamic_library.h"
#include "ffi/rip_ffi_wrapper.h"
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
