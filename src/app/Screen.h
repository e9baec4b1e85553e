#pragma once

#include "platform/RawValue.h"

#include <QList>
#include <QString>

struct AppConfig;

// The pages of the main window, in the order of every list of pages: sidebar, menu, shortcuts.
enum class Screen { library, programs, performance, diagnostics, supporter };

template <> struct RawValues<Screen> {
    static constexpr std::array cases = {
        std::pair {Screen::library, "library"},
        std::pair {Screen::programs, "programs"},
        std::pair {Screen::performance, "performance"},
        std::pair {Screen::diagnostics, "diagnostics"},
        std::pair {Screen::supporter, "supporter"},
    };
};

namespace Screens {

// The German title: the window's title, the sidebar row and the menu item.
QString title(Screen screen);
// The symbol name of the sidebar row.
QString symbol(Screen screen);
// 1 to 5: the page's place in the full list. Its keyboard shortcut is Ctrl with this digit, also
// when pages before it are switched off.
int digit(Screen screen);

// A page is available unless the configuration's "funktionen" holds its switch as false. The
// programs page has no switch: it is always available and the page the window falls back to.
bool isAvailable(Screen screen, const AppConfig& config);
// The available pages, in page order.
QList<Screen> available(const AppConfig& config);

// The Steam client feature: on unless "funktionen.steamClient" is false. The same switch makes the
// library available.
bool steamClientOn(const AppConfig& config);

} // namespace Screens
