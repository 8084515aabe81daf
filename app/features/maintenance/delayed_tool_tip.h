// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "core/scheduler.h"

class QWidget;

namespace vesk::maintenance {

// Shows a tool tip over `target` once the pointer has rested on it for 500 ms, and hides it
// when the pointer leaves or presses.
class DelayedToolTip : public QObject {
    Q_OBJECT

public:
    static constexpr core::Duration kDelay{500};

    DelayedToolTip(QWidget& target, core::Scheduler& scheduler);

    void setText(const QString& text) { _text = text; }
    const QString& text() const noexcept { return _text; }
    bool isShowing() const noexcept { return _showing; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();
    void hide();

    QPointer<QWidget> _target;
    core::Scheduler& _scheduler;
    QString _text;
    core::TimerHandle _timer;
    bool _showing = false;
};

}  // namespace vesk::maintenance
