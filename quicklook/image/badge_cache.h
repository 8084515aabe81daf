// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "quicklook/image/rgba_image.h"

namespace vesk::quicklook {

// Where the thumbnailer keeps the badges it scaled, in the program's cache folder:
// $XDG_CACHE_HOME/Vesk Studio/thumbnailer, or ~/.cache/Vesk Studio/thumbnailer; nothing when
// neither is an absolute path.
std::optional<std::filesystem::path> badgeCacheFolder();

// The icon file at `icon` scaled to width × height. A file manager starts the thumbnailer once
// per file, and decoding and scaling the large icon each time was a fifth of a run, so the
// result is kept in `folder`, one entry per size, with the icon file's identity (device, inode,
// size, modification time): an entry is used only while the installed icon still has it. On a
// miss, `scale` makes the badge from the icon's bytes (at most `maxIconBytes` of them) and the
// entry is written anew; an entry that does not read back whole, or a folder that cannot be
// written, only costs that work again. A null image when the icon cannot be read or scaled.
RgbaImage cachedBadge(const std::filesystem::path& icon, int width, int height,
                      const std::optional<std::filesystem::path>& folder,
                      std::uint64_t maxIconBytes,
                      const std::function<RgbaImage(std::span<const std::uint8_t>)>& scale);

}  // namespace vesk::quicklook
