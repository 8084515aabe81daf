// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/progress_stream_controller.h"

namespace vesk::ffi {

ProgressStreamController::ProgressStreamController(QObject* parent) : QObject(parent) {}

void ProgressStreamController::add(double percent) {
    if (_closed) {
        return;
    }
    // Qt owns the queued functor it allocates; the analyzer cannot see it freed.
    QMetaObject::invokeMethod(  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
        this, [this, percent] { emit valueAdded(percent); }, Qt::QueuedConnection);
}

void ProgressStreamController::close() {
    if (_closed) {
        return;
    }
    _closed = true;
    QMetaObject::invokeMethod(  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
        this, [this] { emit closed(); }, Qt::QueuedConnection);
}

}  // namespace vesk::ffi
