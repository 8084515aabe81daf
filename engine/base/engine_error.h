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

// An engine operation that failed for a reason the operator can read. The C interface turns the
// message into an "error: " result text.
class EngineError : public std::runtime_error {
public:
    explicit EngineError(const std::string& message) : std::runtime_error(message) {}
    // Imaging's failure in these words: one that was stopped is a cancelled load.
    static EngineError from(const imaging::ImagingError& error);
};

}  // namespace vesk::engine
