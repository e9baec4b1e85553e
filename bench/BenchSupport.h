#pragma once

// What the benchmarks share: the median of their runs, "find" over a tree as the yardstick of a
// walk, and files made without Qt's overhead so that building a large tree stays quick.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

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

} // namespace BenchSupport
