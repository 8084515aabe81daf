// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>
#include <QString>

#include "core/scheduler.h"

namespace vesk::startup {

// Starts the operation and awaits it for at most `limit`; past that it fails with a time-out
// error saying `what`. An operation that runs late is not cancelled: it keeps running on its own,
// and whatever it ends with is dropped without resuming the waiter again. The operation's own
// failure, also when starting it throws, is the waiter's.
QCoro::Task<void> awaitWithin(core::Scheduler& scheduler, core::Duration limit, QString what,
                              std::function<QCoro::Task<void>()> operation);

}  // namespace vesk::startup
