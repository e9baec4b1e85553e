/*
 * Formats doubles with std::to_chars, settling NaN and infinity beforehand.
 */
#include "platform/Format.h"

#include <array>
#include <charconv>
#include <cmath>

namespace Format {

QString fixed(double value, int digits)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    digits = std::clamp(digits, 0, 17);
    // The largest double has 309 digits before the point; with a sign, the point and 17 decimals
    // that makes 328 characters, which fit.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, digits);
    if (result.ec != std::errc())
        return QString();
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

} // namespace Format
