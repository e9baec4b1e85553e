#include "programs/ProgramStart.h"

#include "engine/EngineManager.h"
#include "engine/WindowsCommandLine.h"
#include "engine/WineProcessQuery.h"
#include "platform/ExtendedRegex.h"
#include "platform/JsonCoding.h"
#include "platform/LogLines.h"
#include "platform/OutsideFile.h"
#include "platform/StatusLineScope.h"
#include "platform/Timing.h"
#include "prefix/BottleManager.h"
#include "programs/DotNetDetection.h"
#include "programs/InstallerDiagnosis.h"
#include "programs/ProgramPrefix.h"
#include "programs/ProgramScanner.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int kChecks = 12;
constexpr double kCheckInterval = 0.5;
// What a program's end is taken for when the starter could not report it (it was killed).
constexpr qint32 kUnknownExitCode = -1;
// The diagnosis's last rule, which can only name the exit code; the log says more then.
const QString exitCodeOnly = QStringLiteral("Das Installationsprogramm wurde mit Fehlercode");

// The last non-empty piece of a path after turning backslashes into slashes.
QString lastPathComponent(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? path : pieces.last();
}

} // namespace

namespace ProgramStart {

QCoro::Task<> runWindowsProgram(WindowsProgram program)
{
    BottleManager& bottles = BottleManager::shared();
    bottles.setActivity(program.name + QStringLiteral(" wird gestartet…"));
    const StatusLineScope reset(bottles);

    co_await bottles.ensureProgramHost();
    const QString prefix = BottleManager::programHost();

    // Wine gets the stored path itself: it resolves Windows paths in the prefix on its own.
    QStringList arguments {program.windowsPath};
    arguments += WindowsCommandLine::arguments(program.arguments);

    const QString executable = ProgramScanner::fileURL(program.windowsPath, prefix);
    if (!QFileInfo::exists(executable))
        throw QuillfernError(program.name
                + QStringLiteral(" ist nicht mehr da — die Datei wurde verschoben oder deinstalliert. „Neu "
                                 "durchsuchen“ räumt die Liste auf."),
            program.windowsPath, std::nullopt, QStringLiteral("umgebung-kaputt"));

    ProgramPrefix::ensureTempDirectory(prefix);
    const bool hasDotNet = co_await DotNetDetection::hasDotNetFramework(prefix);
    if (!hasDotNet) {
        // A program needs .NET Framework only as a .NET program; its header alone tells.
        const bool dotNetProgram = co_await ProgramPrefix::isDotNetProgram(executable);
        if (dotNetProgram)
            co_await ProgramPrefix::ensureDotNetFramework(prefix);
    }

    const std::optional<QString> workingDirectory = program.workingDirectory && !program.workingDirectory->isEmpty()
        ? ProgramScanner::fileURL(*program.workingDirectory, prefix)
        : QFileInfo(executable).absolutePath();
    const QString log = logName(program);
    const std::unique_ptr<ProgramProcess> process = ProgramProcess::start(
        EngineManager::wineCXWine(), prefix, arguments, ProgramPrefix::environment(prefix), log, workingDirectory);
    co_await confirmStart(*process, program.name, log);
}

QCoro::Task<> confirmStart(const ProgramProcess& process, QString name, QString log)
{
    for (int check = 0; check < kChecks && process.isRunning(); ++check)
        co_await Timing::sleep(kCheckInterval);
    if (process.isRunning())
        co_return;
    const qint32 status = process.exitCode().value_or(kUnknownExitCode);
    if (status == 0)
        co_return;

    // A launcher may start itself anew and end the first copy with a code of its own.
    if (!process.arguments().isEmpty()) {
        const QString executableName = lastPathComponent(process.arguments().first()).toLower();
        if (executableName.endsWith(QLatin1String(".exe"))) {
            const bool running = co_await isRunning(executableName);
            if (running)
                co_return;
        }
    }
    const bool hasDotNet = co_await DotNetDetection::hasDotNetFramework(BottleManager::programHost());
    throw startFailure(name, log, status, hasDotNet);
}

QuillfernError startFailure(const QString& name, const QString& log, qint32 status, bool hasDotNet)
{
    const QString wineLog = LogLines::cleanLogTail(log, 4000);
    const QString prefix = BottleManager::programHost();
    const QDateTime since = QDateTime::currentDateTime().addSecs(-30);
    // Whatever the program file is, its start failure is never blamed on a missing .NET of its own
    // probe: only the log and the setup logs can say so.
    const InstallerProbe noDotNetNeed;
    const InstallerDiagnosis diagnosis = InstallerDiagnosis::examine(
        status, wineLog, ProgramPrefix::tempDirectory(prefix), since, noDotNetNeed, hasDotNet);

    QString message;
    QString body;
    if (diagnosis.message.startsWith(exitCodeOnly)) {
        message = name + QStringLiteral(" ließ sich nicht starten.");
        // The log's last 40 lines: already read above.
        const QStringList lines = OutsideFile::splitLines(wineLog);
        body = lines.mid(std::max<qsizetype>(0, lines.size() - 40)).join(QLatin1Char('\n'));
    } else {
        message = name + QStringLiteral(" ließ sich nicht starten: ") + diagnosis.message;
        body = diagnosis.evidence.join(QLatin1Char('\n'));
    }
    const QString details = body + QStringLiteral("\nExitcode: ") + QString::number(status);
    return QuillfernError(message, details, log, diagnosis.guideID);
}

QCoro::Task<bool> isRunning(QString name)
{
    QString prefix;
    try {
        prefix = BottleManager::programHost();
    } catch (const QuillfernError&) {
        co_return false;
    }
    const QSet<qint32> found = co_await WineProcessQuery::ids(runningPattern(name), prefix);
    co_return !found.isEmpty();
}

QString runningPattern(const QString& name)
{
    // pgrep has no switch for letter case here, so each ASCII letter stands for both of its cases.
    // Other characters are matched as they are: a bracket of multi-byte characters would depend on
    // the locale pgrep runs in.
    QString pattern = QStringLiteral("(^|[/\\\\])");
    for (const QChar c : name) {
        if (c.unicode() < 0x80 && c.isLetter())
            pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            pattern += ExtendedRegex::escape(QString(c));
    }
    return pattern;
}

QString logName(const WindowsProgram& program)
{
    return QStringLiteral("program-") + JsonCoding::uuidText(program.id).left(8);
}

} // namespace ProgramStart
