// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "text/engine_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "project/utf8_text.h"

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

char** copyTexts(const std::vector<std::string>& texts, int32_t& count) {
    count = 0;
    auto* array =
        texts.empty() ? nullptr : static_cast<char**>(std::calloc(texts.size(), sizeof(char*)));
    if (array != nullptr) {
        count = static_cast<int32_t>(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            array[i] = copyText(texts[i]);
        }
    }
    return array;
}

void writeError(char** slot, std::string_view message) {
    if (slot != nullptr) {
        *slot = copyText(message);
    }
}

std::string readText(const char* text) {
    std::string copy = text == nullptr ? std::string() : std::string(text);
    if (!isValidUtf8(copy)) {
        throw std::invalid_argument("The text handed in is not valid UTF-8.");
    }
    return copy;
}

std::string toValidUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        const std::string_view sequence = text.substr(i, length);
        if (sequence.size() == length && isValidUtf8(sequence)) {
            valid += sequence;
            i += length;
        } else {
            valid += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        }
    }
    return valid;
}

std::string inQuotes(std::string_view text) {
    return "\"" + toValidUtf8(text) + "\"";
}

std::string unavailableMessage(std::string_view what) {
    return std::string(what) + " is not available in this engine build.";
}

char* unavailableResult(std::string_view what) {
    return copyText("error: " + unavailableMessage(what));
}

std::string joinEntries(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) {
        if (!entry.empty()) {
            text += (text.empty() ? "" : ",") + entry;
        }
    }
    return text;
}

std::vector<std::string> splitEntries(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) {
            entries.emplace_back(text.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return entries;
}

}  // namespace vesk::engine
