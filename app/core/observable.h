// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QObject>

namespace vesk::core {

// A model that tells its listeners "something changed" through one signal.
//
// Notification is synchronous. A listener that notifies again while a round is running does not
// recurse: one more round follows the current one. A listener disconnected during a round is not
// called. After dispose() nothing is notified any more.
class Observable : public QObject {
    Q_OBJECT

public:
    explicit Observable(QObject* parent = nullptr);

    // Raises changed() unless disposed.
    void notifyListeners();
    // Disconnects every listener; later notifyListeners() calls do nothing.
    virtual void dispose();
    bool isDisposed() const noexcept { return _disposed; }

signals:
    void changed();

private:
    bool _disposed = false;
    bool _notifying = false;
    bool _pending = false;
};

}  // namespace vesk::core
