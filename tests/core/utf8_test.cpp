// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "core/utf8.h"

#include <gtest/gtest.h>

#include "core/errors.h"

using namespace vesk::core;

TEST(Utf8Test, RejectsMalformedSequences) {
    const char* const malformed[] = {
        "\xC0\xAF",          // overlong '/'
        "\xED\xA0\x80",      // UTF-16 surrogate
        "a\x80z",            // lone continuation byte
        "ok\xE6\x97",        // truncated three-byte sequence at the end
        "\xE6\x97z",         // truncated in the middle
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\xFF",
    };
    for (const char* text : malformed) {
        EXPECT_THROW(decodeUtf8Strict(text), FormatException) << testing::PrintToString(text);
    }
}

TEST(Utf8Test, AcceptsValidText) {
    EXPECT_EQ(decodeUtf8Strict(""), QString());
    EXPECT_EQ(decodeUtf8Strict(static_cast<const char*>(nullptr)), QString());
    EXPECT_EQ(decodeUtf8Strict("plate"), "plate");
    EXPECT_EQ(decodeUtf8Strict("\xE9\xA2\x84\xE8\xAE\xBE \xF0\x9F\x96\xA8 gr\xC3\xBC\xC3\x9F"),
              QString::fromUtf8(u8"预设 🖨 grüß"));
    // An embedded NUL is text like any other when the length is given.
    EXPECT_EQ(decodeUtf8Strict(std::string_view("a\0b", 3)).size(), 3);
}

TEST(Utf8Test, KeepsALeadingByteOrderMark) {
    const QChar bom(0xFEFF);
    EXPECT_EQ(decodeUtf8Strict("\xEF\xBB\xBFplate"), QString(bom) + "plate");
    EXPECT_EQ(decodeUtf8Strict("\xEF\xBB\xBF"), QString(bom));
    EXPECT_EQ(decodeUtf8Strict("\xEF\xBB\xBF\xEF\xBB\xBF"), QString(2, bom));
}
