// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QStringView>

namespace vesk::core {

// The engine answers a failure in text: this mark, then its reason in its own words. Every other
// answer (a path, a status, "") is not a failure.
inline constexpr QStringView kEngineErrorMark = u"error: ";

inline bool isEngineError(QStringView answer) noexcept {
    return answer.startsWith(kEngineErrorMark);
}

}  // namespace vesk::core
