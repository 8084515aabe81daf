// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "platform/desktop_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vesk::platform {

namespace {

// Tracks one portal setting through two routes that meet in setScheme(): a one-time asynchronous
// read at construction and a change signal for as long as the object lives. Both pass their value
// through colorSchemeFromPortalValue(), so they agree on what a code means. Without a session bus
// neither route is set up, and the scheme moves only when setScheme() is called directly.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

}  // namespace

ColorScheme colorSchemeFromPortalValue(const QVariant& value) {
    QVariant unwrapped = value;
    // A uint 1 inside two nested variants takes two turns to reach and gives dark; a bare 1 takes
    // none.
    while (unwrapped.metaType() == QMetaType::fromType<QDBusVariant>()) {
        unwrapped = unwrapped.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const uint code = unwrapped.toUInt(&ok);
    // A value that does not convert to a number, such as a word, ends here instead of being read
    // as code 0.
    if (!ok) {
        return ColorScheme::noPreference;
    }
    switch (code) {
        case 1:
            return ColorScheme::dark;
        case 2:
            return ColorScheme::light;
        default:
            return ColorScheme::noPreference;
    }
}

DesktopColorScheme::DesktopColorScheme(bool queryPortal, QObject* parent) : QObject(parent) {
    if (!queryPortal) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // Subscribed before the read is sent, so a change made while the answer is under way is not
    // missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    // As a child of this object the watcher dies with it, so a late answer cannot reach a
    // destroyed receiver.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QDBusVariant> reply = *call;
                // No portal, or one without the setting: no preference.
                if (!reply.isError()) {
                    setScheme(colorSchemeFromPortalValue(reply.argumentAt(0)));
                }
                call->deleteLater();
            });
}

void DesktopColorScheme::setScheme(ColorScheme scheme) {
    if (scheme == _scheme) {
        return;
    }
    _scheme = scheme;
    emit changed();
}

void DesktopColorScheme::onSettingChanged(const QString& group, const QString& key,
                                          const QDBusVariant& value) {
    if (group == kGroup && key == kKey) {
        setScheme(colorSchemeFromPortalValue(value.variant()));
    }
}

}  // namespace vesk::platform
