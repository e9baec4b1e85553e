#include "platform/DocumentFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace DocumentFile {

ReadResult read(const QString& path)
{
    removeStaleTemporaries(path);
    ReadResult result;
    QFile file(path);
    result.exists = file.exists();
    if (!result.exists)
        return result;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    result.contents = file.readAll();
    result.readable = file.error() == QFileDevice::NoError;
    if (!result.readable)
        result.contents.clear();
    return result;
}

bool write(const QString& path, const QByteArray& contents, QString* errorText)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    if (file.write(contents) != contents.size() || !file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

void removeStaleTemporaries(const QString& path)
{
    const QFileInfo document(path);
    const QString prefix = document.fileName() + QLatin1Char('.');
    constexpr qsizetype randomPart = 6;
    QDir folder = document.absoluteDir();
    // Only plain files: the writer never leaves a link or a folder, and what it never made stays.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (name.size() != prefix.size() + randomPart || !name.startsWith(prefix))
            continue;
        const QStringView rest = QStringView(name).sliced(prefix.size());
        const bool random
            = std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
        if (random)
            QFile::remove(folder.filePath(name));
    }
}

bool keepUnreadable(const QString& path)
{
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    // A move rather than a copy: a file that cannot be opened cannot be copied either. Qt's rename
    // never replaces an existing file, so a name taken meanwhile only leads to the next number.
    for (int number = 1; number < 1000; ++number) {
        const QString kept
            = path + QStringLiteral(".unreadable") + (number == 1 ? QString() : QStringLiteral("-%1").arg(number));
        if (QFileInfo::exists(kept) || QFileInfo(kept).isSymLink())
            continue;
        if (QFile::rename(path, kept))
            return true;
        if (!QFileInfo::exists(kept) && !QFileInfo(kept).isSymLink())
            return false; // not a name clash: the folder refuses
    }
    return false;
}

} // namespace DocumentFile
