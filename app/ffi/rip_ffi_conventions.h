// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Text and failure conventions shared by every wrapper operation.
#pragma once

#include <optional>

#include <QString>

#include "core/errors.h"

namespace vesk::ffi {

class RipFfi;

// A flag byte the engine filled: any value but 0 reads as true. Read as a byte, since a bool
// object holding another value than 0 or 1 is not a valid bool.
bool readFlag(const bool& field);

// Null gives ""; otherwise the strictly decoded text. Nothing is released.
QString toAppStringSafe(const char* text);

// Null gives ""; otherwise the text, and the pointer is released with rip_free_string also when
// decoding fails (the format error then propagates).
QString stringToAppAndFree(RipFfi& ffi, char* text);

// Reads the slot, writes null back, then converts and releases as stringToAppAndFree. Absent for
// null.
std::optional<QString> takeError(RipFfi& ffi, char** slot);

// An operation answering false: the engine's text when it gave a non-empty one, else the fixed
// text.
core::RipNativeOperationException refusalError(const std::optional<QString>& engineError,
                                               const QString& fallback);

// An operation answering a non-zero int32 status: the engine's text whenever it gave one, even
// an empty one, else the fixed text.
core::FfiException statusError(const std::optional<QString>& engineError, const QString& fallback);

}  // namespace vesk::ffi
