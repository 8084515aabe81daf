// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "quicklook/image/thumbnail_geometry.h"

namespace vesk::quicklook {

// A full-size preview wanted for a project file.
struct PreviewRequest {
    std::filesystem::path fileUrl;
};

// The preview as content to show: its MIME type, its size and its bytes.
struct PreviewReply {
    std::string contentType;
    SizeF contentSize;
    std::vector<std::uint8_t> data;
};

}  // namespace vesk::quicklook
