// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <gtest/gtest.h>
#include <thread>

#include <QCoreApplication>
#include <QThread>

#include "core/errors.h"
#include "ffi/rip_ffi_wrapper.h"
#include "ffi_test_support.h"
#include "support/thrown.h"

using namespace vesk;
using ffi::RuntimeReadiness;
using test::WrapperTest;

namespace {

// The engine calls back from a thread of its own.
void callFromEngineThread(RipRuntimeReadinessCallback callback) {
    // Joined before returning, so the callback has finished on the other thread by then. Whatever
    // it queued waits for the test's processEvents, which keeps the tests deterministic.
    std::thread([callback] { callback(nullptr); }).join();
}

}  // namespace

// Code 4 is the degraded state itself; 5 is the first code past the end and -1 the first before
// the start.
TEST(RuntimeReadinessTest, EngineCodesMapByIndexAndAnythingElseIsDegraded) {
    const std::vector<std::pair<std::int32_t, RuntimeReadiness>> cases = {
        {0, RuntimeReadiness::loadingSettings},
        {1, RuntimeReadiness::startingWorker},
        {2, RuntimeReadiness::loadingDriverCatalog},
        {3, RuntimeReadiness::ready},
        {4, RuntimeReadiness::degraded},
        {5, RuntimeReadiness::degraded},
        {7, RuntimeReadiness::degraded},
        {-1, RuntimeReadiness::degraded},
    };
    for (const auto& [code, readiness] : cases) {
        EXPECT_EQ(ffi::runtimeReadinessFromCode(code), readiness) << code;
    }
    EXPECT_EQ(ffi::toString(RuntimeReadiness::loadingDriverCatalog),
              "RuntimeReadiness.loadingDriverCatalog");
}

using ReadinessTest = WrapperTest;

// Checked in two states, first without bindings and then bound without a controller. Unlike the
// guarded operations further down, these calls do not throw in either.
TEST_F(ReadinessTest, WithoutAControllerItIsReadyAndSilent) {
    EXPECT_EQ(wrapper->runtimeReadiness(), RuntimeReadiness::ready);
    EXPECT_EQ(wrapper->runtimeReadinessError(), "");
    wrapper->retryRuntimeInitialization();
    initialize();
    EXPECT_EQ(wrapper->runtimeReadiness(), RuntimeReadiness::ready);
    // The engine must not see a registration while there is no controller to register for.
    wrapper->onRuntimeReadinessChanged([] {});
    EXPECT_TRUE(engine.registrations.empty());
    EXPECT_EQ(engine.calls["rip_controller_retry_runtime_initialization"], 0);
}

TEST_F(ReadinessTest, ReadsTheEngineStateAndItsErrorText) {
    initializeAndCreate();
    for (const std::int32_t code : {7, -1, 4}) {
        engine.readinessCode = code;
        EXPECT_EQ(wrapper->runtimeReadiness(), RuntimeReadiness::degraded) << code;
    }
    engine.readinessError = "catalogue missing";
    EXPECT_EQ(wrapper->runtimeReadinessError(), "catalogue missing");
    // The engine now gives no text at all, which reads as an empty one.
    engine.readinessError.reset();
    EXPECT_EQ(wrapper->runtimeReadinessError(), "");
    wrapper->retryRuntimeInitialization();
    EXPECT_EQ(engine.calls["rip_controller_retry_runtime_initialization"], 1);
}

TEST_F(ReadinessTest, EngineCallbacksReachTheListenerOnTheEventLoop) {
    initializeAndCreate();
    // Holds the thread of each delivery, so one comparison at the end checks both where the
    // listener ran and how often.
    std::vector<QThread*> deliveries;
    wrapper->onRuntimeReadinessChanged([&] { deliveries.push_back(QThread::currentThread()); });
    ASSERT_EQ(engine.registrations.size(), 2u);  // the earlier registration removed first
    EXPECT_EQ(engine.registrations[0], nullptr);
    const RipRuntimeReadinessCallback callback = engine.registrations[1];
    ASSERT_NE(callback, nullptr);

    // Two calls must become two deliveries; they are not merged while they wait in the queue.
    callFromEngineThread(callback);
    callFromEngineThread(callback);
    EXPECT_TRUE(deliveries.empty());  // queued, never run on the engine's thread
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries, (std::vector<QThread*>{QCoreApplication::instance()->thread(),
                                                 QCoreApplication::instance()->thread()}));
}

// The expected counts are 0 and 1. A call through the old callback is dropped, not passed on to
// the newer listener, which would make the second count 2.
TEST_F(ReadinessTest, ALaterRegistrationReplacesTheEarlierListener) {
    initializeAndCreate();
    int first = 0;
    int second = 0;
    wrapper->onRuntimeReadinessChanged([&] { ++first; });
    const RipRuntimeReadinessCallback old = engine.registrations.back();
    wrapper->onRuntimeReadinessChanged([&] { ++second; });
    const RipRuntimeReadinessCallback current = engine.registrations.back();

    callFromEngineThread(old);
    callFromEngineThread(current);
    QCoreApplication::processEvents();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

// Covers a call already queued when the controller goes and a call that comes after it. Dropping
// the registration in the engine would not be enough for either, so the wrapper has to discard
// them itself.
TEST_F(ReadinessTest, NothingReachesTheListenerAfterDisposal) {
    initializeAndCreate();
    int calls = 0;
    wrapper->onRuntimeReadinessChanged([&] { ++calls; });
    const RipRuntimeReadinessCallback callback = engine.registrations.back();
    callFromEngineThread(callback);  // queued before the disposal
    wrapper->disposeController();
    callFromEngineThread(callback);  // a straggler after it
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);

    callFromEngineThread(callback);
    // The wrapper goes between the call and the event processing, so nothing that is still queued
    // may refer to it.
    wrapper.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

// Creation does not register a listener that was set earlier, so a caller has to set its listener
// after the controller exists.
TEST_F(ReadinessTest, AListenerStoredBeforeCreationIsDroppedByIt) {
    initialize();
    int calls = 0;
    wrapper->onRuntimeReadinessChanged([&] { ++calls; });
    const auto outcome = create();
    ASSERT_FALSE(outcome->error);
    EXPECT_TRUE(engine.registrations.empty());
}

using StatusAndPreferencesTest = WrapperTest;

// The bindings are checked before the controller, so each operation is run once in each state and
// must name the first thing that is lacking.
TEST_F(StatusAndPreferencesTest, GuardedOperationsNeedBindingsAndAController) {
    const std::vector<std::function<void()>> operations = {
        [&] { wrapper->status(); },
        [&] { wrapper->isBusy(); },
        [&] { wrapper->printProgressPercent(); },
        [&] { wrapper->unitSystem(); },
        [&] { wrapper->language(); },
        [&] { wrapper->themeMode(); },
        [&] { wrapper->setUnitSystem("metric"); },
        [&] { wrapper->setLanguage("de"); },
        [&] { wrapper->setThemeMode("dark"); },
    };
    // The order matters: the first pass runs unbound, and the initialize call at its end leads to
    // the second state, bound but without a controller.
    for (const char* expected : {"FFI not initialized", "Controller not created"}) {
        for (const auto& operation : operations) {
            EXPECT_EQ(test::thrownMessage<core::StateError>(operation), expected);
        }
        if (QString(expected) == "FFI not initialized") {
            initialize();
        }
    }
    // The three setters were refused as well, so no preference may have reached the engine.
    EXPECT_TRUE(engine.stored.empty());
}

TEST_F(StatusAndPreferencesTest, ReadsAndStoresThroughTheEngine) {
    initializeAndCreate();
    engine.status = "Printing page 1";
    // A preference without a text reads as an empty string, as the unit shows below.
    engine.preferences = {{"theme", "dark"}, {"language", "zh-TW"}, {"unit", std::nullopt}};
    EXPECT_EQ(wrapper->status(), "Printing page 1");
    EXPECT_TRUE(wrapper->isBusy());
    EXPECT_EQ(wrapper->printProgressPercent(), 42.5);
    EXPECT_EQ(wrapper->themeMode(), "dark");
    EXPECT_EQ(wrapper->language(), "zh-TW");
    EXPECT_EQ(wrapper->unitSystem(), "");

    wrapper->setThemeMode("light");
    wrapper->setLanguage("日本語");
    // An empty text is a value like any other and must be stored, not skipped.
    wrapper->setUnitSystem("");
    EXPECT_EQ(engine.stored, (std::map<std::string, std::string>{
                                 {"theme", "light"}, {"language", "日本語"}, {"unit", ""}}));
}

TEST_F(StatusAndPreferencesTest, AMalformedEngineTextIsReleasedAndReportedAsAFormatError) {
    initializeAndCreate();
    // In UTF-8 the byte C3 must be followed by a continuation byte, and 28 is not one. The text
    // therefore starts well and fails in the middle.
    engine.status = std::string("ok\xc3\x28");
    EXPECT_THROW(wrapper->status(), core::FormatException);
    // The exception must not skip the release, or the text would stay with the application.
    EXPECT_EQ(engine.outstandingTexts(), 0u);
}
