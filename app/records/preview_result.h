// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QByteArray>

namespace vesk::records {

// One rendered soft-proof plane: 8-bit RGBA, four bytes a pixel, rows packed without padding.
// The bytes are the result's own copy; nothing points into engine memory.
struct PreviewResult {
    int width = 0;
    int height = 0;
    QByteArray pixels;

    // Nothing to show: no size or no bytes.
    bool isEmpty() const noexcept { return width == 0 || height == 0 || pixels.isEmpty(); }

    bool operator==(const PreviewResult&) const = default;
};

}  // namespace vesk::records
