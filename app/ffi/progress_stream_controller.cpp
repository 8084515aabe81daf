// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/progress_stream_controller.h"

namespace vesk::ffi {

ProgressStreamController::ProgressStreamController(QObject* parent) : QObject(parent) {}

void ProgressStreamController::add(double percent) {
    if (_closed) {
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, percent] { emit valueAdded(percent); }, Qt::QueuedConnection);
}

void ProgressStreamController::close() {
    if (_closed) {
        return;
    }
    _closed = true;
    QMetaObject::invokeMethod(
        this, [this] { emit closed(); }, Qt::QueuedConnection);
}

}  // namespace vesk::ffi
