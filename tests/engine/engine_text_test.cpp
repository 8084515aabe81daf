// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Texts from outside the engine made fit for the application, which reads UTF-8 strictly.
#include "text/engine_text.h"

#include <gtest/gtest.h>
#include <string>

using vesk::engine::toValidUtf8;

namespace {

TEST(EngineTextTest, EveryByteOutsideValidUtf8BecomesOneReplacementCharacter) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII", "Film A3 (queue)", "Film A3 (queue)"},
        {"valid text of every length", "A\xC3\xBC\xE6\x97\xA5\xF0\x9F\x98\x80",
         "A\xC3\xBC\xE6\x97\xA5\xF0\x9F\x98\x80"},
        {"a Latin-1 file name", "caf\xE9 \xE9t\xE9", "caf" + r + " " + r + "t" + r},
        {"a sequence cut short", "\xE6\x97", r + r},
        {"a sequence cut short before ASCII", "\xE6\x97x", r + r + "x"},
        {"a stray continuation byte", "a\x80z", "a" + r + "z"},
        {"an overlong form", "\xC0\xAF", r + r},
        {"a surrogate", "\xED\xA0\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"a NUL byte", std::string("a\0b", 3), "a" + r + "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toValidUtf8(c.in), c.out);
    }
}

}  // namespace
