#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace TestSupport {

// Starts `program` with `arguments` so that its command line (argv[0], what pgrep -f and ps see)
// begins with `shownName` instead of the program's path, as `exec -a` does. The process is ended
// when the returned object goes away.
std::unique_ptr<QProcess> startNamed(const QString& shownName, const QString& program,
                                     const QStringList& arguments = {},
                                     const QString& workingDirectory = {});

// Whether the process runs, as opposed to gone or a zombie nobody has reaped yet.
bool isRunning(qint64 pid);

// Writes an executable shell script (with "#!/bin/sh") and returns its path.
QString writeScript(const QString& path, const QString& body);

} // namespace TestSupport
