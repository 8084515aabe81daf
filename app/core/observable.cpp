// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "observable.h"

#include <QPointer>
#include <QScopeGuard>

namespace vesk::core {

Observable::Observable(QObject* parent) : QObject(parent) {}

void Observable::notifyListeners() {
    if (_disposed) {
        return;
    }
    if (_notifying) {
        _pending = true;
        return;
    }
    // A listener may delete this model; QPointer notices.
    QPointer<Observable> self(this);
    // Ends the round however it ends: a listener that throws must not leave the model believing
    // a round is still running, which would swallow every later notification.
    const auto endRound = qScopeGuard([&self] {
        if (self) {
            self->_notifying = false;
            self->_pending = false;
        }
    });
    _notifying = true;
    do {
        _pending = false;
        emit changed();
    } while (self && _pending && !_disposed);
}

void Observable::dispose() {
    _disposed = true;
    disconnect(this, &Observable::changed, nullptr, nullptr);
}

}  // namespace vesk::core
