// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <unordered_map>

#include <QElapsedTimer>
#include <QObject>

#include "scheduler.h"

class QTimer;

namespace vesk::core {

// The production scheduler: QTimer on the thread that created it, QElapsedTimer for now().
class QtScheduler final : public QObject, public Scheduler {
    Q_OBJECT

public:
    explicit QtScheduler(QObject* parent = nullptr);
    ~QtScheduler() override;

    TimePoint now() const override;

protected:
    void start(const std::shared_ptr<detail::TimerEntry>& entry) override;
    void stop(detail::TimerEntry& entry) noexcept override;

private:
    struct Running {
        std::shared_ptr<detail::TimerEntry> entry;
        QTimer* timer = nullptr;
    };
    void release(detail::TimerEntry* key) noexcept;

    QElapsedTimer _clock;
    std::unordered_map<detail::TimerEntry*, Running> _running;
};

}  // namespace vesk::core
