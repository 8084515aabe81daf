// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

class QDialog;

namespace vesk::widgets {

// Marks a dialog that a click outside it closes as Cancel (its reject()). Call before the
// dialog is opened through openAndAwait().
void closeOnOutsideClick(QDialog* dialog);
bool closesOnOutsideClick(const QDialog* dialog);

// Shows a dialog marked so over its parent's window. A modal dialog would keep that window from
// seeing the click, so the dialog is not modal to the toolkit; instead a barrier covers the
// window while the dialog shows: it turns a press into reject() and swallows every other
// pointer, wheel and key input, and the window's own close request, as modality would.
void showWithOutsideClickBarrier(QDialog* dialog);

}  // namespace vesk::widgets
