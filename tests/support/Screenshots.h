#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace TestSupport {

// The folder <build>/screenshots, created on first use.
QString screenshotsDirectory();

// Builds the widget once under the forced light appearance and once under the dark one, shows it
// at `size` and saves <build>/screenshots/<name>-light.png and <name>-dark.png for review. The
// forced appearance is restored afterwards. The test fails when the widget nests graphics effects
// (see nestedEffects). Returns the two images (light first).
QPair<QImage, QImage> saveScreenshots(const QString& name, const std::function<QWidget*()>& make, QSize size);

// Every widget below `root` (and `root` itself) that draws through a graphics effect while a widget
// above it does too, as "Outer(name) > … > Inner(name)". Qt's effects do not nest: the inner widget
// paints nothing ("A paint device can only be painted by one painter at a time"). Hidden widgets
// count, since they may be shown later; disabled effects do not, since Qt then paints directly.
QStringList nestedEffects(const QWidget* root);

// Shows `widget` at `size`, lets pending layout and paint events run and returns its picture.
QImage render(QWidget* widget, QSize size = {});

// The widget's own pixels on a transparent ground, without the window colour behind it.
QImage ownPixels(QWidget* widget);

// Puts `widget` at `size` into a white window, renders that window and takes the widget out again:
// a drawing's pixels over a known ground.
QImage renderOnWhite(QWidget* widget, QSize size);

} // namespace TestSupport
