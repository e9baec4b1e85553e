#include "platform/ProcStat.h"

#include <QFile>

namespace ProcStat {

QList<QByteArray> fieldsFromState(const QString& statFile)
{
    QFile stat(statFile);
    if (!stat.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    // The line is short: the name in it is cut to 15 characters by the kernel.
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    const QByteArray rest = line.mid(close + 1).simplified();
    return rest.isEmpty() ? QList<QByteArray>() : rest.split(' ');
}

QString path(qint64 pid)
{
    return QStringLiteral("/proc/%1/stat").arg(pid);
}

} // namespace ProcStat
