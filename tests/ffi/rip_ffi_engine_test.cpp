// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The wrapper against the built stand-in engine.
#include <QCoreApplication>
#include <QThread>

#include "built_engine_test.h"
#include "core/errors.h"

using namespace vesk;
using ffi::RuntimeReadiness;

using EngineIntegrationTest = test::BuiltEngineTest;

TEST_F(EngineIntegrationTest, InitializesCreatesAndReportsReadinessOnTheEventLoop) {
    // The start stays in its last step until the listener, attached once the creation has been
    // polled, is there; a retry then ends it.
    environment.set("VESK_ENGINE_READINESS", "stuck");
    initialize();
    EXPECT_EQ(log.lines().size(), 3);
    EXPECT_EQ(log.events(3),
              (QStringList{"ffi.library.open.begin | " + kLibrary, "ffi.library.open.complete",
                           "ffi.symbol_binding.complete"}));

    const auto created = create();
    ASSERT_FALSE(created->error) << created->errorText().toStdString();
    std::vector<RuntimeReadiness> seen;
    bool onEventLoop = true;
    wrapper->onRuntimeReadinessChanged([&] {
        // Once a call arrives on another thread the flag stays false, so a later correct call
        // cannot hide it.
        onEventLoop =
            onEventLoop && QThread::currentThread() == QCoreApplication::instance()->thread();
        // The callback carries no value, so the state is read from the wrapper at the moment of
        // the call.
        seen.push_back(wrapper->runtimeReadiness());
    });
    EXPECT_NE(wrapper->runtimeReadiness(), RuntimeReadiness::ready);
    // Cleared before the retry, so that the new attempt no longer finds the setting that held the
    // first one back.
    environment.set("VESK_ENGINE_READINESS", std::nullopt);
    wrapper->retryRuntimeInitialization();
    // Waits on what the listener recorded, not on the wrapper's state, so the notification itself
    // is known to have arrived.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !seen.empty() && seen.back() == RuntimeReadiness::ready; }, 60000));
    EXPECT_TRUE(onEventLoop);
    EXPECT_EQ(wrapper->runtimeReadiness(), RuntimeReadiness::ready);
    EXPECT_EQ(wrapper->status(), "");
    EXPECT_FALSE(wrapper->isBusy());
    wrapper->dispose();
}

TEST_F(EngineIntegrationTest, AnotherInterfaceVersionIsRefused) {
    environment.set("VESK_ENGINE_ABI_VERSION", "33");
    const auto outcome = await(wrapper->initialize());
    // Rethrown so that the exception's type is checked along with its message; anything else is
    // reported as a failure with its text.
    try {
        std::rethrow_exception(outcome->error);
    } catch (const core::UnsupportedError& error) {
        EXPECT_EQ(error.message(), "Vesk Studio native ABI 33 is incompatible; expected ABI 34.");
    } catch (...) {
        ADD_FAILURE() << outcome->errorText().toStdString();
    }
}

// The three settings are made through the first controller and read through the second, so they
// cannot live in the controller itself.
TEST_F(EngineIntegrationTest, PreferencesOutliveTheController) {
    initialize();
    ASSERT_FALSE(create()->error);
    wrapper->setThemeMode("dark");
    wrapper->setLanguage("ja");
    wrapper->setUnitSystem("imperial");
    ASSERT_FALSE(create()->error);  // disposes the first controller on its way in
    EXPECT_EQ(wrapper->themeMode(), "dark");
    EXPECT_EQ(wrapper->language(), "ja");
    EXPECT_EQ(wrapper->unitSystem(), "imperial");
}

TEST_F(EngineIntegrationTest, ADegradedStartCarriesItsTextAndCanBeRetried) {
    environment.set("VESK_ENGINE_READINESS", "degraded,5");
    initialize();
    ASSERT_FALSE(create()->error);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return wrapper->runtimeReadiness() == RuntimeReadiness::degraded; }, 10000));
    EXPECT_EQ(wrapper->runtimeReadinessError(), "Driver catalogue could not be loaded.");
    int changes = 0;
    // Attached after the degraded state was reached, so the count covers what happens from the
    // retry on.
    wrapper->onRuntimeReadinessChanged([&] { ++changes; });
    wrapper->retryRuntimeInitialization();
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes >= 4; }, 10000));
}

TEST_F(EngineIntegrationTest, DisposingDuringASlowCreationLeavesNothingBehind) {
    environment.set("VESK_ENGINE_CREATE_DELAY_MS", "60000");
    initialize();
    auto creation = test::start(wrapper->createControllerWithRoots(kResourceRoot, user, cache));
    // Real time passes here. At one poll every 50 ms, 120 ms leaves the creation well inside its
    // wait when the disposal comes.
    QTest::qWait(120);
    wrapper->disposeController();
    // The disposal does not end the creation on the spot; the event loop must run until its next
    // wake.
    ASSERT_TRUE(QTest::qWaitFor([&] { return creation->done; }, 60000));
    EXPECT_EQ(creation->errorText(), "Bad state: Native controller initialization was superseded.");
    EXPECT_EQ(log.events().last(), "ffi.controller.initialize.failed");
    // The abandoned creation must not have installed a controller after all.
    EXPECT_THROW(wrapper->status(), core::StateError);
}
