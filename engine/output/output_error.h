// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <stdexcept>
#include <string>

namespace vesk::engine::output {

// Output that failed or was refused, for a reason the operator can read; the C interface puts
// "error: " before it.
class OutputError : public std::runtime_error {
public:
    explicit OutputError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vesk::engine::output
