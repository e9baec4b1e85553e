#pragma once

// What the benchmarks share: the median of their runs, "find" over a tree as the yardstick of a
// walk, files made without Qt's overhead so that building a large tree stays quick, and the
// longest stall of the main loop while awaited work runs.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace BenchSupport {

// The middle one of the values (the upper of the two middle ones for an even count).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Creates the file at `path` with `contents`; stops the benchmark when it cannot.
inline void touch(const QString& path, const QByteArray& contents = {})
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, contents.constData(), contents.size()) != contents.size())
        qFatal("cannot create %s", name.constData());
    ::close(fd);
}

// Milliseconds that "find" takes to list everything below `roots`.
inline double timeFind(const QStringList& roots)
{
    QElapsedTimer clock;
    clock.start();
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), roots);
    if (!find.waitForFinished(-1) || find.exitCode() != 0)
        qFatal("find failed");
    return clock.nsecsElapsed() / 1e6;
}

// The value after `name` on the command line, or `fallback` when it is not given.
inline QString optionText(const QStringList& args, const QString& name, const QString& fallback)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

inline int optionValue(const QStringList& args, const QString& name, int fallback)
{
    const QString text = optionText(args, name, QString());
    return text.isNull() ? fallback : text.toInt();
}

// Watches the main loop with a 1 ms timer from construction to `stop()`: the longest gap between
// two ticks is the longest time the loop could not run anything else.
class StallWatch {
public:
    StallWatch()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
        m_sinceTick.start();
        m_ticker.start();
    }

    // Milliseconds of the longest gap, counting the one up to now.
    double stop()
    {
        m_ticker.stop();
        tick();
        return m_longest;
    }

private:
    void tick()
    {
        m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed() / 1e6);
        m_sinceTick.restart();
    }

    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    double m_longest = 0;
};

} // namespace BenchSupport
