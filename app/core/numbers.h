// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QStringView>

namespace vesk::core {

// Number text is always C-locale: a decimal point, no grouping, whatever the system locale.

// Parses a finite decimal number; surrounding blanks are ignored, anything else is refused.
std::optional<double> parseDouble(QStringView text);
std::optional<std::int64_t> parseInt(QStringView text);

// Fixed decimals, rounded half away from zero; a result that rounds to zero never shows a sign.
QString formatFixed(double value, int decimals);
// The shortest text that reads back as the same double, with ".0" on integral values
// ("12.0", "0.1", "1e+21", "-0.0", "NaN", "Infinity").
QString formatShortest(double value);

// Rounds to the given number of decimals, half away from zero, judged on the shortest decimal
// form of the value (so 2.675 goes to 2.68 although its binary value is slightly below).
double roundHalfAwayFromZero(double value, int decimals = 0);

// Clamps without the preconditions of std::clamp: a NaN value gives lo, a NaN bound is no bound,
// and lo > hi gives lo.
double clampTolerant(double value, double lo, double hi);

}  // namespace vesk::core
