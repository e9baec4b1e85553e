#include "prefix/ShaderCacheMeter.h"

#include "prefix/ShaderCache.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace {

// One thread: a walk at a time, off the global pool. Never destroyed, so no walk can outlive its
// pool at exit.
QThreadPool* walker()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

} // namespace

ShaderCacheMeter& ShaderCacheMeter::shared()
{
    static ShaderCacheMeter instance;
    return instance;
}

void ShaderCacheMeter::refresh()
{
    if (m_measuring)
        return;
    m_measuring = true;
    measure();
}

QCoro::Task<> ShaderCacheMeter::measure()
{
    const std::optional<QString> root = ShaderCache::root();
    qint64 bytes = 0;
    if (root) {
        const QString folder = *root;
        QFuture<qint64> walk = QtConcurrent::run(walker(), [folder] { return ShaderCache::size(folder).bytes; });
        bytes = co_await walk;
    }
    m_measuring = false;
    if (bytes != m_bytes) {
        m_bytes = bytes;
        emit bytesChanged();
    }
    emit measured();
}
