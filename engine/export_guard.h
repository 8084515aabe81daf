// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// What the exported functions share: the guard that answers a null controller and keeps every
// exception on this side of the C interface, and the hand-out of row arrays.
#pragma once

#include <cstdlib>
#include <exception>
#include <vector>

#include "engine_text.h"
#include "abi/rip_ffi_types.h"

namespace vesk::engine {

// `body(controller)`; a null controller or any exception gives `fallback`.
template <typename Result, typename Body>
Result guarded(RipController* controller, Result fallback, Body&& body) noexcept {
    if (controller == nullptr) {
        return fallback;
    }
    try {
        return body(*controller);
    } catch (...) {
        return fallback;
    }
}

// The same for a function with an error slot: a null controller or an exception also leaves
// why in the slot. The body writes its own refusals.
template <typename Result, typename Body>
Result reported(RipController* controller, char** error, Result failure, Body&& body) noexcept {
    if (controller == nullptr) {
        writeError(error, "No controller.");
        return failure;
    }
    try {
        return body(*controller);
    } catch (const std::exception& exception) {
        writeError(error, exception.what());
    } catch (...) {
        writeError(error, "The engine failed.");
    }
    return failure;
}

// Empties an out-parameter: no rows.
template <typename Row>
int noRows(Row** out) {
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
