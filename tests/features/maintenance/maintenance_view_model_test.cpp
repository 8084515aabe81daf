// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The maintenance page's logic over the real lock, print settings and application state, on the
// fake engine with its maintenance functions.
#include "features/maintenance/logic/maintenance_view_model.h"

#include <gtest/gtest.h>

#include "maintenance_engine.h"
#include "models/maintenance_lock.h"
#include "models/print_settings_model.h"
#include "models_test_support.h"

using namespace vesk;
using maintenance::MaintenanceViewModel;

namespace {

// Joins the shared models fixture to a maintenance engine, one lock and a view model built anew
// for each test. A test changes the engine's fields or the lock, then checks what the model
// answers and what the engine recorded as run.
class MaintenanceViewModelTest : public test::ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        initializeState();
        // The model takes pointers to the settings and the state, which are ready only after the
        // two steps above; hence an optional filled here instead of a plain member.
        model.emplace(lock, &*settings, state.get());
        // Names the printer but does not unlock: a test starts locked and has to call unlock()
        // before an action can run.
        lock.syncPrinter(7, "user:p", "vesk_original");
    }

    void TearDown() override {
        // The model goes first, since it was given pointers to settings and state that belong to
        // the base fixture.
        model.reset();
        ModelsTest::TearDown();
    }

    // Runs the action to its end; the answer, or "<nothing>" when nothing ran.
    std::string run(const QString& action, MaintenanceViewModel::Confirmation confirm = {}) {
        // Two optionals are nested here: the outer one is the coroutine's result, the inner one
        // the model's answer. Both empty forms become "<nothing>", so the check on done is what
        // tells a refused action from a coroutine that never finished.
        const auto outcome = test::drive(scheduler, model->run(action, std::move(confirm)));
        EXPECT_TRUE(outcome->done);
        return outcome->value && *outcome->value ? (*outcome->value)->toStdString() : "<nothing>";
    }

    // An idle engine, nothing run yet, and an unlocked visit of the printer.
    void freshVisit() {
        // The flag is cleared before refreshStatus() so that the state takes up the idle engine.
        // The printer is then named again because a case may have moved the lock to another one,
        // and unlock() comes last because a change of printer ends the visit.
        maintenance.busy = false;
        maintenance.ran.clear();
        state->refreshStatus();
        lock.syncPrinter(7, "user:p", "vesk_original");
        lock.unlock();
    }

    test::MaintenanceEngine maintenance{engine};
    models::MaintenanceLock lock;
    std::optional<MaintenanceViewModel> model;
};

TEST_F(MaintenanceViewModelTest, TheEngineBitsDecideTheActionsAndTheCleaningFields) {
    struct Case {
        int bits;
        QStringList ids;
        bool fields;
    };
    // The numbers are sums of bits: 5 is 1 + 4 and offers the nozzle check and power cleaning,
    // while 2 alone offers head cleaning. The cleaning fields follow bit 2, so they show for 2 and
    // 7 but not for 0 and 5. Comparing whole lists also fixes the order of the actions.
    for (const Case& c : {Case{0, {}, false}, Case{5, {"nozzle_check", "power_cleaning"}, false},
                          Case{2, {"head_cleaning"}, true},
                          Case{7, {"nozzle_check", "head_cleaning", "power_cleaning"}, true}}) {
        maintenance.actions = c.bits;
        QStringList ids;
        for (const maintenance::MaintenanceAction& action : model->actions()) {
            ids.append(action.id);
        }
        EXPECT_EQ(ids, c.ids) << c.bits;
        EXPECT_EQ(model->showsCleaningFields(), c.fields) << c.bits;
    }

    // Without the two models there is nothing to run or to set.
    MaintenanceViewModel bare(lock, nullptr, nullptr);
    // Unlocked first, so that the lock cannot be the reason why the bare model offers and runs
    // nothing.
    lock.unlock();
    EXPECT_TRUE(bare.actions().isEmpty());
    EXPECT_FALSE(bare.showsCleaningFields());
    EXPECT_FALSE(bare.busy());
    EXPECT_EQ(bare.areaUnit().symbol, "m²");
    const auto outcome = test::drive(scheduler, bare.run("nozzle_check", {}));
    EXPECT_FALSE(outcome->value->has_value());
}

TEST_F(MaintenanceViewModelTest, TheWhiteAreaIsShownInSquareMetresOrSquareFeet) {
    struct Case {
        QString unitSystem;
        QString symbol;
        double shown;
        double maximum;
        double entered;
        std::int32_t stored;
    };
    // Areas are stored in whole square millimetres. One square metre is 1,000,000 of them, so 2.5
    // is stored as 2500000; one square foot is 304.8 × 304.8 = 92903.04, stored as 92903. The
    // 1,000,000 set in the loop therefore reads 10.7639 in feet, and the maximum of 100 m² reads
    // 1076.39.
    const std::vector<Case> cases = {
        {"metric", "m²", 1.0, 100.0, 2.5, 2500000},
        {"imperial", "ft²", 10.7639, 1076.39, 1.0, 92903},
    };
    for (const Case& c : cases) {
        state->setUnitSystem(c.unitSystem);
        // Set again in each round, because the round before ended by storing a different area.
        settings->setAutoHeadCleanWhiteAreaMM2(1000000);
        EXPECT_EQ(model->areaUnit().symbol, c.symbol);
        EXPECT_NEAR(model->whiteArea(), c.shown, 0.0001) << c.unitSystem.toStdString();
        EXPECT_NEAR(model->whiteAreaMaximum(), c.maximum, 0.01) << c.unitSystem.toStdString();
        EXPECT_EQ(model->setWhiteArea(c.entered), "");
        EXPECT_EQ(test::ModelEngine::current().lastWhiteArea, c.stored)
            << c.unitSystem.toStdString();
    }
    // A refusal comes back as the setter's answer and the hours keep their old value, here 0; an
    // empty answer means the value was taken.
    maintenance.hoursAnswer = "error: The interval is out of range.";
    EXPECT_EQ(model->setTimedCleaningHours(5), "error: The interval is out of range.");
    EXPECT_EQ(model->timedCleaningHours(), 0);
    maintenance.hoursAnswer.clear();
    EXPECT_EQ(model->setTimedCleaningHours(12.5), "");
    EXPECT_EQ(model->timedCleaningHours(), 12.5);
}

TEST_F(MaintenanceViewModelTest, AnActionRunsInAnUnlockedVisitAndNeverTwiceAtOnce) {
    EXPECT_EQ(run("head_cleaning"), "<nothing>") << "locked";
    lock.unlock();
    // The answer says that the job was sent, not that it is finished: the engine is still busy in
    // the checks that follow.
    EXPECT_EQ(run("head_cleaning"), "Sending printer maintenance...");
    // A second press before the engine is done: the engine's busy flag is read at once, so the
    // page sends nothing and keeps its buttons off.
    EXPECT_TRUE(model->busy());
    EXPECT_FALSE(model->actionsEnabled());
    EXPECT_FALSE(model->fieldsEnabled());
    EXPECT_EQ(run("head_cleaning"), "<nothing>");
    EXPECT_EQ(maintenance.ran, std::vector<std::string>({"head_cleaning"}));
    EXPECT_EQ(maintenance.asked.size(), 1u);

    // The test ends the job itself: it clears the engine's flag, then lets the state read it,
    // after which the buttons come back.
    maintenance.busy = false;
    state->refreshStatus();
    EXPECT_TRUE(model->actionsEnabled());
    EXPECT_EQ(run("nozzle_check"), "Sending printer maintenance...");
    EXPECT_FALSE(model->inFlight());

    // No controller: the failure's text is the answer, and the page stays usable.
    maintenance.busy = false;
    // The engine has to be idle again before the controller goes, or the next run would be refused
    // as busy and never reach the failure under test.
    state->refreshStatus();
    wrapper->disposeController();
    EXPECT_EQ(run("nozzle_check"), "Bad state: Controller not created");
    EXPECT_FALSE(model->inFlight());
}

TEST_F(MaintenanceViewModelTest, PowerCleaningGoesAheadOnlyWhenConfirmedInTheSameVisit) {
    struct Case {
        const char* name;
        bool answer;
        std::function<void(models::MaintenanceLock&)> meanwhile;
        bool runs;
    };
    // Each "meanwhile" runs while the question is open, before its answer is returned. Locking and
    // unlocking again leaves the lock open, so that case fails a model that only asks whether the
    // page is unlocked now; the visit must be the one in which the action was pressed.
    const std::vector<Case> cases = {
        {"declined", false, [](auto&) {}, false},
        {"confirmed", true, [](auto&) {}, true},
        {"locked meanwhile", true, [](auto& l) { l.lock(); }, false},
        {"another visit meanwhile", true,
         [](auto& l) {
             l.lock();
             l.unlock();
         },
         false},
        {"another printer meanwhile", true,
         [](auto& l) { l.syncPrinter(7, "user:other", "vesk_original"); }, false},
    };
    for (const Case& c : cases) {
        freshVisit();
        int asked = 0;
        std::optional<std::string> second;
        // The references to asked and second stay valid because run() drives the action to its end
        // before it returns. The inner press is driven to its end too, while the outer one still
        // waits for its answer.
        const std::string answer = run("power_cleaning", [&, c]() -> QCoro::Task<bool> {
            ++asked;
            // A press while the question is open sends nothing and asks nothing.
            second = run("power_cleaning", [&]() -> QCoro::Task<bool> {
                ++asked;
                co_return true;
            });
            c.meanwhile(lock);
            co_return c.answer;
        });
        // Both questions count into the same variable, so a second question would show here as 2.
        EXPECT_EQ(asked, 1) << c.name;
        EXPECT_EQ(second, "<nothing>") << c.name;
        EXPECT_EQ(maintenance.ran.size(), c.runs ? 1u : 0u) << c.name;
        EXPECT_EQ(answer, c.runs ? "Sending printer maintenance..." : "<nothing>") << c.name;
        EXPECT_FALSE(model->inFlight()) << c.name;
    }
    // Other actions are not asked about.
    freshVisit();
    int asked = 0;
    // The question would answer no, so the recorded nozzle check also proves that its answer was
    // not needed.
    run("nozzle_check", [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    });
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(maintenance.ran, std::vector<std::string>({"nozzle_check"}));
}

}  // namespace
