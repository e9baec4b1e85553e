#include "platform/Displays.h"

#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>
#include <QThread>

#include <cmath>

namespace {

QMutex g_mutex;
std::optional<QList<Displays::Mode>> g_override;

} // namespace

namespace Displays {

QList<Mode> activeModes()
{
    {
        QMutexLocker lock(&g_mutex);
        if (g_override)
            return *g_override;
    }
    // Screens belong to the GUI thread; elsewhere, or in a process without a GUI, there are none.
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication*>(app) || QThread::currentThread() != app->thread())
        return {};
    QList<Mode> modes;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The screen's size in device pixels, as the display mode counts them.
        const qreal ratio = screen->devicePixelRatio();
        const QSize size = screen->geometry().size();
        modes.append(Mode {
            screen->refreshRate(), int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio))});
    }
    return modes;
}

void setForTesting(const std::optional<QList<Mode>>& modes)
{
    QMutexLocker lock(&g_mutex);
    g_override = modes;
}

} // namespace Displays
