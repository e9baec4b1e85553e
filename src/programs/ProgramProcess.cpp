#include "programs/ProgramProcess.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUuid>

namespace {

// The two variables by which the starter learns where to report and whether the program ends with
// it; the starter takes them out of the program's environment.
const QString exitCodeVariable = QStringLiteral("QUILLFERN_EXIT_CODE_FILE");
const QString stopVariable = QStringLiteral("QUILLFERN_STOP_WITH_STARTER");

// Empties (creates) "<Logs>/<name>.log" and returns its path; nothing may start when this fails.
QString emptiedLog(const QString& name)
{
    EngineManager::logsDirectory();
    const QString path = EngineManager::logFile(name);
    QFile log(path);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw PlatformError(QStringLiteral("%1: %2").arg(path, log.errorString()));
    return path;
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

// Starts the program detached with both channels appended to the (emptied) log and standard input
// on the null device; returns its process id. Throws the launch error in the platform's words.
qint64 launch(const QString& program, const QStringList& arguments, const ProgramProcess::Environment& environment,
    const QString& logPath, const std::optional<QString>& workingDirectory)
{
    QProcessEnvironment processEnvironment;
    // Allocated even when the map is empty: an empty map means "no variables", not "inherit".
    processEnvironment.insert(QStringLiteral("QUILLFERN_PLACEHOLDER"), QString());
    processEnvironment.remove(QStringLiteral("QUILLFERN_PLACEHOLDER"));
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        processEnvironment.insert(it.key(), it.value());

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(processEnvironment);
    // A folder that is not there is left out; the program then starts in the app's folder.
    if (workingDirectory && QFileInfo::exists(*workingDirectory))
        process.setWorkingDirectory(*workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    // Two descriptors in append mode on one file: both streams land interleaved as written.
    process.setStandardOutputFile(logPath, QIODevice::Append);
    process.setStandardErrorFile(logPath, QIODevice::Append);
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        throw PlatformError(process.errorString());
    return pid;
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
    const QString log = emptiedLog(logName);
    const ExitCodeFile exitCodeFile = makeExitCodeFile(prefix);
    environment.insert(exitCodeVariable, exitCodeFile.windowsPath);
    environment.remove(stopVariable);
    const QStringList command = QStringList {starterPath} + arguments;
    qint64 pid = 0;
    try {
        pid = launch(wine, command, environment, log, workingDirectory);
    } catch (...) {
        QFile::remove(exitCodeFile.hostPath);
        throw;
    }
    return std::unique_ptr<ProgramProcess>(
        new ProgramProcess(arguments, DetachedProcess::adopt(pid), exitCodeFile.hostPath));
}

void ProgramProcess::startUnwatched(const QString& wine, const QStringList& arguments, const Environment& environment,
    const QString& logName, const std::optional<QString>& workingDirectory)
{
    const QString log = emptiedLog(logName);
    launch(wine, arguments, environment, log, workingDirectory);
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
