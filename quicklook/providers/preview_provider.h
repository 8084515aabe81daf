// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "quicklook/providers/preview_reply.h"
#include "quicklook/providers/provider_completion.h"

namespace vesk::quicklook {

// Hands over a project's stored preview image as it is, without re-encoding.
class PreviewProvider {
public:
    // Calls `handler` exactly once before returning.
    void providePreview(const PreviewRequest& request,
                        const ProviderCompletion<PreviewReply>& handler) const;
};

}  // namespace vesk::quicklook
