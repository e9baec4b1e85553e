#pragma once

#include "platform/RawValue.h"

#include <QString>

// The six explanatory drawings of the window. The value is all that travels: a diagnosis finding
// may carry one, and a screen shows it with IllustrationView. Only this header is needed to name
// one, so the models can carry the value without the window's code.
enum class Illustration { translationPipeline, metalFXBridge, blackScreen, shaderWarmup, frameCadence, batteryCurve };

// The raw values are the case names, spelled exactly.
template <> struct RawValues<Illustration> {
    static constexpr std::array cases = {
        std::pair {Illustration::translationPipeline, "translationPipeline"},
        std::pair {Illustration::metalFXBridge, "metalFXBridge"},
        std::pair {Illustration::blackScreen, "blackScreen"},
        std::pair {Illustration::shaderWarmup, "shaderWarmup"},
        std::pair {Illustration::frameCadence, "frameCadence"},
        std::pair {Illustration::batteryCurve, "batteryCurve"},
    };
};

namespace Illustrations {

// The one-line caption under the drawing.
inline QString caption(Illustration illustration)
{
    switch (illustration) {
    case Illustration::translationPipeline:
        return QStringLiteral("Jeder Zeichenbefehl des Spiels läuft durch diese Kette.");
    case Illustration::metalFXBridge:
        return QStringLiteral("Fragt das Spiel nach DLSS, antwortet MetalFX.");
    case Illustration::blackScreen:
        return QStringLiteral("Ein Overlay, das sich in die Bildausgabe hängt, kann das erste Bild aufhalten.");
    case Illustration::shaderWarmup:
        return QStringLiteral("Jede Pipeline wird einmal übersetzt — danach nie wieder.");
    case Illustration::frameCadence:
        return QStringLiteral("Gleichmäßige Bilder wirken flüssiger als viele ungleichmäßige.");
    case Illustration::batteryCurve:
        return QStringLiteral("Die halbe Bildrate ist nicht die doppelte Laufzeit.");
    }
    return {};
}

// The fixed height of the drawing's card, in pixels.
inline int drawingHeight(Illustration illustration)
{
    switch (illustration) {
    case Illustration::translationPipeline:
    case Illustration::metalFXBridge:
    case Illustration::blackScreen:
        return 118;
    case Illustration::shaderWarmup:
    case Illustration::batteryCurve:
        return 122;
    case Illustration::frameCadence:
        return 132;
    }
    return 118;
}

} // namespace Illustrations
