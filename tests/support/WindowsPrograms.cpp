/*
 * Gives the paths of the prebuilt fake programs and handles the files that lie beside an installed
 * copy. A test usually calls install, then configure on the copy, starts it, and reads back what
 * it recorded. All of these find their files by adding a suffix to the same exePath, so it must
 * name the copy that is started.
 */
#include "support/WindowsPrograms.h"

#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestSupport::WindowsPrograms {

namespace {

QString windowsProgram(QStringView fileName)
{
    return TestPaths::windowsProgramsDir() + u'/' + fileName.toString();
}

// A file that is missing or cannot be opened reads as empty, so a program that was never started
// has no recorded command lines and an empty environment.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

QString game()
{
    return windowsProgram(u"fakegame.exe");
}

QString runtimeInstaller()
{
    return windowsProgram(u"fakeredist.exe");
}

QString steam()
{
    return windowsProgram(u"fakesteam.exe");
}

QString webHelper()
{
    return windowsProgram(u"fakewebhelper.exe");
}

QString steamSetup()
{
    return windowsProgram(u"fakesteamsetup.exe");
}

QString pe64Graphics()
{
    return windowsProgram(u"pe64-graphics.exe");
}

QString pe32Graphics()
{
    return windowsProgram(u"pe32-graphics.exe");
}

QString pe64RuntimeLoad()
{
    return windowsProgram(u"pe64-runtime-load.exe");
}

QString shortcutWriter()
{
    return windowsProgram(u"fakeshortcut.exe");
}

bool install(const QString& program, const QString& destination)
{
    QDir().mkpath(QFileInfo(destination).absolutePath());
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(destination);
    return QFile::copy(program, destination);
}

bool configure(const QString& exePath, const QMap<QString, QString>& settings)
{
    // Truncating drops the settings of an earlier call, so each call must pass the full set: exit
    // 3 and stay 0 become the lines "exit=3" and "stay=0".
    QFile file(exePath + QStringLiteral(".fake.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        file.write((it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8());
    return true;
}

QStringList recordedCommandLines(const QString& exePath)
{
    const QString text = QString::fromUtf8(readAll(exePath + QStringLiteral(".runs.txt")));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QMap<QString, QString> recordedEnvironment(const QString& exePath)
{
    QMap<QString, QString> environment;
    const QString text = QString::fromUtf8(readAll(exePath + QStringLiteral(".env.txt")));
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Splits at the first "=", so "A=b=c" gives A the value "b=c". Lines without a name are
        // skipped, such as the "=C:=C:\dir" entries Windows keeps for drives.
        if (equals > 0)
            environment.insert(line.left(equals), line.mid(equals + 1));
    }
    return environment;
}

QString recordedWorkingDirectory(const QString& exePath)
{
    return QString::fromUtf8(readAll(exePath + QStringLiteral(".cwd.txt")));
}

} // namespace TestSupport::WindowsPrograms
