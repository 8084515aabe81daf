// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// libFuzzer entry: any bytes as an ICC profile the operator chooses or imports, checked as the
// ICC library checks one before it is used.
#include <cstdlib>

#include "presets/icc_library.h"

using namespace vesk::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IccLibrary::profileProblem({data, size});
    return 0;
}
