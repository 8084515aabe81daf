// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "preview/vips_image.h"

#include "imaging/image_library.h"
#include "preview/soft_proof_job.h"

namespace vesk::engine {

void VipsImageRef::fail(const std::string& what) {
    const std::string detail = imaging::takeLibraryError();
    throw SoftProofError(detail.empty() ? what + "." : what + ": " + detail);
}

}  // namespace vesk::engine
