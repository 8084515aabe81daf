// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vesk::core {

namespace {

// Trimming matters because from_chars does not skip leading blanks. An empty result stands for
// blank and for non-ASCII input alike, and both parsers answer nullopt for it.
std::string trimmedLatin1(QStringView text) {
    const QStringView trimmed = text.trimmed();
    std::string out;
    out.reserve(static_cast<std::size_t>(trimmed.size()));
    for (QChar c : trimmed) {
        if (c.unicode() > 0x7f) {
            return {};  // Not a C-locale number; the parse below then fails.
        }
        out.push_back(static_cast<char>(c.unicode()));
    }
    return out;
}

// The result points into the caller's string, which must stay alive while it is used. "+5" becomes
// "5"; "+" and "+-5" stay as they are, so the parse refuses them instead of reading the latter as
// -5.
std::string_view withoutPlus(std::string_view s) {
    // from_chars refuses a leading '+', people type one.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') {
        s.remove_prefix(1);
    }
    return s;
}

// Without a precision, to_chars writes the fewest digits that read back as the same double. Tiny
// values are the longest in fixed form: 5e-324 takes 326 characters.
std::string shortestDecimal(double value, std::chars_format format) {
    std::array<char, 400> buffer{};  // fixed form of DBL_MAX is 309 digits
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace

std::optional<double> parseDouble(QStringView text) {
    const std::string latin = trimmedLatin1(text);
    const std::string_view s = withoutPlus(latin);
    if (s.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The end check refuses trailing text such as "12mm". from_chars accepts "inf" and "nan", so
    // those need the isfinite test.
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> parseInt(QStringView text) {
    const std::string latin = trimmedLatin1(text);
    const std::string_view s = withoutPlus(latin);
    if (s.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // "1.5" stops at the point and is refused, not cut to 1; a number beyond 64 bits sets error.
    if (error != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

QString formatFixed(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 17);
    if (!std::isfinite(value)) {
        return formatShortest(value);
    }
    // Rounding comes first because QString::number goes by the binary value: 1.005 is stored
    // slightly below that, and two decimals would give "1.00" instead of "1.01".
    double rounded = roundHalfAwayFromZero(value, decimals);
    if (rounded == 0) {
        // For example -0.001 with two decimals rounds to -0.0 and would otherwise print as
        // "-0.00".
        rounded = 0;  // drops the sign of -0.0
    }
    return QString::number(rounded, 'f', decimals);
}

QString formatShortest(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    const double magnitude = std::fabs(value);
    if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        std::string text = shortestDecimal(value, std::chars_format::fixed);
        // A whole number keeps a fraction, so 5 gives "5.0".
        if (text.find('.') == std::string::npos) {
            text += ".0";
        }
        return QString::fromLatin1(text);
    }
    // Exponent without padding zeros: "1e+21", "1.5e-7".
    std::string text = shortestDecimal(value, std::chars_format::scientific);
    const auto e = text.find('e');
    if (e != std::string::npos && e + 2 < text.size()) {
        // Skips the "e" and its sign. to_chars writes at least two exponent digits, so "1.5e-07"
        // loses its zero here; the loop leaves the last digit alone.
        std::size_t digits = e + 2;
        while (digits + 1 < text.size() && text[digits] == '0') {
            text.erase(digits, 1);
        }
    }
    return QString::fromLatin1(text);
}

double roundHalfAwayFromZero(double value, int decimals) {
    if (!std::isfinite(value) || decimals <= 0) {
        return std::round(value);
    }
    decimals = std::min(decimals, 17);
    // Work on the decimal digits the value prints as, not on its binary expansion.
    const std::string digits = shortestDecimal(value, std::chars_format::fixed);
    const auto point = digits.find('.');
    if (point == std::string::npos ||
        digits.size() - point - 1 <= static_cast<std::size_t>(decimals)) {
        return value;
    }
    const double scale = std::pow(10.0, decimals);
    const bool negative = value < 0;
    // The digits without sign and point form a whole number. For -2.345 with two decimals that is
    // "234"; the next digit is 5, so it becomes 235, then 2.35, and the sign returns at the end.
    std::string scaled = digits.substr(negative ? 1 : 0, point - (negative ? 1 : 0)) +
                         digits.substr(point + 1, static_cast<std::size_t>(decimals));
    const bool roundUp = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    double whole = 0;
    std::from_chars(scaled.data(), scaled.data() + scaled.size(), whole);
    if (roundUp) {
        // Adding to the number rather than to the digits carries through nines: 0.999 with two
        // decimals gives 99, then 100, then 1.
        whole += 1;
    }
    const double result = whole / scale;
    return negative ? -result : result;
}

double clampTolerant(double value, double lo, double hi) {
    // A NaN bound counts as no bound on that side.
    if (std::isnan(lo)) {
        lo = -std::numeric_limits<double>::infinity();
    }
    if (std::isnan(hi)) {
        hi = std::numeric_limits<double>::infinity();
    }
    // Crossed bounds answer lo, so 5 between 10 and 3 gives 10. A NaN value also answers lo, which
    // is minus infinity if that bound was NaN.
    if (std::isnan(value) || lo > hi) {
        return lo;
    }
    return std::min(std::max(value, lo), hi);
}

}  // namespace vesk::core
