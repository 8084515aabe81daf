// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Texts from outside the engine made fit for the application, which reads UTF-8 strictly.
#include "text/engine_text.h"

#include <gtest/gtest.h>
#include <string>

using vesk::engine::displayName;
using vesk::engine::toValidUtf8;

namespace {

// U+FFFD
const std::string kReplaced = "\xEF\xBF\xBD";

// Both texts are std::string, so a case can hold a NUL byte and the comparison covers the full
// length.
struct TextCase {
    const char* name;
    std::string in;
    std::string out;
};

TEST(EngineTextTest, EveryByteOutsideValidUtf8BecomesOneReplacementCharacter) {
    // The count goes by bytes, not by sequences: the two bytes E6 97 give two replacements, and
    // the four of F4 90 80 80 give four. NUL is replaced too, although it is valid UTF-8. Its case
    // passes the length 3, since a plain literal would end at the NUL.
    const TextCase cases[] = {
        {"empty", "", ""},
        {"ASCII", "Film A3 (queue)", "Film A3 (queue)"},
        {"valid text of every length", "A\xC3\xBC\xE6\x97\xA5\xF0\x9F\x98\x80",
         "A\xC3\xBC\xE6\x97\xA5\xF0\x9F\x98\x80"},
        {"a Latin-1 file name", "caf\xE9 \xE9t\xE9",
         "caf" + kReplaced + " " + kReplaced + "t" + kReplaced},
        {"a sequence cut short", "\xE6\x97", kReplaced + kReplaced},
        {"a sequence cut short before ASCII", "\xE6\x97x", kReplaced + kReplaced + "x"},
        {"a stray continuation byte", "a\x80z", "a" + kReplaced + "z"},
        {"an overlong form", "\xC0\xAF", kReplaced + kReplaced},
        {"a surrogate", "\xED\xA0\x80", kReplaced + kReplaced + kReplaced},
        {"past U+10FFFF", "\xF4\x90\x80\x80", kReplaced + kReplaced + kReplaced + kReplaced},
        {"a NUL byte", std::string("a\0b", 3), "a" + kReplaced + "b"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toValidUtf8(c.in), c.out);
    }
}

// A name on screen is one line that reads as it is stored: nothing in it moves the cursor, rings,
// breaks the line or turns the text around, and nothing after such a character is lost.
TEST(EngineTextTest, ANameForDisplayKeepsEveryPrintableCharacterOnOneLine) {
    // Line breaks, tabs and separators become one space each, so "\r\t" leaves two. Other controls
    // and the direction marks go without a trace, while ZWJ stays because the emoji needs it. Of
    // an escape sequence only the escape byte goes, and "[31m" remains as text. Some literals are
    // split because a hex escape takes in every hex digit after it: "\x07" followed directly by B
    // would be read as one number.
    const TextCase cases[] = {
        {"plain", "Poster A3", "Poster A3"},
        {"wide, composed and decomposed", "\xE3\x83\x97\xE3\x83\xAC Caf\xC3\xA9 Cafe\xCC\x81",
         "\xE3\x83\x97\xE3\x83\xAC Caf\xC3\xA9 Cafe\xCC\x81"},
        {"an emoji joined by ZWJ", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"},
        {"a NUL inside", std::string("Pos\0ter", 8), "Poster"},
        {"an escape sequence", "Film\x1B[31m red", "Film[31m red"},
        {"bell and delete",
         "A\x07"
         "B\x7F",
         "AB"},
        {"line breaks and tabs", "two\nlines\r\tand\x0B\x0Cmore", "two lines  and  more"},
        {"C1 controls",
         "Press\xC2\x9B"
         "2\xC2\x85x",
         "Press2 x"},
        {"line and paragraph separators",
         "a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         "a b c"},
        {"a right-to-left override",
         "gpj.\xE2\x80\xAE"
         "exe",
         "gpj.exe"},
        {"embeddings, isolates and marks",
         "\xE2\x80\xAA"
         "a\xE2\x80\xAC\xE2\x81\xA6"
         "b\xE2\x81\xA9\xE2\x80\x8E"
         "c\xD8\x9C",
         "abc"},
        {"bytes that are not UTF-8", "caf\xE9", "caf" + kReplaced},
    };
    // The trace names the case in a failure, where the differing characters may be invisible.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displayName(c.in), c.out);
    }
}

}  // namespace
