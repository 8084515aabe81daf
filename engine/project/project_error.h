// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <stdexcept>
#include <string>

namespace vesk::engine {

namespace imaging {
class ImagingError;
}

// What a stopped document load (a decode, a PDF) and a stopped project open say.
inline constexpr const char* kLoadCancelled = "The document load was cancelled.";
inline constexpr const char* kProjectLoadCancelled = "The project load was cancelled.";

// A project operation that failed for a reason the operator can read. The C interface turns the
// message into an "error: " result text.
class ProjectError : public std::runtime_error {
public:
    explicit ProjectError(const std::string& message) : std::runtime_error(message) {}
    // Imaging's failure in the project's words: one that was stopped is a cancelled load.
    static ProjectError from(const imaging::ImagingError& error);
};

}  // namespace vesk::engine
