// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/maintenance/delayed_tool_tip.h"

#include <QCursor>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

namespace vesk::maintenance {

// Filters the target's events: entering starts a timer, whose end shows the text at the cursor,
// and leaving, pressing or hiding cancels both timer and tip. The target is also the parent, so
// this object goes with it. WA_Hover is needed for the hover events the filter listens to.
DelayedToolTip::DelayedToolTip(QWidget& target, core::Scheduler& scheduler)
    : QObject(&target), _target(&target), _scheduler(scheduler) {
    target.setAttribute(Qt::WA_Hover);
    target.installEventFilter(this);
}

bool DelayedToolTip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _target) {
        switch (event->type()) {
            case QEvent::Enter:
            case QEvent::HoverEnter:
                // One entry can arrive as both Enter and HoverEnter; the second must not restart
                // the wait.
                if (!_timer.isActive() && !_showing) {
                    _timer = _scheduler.after(kDelay, [this] { show(); });
                }
                break;
            case QEvent::Leave:
            case QEvent::HoverLeave:
            case QEvent::MouseButtonPress:
            case QEvent::Hide:
                hide();
                break;
            // The target's own tool tip would come at the platform's delay instead.
            case QEvent::ToolTip:
                return true;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DelayedToolTip::show() {
    if (_target && !_text.isEmpty()) {
        _showing = true;
        QToolTip::showText(QCursor::pos(), _text, _target);
    }
}

void DelayedToolTip::hide() {
    _timer.cancel();
    // QToolTip is shared by the whole application, so only a tip shown from here is taken down.
    if (_showing) {
        _showing = false;
        QToolTip::hideText();
    }
}

}  // namespace vesk::maintenance
