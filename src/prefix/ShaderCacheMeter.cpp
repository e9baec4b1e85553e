/*
 * Measures the shader cache root on a worker and keeps the byte count; refresh() sets the flag
 * that measure() clears.
 */
#include "prefix/ShaderCacheMeter.h"

#include "platform/FileWorkPool.h"
#include "prefix/ShaderCache.h"

#include <QCoro/QCoroFuture>
#include <QFuture>

#include <optional>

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
        QFuture<qint64> walk = FileWorkPool::run([folder] { return ShaderCache::size(folder).bytes; });
        bytes = co_await walk;
    }
    // Cleared before the signals, so a slot that calls refresh() starts a new measurement rather
    // than being turned away.
    m_measuring = false;
    if (bytes != m_bytes) {
        m_bytes = bytes;
        emit bytesChanged();
    }
    emit measured();
}
