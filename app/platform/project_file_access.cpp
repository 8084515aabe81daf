// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "platform/project_file_access.h"

#include <QFileInfo>

#include "core/errors.h"
#include "platform/host_call.h"

namespace vesk::platform {

// Passes project paths through the host, which may answer with a different path to use. A null
// answer to restore() keeps the path as given, and any other non-text throws.
QCoro::Task<QString> ProjectFileAccess::restore(QString path) const {
    const QVariant reply = co_await callHost(_channel, QStringLiteral("restoreProjectFile"), path);
    if (reply.isNull()) {
        co_return path;
    }
    if (reply.typeId() != QMetaType::QString) {
        throw core::FormatException(QStringLiteral("restoreProjectFile answered a non-text"));
    }
    co_return reply.toString();
}

QCoro::Task<void> ProjectFileAccess::remember(QString path) const {
    co_await callHost(_channel, QStringLiteral("rememberProjectFile"), path);
}

QCoro::Task<bool> ProjectFileAccess::exists(QString path) const {
    // The check runs on the path the host answered, and a host failure throws rather than reading
    // as false.
    const QString reachable = co_await restore(std::move(path));
    co_return QFileInfo::exists(reachable);
}

}  // namespace vesk::platform
