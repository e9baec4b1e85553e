/*
 * Turns the tuple chosen for a scheme into a QColor.
 */
#include "ui/design/Palette.h"

QColor DesignColor::resolve(std::optional<Scheme> bestMatch) const
{
    const Rgba& c = bestMatch == Scheme::dark ? m_dark : m_light;
    // opacity() can scale alpha past 1.
    return QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
        static_cast<float>(qBound(0.0, c.a, 1.0)));
}
