#pragma once

#include <QFuture>
#include <QObject>
#include <QPalette>

#include <optional>

class QWidget;

// The two appearances the window is drawn in.
enum class Scheme { light, dark };

// The shared look of every screen: the appearance (light or dark), the fonts and the application
// palette. Colours come from Palette (Palette.h), animations from Motion (Motion.h), text from
// Typography and symbols from Symbols; the components in this folder are built on them.
//
// The appearance follows the application palette (a dark window colour means dark) unless the
// setting "ui.appearance" ("light" or "dark") forces one. Forcing installs a matching application
// palette, so every widget gets a palette-change event and repaints with the new colours.
class DesignSystem : public QObject
{
    Q_OBJECT

public:
    static DesignSystem& shared();

    // Once, after the application object exists: the style (DesignStyle), the text font and the
    // forced appearance, if any.
    static void install();

    // Once, right after the application object exists: reads the list of installed fonts on a
    // worker thread while the window is being built, instead of at the first text the window
    // measures. It also registers the symbol font's plain TrueType file: its package installs
    // compressed web copies of the same face beside it, and the toolkit may pick one of those and
    // decompress it on the main thread at the first symbol it draws.
    static QFuture<void> prepareFontsInBackground();

    // The appearance a widget is drawn in, read from its palette's window colour; without a widget,
    // the application's.
    static Scheme scheme(const QWidget* widget = nullptr);

    static std::optional<Scheme> forcedScheme();
    // Forces an appearance (nullopt follows the desktop again) without storing it.
    static void setForcedScheme(std::optional<Scheme> scheme);

    // The application palette of an appearance, built from the design colours.
    static QPalette palette(Scheme scheme);

    // True when the fonts the window is designed for are installed (Inter and Material Icons).
    static bool fontsAvailable();

signals:
    void appearanceChanged();

private:
    DesignSystem() = default;
};
