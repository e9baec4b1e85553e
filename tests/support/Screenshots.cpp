#include "support/Screenshots.h"
#include "support/TestPaths.h"

#include "ui/design/DesignSystem.h"

#include <QCoreApplication>
#include <QDir>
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

QImage render(QWidget* widget, QSize size)
{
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
        std::unique_ptr<QWidget> widget(make());
        images[i] = render(widget.get(), size);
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
