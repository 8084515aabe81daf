// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/home/logic/recent_project.h"

#include <QDateTime>

namespace vesk::home {

QString RecentProject::localLastOpenedAt() const {
    const QDateTime parsed = QDateTime::fromString(lastOpenedAt, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return lastOpenedAt;
    }
    const QDateTime local = parsed.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // Padded by hand: the year keeps four digits whatever the locale's date format says.
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QChar('0')); };
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(date.year(), 4, 10, QChar('0'))
        .arg(two(date.month()), two(date.day()), two(time.hour()), two(time.minute()));
}

}  // namespace vesk::home
