// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QWidget>

#include "core/scheduler.h"

namespace vesk::shell {

// Lies over its parent while a project named at launch is loading: black at 26 % with a
// spinner in the middle, taking every pointer event so nothing below reacts.
class LoadingBarrier : public QWidget {
    Q_OBJECT

public:
    LoadingBarrier(core::Scheduler& scheduler, QWidget& covered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vesk::shell
