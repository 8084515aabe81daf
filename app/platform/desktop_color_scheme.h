// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QObject>
#include <QVariant>

class QDBusVariant;

namespace vesk::platform {

// The desktop's preferred colour scheme: org.freedesktop.appearance color-scheme, 1 for dark
// and 2 for light; any other value, no answer, or no portal at all means no preference.
enum class ColorScheme { noPreference, dark, light };

// The portal's value, unwrapped from as many D-Bus variants as it arrives in.
ColorScheme colorSchemeFromPortalValue(const QVariant& value);

// Follows the desktop portal's setting over the session bus. The answer arrives
// asynchronously; until then, and without a bus or portal, there is no preference.
class DesktopColorScheme : public QObject {
    Q_OBJECT

public:
    // Without queryPortal nothing is asked and only setScheme() changes the value.
    explicit DesktopColorScheme(bool queryPortal = true, QObject* parent = nullptr);

    ColorScheme scheme() const noexcept { return _scheme; }
    bool prefersDark() const noexcept { return _scheme == ColorScheme::dark; }
    // Emits changed() when the value differs.
    void setScheme(ColorScheme scheme);

signals:
    void changed();

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    ColorScheme _scheme = ColorScheme::noPreference;
};

}  // namespace vesk::platform
