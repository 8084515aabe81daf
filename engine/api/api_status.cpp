// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Status, busy flag, progress and the application's stored preferences. The getters only read
// atomics or copy under a short lock, so they never wait for engine work. A preference that is
// not UTF-8, or not one line, is not stored.
#include "api/engine_exports.h"
#include "api/export_guard.h"
#include "controller.h"
#include "text/engine_text.h"

using vesk::engine::copyText;
using vesk::engine::guarded;
using vesk::engine::readText;

namespace {

constexpr const char* kThemeMode = "theme_mode";
constexpr const char* kLanguage = "language";
constexpr const char* kUnitSystem = "unit_system";

char* preference(RipController* controller, const char* key, const char* fallback) {
    return guarded(controller, static_cast<char*>(nullptr), [&](RipController& guardedController) {
        return copyText(guardedController.preferences.value(key, fallback));
    });
}

void setPreference(RipController* controller, const char* key, const char* value) {
    if (value != nullptr) {
        guarded(controller, false, [&](RipController& guardedController) {
            return guardedController.preferences.setValue(key, readText(value));
        });
    }
}

}  // namespace

char* rip_controller_get_status(RipController* controller) noexcept {
    return guarded(controller, static_cast<char*>(nullptr), [](RipController& guardedController) {
        return copyText(guardedController.status());
    });
}

bool rip_controller_is_busy(RipController* controller) noexcept {
    return guarded(controller, false,
                   [](RipController& guardedController) { return guardedController.busy.load(); });
}

double rip_controller_print_progress_percent(RipController* controller) noexcept {
    return guarded(controller, 0.0, [](RipController& guardedController) {
        return guardedController.printProgressPercent.load();
    });
}

char* rip_controller_theme_mode(RipController* controller) noexcept {
    return preference(controller, kThemeMode, "system");
}

void rip_controller_set_theme_mode(RipController* controller, char* mode) noexcept {
    setPreference(controller, kThemeMode, mode);
}

char* rip_controller_language(RipController* controller) noexcept {
    return preference(controller, kLanguage, "system");
}

void rip_controller_set_language(RipController* controller, char* language) noexcept {
    setPreference(controller, kLanguage, language);
}

// Empty until the application stores one; it then picks the locale's default itself.
char* rip_controller_unit_system(RipController* controller) noexcept {
    return preference(controller, kUnitSystem, "");
}

void rip_controller_set_unit_system(RipController* controller, char* unitSystem) noexcept {
    setPreference(controller, kUnitSystem, unitSystem);
}
