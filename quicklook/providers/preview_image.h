// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <span>

#include <QImage>

namespace vesk::quicklook {

// Decodes stored preview bytes as PNG; throws invalidPreview when they do not decode.
QImage decodePreviewImage(std::span<const std::uint8_t> bytes);

}  // namespace vesk::quicklook
