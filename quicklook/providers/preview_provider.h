// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "quicklook/image/png_structure.h"
#include "quicklook/providers/preview_reply.h"
#include "quicklook/providers/provider_completion.h"

namespace vesk::quicklook {

// Hands over a project's stored preview image as it is, without re-encoding.
class PreviewProvider {
public:
    // Calls `handler` exactly once before returning.
    void providePreview(const PreviewRequest& request,
                        const ProviderCompletion<PreviewReply>& handler) const;

    // The stored preview of `file` handed to `pass` piece by piece as it is read, for a caller
    // that passes it on rather than holding it (providePreview keeps it); the image's size once
    // the pieces are all read and make a sound PNG. Throws as readPreview does, and
    // invalidPreview for bytes that are no such PNG, known only after the last piece: until this
    // returns, no piece may be taken as sound.
    static PixelSize passPreview(const std::filesystem::path& file,
                                 const std::function<void(std::span<const std::uint8_t>)>& pass);
};

}  // namespace vesk::quicklook
