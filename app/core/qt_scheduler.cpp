// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "qt_scheduler.h"

#include <QTimer>

namespace vesk::core {

// Backs each scheduler entry with a QTimer of its own, a child of this object. start() puts the
// entry and its timer into _running, whose shared pointer keeps the entry alive even when no
// handle exists, and release() takes them out again. A timeout looks the entry up there and hands
// it to fire().
QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {
    _clock.start();
}

QtScheduler::~QtScheduler() {
    // Handles can outlive the scheduler; with the back pointer null, their cancel() no longer
    // calls stop() here.
    for (auto& [key, running] : _running) {
        running.entry->scheduler = nullptr;
        running.entry->active = false;
    }
}

TimePoint QtScheduler::now() const {
    return TimePoint(_clock.nsecsElapsed());
}

void QtScheduler::start(const std::shared_ptr<detail::TimerEntry>& entry) {
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!entry->periodic);
    timer->setInterval(entry->interval);
    detail::TimerEntry* key = entry.get();
    connect(timer, &QTimer::timeout, this, [this, key] {
        const auto found = _running.find(key);
        if (found == _running.end()) {
            return;
        }
        // This copy keeps the entry alive when release(), or a cancel() inside the callback,
        // erases the map's reference.
        const std::shared_ptr<detail::TimerEntry> entry = found->second.entry;
        if (!entry->periodic) {
            release(key);
        }
        fire(entry);
    });
    _running.emplace(key, Running{entry, timer});
    timer->start();
}

void QtScheduler::stop(detail::TimerEntry& entry) noexcept {
    release(&entry);
}

void QtScheduler::release(detail::TimerEntry* key) noexcept {
    const auto found = _running.find(key);
    if (found == _running.end()) {
        return;
    }
    found->second.timer->stop();
    // The timer may be the sender of the signal being delivered right now.
    found->second.timer->deleteLater();
    _running.erase(found);
}

}  // namespace vesk::core
