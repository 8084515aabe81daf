// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>

class QSocketNotifier;

namespace vesk::widgets {

// Lets checks from outside the process read what the application shows. Each SIGUSR1 writes
// one JSON document to the probe's file, replacing it atomically:
//   {"title", "menus": [{"title", "items": [{"text", "shortcut", "enabled"}]}],
//    "widgets": [{"name", "class", "rect": [x, y, w, h], "enabled", "checked", "text"}]}
// The signal handler only writes a byte into a pipe; the snapshot is taken on the event loop.
// One probe per process.
class InterfaceProbe : public QObject {
    Q_OBJECT

public:
    // Throws core::StateError when the process already has a probe or the signal cannot be
    // routed to it.
    InterfaceProbe(QString path, QWidget* window);
    ~InterfaceProbe() override;

    // The document as it stands: the window's title and menu bar, and every visible widget
    // that has an object name, in every visible top-level window (dialogs included), with its
    // rectangle in global screen pixels.
    static QJsonObject snapshot(const QWidget* window);
    // Writes the snapshot to the probe's file; false (and a warning) when it cannot.
    bool write() const;

signals:
    void written(bool ok);

private:
    void drainSignals();

    QString _path;
    QPointer<QWidget> _window;
    QSocketNotifier* _notifier = nullptr;
};

// When VESK_UI_PROBE names a file, installs a probe for the window (owned by it).
void installInterfaceProbeFromEnvironment(QWidget& window);

}  // namespace vesk::widgets
