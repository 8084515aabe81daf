// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <gtest/gtest.h>
#include <memory>

#include "diagnostics/trace_log.h"
#include "fake_engine.h"
#include "ffi/rip_ffi_wrapper.h"
#include "support/coro_test.h"
#include "support/fake_scheduler.h"

namespace vesk::test {

// A wrapper over the fake engine, a fake clock and a private startup log. Every text the engine
// handed out must have been released exactly once by the end of the test.
class WrapperTest : public testing::Test {
protected:
    void TearDown() override {
        wrapper.reset();
        EXPECT_EQ(engine.outstandingTexts(), 0u) << "engine texts never released";
        EXPECT_EQ(engine.badFrees, 0) << "texts released twice or never handed out";
    }

    void initialize() {
        const auto outcome = drive(scheduler, wrapper->initialize());
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    }

    std::shared_ptr<Outcome<void>> create(core::Duration step = core::Duration(1)) {
        return drive(scheduler,
                     wrapper->createControllerWithRoots(
                         QStringLiteral("/res"), QStringLiteral("/user"), QStringLiteral("/cache")),
                     step);
    }

    void initializeAndCreate() {
        initialize();
        const auto outcome = create();
        ASSERT_TRUE(outcome->done);
        ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    }

    FakeEngine engine;
    TraceLog log;
    FakeScheduler scheduler;
    std::unique_ptr<ffi::RipFfiWrapper> wrapper =
        std::make_unique<ffi::RipFfiWrapper>(scheduler, nullptr, engine.loader());
};

}  // namespace vesk::test
