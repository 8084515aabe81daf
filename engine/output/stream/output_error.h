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

// Every stop of a print job is told the operator in these words.
[[noreturn]] inline void throwCancelled() {
    throw OutputError("The print job was cancelled.");
}

}  // namespace vesk::engine::output
