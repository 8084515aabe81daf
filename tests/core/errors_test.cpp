// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "core/errors.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace vesk::core;

namespace {

// Checks the text that errorText gives for an exception held in a std::exception_ptr, and the
// stack trace that the project's own errors carry. make builds such a pointer without a throw in
// the test and turns each C string into a QString, so a two-part error such as
// PresetRepositoryException gets both parts. The second test throws for real and inspects the
// error inside its handler.
template <typename E, typename... Args>
std::exception_ptr make(Args... args) {
    return std::make_exception_ptr(E(QString::fromUtf8(args)...));
}

}  // namespace

TEST(ErrorsTest, TextForms) {
    struct Case {
        std::exception_ptr error;
        const char* text;
    };
    const Case cases[] = {
        {make<StateError>("x"), "Bad state: x"},
        {make<FfiException>("x"), "FfiException: x"},
        {make<RipNativeOperationException>("Preset draft load failed."),
         "Preset draft load failed."},
        {make<UnsupportedError>("x"), "Unsupported operation: x"},
        {make<FormatException>("x"), "FormatException: x"},
        {make<TimeoutException>("x"), "TimeoutException: x"},
        {make<RangeError>("x"), "RangeError: x"},
        {make<PresetRepositoryException>("load ink", "boom"), "load ink: boom"},
        {make<PlatformException>("invalid_menu", "bad"), "PlatformException(invalid_menu, bad)"},
        {make<NativeLibraryError>("libx.so: cannot open shared object file"),
         "libx.so: cannot open shared object file"},
        {std::make_exception_ptr(std::runtime_error("plain")), "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorText(c.error), QString::fromUtf8(c.text));
    }
    // An int has no message to take, so a fixed text stands in. A null pointer means no error and
    // gives empty text.
    EXPECT_EQ(errorText(std::make_exception_ptr(42)), "Unknown error");
    EXPECT_EQ(errorText(nullptr), QString());
}

TEST(ErrorsTest, WhatIsTheTextFormAndStackTraceNamesTheThrower) {
    const std::function<void()> thrower = [] {
        throw StateError(QStringLiteral("Controller not created"));
    };
    try {
        thrower();
        // Without this the test would pass when nothing is thrown, since all the checks on the
        // error sit in the handler.
        FAIL() << "expected a throw";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Bad state: Controller not created");
        EXPECT_EQ(e.message(), "Controller not created");
        const QString trace = e.stackTrace();
        EXPECT_TRUE(trace.startsWith("#0 ")) << trace.toStdString();
        EXPECT_GT(trace.count('\n'), 2);
        // std::current_exception() refers to this error only while the handler runs, so the
        // comparison has to stay inside it.
        EXPECT_EQ(errorStackTrace(std::current_exception()), trace);
    }
    EXPECT_TRUE(errorStackTrace(std::make_exception_ptr(std::runtime_error("x"))).isEmpty());
}
