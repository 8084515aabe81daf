// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "core/errors.h"

namespace vesk::projects {

// A file or folder could not be used: what went wrong, and where.
class FileSystemError : public core::Error {
public:
    FileSystemError(QString message, QString path)
        : Error(std::move(message)), _path(std::move(path)) {}

    const QString& path() const noexcept { return _path; }
    QString text() const override {
        return QStringLiteral("FileSystemError: %1, path = '%2'").arg(message(), _path);
    }

private:
    QString _path;
};

}  // namespace vesk::projects
