#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

// The size of D3DMetal's whole shader cache, for the screens that show it. Measuring walks every
// file of the cache, which can hold many, so it runs on a worker thread of its own and the last
// result is kept: a screen that redraws every second reads the kept size and asks for a fresh
// measurement now and then.
//
// Main thread only; the walk itself runs on the meter's one worker thread, never on the global
// pool.
class ShaderCacheMeter : public QObject
{
    Q_OBJECT
    // Bytes of the regular files below the cache root at the last measurement; 0 before the first
    // one and when there is no cache root.
    Q_PROPERTY(qint64 bytes READ bytes NOTIFY bytesChanged)

public:
    static ShaderCacheMeter& shared();

    qint64 bytes() const { return m_bytes; }
    bool isMeasuring() const { return m_measuring; }

    // Starts a measurement unless one is under way; `bytes` follows when it ends, and `measured`
    // tells that it has ended.
    void refresh();

signals:
    void bytesChanged();
    void measured();

private:
    ShaderCacheMeter() = default;

    QCoro::Task<> measure();

    qint64 m_bytes = 0;
    bool m_measuring = false;
};
