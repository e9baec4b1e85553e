/*
 * Runs one installer in the program prefix and repeats it after a remedy when a run fails.
 * runInstaller prepares the prefix, probes the file and loops: runInstallerOnce starts Wine with
 * the command from installerArguments, outcomeOf reads the exit code, and a code it does not know
 * goes to the diagnosis with the log and the temp folder. The remedies already applied live in a
 * list local to the call, which both ends the loop and feeds the error details. Runs, log tails
 * and errors share one log name, so an error quotes the log its run wrote.
 */
#include "programs/InstallerRun.h"

#include "engine/EngineManager.h"
#include "engine/ProcessRunner.h"
#include "engine/QuillfernError.h"
#include "platform/LogLines.h"
#include "platform/StatusLineScope.h"
#include "platform/Timing.h"
#include "prefix/BottleManager.h"
#include "programs/DotNetDetection.h"
#include "programs/ProgramPrefix.h"
#include "programs/ProgramProcess.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

using InstallerRun::Outcome;
using Remedy = InstallerDiagnosis::Remedy;

const QString logName = QStringLiteral("installer");
const QString installerGuide = QStringLiteral("installer-fehler");
constexpr double kOtherInstallWait = 15;
constexpr int kLogTailLines = 40;

// Gives nothing for a status that is neither success nor cancellation; the caller takes that as a
// failed run and has it diagnosed.
std::optional<Outcome> outcomeOf(qint32 status)
{
    switch (status) {
    case 0:
    case 1641: // ERROR_SUCCESS_REBOOT_INITIATED
    case 3010: // ERROR_SUCCESS_REBOOT_REQUIRED
        return Outcome::installed;
    case 1602: // ERROR_INSTALL_USEREXIT
        return Outcome::cancelled;
    default:
        return std::nullopt;
    }
}

QuillfernError timedOut(const QString& fileName)
{
    // The limit is in seconds: 7200 / 60 gives the 120 minutes named in the message.
    const qint64 minutes = qRound64(InstallerRun::timeLimit / 60);
    return QuillfernError(
        fileName + QStringLiteral(" hat nach %1 Minuten nicht geendet und wurde beendet.").arg(minutes),
        LogLines::cleanLogTail(logName, kLogTailLines), logName, installerGuide);
}

} // namespace

namespace InstallerRun {

// The parameters are taken by value because the coroutine suspends: its frame then owns the
// strings, even if the caller's are gone before it resumes.
QCoro::Task<Outcome> runInstaller(QString file, QStringList arguments)
{
    BottleManager& bottles = BottleManager::shared();
    const QString fileName = QFileInfo(file).fileName();
    bottles.setActivity(fileName + QStringLiteral(" wird geprüft…"));
    const StatusLineScope reset(bottles);

    // Must come before programHost(), which only names the prefix and neither creates nor repairs
    // it.
    co_await bottles.ensureProgramHost();
    const QString prefix = BottleManager::programHost();
    ProgramPrefix::ensureTempDirectory(prefix);

    const InstallerProbe probe = co_await ProgramPrefix::inspect(file);
    // Not a remedy: it does not count towards the runs' remedies.
    if (probe.needsDotNetFramework) {
        const bool hasDotNet = co_await DotNetDetection::hasDotNetFramework(prefix);
        if (!hasDotNet)
            co_await ProgramPrefix::ensureDotNetFramework(prefix);
    }

    QList<Remedy> tried;
    for (;;) {
        bottles.setActivity(fileName + QStringLiteral(" wird ausgeführt…"));
        // Taken anew for each run and set two seconds back: a run started at 12:00:10 is examined
        // with 12:00:08.
        const QDateTime since = QDateTime::currentDateTime().addSecs(-2);
        qint32 status = 0;
        try {
            // Only the timeout is turned into an error of its own here; any other exception leaves
            // the loop and the function as it is.
            status = co_await runInstallerOnce(file, arguments);
        } catch (const ProcessRunner::Timeout&) {
            throw timedOut(fileName);
        }
        if (const std::optional<Outcome> outcome = outcomeOf(status))
            co_return *outcome;

        // Asked again after every failed run, since a remedy or the installer itself may have set
        // up .NET since the last check.
        const bool hasDotNet = co_await DotNetDetection::hasDotNetFramework(prefix);
        const InstallerDiagnosis diagnosis = InstallerDiagnosis::examine(status, LogLines::cleanLogTail(logName, 4000),
            ProgramPrefix::tempDirectory(prefix), since, probe, hasDotNet);
        // This check ends the loop. If run 1 asks for .NET and run 2 asks for it again, the second
        // request throws, and the details list that remedy once.
        if (!diagnosis.remedy || tried.contains(*diagnosis.remedy))
            throw QuillfernError(
                diagnosis.message, details(tried, diagnosis, probe.kind, status), logName, diagnosis.guideID);

        tried.append(*diagnosis.remedy);
        switch (*diagnosis.remedy) {
        case Remedy::installDotNet:
            co_await ProgramPrefix::ensureDotNetFramework(prefix);
            break;
        case Remedy::waitForOtherInstall:
            bottles.setActivity(QStringLiteral("Eine andere Installation läuft noch — kurz warten…"));
            co_await Timing::sleep(kOtherInstallWait);
            break;
        }
    }
}

QCoro::Task<qint32> runInstallerOnce(QString file, QStringList arguments)
{
    const QString prefix = BottleManager::programHost();
    const QString wine = EngineManager::wineCXWine();
    const QStringList command = installerArguments(file, arguments);
    const std::optional<QString> folder = QFileInfo(file).absolutePath();
    const ProgramProcess::Environment environment = ProgramPrefix::environment(prefix);
    const QString log = logName;
    const std::optional<double> limit = timeLimit;
    co_return co_await ProgramProcess::run(wine, prefix, command, environment, log, folder, limit);
}

// Only the last suffix counts: "/Users/a/Setup.MSI" becomes "Z:\Users\a\Setup.MSI" for msiexec,
// while "setup.msi.exe" is started directly by its host path.
QStringList installerArguments(const QString& file, const QStringList& arguments)
{
    const QFileInfo info(file);
    const QString path = info.absoluteFilePath();
    QStringList command;
    if (info.suffix().compare(QLatin1String("msi"), Qt::CaseInsensitive) == 0) {
        QString packagePath = QStringLiteral("Z:") + path;
        packagePath.replace(QLatin1Char('/'), QLatin1Char('\\'));
        command = {QStringLiteral("msiexec"), QStringLiteral("/i"), packagePath, QStringLiteral("/l*v"),
            ProgramPrefix::windowsTempDirectory() + QStringLiteral("\\quillfern-msi.log")};
    } else {
        command = {path};
    }
    // The caller's arguments must stay behind the log path, because msiexec takes the word after
    // "/l*v" as the log's file name.
    return command + arguments;
}

QString remedyLabel(InstallerDiagnosis::Remedy remedy)
{
    switch (remedy) {
    case Remedy::installDotNet:
        return QStringLiteral(".NET Framework eingerichtet");
    case Remedy::waitForOtherInstall:
        return QStringLiteral("gewartet und wiederholt");
    }
    return {};
}

QString details(const QList<InstallerDiagnosis::Remedy>& tried, const InstallerDiagnosis& diagnosis,
    InstallerProbe::Kind kind, qint32 status)
{
    // Sections apart by one blank line; a diagnosis without evidence leaves no gap of its own.
    QStringList sections;
    if (!tried.isEmpty()) {
        QStringList labels;
        for (const Remedy remedy : tried)
            labels.append(remedyLabel(remedy));
        sections.append(QStringLiteral("Bereits versucht: ") + labels.join(QStringLiteral(", ")));
    }
    sections.append(diagnosis.evidence.join(QLatin1Char('\n')));
    sections.append(QStringLiteral("Setup-Typ: ") + RawValue::toString(kind) + QStringLiteral(" · Exitcode ")
        + QString::number(status));
    // Evidence without lines joins to an empty text, which equals QString() and is dropped here,
    // so join() puts no double gap in its place.
    sections.removeAll(QString());
    return sections.join(QStringLiteral("\n\n")).trimmed();
}

} // namespace InstallerRun
