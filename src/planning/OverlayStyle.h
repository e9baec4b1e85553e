#pragma once

#include "platform/RawValue.h"

#include <QMap>
#include <QString>

// What the user sees of a running game's load: nothing, the graphics layer's heads-up display
// (compact or with its statistics), or the application's own floating overlay panel. Raw values
// are stored in the settings.
enum class OverlayStyle { off, compact, detailed, quillfern };

template <> struct RawValues<OverlayStyle> {
    static constexpr std::array cases = {
        std::pair {OverlayStyle::off, "off"},
        std::pair {OverlayStyle::compact, "compact"},
        std::pair {OverlayStyle::detailed, "detailed"},
        std::pair {OverlayStyle::quillfern, "quillfern"},
    };
};

// The variables the style adds to a game's environment: the heads-up display for the two styles
// that ask for it; the overlay panel is drawn by the application and needs none.
QMap<QString, QString> environment(OverlayStyle style);
