#pragma once

#include "programs/InstallerDiagnosis.h"
#include "programs/InstallerProbe.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

// Runs a Windows installer the user picked (an ".msi" package or any other setup program) in the
// program prefix with the game engine. The file is probed first and a .NET Framework it needs is
// set up before it runs. A failed run is examined by the installer diagnosis, which may name a
// remedy; each remedy is applied at most once and the installer runs again, so it runs at most
// three times. When no untried remedy is left, the diagnosis becomes the error, with the remedies
// already tried in its details.
//
// Main thread; the probe runs on a worker thread, the installer is awaited without blocking. The
// prefix manager's status line says what happens and is cleared on every way out.
namespace InstallerRun {

// How a run that did not fail ended.
enum class Outcome {
    installed, // exit code 0, 1641 or 3010 (the last two ask for a restart, which Wine does not need)
    cancelled, // exit code 1602: the user cancelled the installer; no error, but nothing was installed
};

// The longest one installer run may take, in seconds (scaled by Timing). A set-up that has not
// ended by then is taken to hang: it is ended with everything it started, so that the install
// action (and every later one) is not held up for good.
inline constexpr double timeLimit = 2 * 60 * 60;

// Runs the installer `file` (a host path) with `arguments` after its own. Throws the errors of the
// prefix preparation, of the .NET set-up and of the launch unchanged; after the last failed run
// the diagnosis's error (log "installer", the diagnosis's guide, details from details()); for a run
// that passed the time limit "<file name> hat nach 120 Minuten nicht geendet und wurde beendet."
// (log "installer", guide "installer-fehler").
QCoro::Task<Outcome> runInstaller(QString file, QStringList arguments);

// One run: Wine gets installerArguments() in the installer's folder, with the program environment
// of ProgramPrefix, writing to the log "installer" (emptied first), within timeLimit. Returns the
// installer's whole exit code.
QCoro::Task<qint32> runInstallerOnce(QString file, QStringList arguments);

// What Wine is told to run. A package ("msi" in any letter case) goes to "msiexec" with "/i", its
// path on drive Z ("Z:" and the absolute host path with backslashes), "/l*v" and the verbose log
// "<Windows Temp>\quillfern-msi.log", which the diagnosis reads with the other setup logs; any
// other file is given as its absolute host path. The caller's arguments follow.
QStringList installerArguments(const QString& file, const QStringList& arguments);

// The label of a tried remedy in the details: ".NET Framework eingerichtet", "gewartet und
// wiederholt".
QString remedyLabel(InstallerDiagnosis::Remedy remedy);

// The details of the final error, its sections apart by one blank line: "Bereits versucht:
// <labels, in order>" when a remedy was tried, the diagnosis's evidence lines when it has any, and
// "Setup-Typ: <kind> · Exitcode <status>"; trimmed at both ends.
QString details(const QList<InstallerDiagnosis::Remedy>& tried, const InstallerDiagnosis& diagnosis,
    InstallerProbe::Kind kind, qint32 status);

} // namespace InstallerRun
