#include "platform/EventLoopCheck.h"

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

void requireEventLoop(const char* user)
{
    QThread* const thread = QThread::currentThread();
    const QCoreApplication* const app = QCoreApplication::instance();
    if (app && thread == app->thread())
        return;
    if (app && thread->loopLevel() > 0)
        return;
    // Always active, unlike Q_ASSERT: a silent hang in a release build is the very thing to avoid.
    qFatal("%s: awaited on a thread without a running event loop; it could never be resumed. "
           "Await it on the main thread.",
        user);
}
