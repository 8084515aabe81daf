// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QStringView>

namespace vesk::core {

// The engine answers a failure in text that begins with this mark, its reason in its own words
// after it. Every other answer (a path, a status, "") is not a failure.
inline constexpr QStringView kEngineErrorMark = u"error:";
// What a display takes off in front of the reason: the mark and the one blank that follows it.
inline constexpr QStringView kEngineErrorPrefix = u"error: ";

inline bool isEngineError(QStringView answer) noexcept {
    return answer.startsWith(kEngineErrorMark);
}

}  // namespace vesk::core
