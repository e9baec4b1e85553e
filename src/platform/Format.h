#pragma once

#include <QString>

namespace Format {

// The value with exactly `digits` digits after the point, like C's "%.*f": the exact binary value
// is rounded (ties to even, so 58.5 gives "58" and 2.5 gives "2"), the point is always ".", and
// the locale plays no part. Infinite and NaN values give "inf", "-inf" and "nan".
QString fixed(double value, int digits);

} // namespace Format
