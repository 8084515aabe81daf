// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

class QWidget;

namespace vesk::screens {

// A file's last modification, or none when it cannot be read.
using ModificationTime = std::function<std::optional<QDateTime>(const QString& path)>;
ModificationTime fileModificationTime();

// The newest recovery package: each time is read once; packages whose time was read come
// first, newest first, then the others; equal times, and the others among themselves, go by
// the path in descending order. "" for no paths.
QString newestPath(const QStringList& paths,
                   const ModificationTime& modified = fileModificationTime());

// "Recovery available", which only a choice closes: true Restore, false Discard; none when the
// dialog went away without one.
QCoro::Task<std::optional<bool>> askRecovery(QWidget* parent);

}  // namespace vesk::screens
