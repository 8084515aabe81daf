// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "maintenance_engine.h"

#include <stdexcept>

namespace vesk::test {

namespace {

// The engine functions below are plain function pointers and cannot carry an object, so they reach
// the fake's state through this pointer.
MaintenanceEngine* g_current = nullptr;

MaintenanceEngine& maintenance() {
    return MaintenanceEngine::current();
}

char* handOut(const std::string& text) {
    return FakeEngine::current().handOut(text);
}

}  // namespace

MaintenanceEngine::MaintenanceEngine(FakeEngine& engine) {
    // Checked before the pointer is set, so a refused second instance leaves the first one
    // registered. A constructor that throws runs no destructor, so the pointer is not cleared
    // either.
    if (g_current != nullptr) {
        throw std::logic_error("one maintenance engine at a time");
    }
    g_current = this;
    using RC = RipController*;
    // The unary plus turns each lambda into a function pointer, which works only while it captures
    // nothing.
    engine.define({
        {"rip_controller_maintenance_actions",
         symbolAddress(+[](RC) { return maintenance().actions; })},
        {"rip_controller_timed_cleaning_hours",
         symbolAddress(+[](RC) { return maintenance().hours; })},
        {"rip_controller_set_timed_cleaning_hours", symbolAddress(+[](RC, double hours) {
             MaintenanceEngine& m = maintenance();
             if (m.hoursAnswer.empty()) {
                 m.hours = hours;
             }
             return handOut(m.hoursAnswer);
         })},
        {"rip_controller_run_maintenance", symbolAddress(+[](RC, char* action) {
             MaintenanceEngine& m = maintenance();
             // Recorded ahead of the busy check: two requests in a row leave two entries in asked
             // but one in ran.
             m.asked.emplace_back(action);
             if (m.busy) {
                 return handOut(m.busyAnswer);
             }
             m.ran.emplace_back(action);
             m.busy = true;
             return handOut(m.runAnswer);
         })},
        {"rip_controller_is_busy", symbolAddress(+[](RC) { return maintenance().busy; })},
    });
}

MaintenanceEngine::~MaintenanceEngine() {
    // Clearing the pointer lets the next test create its own instance.
    g_current = nullptr;
}

MaintenanceEngine& MaintenanceEngine::current() {
    if (g_current == nullptr) {
        throw std::logic_error("no maintenance engine");
    }
    return *g_current;
}

}  // namespace vesk::test
