#pragma once

#include "platform/Defaults.h"

#include <QString>

#include <cmath>

// Numbers read back from the defaults store the forgiving way the per-game values want: an integer
// or a real is a number (a real reads as an integer cut toward zero), anything else counts as 0.
namespace StoredNumbers {

inline qint64 integerOrZero(const QString& key)
{
    const auto value = Defaults::shared().value(key);
    if (!value)
        return 0;
    if (value->typeId() == QMetaType::LongLong)
        return value->toLongLong();
    if (value->typeId() == QMetaType::Double) {
        const double real = std::trunc(value->toDouble());
        // A real beyond what an integer holds has no meaningful integer reading.
        if (!std::isfinite(real) || std::fabs(real) >= 9.2e18)
            return 0;
        return static_cast<qint64>(real);
    }
    return 0;
}

inline double realOrZero(const QString& key)
{
    const auto value = Defaults::shared().value(key);
    if (!value)
        return 0;
    if (value->typeId() == QMetaType::Double)
        return value->toDouble();
    if (value->typeId() == QMetaType::LongLong)
        return static_cast<double>(value->toLongLong());
    return 0;
}

} // namespace StoredNumbers
