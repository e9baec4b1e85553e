#include "platform/ToolPool.h"

namespace ToolPool {

QThreadPool* pool()
{
    // Tool runs mostly sleep in a wait, so more of them than there are cores may run at once. Never
    // destroyed: quitting does not wait for a tool that stalls.
    static QThreadPool* const instance = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(8);
        threads->setObjectName(QStringLiteral("ToolPool"));
        return threads;
    }();
    return instance;
}

} // namespace ToolPool
