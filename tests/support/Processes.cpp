/*
 * Starts helper processes through bash under a chosen name, reads a process's state from Linux's
 * /proc, and writes small shell scripts for tests.
 */
#include "support/Processes.h"

#include <QFile>

namespace TestSupport {

std::unique_ptr<QProcess> startNamed(const QString& shownName, const QString& program, const QStringList& arguments,
                                     const QString& workingDirectory)
{
    auto process = std::make_unique<QProcess>();
    // bash -c takes the first argument after the command string as $0 and the rest as "$@", so
    // shownName becomes argv[0]; the quotes keep arguments with spaces whole.
    QStringList bashArguments{QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" \"$@\""), shownName, program};
    bashArguments += arguments;
    process->setProgram(QStringLiteral("/bin/bash"));
    process->setArguments(bashArguments);
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    process->start();
    process->waitForStarted();
    return process;
}

bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The name in parentheses may itself contain ")", so the last one ends it: in "7 (a) b) S 1"
    // the state is the S two characters on.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

QString writeScript(const QString& path, const QString& body)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write("#!/bin/sh\n");
        file.write(body.toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    }
    return path;
}

} // namespace TestSupport
