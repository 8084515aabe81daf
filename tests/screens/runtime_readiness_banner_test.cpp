// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/runtime_readiness_banner.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "l10n/app_strings.h"
#include "models_test_support.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// Puts the banner on top of a model state that reads a fake engine, and checks what the user would
// see. A test sets the engine's readiness code and error text, moves time on so the change can
// reach the banner, then looks at the banner's visibility and at children found by object name.
// The state has to exist before the banner is given it, and is taken away again before the base
// class tears down.
class RuntimeReadinessBannerTest : public test::ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        // Set before initializeState(), so whatever the state reads at start is already code 1,
        // for which the first test expects a hidden banner.
        engine.readinessCode = 1;
        initializeState();
        auto* layout = new QVBoxLayout(&shell);
        layout->addWidget(banner);
        banner->setModel(state.get());
        shell.show();
    }

    void TearDown() override {
        banner->setModel(nullptr);
        ModelsTest::TearDown();
    }

    void readiness(std::int32_t code, std::optional<std::string> error = std::nullopt) {
        engine.readinessCode = code;
        engine.readinessError = std::move(error);
        advance(300ms);
    }

    QLabel* message() { return banner->findChild<QLabel*>("runtime_readiness_message"); }

    QWidget shell;
    // Declared after shell because shell is its parent, and members are built in order; shell also
    // deletes it.
    screens::RuntimeReadinessBanner* banner = new screens::RuntimeReadinessBanner(&shell);
};

TEST_F(RuntimeReadinessBannerTest, ShownOnlyWhileTheWorkerIsDegraded) {
    EXPECT_TRUE(banner->isHidden());
    const QString degraded = l10n::AppStrings::current().runtimeDegradedMessage();

    readiness(4, "catalog.toml:3: expected a table");
    ASSERT_FALSE(banner->isHidden());
    EXPECT_EQ(message()->text(), degraded + "\ncatalog.toml:3: expected a table");
    EXPECT_EQ(message()->textFormat(), Qt::PlainText);

    readiness(4);
    EXPECT_EQ(message()->text(), degraded) << "no second line without an error text";

    readiness(3);
    EXPECT_TRUE(banner->isHidden());
}

TEST_F(RuntimeReadinessBannerTest, RetryAsksTheEngineToStartAgain) {
    readiness(4, "down");
    auto* retry = banner->findChild<QPushButton*>("runtime_readiness_retry");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), l10n::AppStrings::current().retry());
    // No time is moved after this, so the banner can hide only if the click itself leads to a new
    // reading.
    engine.readinessCode = 2;
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(calls("rip_controller_retry_runtime_initialization"), 1);
    EXPECT_TRUE(banner->isHidden()) << "the state is read again at once";
}

}  // namespace
