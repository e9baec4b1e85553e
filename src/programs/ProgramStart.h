#pragma once

#include "engine/QuillfernError.h"
#include "programs/ProgramProcess.h"
#include "programs/WindowsProgram.h"

#include <QCoro/QCoroTask>
#include <QString>

// Starting one program of the program list in the program prefix with the game engine, and
// confirming that it came up: a program that still runs after about six seconds, or that ended
// with exit code 0, counts as started; anything else becomes a German error that explains the
// failure from the program's log.
//
// The program is started detached (ProgramProcess), so it outlives the application. Main thread;
// the probe of the program file and the process query run on worker threads and resume here. The
// prefix manager's status line shows "<name> wird gestartet…" while a start runs.
namespace ProgramStart {

// Starts the program: the prefix is made ready, the file must exist, .NET Framework is set up
// first when the prefix lacks it and the file is a .NET program, then Wine gets the stored
// `windowsPath` followed by the words of `arguments`, in the program's working folder (the
// executable's folder when none or an empty one is stored), with the program environment of
// ProgramPrefix, writing to the log logName(program). Returns once the start is confirmed.
// Throws the prefix manager's or the .NET set-up's error unchanged, the launch error, the error
// "<name> ist nicht mehr da — …" (guide "umgebung-kaputt", details the stored path) for a file
// that is gone, and startFailure()'s error for a program that did not come up. The status line
// is cleared on every way out.
QCoro::Task<> runWindowsProgram(WindowsProgram program);

// Watches a program that has just been started: 12 looks, half a second apart (scaled by Timing)
// while it runs. Returns when it still runs, when it ended with code 0, or when it ended otherwise
// but its executable (the last piece of its first argument, when that ends in ".exe") now runs as
// another Wine process of the program prefix, as launchers that start themselves anew do. Throws
// startFailure() otherwise. `process` must live until the task ends.
QCoro::Task<> confirmStart(const ProgramProcess& process, QString name, QString log);

// The error for a program `name` that ended with `status`: the installer diagnosis of its log
// "<log>" and of the setup logs of the last 30 s decides the wording and the guide, knowing whether
// the program prefix has .NET Framework (`hasDotNet`); details are the diagnosis's evidence (or,
// when it can only name the exit code, the last 40 log lines) and a line "Exitcode: <status>". Log
// name `log`.
QuillfernError startFailure(const QString& name, const QString& log, qint32 status, bool hasDotNet);

// Whether a Wine process of the program prefix carries the executable `name` (compared without
// case): its command line begins with the name or holds it behind a "/" or "\". A process of
// another prefix, or any process that is no Wine process of the program prefix, never counts.
// Never throws; false without a data root.
QCoro::Task<bool> isRunning(QString name);

// The pattern isRunning() hands to the process query: the name, matched literally and without
// case for ASCII letters, at the start of the command line or behind "/" or "\".
QString runningPattern(const QString& name);

// "program-" and the first 8 characters of the id's upper-case text.
QString logName(const WindowsProgram& program);

} // namespace ProgramStart
