// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QObject>

namespace vesk::ffi {

// Broadcast stream of print-progress percentages. Subscribers connect to valueAdded() and
// closed(); both arrive asynchronously on the event loop, in the order they were produced, and
// only for values added after the subscription.
class ProgressStreamController : public QObject {
    Q_OBJECT

public:
    explicit ProgressStreamController(QObject* parent = nullptr);

    // Ignored once closed.
    void add(double percent);
    // Values added before still arrive; then closed() once.
    void close();

signals:
    void valueAdded(double percent);
    void closed();

private:
    bool _closed = false;
};

}  // namespace vesk::ffi
