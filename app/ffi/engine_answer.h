// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QStringView>

namespace vesk::ffi {

// The engine answers a failure in text that begins with this mark, its reason in its own words
// after it. Every other answer (a path, a status, "") is not a failure.
inline constexpr QStringView kEngineErrorMark = u"error:";

inline bool isEngineError(QStringView answer) noexcept {
    return answer.startsWith(kEngineErrorMark);
}

}  // namespace vesk::ffi
