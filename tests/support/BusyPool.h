#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace TestSupport {

// Occupies every thread of a thread pool (the global one unless told otherwise) until it goes away,
// as file walks and hashing do on a machine with few cores. Work that must not wait behind them is
// checked while one of these exists.
class BusyPool
{
public:
    explicit BusyPool(QThreadPool* pool = QThreadPool::globalInstance())
        : m_pool(pool)
        , m_threads(pool->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i) {
            m_pool->start([this] {
                m_started.release();
                m_release.acquire();
            });
        }
        m_busy = m_started.tryAcquire(m_threads, 30000);
    }

    ~BusyPool()
    {
        m_release.release(m_threads);
        m_pool->waitForDone();
    }

    BusyPool(const BusyPool&) = delete;
    BusyPool& operator=(const BusyPool&) = delete;

    // Every thread of the pool is held now.
    bool isBusy() const { return m_busy; }

private:
    QThreadPool* m_pool;
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_release;
    bool m_busy = false;
};

} // namespace TestSupport
