#pragma once

#include <QList>
#include <QString>

#include <optional>

// The six explanatory drawings of the window. The value is all that travels: a diagnosis finding
// may carry one, and a screen shows it with IllustrationView. Only this header is needed to name
// one, so the models can carry the value without the window's code.
enum class Illustration { translationPipeline, metalFXBridge, blackScreen, shaderWarmup, frameCadence, batteryCurve };

namespace Illustrations {

inline QList<Illustration> all()
{
    return {Illustration::translationPipeline, Illustration::metalFXBridge, Illustration::blackScreen,
        Illustration::shaderWarmup, Illustration::frameCadence, Illustration::batteryCurve};
}

// The raw value: the case name.
inline QString toString(Illustration illustration)
{
    switch (illustration) {
    case Illustration::translationPipeline:
        return QStringLiteral("translationPipeline");
    case Illustration::metalFXBridge:
        return QStringLiteral("metalFXBridge");
    case Illustration::blackScreen:
        return QStringLiteral("blackScreen");
    case Illustration::shaderWarmup:
        return QStringLiteral("shaderWarmup");
    case Illustration::frameCadence:
        return QStringLiteral("frameCadence");
    case Illustration::batteryCurve:
        return QStringLiteral("batteryCurve");
    }
    return {};
}

// Exactly one of the six raw values, spelled as they are; anything else is none.
inline std::optional<Illustration> fromString(const QString& raw)
{
    for (const Illustration illustration : all())
        if (toString(illustration) == raw)
            return illustration;
    return std::nullopt;
}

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
