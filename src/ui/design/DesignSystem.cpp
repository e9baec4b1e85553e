/*
 * Decides between light and dark and carries the choice to the widgets through the application
 * palette. Two file-level values hold the state: the forced scheme and the palette that was in
 * place before forcing. install() feeds the stored setting into setForcedScheme(), which swaps the
 * palette and then signals; scheme() reads the result back, usually from a window colour. Nothing
 * guards this state with a lock, so it belongs to the main thread; only the font preparation runs
 * on a pool thread.
 */
#include "ui/design/DesignSystem.h"

#include "platform/Defaults.h"
#include "ui/design/DesignStyle.h"
#include "ui/design/Palette.h"
#include "ui/design/Symbols.h"
#include "ui/design/Typography.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QWidget>

namespace {

std::optional<Scheme> g_forced;
// The application palette from before the first forcing. It holds a value exactly while a scheme
// is forced.
std::optional<QPalette> g_desktopPalette;

Scheme schemeOf(const QPalette& palette)
{
    // Lightness runs from 0 to 1: a window grey of 30 gives about 0.12 and so dark, while exactly
    // 0.5 counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Scheme::dark : Scheme::light;
}

} // namespace

DesignSystem& DesignSystem::shared()
{
    // Created at first use and never deleted, so no destructor runs after the application object
    // is gone.
    static DesignSystem* instance = new DesignSystem();
    return *instance;
}

void DesignSystem::install()
{
    // The cast lets a second call keep the style already installed. QApplication takes ownership
    // of the new one.
    if (!qobject_cast<DesignStyle*>(QApplication::style()))
        QApplication::setStyle(new DesignStyle);
    QApplication::setFont(Typography::font(TextStyle::body));
    // No stored value, or any other text, equals neither string and leaves the appearance
    // unforced.
    const std::optional<QString> stored = Defaults::shared().string(QStringLiteral("ui.appearance"));
    if (stored == QStringLiteral("dark"))
        setForcedScheme(Scheme::dark);
    else if (stored == QStringLiteral("light"))
        setForcedScheme(Scheme::light);
}

QFuture<void> DesignSystem::prepareFontsInBackground()
{
    // The font database is safe to use from any thread; font engines are kept per thread, so only
    // the shared part is prepared here.
    return QtConcurrent::run(QThreadPool::globalInstance(), [] {
        // The returned list is dropped: the call is made because it fills the shared font
        // database.
        QFontDatabase::families();
        // Registered after the installed fonts were read, so that it takes the place of the
        // copies of the same face.
        const QString symbols = Symbols::trueTypeFile();
        if (QFileInfo(symbols).isFile())
            QFontDatabase::addApplicationFont(symbols);
    });
}

Scheme DesignSystem::scheme(const QWidget* widget)
{
    // A widget's own palette wins even over the forced scheme, so a part with a different palette
    // gets matching colours.
    if (widget)
        return schemeOf(widget->palette());
    if (g_forced)
        return *g_forced;
    return schemeOf(QApplication::palette());
}

std::optional<Scheme> DesignSystem::forcedScheme()
{
    return g_forced;
}

void DesignSystem::setForcedScheme(std::optional<Scheme> scheme)
{
    // Also stops nullopt when nothing is forced, which ensures that the saved palette exists where
    // it is dereferenced below.
    if (g_forced == scheme)
        return;
    // Saved only on the way from unforced to forced. Going from light to dark must not overwrite
    // it with a palette built here.
    if (!g_desktopPalette)
        g_desktopPalette = QApplication::palette();
    // Set before the palette, so that code reacting to the palette change already gets the new
    // answer from scheme().
    g_forced = scheme;
    // A new application palette reaches every widget as a palette-change event, and each repaints.
    QApplication::setPalette(scheme ? palette(*scheme) : *g_desktopPalette);
    // Dropped so that the next forcing saves the palette current at that time.
    if (!scheme)
        g_desktopPalette.reset();
    // Comes last, so receivers find both the scheme and the application palette updated.
    emit shared().appearanceChanged();
}

QPalette DesignSystem::palette(Scheme scheme)
{
    const bool dark = scheme == Scheme::dark;
    const QColor window = SystemColors::windowBackground.resolve(scheme);
    const QColor text = dark ? QColor(235, 235, 235) : QColor(30, 30, 30);
    const QColor base = dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
    const QColor button = dark ? QColor(72, 72, 72) : QColor(252, 252, 252);
    const QColor secondary = Foreground::secondary.resolve(scheme);

    QPalette p;
    // Active and inactive get the same colours, so a window does not change its look when it loses
    // the focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, dark ? QColor(38, 38, 38) : QColor(244, 244, 244));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Light, dark ? QColor(90, 90, 90) : Qt::white);
        p.setColor(group, QPalette::Midlight, dark ? QColor(70, 70, 70) : QColor(235, 235, 235));
        p.setColor(group, QPalette::Mid, dark ? QColor(55, 55, 55) : QColor(200, 200, 200));
        p.setColor(group, QPalette::Dark, dark ? QColor(20, 20, 20) : QColor(160, 160, 160));
        p.setColor(group, QPalette::Shadow, Qt::black);
        p.setColor(group, QPalette::Highlight, Palette::accent.resolve(scheme));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, Palette::accent.resolve(scheme));
        p.setColor(group, QPalette::LinkVisited, Palette::accent.resolve(scheme));
        p.setColor(group, QPalette::PlaceholderText, Foreground::tertiary.resolve(scheme));
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
    }
    // Disabled sets only these roles; the others keep what a default-constructed QPalette holds.
    // The surfaces stay as they are and just the text turns to the secondary colour.
    p.setColor(QPalette::Disabled, QPalette::Window, window);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, secondary);
    return p;
}

bool DesignSystem::fontsAvailable()
{
    const QStringList families = QFontDatabase::families();
    return families.contains(Typography::family()) && families.contains(Symbols::fontFamily());
}
