// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/dialog_await.h"

#include <QCoroSignal>
#include <QDialog>

#include "widgets/dialog_barrier.h"
#include "widgets/dialog_end.h"

namespace vesk::widgets {

// Opens a dialog and suspends until it ends. The relay is connected before the dialog shows and
// lives in the coroutine, so it outlasts a dialog destroyed meanwhile.
QCoro::Task<int> openAndAwait(QDialog* dialog) {
    if (dialog == nullptr) {
        co_return QDialog::Rejected;
    }
    DialogEnd end(dialog);
    if (closesOnOutsideClick(dialog)) {
        showWithOutsideClickBarrier(dialog);
    } else {
        dialog->open();
    }
    const int result = co_await qCoro(&end, &DialogEnd::ended);
    co_return result;
}

}  // namespace vesk::widgets
