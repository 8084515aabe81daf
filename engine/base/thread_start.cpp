// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "base/thread_start.h"

#include <system_error>

#include "knobs/engine_knobs.h"

namespace vesk::engine {

// Throws the error a real failed thread start gives, so callers of startThread() meet one kind of
// failure for both.
void requireThreadStart() {
    if (threadStartFails()) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "No thread could be started");
    }
}

}  // namespace vesk::engine
