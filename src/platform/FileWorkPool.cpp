#include "platform/FileWorkPool.h"

namespace FileWorkPool {

QThreadPool* pool()
{
    // The disk is the limit, not the cores: a few threads let a short read pass a long walk.
    // Never destroyed, so no work can outlive its pool at exit.
    static QThreadPool* const instance = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(4);
        threads->setObjectName(QStringLiteral("FileWorkPool"));
        return threads;
    }();
    return instance;
}

} // namespace FileWorkPool
