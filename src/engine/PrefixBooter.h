#pragma once

#include "engine/ProcessRunner.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

// Creates (or brings up to date) one Wine prefix: runs `wineboot -u` with a time limit, shuts the
// prefix's Wine server down again (which writes the registry), checks that the registry was
// written, and when that fails moves the broken prefix aside and tries exactly once more. Callers
// must not boot one prefix twice at the same time.
namespace PrefixBooter {

// Work for the freshly booted prefix while its Wine server still runs, such as registry writes: a
// Wine run after the server was shut down would start Wine's services all over again. It runs in an
// attempt whose wineboot ended in time with status 0, before the server is shut down (which writes
// the registry files, the boot's and the work's); its failure is passed over.
using WhileServerRuns = std::function<QCoro::Task<>()>;

// `environment` is the complete environment of every process started here; WINEPREFIX and the
// WINEDLLOVERRIDES suffix are added. `what` begins the error text ("Die Windows-Umgebung").
// Throws the file system's error when the parent folder cannot be made or the prefix cannot be
// moved aside, the launch error when `wine` cannot start, and a QuillfernError with guide
// "umgebung-kaputt" when the second attempt fails too.
QCoro::Task<> boot(QString wine, QString wineserver, QString prefix, ProcessRunner::Environment environment,
                   QString what, WhileServerRuns whileServerRuns = {});

// The environment the boot runs with.
ProcessRunner::Environment bootEnvironment(const ProcessRunner::Environment& environment, const QString& prefix);

} // namespace PrefixBooter
