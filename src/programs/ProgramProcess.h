#pragma once

#include "engine/ProcessRunner.h"
#include "platform/DetachedProcess.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A Windows program that Wine runs for the user, with its output in a log under Logs and its whole
// exit code at hand once it has ended.
//
// Wine hands the host system only the low 8 bits of a Windows exit code (3010 arrives as 194), so
// the program is started behind the resources' quillfernstart.exe, which waits for it inside Wine
// and writes the whole code into a file in the prefix's C:\windows\temp. That file lives as long as
// someone waits for the answer: an awaited run removes it when it has read it, a started process
// when its object goes away (a later answer then finds no file and is dropped).
//
// Main thread; nothing here blocks for longer than a few small file operations.
class ProgramProcess
{
public:
    using Environment = ProcessRunner::Environment;

    // Starts `arguments` (the program and its arguments, as Wine's command line takes them) with
    // the Wine at `wine` in `prefix`, detached: the program outlives the application, which never
    // waits for it and never ends it. The log "<Logs>/<logName>.log" is emptied first and gets
    // standard output and error; `environment` is the whole environment; `workingDirectory` is used
    // when it is given and something exists there. Throws a PlatformError when the log cannot be
    // emptied, the starter is missing or the launch fails (nothing runs then), and the data root's
    // QuillfernError when there is none.
    static std::unique_ptr<ProgramProcess> start(const QString& wine, const QString& prefix,
        const QStringList& arguments, Environment environment, const QString& logName,
        const std::optional<QString>& workingDirectory);

    // Starts the Wine at `wine` with exactly `arguments`, detached and unwatched, as start() does
    // but without the starter: for Wine's own tools, whose end nobody looks at.
    static void startUnwatched(const QString& wine, const QStringList& arguments, const Environment& environment,
        const QString& logName, const std::optional<QString>& workingDirectory);

    // Runs `arguments` with the Wine at `wine` in `prefix` behind the starter and returns the whole
    // exit code when the program has ended. Log, environment and working folder as for start()
    // (the working folder is used as given). With a time limit (seconds, scaled by Timing) the
    // starter is ended when it passes, which ends the program and every process it started, and
    // ProcessRunner::Timeout is thrown. When the starter could not report (it did not run, or Wine
    // failed before it), the exit status of the Wine process is returned instead. Throws like
    // ProcessRunner::run, and a PlatformError when the starter is missing.
    static QCoro::Task<qint32> run(QString wine, QString prefix, QStringList arguments, Environment environment,
        QString logName, std::optional<QString> workingDirectory, std::optional<double> timeLimit);

    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // The program and its arguments as start() was given them (without the starter).
    const QStringList& arguments() const { return m_arguments; }
    qint64 processId() const { return m_process.pid(); }
    // The Wine process that waits for the program still runs.
    bool isRunning() const;
    // The program's exit code, once it has ended and the starter has reported it; absent while it
    // runs and when no report came (the starter was killed).
    std::optional<qint32> exitCode() const;

    // The starter in the resources folder.
    static QString starter();

private:
    ProgramProcess(QStringList arguments, DetachedProcess process, QString exitCodeFile);

    QStringList m_arguments;
    DetachedProcess m_process;
    QString m_exitCodeFile; // host path; empty when there is none
};
