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

void keepUnreadable(const QString& path)
{
    const QString kept = path + QStringLiteral(".unreadable");
    QFile::remove(kept);
    QFile::copy(path, kept);
}

} // namespace DocumentFile
