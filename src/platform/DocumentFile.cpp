#include "platform/DocumentFile.h"

#include "platform/ItemReplacement.h"
#include "platform/NativePath.h"
#include "platform/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Far above any document the app writes (a library of thousands of games stays below 10 MB).
constexpr qint64 kDocumentBudget = 64LL * 1024 * 1024;

} // namespace

namespace DocumentFile {

ReadResult read(const QString& path)
{
    removeStaleTemporaries(path);
    ReadResult result;
    result.exists = NativePath::itemExists(path);
    if (!result.exists)
        return result;
    // Something else in the document's place (a pipe, a link, a folder) or a file far beyond any
    // document the app writes counts as unreadable; its owner keeps it aside before writing anew.
    const std::optional<OutsideFile::Bytes> bytes = OutsideFile::head(path, kDocumentBudget);
    if (!bytes || bytes->cutShort)
        return result;
    result.contents = bytes->bytes;
    result.readable = true;
    return result;
}

bool write(const QString& path, const QByteArray& contents, QString* errorText)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A document keeps the permissions it has; a new one gets the usual ones of a user's file.
    struct stat existing {};
    unsigned mode = 0644;
    if (::lstat(QFile::encodeName(path).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;
    return ItemReplacement::replaceWithBytes(path, contents, mode, errorText);
}

void removeStaleTemporaries(const QString& path)
{
    ItemReplacement::removeOwnTemporaries(path);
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
