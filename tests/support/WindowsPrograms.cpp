#include "support/WindowsPrograms.h"

#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestSupport::WindowsPrograms {

namespace {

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
    return QStringLiteral(QUILLFERN_FAKE_GAME_EXE);
}

QString runtimeInstaller()
{
    return QStringLiteral(QUILLFERN_FAKE_RUNTIME_INSTALLER_EXE);
}

QString steam()
{
    return QStringLiteral(QUILLFERN_FAKE_STEAM_EXE);
}

QString webHelper()
{
    return QStringLiteral(QUILLFERN_FAKE_WEBHELPER_EXE);
}

QString steamSetup()
{
    return QStringLiteral(QUILLFERN_FAKE_STEAM_SETUP_EXE);
}

QString pe64Graphics()
{
    return QStringLiteral(QUILLFERN_PE64_GRAPHICS_EXE);
}

QString pe32Graphics()
{
    return QStringLiteral(QUILLFERN_PE32_GRAPHICS_EXE);
}

QString pe64RuntimeLoad()
{
    return QStringLiteral(QUILLFERN_PE64_RUNTIME_LOAD_EXE);
}

QString shortcutWriter()
{
    return QStringLiteral(QUILLFERN_FAKE_SHORTCUT_EXE);
}

bool install(const QString& program, const QString& destination)
{
    QDir().mkpath(QFileInfo(destination).absolutePath());
    QFile::remove(destination);
    return QFile::copy(program, destination);
}

bool configure(const QString& exePath, const QMap<QString, QString>& settings)
{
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
