// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

class QCoreApplication;

namespace vesk::widgets {

// A slider, spin box or combo box inside a scrolling area takes the mouse wheel only while it
// has the keyboard focus; otherwise the wheel scrolls the area, so scrolling a form past a
// control never changes a value by accident. Installed once on the application; installing it
// again changes nothing.
void installWheelFocusRule(QCoreApplication& application);

}  // namespace vesk::widgets
