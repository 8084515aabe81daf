// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/engine_answer.h"

#include <gtest/gtest.h>

#include "l10n/app_strings.h"

namespace vesk::ffi {
namespace {

// The mark is "error:" as the engine writes it; the blank after it belongs to the reason.
TEST(EngineAnswerTest, AFailureIsAnAnswerThatBeginsWithTheMark) {
    const struct {
        const char16_t* answer;
        bool failure;
    } cases[] = {
        {u"error: Unsupported file.", true},
        {u"error:Unsupported file.", true},
        {u"error:", true},
        {u"", false},
        {u"/tmp/out.png", false},
        {u"ERROR: x", false},
        {u" error: x", false},
        {u"Print job sent: error: x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isEngineError(QStringView(c.answer)), c.failure)
            << QStringView(c.answer).toString().toStdString();
    }
}

// The catalogue spells the mark on its own: a failure the bridge reads as one shows only its
// reason, however the mark is written here.
TEST(EngineAnswerTest, AFailureIsShownWithoutItsMark) {
    const l10n::AppStrings texts = l10n::AppStrings::fromLocale(l10n::AppLocale("en"));
    const QString failure = kEngineErrorMark.toString() + QStringLiteral(" Unsupported file.");
    ASSERT_TRUE(isEngineError(failure));
    EXPECT_EQ(texts.nativeStatus(failure), "Unsupported file.");
}

}  // namespace
}  // namespace vesk::ffi
