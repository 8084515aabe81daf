// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/file_access_error.h"

#include <cstring>

namespace vesk::host {

// Turns a failed system call into a System error; errnum is passed in because later calls may
// overwrite errno.
FileAccessError systemError(const QString& action, const QString& path, int errnum) {
    return {FileAccessError::Kind::System,
            QStringLiteral("%1 \"%2\": %3")
                .arg(action, path, QString::fromLocal8Bit(std::strerror(errnum)))};
}

}  // namespace vesk::host
