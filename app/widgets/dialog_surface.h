// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

class QWidget;

namespace vesk::widgets {

// The plate every dialog of the kit sits on: the high surface container with a hairline edge,
// square so it looks the same whether or not the window system composites.
void paintDialogSurface(QWidget& dialog);

}  // namespace vesk::widgets
