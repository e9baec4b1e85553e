// Runs two stand-in web helpers as its children, yields and restores the background priorities the
// way a play session does, and prints the helpers' nice values: "<yielded> <nice> <restored> <nice>"
// (the nice value of the first helper after each step). TestProcessPriority starts it as an
// ordinary user, whose rights to raise a priority again differ from the test's own.
#include "planning/ProcessPriority.h"
#include "platform/SystemTools.h"
#include "support/Await.h"
#include "support/Processes.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int niceness(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -100;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 16 ? fields.at(16).toInt() : -100;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tools;
    if (!tools.isValid())
        return 2;
    // Only this probe's own children count, not the machine's other programs.
    SystemTools::setForTesting(QStringLiteral("pgrep"),
        TestSupport::writeScript(tools.filePath(QStringLiteral("pgrep")),
            QStringLiteral("exec /usr/bin/pgrep -P %1 \"$@\"\n").arg(QCoreApplication::applicationPid())));
    const auto helper = TestSupport::startNamed(
        QStringLiteral("steamwebhelper.exe"), QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    if (helper->processId() <= 0)
        return 3;

    const int yielded = TestSupport::await(ProcessPriority::yieldBackgroundProcesses());
    const int afterYield = niceness(helper->processId());
    const int restored = TestSupport::await(ProcessPriority::restoreBackgroundProcesses());
    const int afterRestore = niceness(helper->processId());
    std::printf("%d %d %d %d\n", yielded, afterYield, restored, afterRestore);
    helper->kill();
    helper->waitForFinished();
    return 0;
}
