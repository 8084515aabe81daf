// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "engine_text.h"

#include <cstdlib>
#include <cstring>

namespace vesk::engine {

char* copyText(std::string_view text) {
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
    return text == nullptr ? std::string() : std::string(text);
}

std::string unavailableMessage(std::string_view what) {
    return std::string(what) + " is not available in this engine build.";
}

char* unavailableResult(std::string_view what) {
    return copyText("error: " + unavailableMessage(what));
}

}  // namespace vesk::engine
