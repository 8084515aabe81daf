// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QObject>

class QSocketNotifier;

namespace vesk::host {

// Turns SIGTERM, SIGINT and SIGHUP into quitRequested() on the event loop, through a pipe the
// signal handler writes to (a handler may do nothing else safely). One object at a time; the
// previous handlers come back when it goes.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    void drain();

    QSocketNotifier* _notifier = nullptr;
};

}  // namespace vesk::host
