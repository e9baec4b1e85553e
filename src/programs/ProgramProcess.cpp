#include "programs/ProgramProcess.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

// The two variables by which the starter learns where to report and whether the program ends with
// it; the starter takes them out of the program's environment.
const QString exitCodeVariable = QStringLiteral("QUILLFERN_EXIT_CODE_FILE");
const QString stopVariable = QStringLiteral("QUILLFERN_STOP_WITH_STARTER");

// The path of "<Logs>/<name>.log", with the Logs folder made; the start empties (creates) the log
// and starts nothing when it cannot.
QString logPath(const QString& name)
{
    EngineManager::logsDirectory();
    return EngineManager::logFile(name);
}

QString requireStarter()
{
    const QString path = ProgramProcess::starter();
    if (!QFileInfo(path).isFile())
        throw QuillfernError(QStringLiteral("Ein Teil von Quillfern fehlt: „%1“. Bitte Quillfern neu installieren.")
                                 .arg(QDir::toNativeSeparators(path)),
            path, std::nullopt, QStringLiteral("umgebung-kaputt"));
    return path;
}

struct ExitCodeFile {
    QString hostPath;
    QString windowsPath;
};

// An empty file in the prefix's C:\windows\temp, which Wine reaches on every prefix (unlike the
// host's folders, which need drive Z). Its name carries no log extension, so the installer
// diagnosis never takes it for a setup log.
ExitCodeFile makeExitCodeFile(const QString& prefix)
{
    const QString folder = prefix + QStringLiteral("/drive_c/windows/temp");
    QDir().mkpath(folder);
    const QString name = QStringLiteral("quillfern-exit-") + QUuid::createUuid().toString(QUuid::Id128);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw PlatformError(QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()));
    return {file.fileName(), QStringLiteral("C:\\windows\\temp\\") + name};
}

// The decimal code the starter wrote; absent while the file is empty or holds something else.
std::optional<qint32> readExitCode(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool parsed = false;
    const qint32 code = file.read(32).trimmed().toInt(&parsed);
    return parsed ? std::optional<qint32>(code) : std::nullopt;
}

// Starts the program detached with both channels appended to the (emptied) log. A working folder
// that is not there is left out; the program then starts in the app's folder.
DetachedProcess launch(const QString& program, const QStringList& arguments,
    const ProgramProcess::Environment& environment, const QString& log, const std::optional<QString>& workingDirectory)
{
    const bool folderExists = workingDirectory && QFileInfo::exists(*workingDirectory);
    return DetachedProcess::startLogged(
        program, arguments, environment, log, folderExists ? workingDirectory : std::nullopt);
}

} // namespace

ProgramProcess::ProgramProcess(QStringList arguments, DetachedProcess process, QString exitCodeFile)
    : m_arguments(std::move(arguments))
    , m_process(process)
    , m_exitCodeFile(std::move(exitCodeFile))
{
}

ProgramProcess::~ProgramProcess()
{
    // A report that comes later finds no file and is dropped.
    if (!m_exitCodeFile.isEmpty())
        QFile::remove(m_exitCodeFile);
}

QString ProgramProcess::starter()
{
    return Paths::resourcesDirectory() + QStringLiteral("/quillfernstart.exe");
}

std::unique_ptr<ProgramProcess> ProgramProcess::start(const QString& wine, const QString& prefix,
    const QStringList& arguments, Environment environment, const QString& logName,
    const std::optional<QString>& workingDirectory)
{
    const QString starterPath = requireStarter();
    const QString log = logPath(logName);
    const ExitCodeFile exitCodeFile = makeExitCodeFile(prefix);
    environment.insert(exitCodeVariable, exitCodeFile.windowsPath);
    environment.remove(stopVariable);
    const QStringList command = QStringList {starterPath} + arguments;
    try {
        const DetachedProcess process = launch(wine, command, environment, log, workingDirectory);
        return std::unique_ptr<ProgramProcess>(new ProgramProcess(arguments, process, exitCodeFile.hostPath));
    } catch (...) {
        QFile::remove(exitCodeFile.hostPath);
        throw;
    }
}

void ProgramProcess::startUnwatched(const QString& wine, const QStringList& arguments, const Environment& environment,
    const QString& logName, const std::optional<QString>& workingDirectory)
{
    launch(wine, arguments, environment, logPath(logName), workingDirectory);
}

QCoro::Task<qint32> ProgramProcess::run(QString wine, QString prefix, QStringList arguments, Environment environment,
    QString logName, std::optional<QString> workingDirectory, std::optional<double> timeLimit)
{
    const QString starterPath = requireStarter();
    EngineManager::logsDirectory();
    const std::optional<QString> log = EngineManager::logFile(logName);
    const ExitCodeFile exitCodeFile = makeExitCodeFile(prefix);
    environment.insert(exitCodeVariable, exitCodeFile.windowsPath);
    // Only a run that may be cut short takes the program down with the starter.
    if (timeLimit)
        environment.insert(stopVariable, QStringLiteral("1"));
    else
        environment.remove(stopVariable);
    arguments.prepend(starterPath);
    const std::optional<Environment> exactEnvironment = std::move(environment);

    int status = 0;
    try {
        status = co_await ProcessRunner::run(wine, arguments, exactEnvironment, log, workingDirectory, timeLimit);
    } catch (...) {
        QFile::remove(exitCodeFile.hostPath);
        throw;
    }
    const std::optional<qint32> code = readExitCode(exitCodeFile.hostPath);
    QFile::remove(exitCodeFile.hostPath);
    co_return code.value_or(status);
}

bool ProgramProcess::isRunning() const
{
    return m_process.isRunning();
}

std::optional<qint32> ProgramProcess::exitCode() const
{
    return readExitCode(m_exitCodeFile);
}
