// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// What the exported functions share: the one guard that keeps every exception (no memory, no
// thread, anything a library throws) on this side of the C interface, its forms for a
// controller and for an error slot, and the hand-out of row arrays. Every export whose work can
// throw runs it through here.
#pragma once

#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "abi/rip_ffi_types.h"
#include "controller.h"
#include "text/engine_text.h"

namespace vesk::engine {

// `body()`; any exception gives `fallback`.
template <typename Result, typename Body>
Result exported(Result fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// The same for a function without a result: an exception ends it.
template <typename Body>
void exported(Body&& body) noexcept {
    exported(0, [&] {
        body();
        return 0;
    });
}

// `body(controller)`; a null controller or any exception gives `fallback`.
template <typename Result, typename Body>
Result guarded(RipController* controller, Result fallback, Body&& body) noexcept {
    if (controller == nullptr) {
        return fallback;
    }
    return exported(fallback, [&] {
        const ControllerCall call(*controller);
        return body(*controller);
    });
}

// The same for a function with an error slot: a null controller or an exception also leaves
// why in the slot. The body writes its own refusals.
template <typename Result, typename Body>
Result reported(RipController* controller, char** error, Result failure, Body&& body) noexcept {
    if (controller == nullptr) {
        writeError(error, "No controller.");
        return failure;
    }
    return exported(failure, [&] {
        const ControllerCall call(*controller);
        try {
            return body(*controller);
        } catch (const std::exception& exception) {
            writeError(error, exception.what());
        } catch (...) {
            writeError(error, "The engine failed.");
        }
        return failure;
    });
}

// An operation whose outcome the operator reads: the body's text ("" for success), and for a
// null controller or an exception an "error: " text with why.
template <typename Body>
char* answered(RipController* controller, Body&& body) noexcept {
    if (controller == nullptr) {
        return copyText("error: No controller.");
    }
    return exported(static_cast<char*>(nullptr), [&] {
        const ControllerCall call(*controller);
        std::string text;
        try {
            text = body(*controller);
        } catch (const std::exception& exception) {
            return copyText(std::string("error: ") + exception.what());
        } catch (...) {
            return copyText("error: The engine failed.");
        }
        return copyText(text);
    });
}

// The failure forms of a function whose real work this build does not carry yet: a result text,
// or `failure` with why in the error slot.
inline char* unavailableText(std::string_view what) noexcept {
    return exported(static_cast<char*>(nullptr), [&] { return unavailableResult(what); });
}
template <typename Result>
Result unavailable(char** error, std::string_view what, Result failure) noexcept {
    exported([&] { writeError(error, unavailableMessage(what)); });
    return failure;
}

// Empties an out-parameter: no rows.
template <typename Row>
int noRows(Row** out) noexcept {
    if (out != nullptr) {
        *out = nullptr;
    }
    return 0;
}

// Hands out one calloc'd block of rows, filled from the items, for the application to release
// with the matching rip_free_* function; no items (or no memory) gives a count of 0 and null.
template <typename Row, typename Item, typename Fill>
int handOut(const std::vector<Item>& items, Row** out, Fill&& fill) {
    noRows(out);
    if (out == nullptr || items.empty()) {
        return 0;
    }
    auto* rows = static_cast<Row*>(std::calloc(items.size(), sizeof(Row)));
    if (rows == nullptr) {
        return 0;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        fill(rows[i], items[i]);
    }
    *out = rows;
    return static_cast<int>(items.size());
}

}  // namespace vesk::engine
