/*
 * Maps each page to its title, symbol, digit and configuration switch. The mappings are stateless:
 * availability is worked out from the configuration passed in on every call, and the list of pages
 * follows the order of the case table.
 */
#include "app/Screen.h"

#include "remote/AppConfig.h"

namespace Screens {

QString title(Screen screen)
{
    // There is no default branch, so compilers that check enum switches can point out a page added
    // without a title.
    switch (screen) {
    case Screen::library:
        return QStringLiteral("Bibliothek");
    case Screen::programs:
        return QStringLiteral("Programme");
    case Screen::performance:
        return QStringLiteral("Leistung");
    case Screen::diagnostics:
        return QStringLiteral("Diagnose");
    case Screen::supporter:
        return QStringLiteral("Unterstützen");
    }
    return {};
}

QString symbol(Screen screen)
{
    switch (screen) {
    case Screen::library:
        return QStringLiteral("square.grid.2x2");
    case Screen::programs:
        return QStringLiteral("app.badge.checkmark");
    case Screen::performance:
        return QStringLiteral("gauge.with.dots.needle.67percent");
    case Screen::diagnostics:
        return QStringLiteral("stethoscope");
    case Screen::supporter:
        return QStringLiteral("heart");
    }
    return {};
}

int digit(Screen screen)
{
    // The digit is the index in the case table plus one: library is 0 + 1 = 1, supporter 4 + 1 =
    // 5. Reordering the table therefore moves the shortcuts.
    return int(RawValue::allCases<Screen>().indexOf(screen)) + 1;
}

bool isAvailable(Screen screen, const AppConfig& config)
{
    switch (screen) {
    case Screen::library:
        return config.featureOn(&AppConfig::Features::steamClient);
    case Screen::programs:
        return true;
    case Screen::performance:
        return config.featureOn(&AppConfig::Features::leistung);
    case Screen::diagnostics:
        return config.featureOn(&AppConfig::Features::diagnose);
    case Screen::supporter:
        return config.featureOn(&AppConfig::Features::unterstuetzen);
    }
    return false;
}

QList<Screen> available(const AppConfig& config)
{
    QList<Screen> screens;
    for (Screen screen : RawValue::allCases<Screen>()) {
        // With all four switches off the result is just programs, so the list is never empty.
        if (isAvailable(screen, config))
            screens.append(screen);
    }
    return screens;
}

bool steamClientOn(const AppConfig& config)
{
    return config.featureOn(&AppConfig::Features::steamClient);
}

} // namespace Screens
