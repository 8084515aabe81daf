// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// libvips for the whole engine: started once, and the library's error text.
#pragma once

#include <stdexcept>
#include <string>

namespace vesk::engine::imaging {

// Imaging that failed for a reason the operator can read.
class ImagingError : public std::runtime_error {
public:
    explicit ImagingError(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr const char* kLibraryNotStarted = "The image library could not be started.";

// Starts libvips once per process and answers whether it runs. libvips sets environment
// variables while it starts, which races any other thread reading the environment, so the
// engine calls this before it starts a thread of its own; later calls only read the outcome.
bool startImageLibrary() noexcept;
// The same, throwing ImagingError(kLibraryNotStarted) when it could not start.
void requireImageLibrary();

// libvips keeps its messages in one shared buffer: takes them (the first line) and clears it.
std::string takeLibraryError();

}  // namespace vesk::engine::imaging
