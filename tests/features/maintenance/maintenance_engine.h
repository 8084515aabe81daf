// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// The engine's maintenance functions on top of the models' fake engine: the action bits, the
// timed-cleaning interval, the actions themselves and the busy flag they raise. The white-area
// setter is the model engine's.

#include <string>
#include <vector>

#include "fake_engine.h"

namespace vesk::test {

struct MaintenanceEngine {
    explicit MaintenanceEngine(FakeEngine& engine);
    MaintenanceEngine(const MaintenanceEngine&) = delete;
    MaintenanceEngine& operator=(const MaintenanceEngine&) = delete;
    ~MaintenanceEngine();
    static MaintenanceEngine& current();

    int actions = 7;
    double hours = 0;
    // "" accepts an interval, which is then stored.
    std::string hoursAnswer;
    // An accepted action answers this and leaves the engine busy until a test clears `busy`;
    // one asked for while busy is refused.
    std::string runAnswer = "Sending printer maintenance...";
    std::string busyAnswer = "error: The printer is busy.";
    bool busy = false;
    // Every action asked for, refused ones too.
    std::vector<std::string> asked;
    std::vector<std::string> ran;
};

}  // namespace vesk::test
