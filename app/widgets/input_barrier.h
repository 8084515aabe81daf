// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

class QEvent;

namespace vesk::widgets {

// What a barrier over other widgets keeps from reaching them.
enum class BarredInput {
    pointer,         // mouse buttons and moves, the wheel, context menus and touch
    pointerAndKeys,  // and key presses, releases and shortcuts, for a barrier that holds focus
};

// For a barrier's event(): accepts `event` and answers true when it is input the barrier takes,
// so nothing below it sees the event.
bool swallowInput(QEvent* event, BarredInput barred);

}  // namespace vesk::widgets
