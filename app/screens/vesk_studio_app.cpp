// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/vesk_studio_app.h"

#include <QCoreApplication>

#include "core/task.h"
#include "l10n/app_language.h"
#include "models/app_state.h"
#include "platform/desktop_color_scheme.h"
#include "widgets/theme.h"
#include "widgets/wheel_focus_rule.h"

namespace vesk::screens {

// Carries the theme mode and locale override of the state into the active theme and language.
// Changes of the state and of the desktop's colour scheme both lead to the same apply(). The first
// call runs outside core::runGuarded, so an exception from it leaves the constructor.
VeskStudioApp::VeskStudioApp(models::AppState& state, l10n::AppLanguage& language,
                             platform::DesktopColorScheme& desktop, QObject* parent)
    : QObject(parent), _state(&state), _language(language), _desktop(desktop) {
    const auto guarded = [this] { core::runGuarded([this] { apply(); }); };
    connect(&state, &models::AppState::changed, this, guarded);
    connect(&desktop, &platform::DesktopColorScheme::changed, this, guarded);
    if (QCoreApplication* application = QCoreApplication::instance()) {
        widgets::installWheelFocusRule(*application);
    }
    apply();
}

void VeskStudioApp::apply() {
    // The desktop can still signal after the state is gone; the last theme then stays.
    if (!_state) {
        return;
    }
    const models::ThemeMode mode = _state->themeMode();
    // The desktop counts only in system mode: light stays light on a dark desktop.
    const bool dark = mode == models::ThemeMode::dark ||
                      (mode == models::ThemeMode::system && _desktop.prefersDark());
    // Empty before the first run, and so unequal to either value.
    if (_appliedDark != dark) {
        _appliedDark = dark;
        widgets::Theme::apply(widgets::Theme::standard(dark ? widgets::Brightness::dark
                                                            : widgets::Brightness::light));
    }
    const std::optional<l10n::AppLocale>& locale = _state->localeOverride();
    if (_appliedLocale != locale) {
        _appliedLocale = locale;
        _language.install(locale);
    }
}

}  // namespace vesk::screens
