#include "support/WinePrefix.h"
#include "support/TestPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace TestSupport {

namespace {

// "<temporary folder>/quillfern-wine-template-<hash of the build folder>": one template per build
// folder, so that several worktrees can run their tests at the same time. It lies in the temporary
// folder because the tests' private homes do too, and reflinks need one file system.
QString templateRoot()
{
    const QByteArray build(TestPaths::Raw::buildDir);
    const QString hash
        = QString::fromLatin1(QCryptographicHash::hash(build, QCryptographicHash::Sha256).toHex().left(12));
    return QDir::tempPath() + QStringLiteral("/quillfern-wine-template-") + hash;
}

QString readyMarker()
{
    return templateRoot() + QStringLiteral("/ready");
}

QProcessEnvironment wineEnvironment(const QString& prefix)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), prefix);
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// Runs a program to its end; false when it could not start or did not end in time (it is killed).
bool runToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
    const QString& logPath, int milliseconds)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    if (logPath.isEmpty()) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    } else {
        process.setStandardOutputFile(logPath, QIODevice::Append);
        process.setStandardErrorFile(logPath, QIODevice::Append);
    }
    process.start();
    if (!process.waitForStarted(10000))
        return false;
    if (!process.waitForFinished(milliseconds)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString logTail(const QString& logPath)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = log.readAll().split('\n');
    return QString::fromUtf8(lines.mid(std::max<qsizetype>(0, lines.size() - 20)).join('\n'));
}

void removeTree(const QString& path)
{
    std::error_code ignored;
    fs::remove_all(fs::path(QFile::encodeName(path).toStdString()), ignored);
}

// Debian's Wine keeps the sockets of a prefix's server in a folder "wine-XXXXXX" of the temporary
// folder and names it in the prefix's file "wineserver"; the copies share the template's. Removed
// with the template once no server runs.
void removeServerFolder(const QString& prefix)
{
    QFile file(prefix + QStringLiteral("/wineserver"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString name = QString::fromUtf8(file.readAll()).trimmed();
    static const QRegularExpression expected(QStringLiteral("^wine-[A-Za-z0-9]+$"));
    if (expected.match(name).hasMatch())
        removeTree(QDir::tempPath() + u'/' + name);
}

// Copies one file with its permissions. Where the file system can share blocks between files
// (a reflink: Btrfs, XFS), the copy does so and costs next to nothing; elsewhere the bytes are
// copied. Hard links are no option: Wine rewrites its program files in place when it updates a
// prefix (wineboot -u), which would change the template and every other copy with it.
void copyFile(const fs::path& from, const fs::path& to, std::error_code& error)
{
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source >= 0) {
        struct stat info {
        };
        const int target = ::fstat(source, &info) == 0
            ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777)
            : -1;
        const bool cloned = target >= 0 && ::ioctl(target, FICLONE, source) == 0;
        if (target >= 0)
            ::close(target);
        ::close(source);
        if (cloned)
            return;
        if (target >= 0)
            ::unlink(to.c_str());
    }
    fs::copy_file(from, to, error);
}

// Copies the tree at `from` to `to` (which must not exist): folders with their permissions, files
// with copyFile, symbolic links recreated as they are.
QString copyTree(const QString& from, const QString& to)
{
    const fs::path source(QFile::encodeName(from).toStdString());
    const fs::path target(QFile::encodeName(to).toStdString());
    std::error_code error;
    fs::create_directory(target, error);
    if (error)
        return QStringLiteral("%1: %2").arg(to, QString::fromStdString(error.message()));
    fs::permissions(target, fs::status(source).permissions(), error);

    for (auto it = fs::recursive_directory_iterator(source, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(source);
        const fs::path destination = target / relative;
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            const fs::path linkTarget = fs::read_symlink(it->path(), error);
            if (!error)
                fs::create_symlink(linkTarget, destination, error);
        } else if (fs::is_directory(status)) {
            fs::create_directory(destination, error);
            if (!error)
                fs::permissions(destination, status.permissions(), error);
        } else if (fs::is_regular_file(status)) {
            copyFile(it->path(), destination, error);
        }
        if (error)
            return QStringLiteral("%1: %2").arg(
                QString::fromStdString(destination.string()), QString::fromStdString(error.message()));
    }
    if (error)
        return QStringLiteral("%1: %2").arg(from, QString::fromStdString(error.message()));
    return {};
}

// Serialises boots and removals of the template between test processes. A lock left by a process
// that died is taken over; a boot takes minutes at most.
std::unique_ptr<QLockFile> lockTemplate()
{
    auto lock = std::make_unique<QLockFile>(templateRoot() + QStringLiteral(".lock"));
    lock->setStaleLockTime(30 * 60 * 1000);
    if (!lock->lock())
        return nullptr;
    return lock;
}

QString bootLocked();

// Boots the template unless a complete one is there. Several test processes may ask at once.
QString ensureTemplate()
{
    if (QFileInfo::exists(readyMarker()))
        return {};
    const auto lock = lockTemplate();
    if (!lock)
        return QStringLiteral("Die Vorlage ist gesperrt: %1.lock").arg(templateRoot());
    if (QFileInfo::exists(readyMarker()))
        return {};
    return bootLocked();
}

} // namespace

QString WinePrefix::wine()
{
    return QStringLiteral("/usr/lib/wine/wine64");
}

QString WinePrefix::wineserver()
{
    return QStringLiteral("/usr/lib/wine/wineserver64");
}

QString WinePrefix::templatePath()
{
    return templateRoot() + QStringLiteral("/prefix");
}

namespace {

QString bootLocked()
{
    const QString root = templateRoot();
    const QString prefix = WinePrefix::templatePath();
    const QString home = root + QStringLiteral("/home");
    const QString log = root + QStringLiteral("/boot.log");
    if (QFileInfo::exists(prefix)) {
        runToEnd(WinePrefix::wineserver(), {QStringLiteral("-k")}, wineEnvironment(prefix), {}, 30000);
        removeServerFolder(prefix);
    }
    removeTree(root);
    if (!QDir().mkpath(home))
        return QStringLiteral("Ordner nicht anlegbar: %1").arg(home);

    // Wine's user folders (Desktop, Documents, …) point into the template's own home, and nothing of
    // the user's or the test's home is read.
    QProcessEnvironment env = wineEnvironment(prefix);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));

    QElapsedTimer clock;
    clock.start();
    const bool booted
        = runToEnd(WinePrefix::wine(), {QStringLiteral("wineboot"), QStringLiteral("-u")}, env, log, 300000);
    // The registry reaches the disk when the prefix's Wine server ends.
    const bool settled = runToEnd(WinePrefix::wineserver(), {QStringLiteral("-w")}, env, log, 120000);
    if (!booted || !settled || !QFileInfo::exists(prefix + QStringLiteral("/system.reg")))
        return QStringLiteral("wineboot -u hat die Vorlage %1 nicht angelegt:\n%2").arg(prefix, logTail(log));

    QFile marker(readyMarker());
    if (!marker.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(readyMarker(), marker.errorString());
    marker.write(QByteArray::number(clock.elapsed()) + " ms\n");
    return {};
}

} // namespace

QString WinePrefix::bootTemplate()
{
    const auto lock = lockTemplate();
    if (!lock)
        return QStringLiteral("Die Vorlage ist gesperrt: %1.lock").arg(templateRoot());
    return bootLocked();
}

void WinePrefix::removeTemplate()
{
    const auto lock = lockTemplate();
    if (!lock)
        return;
    if (QFileInfo::exists(templatePath())) {
        runToEnd(wineserver(), {QStringLiteral("-k")}, wineEnvironment(templatePath()), {}, 30000);
        removeServerFolder(templatePath());
    }
    removeTree(templateRoot());
}

WinePrefix::WinePrefix(const QString& path)
{
    if (path.isEmpty()) {
        m_ownFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillfern-prefix-XXXXXX"));
        m_path = m_ownFolder->path() + QStringLiteral("/SteamGames");
    } else {
        m_path = QFileInfo(path).absoluteFilePath();
    }
    if (QFileInfo::exists(m_path) || QFileInfo(m_path).isSymLink()) {
        m_error = QStringLiteral("%1 gibt es schon").arg(m_path);
        m_path.clear();
        return;
    }
    m_error = ensureTemplate();
    if (m_error.isEmpty())
        m_error = copyTree(templatePath(), m_path);
}

WinePrefix::~WinePrefix()
{
    if (m_path.isEmpty())
        return;
    killAll();
    removeTree(m_path);
}

QString WinePrefix::hostPath(const QString& windowsPath) const
{
    QString rest = windowsPath;
    if (rest.size() >= 2 && rest[1] == QLatin1Char(':'))
        rest = rest.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!rest.startsWith(QLatin1Char('/')))
        rest.prepend(QLatin1Char('/'));
    return m_path + QStringLiteral("/drive_c") + rest;
}

QProcessEnvironment WinePrefix::environment() const
{
    return wineEnvironment(m_path);
}

ProcessRunner::Environment WinePrefix::environmentMap() const
{
    ProcessRunner::Environment map;
    const QProcessEnvironment env = environment();
    for (const QString& key : env.keys())
        map.insert(key, env.value(key));
    return map;
}

std::unique_ptr<QProcess> WinePrefix::start(const QString& program, const QStringList& arguments,
    const QString& workingDirectory, const std::optional<QProcessEnvironment>& environment) const
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(wine());
    process->setArguments(QStringList {program} + arguments);
    process->setProcessEnvironment(environment ? *environment : this->environment());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    process->start();
    process->waitForStarted();
    return process;
}

bool WinePrefix::waitForServer(int milliseconds) const
{
    return runToEnd(wineserver(), {QStringLiteral("-w")}, environment(), {}, milliseconds);
}

void WinePrefix::killAll() const
{
    if (!QFileInfo::exists(m_path))
        return;
    kill();
    runToEnd(wineserver(), {QStringLiteral("-w")}, environment(), {}, 30000);
}

void WinePrefix::kill() const
{
    if (QFileInfo::exists(m_path))
        runToEnd(wineserver(), {QStringLiteral("-k")}, environment(), {}, 30000);
}

} // namespace TestSupport
