#include "platform/DocumentFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace DocumentFile {

ReadResult read(const QString& path)
{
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
