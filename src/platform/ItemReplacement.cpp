/*
 * Puts new contents at a path by writing a sibling temporary and renaming it into place, and
 * clears away such temporaries or single files. Both public writers go through one template, which
 * makes the temporary, passes its descriptor to a callback that supplies the bytes, and then sets
 * permissions, syncs, closes and renames in that order. A failure at any of these steps unlinks
 * the temporary. The naming scheme is shared with the cleanup, which recognises leftovers by name
 * alone before it checks their type and owner.
 */
#include "platform/ItemReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mark and the length of the random part are used both to build names and to recognise them;
// changing either makes temporaries left under the old scheme unrecognisable to
// removeOwnTemporaries.
const QLatin1StringView kTemporaryMark(".quillfern-temp-");
constexpr qsizetype kRandomPart = 6;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void setError(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
}

// lstat of the path: the item itself, a link as a link.
bool itemInfo(const QString& path, struct stat* info)
{
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

// One write() may take fewer bytes than asked, so the loop goes on from what was accepted. On
// failure errno is left as write() set it, and replace() reads it for the message.
bool writeAll(int fd, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, data + done, size_t(size - done));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += wrote;
    }
    return true;
}

// Creates the new file beside `path`, lets `fill` write it, and renames it over `path`.
template <class Fill> bool replace(const QString& path, unsigned mode, QString* errorText, Fill fill)
{
    struct stat existing {};
    // A failed lstat, as when nothing stands there, lets the write go on. A link to a folder is
    // not a folder to lstat, so it is replaced like any other link.
    if (itemInfo(path, &existing) && S_ISDIR(existing.st_mode)) {
        setError(errorText, QStringLiteral("„%1“ ist ein Ordner und wird nicht ersetzt.").arg(path));
        return false;
    }
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    static const QLatin1StringView alphabet("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString temporary;
    int fd = -1;
    // O_EXCL makes open fail with EEXIST when the name is taken, and only that error leads to
    // another random name. The 0600 keeps other users out until the contents are complete.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        QString random;
        for (qsizetype i = 0; i < kRandomPart; ++i)
            random.append(QChar(alphabet[QRandomGenerator::global()->bounded(int(alphabet.size()))]));
        temporary = folder + QLatin1Char('/') + target.fileName() + kTemporaryMark + random;
        fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
            0600);
        if (fd < 0 && errno != EEXIST) {
            setError(errorText, QStringLiteral("„%1“ konnte nicht geschrieben werden: %2").arg(path, systemReason(errno)));
            return false;
        }
    }
    if (fd < 0) {
        setError(errorText, QStringLiteral("„%1“ konnte nicht geschrieben werden.").arg(path));
        return false;
    }
    const QByteArray temporaryName = QFile::encodeName(temporary);
    QString fillError;
    bool ok = fill(fd, &fillError);
    // Read errno before the calls below can overwrite it; it matters when the callback failed
    // without a text of its own.
    int error = ok ? 0 : errno;
    // fchmod sets the exact bits, which the umask would trim if they were given to open; the mask
    // drops file type bits, so 0100644 becomes 0644. The fsync comes before the rename so that the
    // final name is not given to data that may still be lost in a crash.
    if (ok && (::fchmod(fd, mode & 07777) != 0 || ::fsync(fd) != 0)) {
        ok = false;
        error = errno;
    }
    // The descriptor is closed on every path, but a close error counts only if nothing failed
    // earlier, so the first reason is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // rename() replaces a link at the destination by the new file; the link's target stays as it was.
    if (ok && ::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporaryName.constData());
        if (fillError.isEmpty())
            fillError = systemReason(error);
        setError(errorText, QStringLiteral("„%1“ konnte nicht geschrieben werden: %2").arg(path, fillError));
    }
    return ok;
}

} // namespace

namespace ItemReplacement {

bool replaceWithBytes(const QString& path, const QByteArray& bytes, unsigned mode, QString* errorText)
{
    return replace(path, mode, errorText,
        [&](int fd, QString*) { return writeAll(fd, bytes.constData(), bytes.size()); });
}

bool replaceWithCopy(const QString& source, const QString& path, unsigned mode, QString* errorText)
{
    // O_NONBLOCK keeps a pipe without a writer from blocking the open. The type is then checked on
    // the descriptor, so it holds for the very item that is read.
    const int in = ::open(
        QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (in < 0 || ::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (in >= 0)
            ::close(in);
        setError(errorText, QStringLiteral("„%1“ ist keine gewöhnliche Datei und wird nicht kopiert.").arg(source));
        return false;
    }
    // The callback writes its own text for a read error, since that concerns the source; a write
    // error leaves the text empty and replace() fills it in from errno.
    const bool ok = replace(path, mode, errorText, [&](int out, QString* fillError) {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                *fillError = QStringLiteral("„%1“ konnte nicht gelesen werden: %2").arg(source, systemReason(errno));
                return false;
            }
            // Zero bytes means the end of the source, so an empty source yields an empty file.
            if (got == 0)
                return true;
            if (!writeAll(out, buffer, got))
                return false;
        }
    });
    ::close(in);
    return ok;
}

bool removeFile(const QString& path, QString* errorText)
{
    struct stat info {};
    if (!itemInfo(path, &info))
        return true;
    if (S_ISDIR(info.st_mode)) {
        setError(errorText, QStringLiteral("„%1“ ist ein Ordner und wird nicht gelöscht.").arg(path));
        return false;
    }
    // unlink() removes a link itself, never what it points to.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        // ENOENT does not get here: an item that vanished after the lstat counts as removed.
        setError(errorText, QStringLiteral("„%1“ konnte nicht gelöscht werden: %2").arg(path, systemReason(errno)));
        return false;
    }
    return true;
}

bool isOwnTemporaryName(const QString& path, const QString& name)
{
    const QString prefix = QFileInfo(path).fileName() + kTemporaryMark;
    // For "save.json" the prefix has 9 + 16 = 25 characters, so only names of 31 characters pass.
    // The length check also ensures that exactly the random part is left to examine.
    if (name.size() != prefix.size() + kRandomPart || !name.startsWith(prefix))
        return false;
    const QStringView rest = QStringView(name).sliced(prefix.size());
    return std::all_of(rest.begin(), rest.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

void removeOwnTemporaries(const QString& path)
{
    const QDir folder = QFileInfo(path).absoluteDir();
    // Without Hidden, the temporaries of a target whose name begins with a dot would not be
    // listed.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isOwnTemporaryName(path, name))
            continue;
        const QString candidate = folder.filePath(name);
        struct stat info {};
        // Only a plain file of this user: what another user or a link left there is not ours.
        if (itemInfo(candidate, &info) && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlink(QFile::encodeName(candidate).constData());
    }
}

} // namespace ItemReplacement
