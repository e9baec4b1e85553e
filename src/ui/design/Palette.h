#pragma once

#include "ui/design/DesignSystem.h"

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

// One colour of the design with a value for each appearance, components red, green, blue and
// alpha from 0 to 1 in sRGB. A fixed colour has the same value in both.
class DesignColor
{
public:
    struct Rgba {
        double r = 0, g = 0, b = 0, a = 1;
    };

    constexpr DesignColor()
        : m_name("")
        , m_dark {0, 0, 0, 0}
        , m_light {0, 0, 0, 0}
    {
    }
    constexpr DesignColor(const char* name, Rgba dark, Rgba light)
        : m_name(name)
        , m_dark(dark)
        , m_light(light)
    {
    }
    static constexpr DesignColor fixed(const char* name, Rgba rgba) { return DesignColor(name, rgba, rgba); }

    QString name() const { return QString::fromLatin1(m_name); }
    constexpr Rgba dark() const { return m_dark; }
    constexpr Rgba light() const { return m_light; }

    // The value for the appearance that best matches the drawing context: the dark tuple for
    // dark, the light tuple for light and for no match at all.
    QColor resolve(std::optional<Scheme> bestMatch) const;
    // The value in the appearance the widget is drawn in.
    QColor in(const QWidget* widget) const { return resolve(DesignSystem::scheme(widget)); }

    // The same colour with both alphas multiplied by `factor`.
    constexpr DesignColor opacity(double factor) const
    {
        return DesignColor(m_name, {m_dark.r, m_dark.g, m_dark.b, m_dark.a * factor},
            {m_light.r, m_light.g, m_light.b, m_light.a * factor});
    }

    friend constexpr bool operator==(const DesignColor& a, const DesignColor& b)
    {
        return a.m_dark.r == b.m_dark.r && a.m_dark.g == b.m_dark.g && a.m_dark.b == b.m_dark.b
            && a.m_dark.a == b.m_dark.a && a.m_light.r == b.m_light.r && a.m_light.g == b.m_light.g
            && a.m_light.b == b.m_light.b && a.m_light.a == b.m_light.a;
    }

private:
    const char* m_name;
    Rgba m_dark;
    Rgba m_light;
};

// The ten design colours; eight follow the appearance, the two spectrum colours are fixed and
// extend the accent into gradients and the second and third series of charts.
namespace Palette {

inline constexpr DesignColor accent {"qf.accent", {0.431, 0.525, 0.969, 1.0}, {0.290, 0.388, 0.847, 1.0}};
inline constexpr DesignColor ok {"qf.ok", {0.310, 0.663, 0.498, 1.0}, {0.184, 0.498, 0.357, 1.0}};
inline constexpr DesignColor warn {"qf.warn", {0.788, 0.604, 0.275, 1.0}, {0.608, 0.451, 0.153, 1.0}};
inline constexpr DesignColor bad {"qf.bad", {0.788, 0.412, 0.369, 1.0}, {0.663, 0.290, 0.251, 1.0}};
inline constexpr DesignColor surface {"qf.surface", {1.0, 1.0, 1.0, 0.035}, {1.0, 1.0, 1.0, 0.8}};
inline constexpr DesignColor surfaceStrong {"qf.surfaceStrong", {1.0, 1.0, 1.0, 0.062}, {1.0, 1.0, 1.0, 1.0}};
inline constexpr DesignColor line {"qf.line", {1.0, 1.0, 1.0, 0.09}, {0.047, 0.055, 0.078, 0.11}};
inline constexpr DesignColor lineStrong {"qf.lineStrong", {1.0, 1.0, 1.0, 0.16}, {0.047, 0.055, 0.078, 0.19}};
inline constexpr DesignColor spectrum2 = DesignColor::fixed("qf.spectrum2", {0.557, 0.482, 0.941, 1.0});
inline constexpr DesignColor spectrum3 = DesignColor::fixed("qf.spectrum3", {0.706, 0.537, 0.894, 1.0});

} // namespace Palette

// The desktop's own text styles, in the strengths the screens use: primary for main text,
// secondary for quieter text, tertiary and quaternary for hints and faint marks.
namespace Foreground {

inline constexpr DesignColor primary {"label.primary", {1, 1, 1, 0.85}, {0, 0, 0, 0.85}};
inline constexpr DesignColor secondary {"label.secondary", {1, 1, 1, 0.55}, {0, 0, 0, 0.5}};
inline constexpr DesignColor tertiary {"label.tertiary", {1, 1, 1, 0.25}, {0, 0, 0, 0.26}};
inline constexpr DesignColor quaternary {"label.quaternary", {1, 1, 1, 0.1}, {0, 0, 0, 0.1}};

} // namespace Foreground

// Colours of the window itself.
namespace SystemColors {

inline constexpr DesignColor windowBackground {
    "window.background", {0.196, 0.196, 0.196, 1.0}, {0.925, 0.925, 0.925, 1.0}};
inline constexpr DesignColor white = DesignColor::fixed("white", {1, 1, 1, 1});
inline constexpr DesignColor black = DesignColor::fixed("black", {0, 0, 0, 1});
// The desktop's orange: what cannot be solved and what went wrong without a known cause.
inline constexpr DesignColor orange {"system.orange", {1.0, 0.624, 0.039, 1.0}, {1.0, 0.584, 0.0, 1.0}};

} // namespace SystemColors
