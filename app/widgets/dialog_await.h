// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QCoroTask>

class QDialog;

namespace vesk::widgets {

// Opens the dialog with open() (window-modal, no nested event loop) and answers its result
// code once it has finished. A dialog destroyed before it finishes (its window closed under
// it) answers QDialog::Rejected instead of leaving the caller suspended for ever; one marked
// with closeOnOutsideClick() also ends as rejected on a click outside it. The caller still owns
// the dialog; it resumes from the event loop, never inside done().
QCoro::Task<int> openAndAwait(QDialog* dialog);

}  // namespace vesk::widgets
