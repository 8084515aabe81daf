// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

class QCoreApplication;

namespace vesk::widgets {

// A slider, spin box or combo box takes the mouse wheel only while it has the keyboard focus;
// otherwise the wheel goes on to the widgets around it and scrolls a scrolling area there, so
// scrolling a form past a control, or turning the wheel over a dialog, never changes a value
// by accident. Installed once on the application; installing it again changes nothing.
void installWheelFocusRule(QCoreApplication& application);

}  // namespace vesk::widgets
