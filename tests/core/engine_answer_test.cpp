// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "core/engine_answer.h"

#include <gtest/gtest.h>

namespace vesk::core {
namespace {

// The mark is "error:" as the engine writes it; the blank after it belongs to the reason.
TEST(EngineAnswerTest, AFailureIsAnAnswerThatBeginsWithTheMark) {
    const struct {
        const char16_t* answer;
        bool failure;
    } cases[] = {
        {u"error: Unsupported file.", true}, {u"error:Unsupported file.", true},
        {u"error:", true},                   {u"", false},
        {u"/tmp/out.png", false},            {u"ERROR: x", false},
        {u" error: x", false},               {u"Print job sent: error: x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isEngineError(QStringView(c.answer)), c.failure)
            << QStringView(c.answer).toString().toStdString();
    }
}

}  // namespace
}  // namespace vesk::core
