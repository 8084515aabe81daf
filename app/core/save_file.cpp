// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "core/save_file.h"

namespace vesk::core {

// A short write or a failed flush ends the chain before commit() replaces the target.
bool commitWhole(QSaveFile& file, const QByteArray& bytes) {
    return file.write(bytes) == bytes.size() && file.flush() && file.commit();
}

}  // namespace vesk::core
