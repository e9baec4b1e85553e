/*
 * Maps an overlay style to heads-up display variables: detailed adds a statistics switch to the
 * one compact sets, off and quillfern give an empty map.
 */
#include "planning/OverlayStyle.h"

QMap<QString, QString> environment(OverlayStyle style)
{
    switch (style) {
    case OverlayStyle::compact:
        return {{QStringLiteral("MTL_HUD_ENABLED"), QStringLiteral("1")}};
    case OverlayStyle::detailed:
        return {{QStringLiteral("MTL_HUD_ENABLED"), QStringLiteral("1")},
            {QStringLiteral("D3DM_SHOW_HUD_STATS"), QStringLiteral("1")}};
    case OverlayStyle::off:
    case OverlayStyle::quillfern:
        break;
    }
    return {};
}
