// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/rip_ffi_conventions.h"

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "ffi/native_memory.h"
#include "ffi/rip_ffi_bindings.h"

using namespace vesk;
using test::FakeEngine;

// The two rules differ in one case. For an empty engine text refusalError() falls back to the
// fixed sentence, while statusError() keeps the empty text; both use the fixed sentence when there
// is no text at all.
TEST(FailureRulesTest, BooleanAndStatusFailuresTreatAnEmptyEngineTextDifferently) {
    struct Case {
        std::optional<QString> engineError;
        QString refusal;
        QString status;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "fixed", "fixed"},
        {QString(""), "fixed", ""},
        {QString("engine says no"), "engine says no", "engine says no"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ffi::refusalError(c.engineError, "fixed").message(), c.refusal);
        EXPECT_EQ(ffi::statusError(c.engineError, "fixed").message(), c.status);
    }
    EXPECT_EQ(ffi::statusError(QString(""), "fixed").text(), "FfiException: ");
}

TEST(ErrorSlotTest, TakingEmptiesTheSlotAndReleasesTheTextOnce) {
    FakeEngine engine;
    ffi::RipFfi ffi(engine.lookup());
    {
        ffi::NativeTextSlot slot(ffi);
        // An empty slot gives no value, which stays distinct from the empty text taken next.
        EXPECT_EQ(slot.take(), std::nullopt);
        *slot.get() = engine.handOut(std::string());
        EXPECT_EQ(slot.take(), QString(""));
        EXPECT_EQ(*slot.get(), nullptr);
        *slot.get() = engine.handOut(std::string("left behind"));
        // Peeking leaves the text in the slot, so the destructor releases it at the end of the
        // block.
        EXPECT_EQ(slot.peek(), "left behind");
    }
    {
        ffi::NativeTextSlot slot(ffi);
        *slot.get() = engine.handOut(std::string("\x80"));
        // The slot is emptied and its text released even though decoding throws, so the destructor
        // finds nothing to release again.
        EXPECT_THROW(slot.take(), core::FormatException);
        EXPECT_EQ(*slot.get(), nullptr);
    }
    // One release each for the empty text, the one left behind and the undecodable one.
    EXPECT_EQ(engine.calls["rip_free_string"], 3);
    EXPECT_EQ(engine.outstandingTexts(), 0u);
    EXPECT_EQ(engine.badFrees, 0);
}

TEST(TextConversionTest, NullIsTheEmptyTextAndNothingIsReleased) {
    FakeEngine engine;
    ffi::RipFfi ffi(engine.lookup());
    EXPECT_EQ(ffi::stringToAppAndFree(ffi, nullptr), "");
    EXPECT_EQ(ffi::toAppStringSafe(nullptr), "");
    EXPECT_EQ(ffi::stringToAppAndFree(ffi, engine.handOut(std::string("Grüße"))), "Grüße");
    EXPECT_EQ(engine.calls["rip_free_string"], 1);
    // The literal is split because the final "e" is a hex digit and would otherwise be read as
    // part of the escape before it.
    EXPECT_EQ(ffi::NativeUtf8("Grüße").get(), std::string("Gr\xc3\xbc\xc3\x9f"
                                                          "e"));
}
