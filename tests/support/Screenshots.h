#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

namespace TestSupport {

// The folder <build>/screenshots, created on first use.
QString screenshotsDirectory();

// Builds the widget once under the forced light appearance and once under the dark one, shows it
// at `size` and saves <build>/screenshots/<name>-light.png and <name>-dark.png for review. The
// forced appearance is restored afterwards. Returns the two images (light first).
QPair<QImage, QImage> saveScreenshots(const QString& name, const std::function<QWidget*()>& make, QSize size);

// Shows `widget` at `size`, lets pending layout and paint events run and returns its picture.
QImage render(QWidget* widget, QSize size = {});

// The widget's own pixels on a transparent ground, without the window colour behind it.
QImage ownPixels(QWidget* widget);

// Puts `widget` at `size` into a white window, renders that window and takes the widget out again:
// a drawing's pixels over a known ground.
QImage renderOnWhite(QWidget* widget, QSize size);

} // namespace TestSupport
