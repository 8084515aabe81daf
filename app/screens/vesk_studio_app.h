// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QObject>
#include <QPointer>

#include "l10n/app_locale.h"

namespace vesk::l10n {
class AppLanguage;
}
namespace vesk::models {
class AppState;
}
namespace vesk::platform {
class DesktopColorScheme;
}

namespace vesk::screens {

// The application root's settings taken from AppState: the standard light or dark theme by the
// theme mode (system follows the desktop's colour scheme) and the interface locale through
// AppLanguage. Each is applied at once and again only when it actually changes, so status and
// progress notifications cost a comparison.
class VeskStudioApp : public QObject {
    Q_OBJECT

public:
    VeskStudioApp(models::AppState& state, l10n::AppLanguage& language,
                  platform::DesktopColorScheme& desktop, QObject* parent = nullptr);

private:
    void apply();

    QPointer<models::AppState> _state;
    l10n::AppLanguage& _language;
    platform::DesktopColorScheme& _desktop;
    std::optional<bool> _appliedDark;
    std::optional<std::optional<l10n::AppLocale>> _appliedLocale;
};

}  // namespace vesk::screens
