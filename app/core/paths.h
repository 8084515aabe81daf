// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <algorithm>

#include <QString>

namespace vesk::core {

// The last segment of a path split at "/" or "\" (the engine hands over paths of either kind):
// "" for a path that ends in a separator, the whole text where there is none.
inline QString fileNameOfPath(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

}  // namespace vesk::core
