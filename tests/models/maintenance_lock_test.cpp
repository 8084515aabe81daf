// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/maintenance_lock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace vesk;

namespace {

// Checks when an unlock survives a printer sync and how often the lock notifies. Going from action
// bits 3 to 1 keeps it unlocked, while no bits, another preset or another class lock it again.
// Each sync that changes something gives one signal, even when it also ends the unlock.
TEST(MaintenanceLockTest, AVisitEndsWithAnotherPrinterOrClassOrWhenHidden) {
    struct Step {
        int bits;
        const char* preset;
        const char* printerClass;
        bool unlockedAfter;
        bool notified;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;  // each after an unlock of a visible printer "user:a"
    };
    const std::vector<Case> cases = {
        {"nothing changed", {{3, "user:a", "vesk_original", true, false}}},
        {"other action bits", {{1, "user:a", "vesk_original", true, true}}},
        {"no action bits", {{0, "user:a", "vesk_original", false, true}}},
        {"another printer", {{3, "user:b", "vesk_original", false, true}}},
        {"another class", {{3, "user:a", "custom", false, true}}},
    };
    for (const Case& c : cases) {
        models::MaintenanceLock lock;
        lock.syncPrinter(3, "user:a", "vesk_original");
        ASSERT_TRUE(lock.visible());
        lock.unlock();
        for (const Step& step : c.steps) {
            // Created after the unlock, so it counts only the signals of this sync.
            QSignalSpy changed(&lock, &core::Observable::changed);
            lock.syncPrinter(step.bits, step.preset, step.printerClass);
            EXPECT_EQ(lock.unlocked(), step.unlockedAfter) << c.name;
            EXPECT_EQ(changed.count(), step.notified ? 1 : 0) << c.name;
        }
    }
}

TEST(MaintenanceLockTest, UnlockAndLockNotifyOnlyWhenTheyChangeSomething) {
    models::MaintenanceLock lock;
    EXPECT_FALSE(lock.visible());
    QSignalSpy changed(&lock, &core::Observable::changed);
    lock.lock();
    lock.unlock();
    lock.unlock();
    // The repeated unlock does not count as a new one, so two calls leave the generation at 1.
    EXPECT_EQ(lock.unlockGeneration(), 1);
    lock.lock();
    lock.lock();
    // One signal from the first unlock and one from the lock after it; the opening lock() and the
    // repeated calls add none.
    EXPECT_EQ(changed.count(), 2);
    lock.unlock();
    EXPECT_EQ(lock.unlockGeneration(), 2);
    lock.syncPrinter(3, "", "custom");
    EXPECT_FALSE(lock.visible());
}

}  // namespace
