// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <string_view>

#include <QString>

namespace vesk::core {

// Decodes UTF-8 strictly: overlong forms, surrogates, stray continuation bytes and truncated
// sequences throw FormatException instead of turning into replacement characters. A leading
// byte-order mark is kept as the character U+FEFF.
QString decodeUtf8Strict(std::string_view bytes);
// A null pointer decodes as the empty text; callers that must tell NULL from "" check first.
QString decodeUtf8Strict(const char* text);

}  // namespace vesk::core
