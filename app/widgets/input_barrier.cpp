// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/input_barrier.h"

#include <QEvent>

namespace vesk::widgets {

// Sorts events by type: pointer input is taken in either mode, key input only with pointerAndKeys,
// and other events are left alone. A taken event is accepted because Qt passes ignored mouse and
// key events on to the parent widget.
bool swallowInput(QEvent* event, BarredInput barred) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            if (barred != BarredInput::pointerAndKeys) {
                // Leaves before accept(), so the event's accepted flag stays untouched.
                return false;
            }
            break;
        default:
            return false;
    }
    event->accept();
    return true;
}

}  // namespace vesk::widgets
