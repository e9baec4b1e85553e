#pragma once

// Shared by the two children of BenchFirstPaint: watches every paint of the process and prints,
// on the monotonic clock that the parent shares, when the first widget of a window was painted and
// when the first game tile was painted, with the resident memory at that moment; then ends the
// process. The parent subtracts the moment it started the child.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace FirstPaintProbe {

inline long long nowNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

inline long long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

class Probe : public QObject
{
public:
    // `tileClass`: the class of a game tile; empty when the window has none (the yardstick).
    explicit Probe(const char* tileClass)
        : m_tileClass(tileClass)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const long long now = nowNs();
        if (!m_window) {
            m_window = now;
            std::printf("window %lld\n", now);
            if (!m_tileClass)
                finish();
        }
        for (QObject* up = watched; m_tileClass && up; up = up->parent()) {
            if (up->inherits(m_tileClass)) {
                std::printf("tile %lld\n", now);
                finish();
            }
        }
        return false;
    }

private:
    [[noreturn]] void finish()
    {
        std::printf("rss %lld\n", residentKiB());
        std::fflush(stdout);
        _exit(0);
    }

    const char* m_tileClass;
    long long m_window = 0;
};

} // namespace FirstPaintProbe
