// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "engine_text.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "project/utf8_text.h"

namespace vesk::engine {

// Carries text across the C interface in both directions. Outgoing results and error messages all
// go through one malloc'd copy, which is null when memory runs out. Incoming text is copied into a
// std::string and checked before the engine uses it.
char* copyText(std::string_view text) {
    // The extra byte is for the terminator, which a string_view need not have.
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

void writeError(char** slot, std::string_view message) {
    if (slot != nullptr) {
        *slot = copyText(message);
    }
}

std::string readText(const char* text) {
    // Building a std::string from a null pointer is undefined, hence the test first.
    std::string copy = text == nullptr ? std::string() : std::string(text);
    if (!isValidUtf8(copy)) {
        throw std::invalid_argument("The text handed in is not valid UTF-8.");
    }
    return copy;
}

std::string unavailableMessage(std::string_view what) {
    return std::string(what) + " is not available in this engine build.";
}

char* unavailableResult(std::string_view what) {
    return copyText("error: " + unavailableMessage(what));
}

}  // namespace vesk::engine
