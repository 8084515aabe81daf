// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "text/engine_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <memory>
#include <stdexcept>

namespace vesk::engine {

namespace {

// Copies text across the C boundary and makes it valid and readable on the way. Text coming in
// through readText is refused when it is not UTF-8, while text going out can be repaired with
// toValidUtf8 or cleaned for display with displayName. The error and array helpers allocate
// through copyText, so their texts are released the same way. The entry functions at the end turn
// a list into one comma-separated text and back.
bool breaksTheLine(gunichar c) {
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

// The control ranges include tabs and line breaks, so displayName asks breaksTheLine first. In the
// other order "a", line feed, "b" would become "ab" instead of "a b".
bool isHiddenControl(gunichar c) {
    const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
    const bool bidi = c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
                      (c >= 0x2066 && c <= 0x2069);
    return control || bidi;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    return g_utf8_validate_len(text.data(), text.size(), nullptr) != FALSE;
}

char* copyText(std::string_view text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy, text.data(), text.size());
    // A string_view need not end in a NUL, so the end is written here; the extra byte in the
    // malloc is for it.
    copy[text.size()] = '\0';
    return copy;
}

char** copyTexts(const std::vector<std::string>& texts, int32_t& count) {
    count = 0;
    auto* array =
        texts.empty() ? nullptr : static_cast<char**>(std::calloc(texts.size(), sizeof(char*)));
    if (array != nullptr) {
        // Set only once the array exists, so a null array goes with a count of 0.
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
    if (text.empty()) {
        return {};  // GLib wants a text, and a view of none may have no data
    }
    // GLib replaces each byte it cannot read as U+FFFD; a NUL it takes for the end only when
    // the length is not given, so the length always is.
    std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), &g_free);
    // The returned std::string is built before `valid` frees GLib's buffer.
    return valid.get();
}

std::string displayName(std::string_view name) {
    // C0 controls and DEL first: in UTF-8 their bytes never belong to another character, and a
    // NUL would otherwise become a replacement character.
    std::string bytes;
    bytes.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // The limit to ASCII matters: 0x85 counts as a line break as a character, but as a byte it
        // can be half of another one, such as "Å" (C3 85). Bytes from 0x80 up are left for the
        // second pass, which sees whole characters.
        if (byte < 0x80 && breaksTheLine(byte)) {
            bytes += ' ';
        } else if (byte >= 0x20 && byte != 0x7f) {
            bytes += c;
        }
    }
    const std::string valid = toValidUtf8(bytes);
    std::string shown;
    shown.reserve(valid.size());
    // Stepping with g_utf8_next_char needs valid UTF-8, hence the repair before it. Stopping at
    // the first NUL loses nothing, since the first pass removed any inside the name.
    for (const char* at = valid.c_str(); *at != '\0';) {
        const char* next = g_utf8_next_char(at);
        const gunichar c = g_utf8_get_char(at);
        if (breaksTheLine(c)) {
            shown += ' ';
        } else if (!isHiddenControl(c)) {
            shown.append(at, next);
        }
        at = next;
    }
    return shown;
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
            // The comma depends on the text so far, not on the position, so "", "C", "", "M" gives
            // "C,M". An entry that holds a comma itself comes back from splitEntries as two.
            text += (text.empty() ? "" : ",") + entry;
        }
    }
    return text;
}

std::vector<std::string> splitEntries(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a further comma, find returns npos and min turns it into the end of the text.
        // "C,,M" gives C from 0 to 1, nothing at 2, and M from 3 to 4; start is then 5 and the
        // loop ends.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) {
            entries.emplace_back(text.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return entries;
}

}  // namespace vesk::engine
