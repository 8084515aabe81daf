// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <ostream>

#include <QString>

// Lets GoogleTest show texts as text rather than as bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
