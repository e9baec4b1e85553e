#pragma once

#include <QString>

// Compares version-like texts so that runs of digits compare by their value: "1.10" is above
// "1.9", "2" below "10". Other characters compare by their code; the locale plays no part.
namespace NumericText {

// Negative, zero or positive as `a` is below, equal to or above `b`.
int compare(const QString& a, const QString& b);

} // namespace NumericText
