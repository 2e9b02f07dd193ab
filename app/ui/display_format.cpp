/*
 * Turns numbers into display text by working on decimal digits instead of on the binary value. The
 * byte and rate functions pick a unit or a precision and leave the rounding to formatFixedHalfUp.
 */
#include "app/ui/display_format.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vantrel::app {
namespace {

// Shortest decimal digits that read back as value, in fixed notation ("99.95", "1048576").
std::string shortestFixed(double value) {
    // Large enough for any finite double: the greatest has 309 digits and the smallest need fewer
    // than 330 characters, so the conversion's error code is not looked at.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

// Adds one unit in the last place of a string of decimal digits.
void incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    // Reached only when every digit was 9: "999" has become "000" and now turns into "1000".
    digits.insert(digits.begin(), '1');
}

}  // namespace

// For 99.95 with one decimal, the digit after the cut is 5, so "999" is incremented to "1000" and
// split into "100" and "0". decimals must not be negative; NaN and infinities give "0".
QString formatFixedHalfUp(double value, int decimals) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    const bool negative = std::signbit(value);
    std::string text = shortestFixed(std::fabs(value));
    const auto point = text.find('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);

    const bool roundUp = fraction.size() > static_cast<size_t>(decimals) &&
                         fraction[static_cast<size_t>(decimals)] >= '5';
    fraction.resize(static_cast<size_t>(decimals), '0');
    std::string digits = whole + fraction;
    if (roundUp) incrementDigits(digits);
    // Split from the end, because a carry may have made the whole part one digit longer.
    whole = digits.substr(0, digits.size() - static_cast<size_t>(decimals));
    fraction = digits.substr(digits.size() - static_cast<size_t>(decimals));

    // Keeps a minus sign off a value that rounds to zero: -0.04 with one decimal reads "0.0".
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string result = (negative && !zero) ? "-" + whole : whole;
    if (decimals > 0) result += "." + fraction;
    return QString::fromStdString(result);
}

QString formatBytes(qint64 bytes) {
    if (bytes <= 0) return QStringLiteral("0 KB");
    const double k = static_cast<double>(bytes) / 1024.0;
    if (k < 1024.0) return formatFixedHalfUp(k, 1) + QStringLiteral(" KB");
    const double m = k / 1024.0;
    if (m < 1024.0) return formatFixedHalfUp(m, 1) + QStringLiteral(" MB");
    return formatFixedHalfUp(m / 1024.0, 1) + QStringLiteral(" GB");
}

// The limit is tested before rounding, so 99.95 reads "100.0" but 100 reads "100".
QString formatRate(double kibPerSecond) {
    return formatFixedHalfUp(kibPerSecond, kibPerSecond >= 100.0 ? 0 : 1);
}

}  // namespace vantrel::app
