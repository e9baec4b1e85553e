// The launch's writers of engine configuration files (Unreal's INI files, Unity's boot.config).
#include "prefix/GameLauncher.h"

#include "platform/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace {

// The text of a file as it stands now: the empty text when there is no file. None when a file is
// there but cannot be read as UTF-8: writing over it would lose what it holds.
std::optional<QString> currentText(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The text to merge into. A file that cannot be read counts as empty, and is kept beside as
// "<name>.unreadable" first, so that the user's own settings in it are not lost; when even that
// copy cannot be made, none is returned and the file stays untouched.
std::optional<QString> textToMerge(const QString& path)
{
    if (std::optional<QString> text = currentText(path))
        return text;
    const QString aside = path + QStringLiteral(".unreadable");
    QFile::remove(aside);
    if (!QFile::copy(path, aside))
        return std::nullopt;
    return QString();
}

void writeText(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toUtf8());
    file.commit();
}

// A plan's path below its root: not empty, not absolute, and never through "..".
bool staysInside(const QString& relativePath)
{
    if (relativePath.isEmpty() || relativePath.startsWith(QLatin1Char('/')))
        return false;
    return !relativePath.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

// Unity's data folder: the first top-level entry of the game's folder whose name ends with "_Data".
std::optional<QString> unityDataFolder(const QString& installDir)
{
    const QDir folder(installDir);
    if (!folder.exists())
        return std::nullopt;
    const QStringList entries
        = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& entry : entries) {
        if (entry.endsWith(QLatin1String("_Data")))
            return folder.filePath(entry);
    }
    return std::nullopt;
}

} // namespace

namespace GameLauncher {

void applyConfigWrites(const TranslationPlan& plan, const SteamGame& game, const QString& prefix)
{
    for (const TranslationPlan::ConfigWrite& write : plan.configWrites) {
        if (!staysInside(write.relativePath))
            continue;
        switch (write.location) {
        case TranslationPlan::ConfigWrite::Location::prefix:
            writeINI(write.values, prefix + QLatin1Char('/') + write.relativePath);
            break;
        case TranslationPlan::ConfigWrite::Location::gameFolder:
            if (const std::optional<QString> data = unityDataFolder(game.installDir))
                writeKeyValue(write.values.value(QString()), *data + QLatin1Char('/') + write.relativePath);
            break;
        }
    }
}

void writeINI(const IniValues& sections, const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    std::optional<QString> merged = textToMerge(file);
    if (!merged)
        return;
    QString& text = *merged;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        const QString header = QLatin1Char('[') + section.key() + QLatin1Char(']');
        QStringList lines;
        for (auto entry = section->cbegin(); entry != section->cend(); ++entry)
            lines.append(entry.key() + QLatin1Char('=') + entry.value());
        const QString block = header + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));

        const qsizetype start = text.indexOf(header);
        if (start >= 0) {
            // The old section reaches up to the line feed before the next header, or to the end.
            const qsizetype next = text.indexOf(QLatin1String("\n["), start + header.size());
            const qsizetype end = next >= 0 ? next : text.size();
            text.replace(start, end - start, block + QLatin1Char('\n'));
        } else {
            text = text.trimmed() + QStringLiteral("\n\n") + block + QLatin1Char('\n');
        }
    }
    writeText(file, text);
}

void writeKeyValue(const QMap<QString, QString>& values, const QString& file)
{
    if (values.isEmpty())
        return;
    const std::optional<QString> current = textToMerge(file);
    if (!current)
        return;
    QStringList lines = OutsideFile::splitLines(*current);
    for (auto entry = values.cbegin(); entry != values.cend(); ++entry) {
        const QString start = entry.key() + QLatin1Char('=');
        const QString line = start + entry.value();
        const auto found = std::find_if(
            lines.begin(), lines.end(), [&start](const QString& existing) { return existing.startsWith(start); });
        if (found != lines.end())
            *found = line;
        else
            lines.append(line);
    }
    writeText(file, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

} // namespace GameLauncher
