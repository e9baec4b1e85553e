#include "platform/SystemRoot.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_mutex;
std::optional<QString> g_root;

} // namespace

namespace SystemRoot {

QString path(const QString& absolute)
{
    QMutexLocker lock(&g_mutex);
    return g_root ? *g_root + absolute : absolute;
}

std::optional<QString> readLine(const QString& absolute)
{
    QFile file(path(absolute));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Kernel attribute files are small; a limit keeps a wrong path from reading a huge file. Some
    // attributes exist but refuse to be read (a battery without a power gauge): no value then.
    const QByteArray bytes = file.read(4096);
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
        return std::nullopt;
    const qsizetype end = bytes.indexOf('\n');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end)).trimmed();
}

std::optional<QStringList> readLines(const QString& filePath)
{
    // /proc/cpuinfo of a machine with hundreds of processors is a few hundred kilobytes.
    constexpr qint64 budget = 8 * 1024 * 1024;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    QByteArray bytes;
    char chunk[16384];
    while (bytes.size() < budget) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got <= 0)
            break;
        bytes.append(chunk, got);
    }
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void setForTesting(const std::optional<QString>& root)
{
    QMutexLocker lock(&g_mutex);
    g_root = root;
}

} // namespace SystemRoot
