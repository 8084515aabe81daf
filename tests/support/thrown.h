// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// What a call that must fail threw, for comparing in one EXPECT_EQ. Another type of exception
// escapes and fails the test with its own text.

#include <exception>

#include <QString>

#include "core/errors.h"

namespace vesk::test {

inline const QString kNothingThrown = QStringLiteral("<nothing thrown>");

// The message() of the E the call throws.
template <typename E, typename Call>
QString thrownMessage(Call&& call) {
    try {
        call();
    } catch (const E& error) {
        return error.message();
    }
    return kNothingThrown;
}

// The text form of the E the call throws.
template <typename E, typename Call>
QString thrownText(Call&& call) {
    try {
        call();
    } catch (const E& error) {
        return error.text();
    }
    return kNothingThrown;
}

// The error text of whatever the call throws.
template <typename Call>
QString failureOf(Call&& call) {
    try {
        call();
    } catch (...) {
        return core::errorText(std::current_exception());
    }
    return kNothingThrown;
}

}  // namespace vesk::test
