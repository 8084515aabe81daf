// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <string>
#include <string_view>

namespace vesk::engine {

// A malloc'd NUL-terminated copy, released by the application with rip_free_string.
char* copyText(std::string_view text);

// Stores a copy of the message in the caller's error slot; a null slot is ignored.
void writeError(char** slot, std::string_view message);

// A text handed in by the application; null reads as the empty text. One that is not valid
// UTF-8 is refused with std::invalid_argument, so it is never stored to come back changed.
std::string readText(const char* text);

// The message of a function whose real work this build does not carry yet.
std::string unavailableMessage(std::string_view what);

// The same as a result text, which the application reads as a failure.
char* unavailableResult(std::string_view what);

}  // namespace vesk::engine
