/*
 * Turns widgets into images and checks their graphics effects on the way. saveScreenshots drives
 * the rest: for each scheme it builds a fresh widget, has render lay it out and grab it, passes it
 * to nestedEffects and writes a PNG. The forced scheme in DesignSystem is shared state, so it is
 * saved first and put back last. ownPixels and renderOnWhite give pictures over a known ground
 * instead.
 */
#include "support/Screenshots.h"
#include "support/TestPaths.h"

#include "ui/design/DesignSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsEffect>
#include <QTest>
#include <QWidget>

#include <memory>

namespace TestSupport {

QString screenshotsDirectory()
{
    const QString path = TestPaths::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(path);
    return path;
}

namespace {

bool drawsThroughEffect(const QWidget* widget)
{
    return widget->graphicsEffect() && widget->graphicsEffect()->isEnabled();
}

QString describe(const QWidget* widget)
{
    const QString name = widget->objectName();
    const QString type = QString::fromLatin1(widget->metaObject()->className());
    return name.isEmpty() ? type : type + QLatin1Char('(') + name + QLatin1Char(')');
}

} // namespace

QStringList nestedEffects(const QWidget* root)
{
    QStringList found;
    // findChildren returns descendants without the widget it is called on, so root is put in
    // first.
    QList<const QWidget*> all {root};
    for (const QWidget* child : root->findChildren<QWidget*>())
        all.append(child);
    for (const QWidget* widget : std::as_const(all)) {
        if (!drawsThroughEffect(widget))
            continue;
        QStringList path {describe(widget)};
        bool nested = false;
        // The walk climbs to the nearest ancestor with an enabled effect and prepends each step,
        // so the path reads from outer to inner. It ends at root, so effects above root do not
        // count against its descendants.
        for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            path.prepend(describe(up));
            if (drawsThroughEffect(up)) {
                nested = true;
                break;
            }
            if (up == root)
                break;
        }
        if (nested)
            found.append(path.join(QStringLiteral(" > ")));
    }
    return found;
}

QImage render(QWidget* widget, QSize size)
{
    // A default QSize is invalid (-1 by -1), which leaves the widget at the size it already has.
    if (size.isValid())
        widget->resize(size);
    widget->show();
    // Layouts settle over a few rounds of posted events (size hints, height for width).
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage ownPixels(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the window colour out, so untouched pixels
    // keep the transparent fill.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage renderOnWhite(QWidget* widget, QSize size)
{
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, Qt::white);
    window.setPalette(p);
    widget->setParent(&window);
    widget->setGeometry(QRect(QPoint(0, 0), size));
    QImage image = render(&window, size);
    // A parent deletes its children, so the widget must leave before the window on the stack is
    // destroyed; the caller still owns it.
    widget->setParent(nullptr);
    return image;
}

QPair<QImage, QImage> saveScreenshots(const QString& name, const std::function<QWidget*()>& make, QSize size)
{
    const std::optional<Scheme> before = DesignSystem::forcedScheme();
    QImage images[2];
    const Scheme schemes[2] = {Scheme::light, Scheme::dark};
    for (int i = 0; i < 2; ++i) {
        DesignSystem::setForcedScheme(schemes[i]);
        // Built after the scheme is forced, so colours read while constructing already match it.
        // The widget is destroyed at the end of each round, before the other scheme is forced.
        std::unique_ptr<QWidget> widget(make());
        images[i] = render(widget.get(), size);
        const QStringList nested = nestedEffects(widget.get());
        if (!nested.isEmpty())
            QTest::qFail(qPrintable(QStringLiteral("%1: nested graphics effects:\n  ").arg(name)
                                    + nested.join(QStringLiteral("\n  "))),
                __FILE__, __LINE__);
        const QString file
            = QStringLiteral("%1/%2-%3.png")
                  .arg(screenshotsDirectory(), name, i == 0 ? QStringLiteral("light") : QStringLiteral("dark"));
        if (!images[i].save(file))
            qWarning("could not save %s", qPrintable(file));
    }
    DesignSystem::setForcedScheme(before);
    return {images[0], images[1]};
}

} // namespace TestSupport
