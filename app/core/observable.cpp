// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "observable.h"

#include <QPointer>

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
    _notifying = true;
    do {
        _pending = false;
        emit changed();
    } while (self && _pending && !_disposed);
    if (self) {
        _notifying = false;
        _pending = false;
    }
}

void Observable::dispose() {
    _disposed = true;
    disconnect(this, &Observable::changed, nullptr, nullptr);
}

}  // namespace vesk::core
