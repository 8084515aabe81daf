// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <stdexcept>
#include <string>

namespace vesk::engine {

// A project operation that failed for a reason the operator can read. The C interface turns the
// message into an "error: " result text.
class ProjectError : public std::runtime_error {
public:
    explicit ProjectError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vesk::engine
