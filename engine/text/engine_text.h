// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::engine {

// A malloc'd NUL-terminated copy, released by the application with rip_free_string.
char* copyText(std::string_view text);

// A calloc'd array of copies, released with the texts by the matching rip_free_* function;
// null (and a count of 0) for no texts or no memory.
char** copyTexts(const std::vector<std::string>& texts, int32_t& count);

// Stores a copy of the message in the caller's error slot; a null slot is ignored.
void writeError(char** slot, std::string_view message);

// Strict UTF-8 (no overlong forms, surrogates, truncated sequences or NUL bytes), as the
// application reads every engine text.
bool isValidUtf8(std::string_view text);

// A text handed in by the application; null reads as the empty text. One that is not valid
// UTF-8 is refused with std::invalid_argument, so it is never stored to come back changed.
std::string readText(const char* text);

// The text with every byte that is not part of valid UTF-8 (a NUL included) replaced by U+FFFD,
// for texts from outside (file names, print queues) that the application reads strictly.
std::string toValidUtf8(std::string_view text);

// The one form of every name the engine hands out for the operator to read (projects, pages,
// ICC profiles, presets read from disk): valid UTF-8 on one line, whatever the source held.
// Line and paragraph breaks and tabs become a space; every other control character and every
// bidirectional formatting character (embeddings, overrides, isolates, marks) is left out, so
// a name can neither hide text nor show it reversed. Nothing else is cut.
std::string displayName(std::string_view name);

// The text in double quotes, for messages; bytes that are not UTF-8 are replaced, since the
// application reads engine texts strictly.
std::string inQuotes(std::string_view text);

// A list kept as one text, such as the channel mapping of the print settings ("C,M,Y,K,W,W"):
// the entries joined with ",". An empty entry names nothing: the join leaves it out and the split
// passes over it, as the application reads these texts too.
std::string joinEntries(const std::vector<std::string>& entries);
std::vector<std::string> splitEntries(std::string_view text);

// The message of a function whose real work this build does not carry yet.
std::string unavailableMessage(std::string_view what);

// The same as a result text, which the application reads as a failure.
char* unavailableResult(std::string_view what);

}  // namespace vesk::engine
