#include "steam/FileIndex.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace {

// Folders the walk records but does not enter, as the desktop treats them as single documents.
constexpr std::array packageExtensions {".app", ".bundle", ".framework", ".plugin", ".kext"};

bool isPackage(const QString& lowerCasedName)
{
    for (const char* extension : packageExtensions) {
        if (lowerCasedName.endsWith(QLatin1StringView(extension)))
            return true;
    }
    return false;
}

// The name as the index keys it. Most names are ASCII: those are lower-cased in one pass without
// an intermediate string, which is most of the walk's own work.
QString lowerCasedName(const char* raw)
{
    const size_t length = strlen(raw);
    QString lowered(qsizetype(length), Qt::Uninitialized);
    QChar* out = lowered.data();
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        if (c >= 0x80)
            return QFile::decodeName(raw).toLower();
        out[i] = QLatin1Char(char(c >= 'A' && c <= 'Z' ? c | 0x20 : c));
    }
    return lowered;
}

// Whether the entry is a folder; a symbolic link is not (it is never followed), and an entry whose
// kind cannot be read counts as a file.
bool isFolder(int parent, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    struct stat status;
    if (fstatat(parent, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return S_ISDIR(status.st_mode);
}

} // namespace

// Depth-first, each folder's entries in the order the file system lists them, a folder's contents
// right after the folder itself.
class FileIndex::Walk
{
public:
    explicit Walk(FileIndex& index)
        : m_index(index)
    {
    }

    void run()
    {
        const int root = open(QFile::encodeName(m_index.m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root < 0)
            return;
        visit(root, m_index.m_root, QString(), 1);
    }

private:
    // Takes ownership of `folder`. `path` is the folder's absolute path, `relative` its lower-cased
    // path below the root (empty for the root), `depth` the depth of its entries.
    void visit(int folder, const QString& path, const QString& relative, int depth)
    {
        DIR* listing = fdopendir(folder);
        if (!listing) {
            close(folder);
            return;
        }
        while (!m_finished) {
            const dirent* entry = readdir(listing);
            if (!entry)
                break;
            const char* rawName = entry->d_name;
            if (rawName[0] == '.')
                continue; // hidden, and "." and ".."
            if (++m_count > maximumItems) {
                m_finished = true;
                break;
            }
            const QString lowered = lowerCasedName(rawName);
            if (!isFolder(dirfd(listing), entry)) {
                QString& kept = m_index.m_byName[lowered]; // one lookup; a new entry starts empty
                if (kept.isEmpty())
                    kept = path + QLatin1Char('/') + QFile::decodeName(rawName);
                continue;
            }
            const QString name = QFile::decodeName(rawName);
            const QString childRelative = relative.isEmpty() ? lowered : relative + QLatin1Char('/') + lowered;
            m_index.m_directories.insert(childRelative);
            if (depth == 1)
                m_index.m_topLevelDirectories.append(name);
            if (depth >= maximumDepth || isPackage(lowered) || uninterestingDirectories().contains(lowered))
                continue;
            const int child = openat(dirfd(listing), rawName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                visit(child, path + QLatin1Char('/') + name, childRelative, depth + 1);
        }
        closedir(listing);
    }

    FileIndex& m_index;
    int m_count = 0;
    bool m_finished = false;
};

const QSet<QString>& FileIndex::uninterestingDirectories()
{
    static const QSet<QString> names {QStringLiteral("content"), QStringLiteral("paks"), QStringLiteral("movies"),
        QStringLiteral("audio"), QStringLiteral("sound"), QStringLiteral("textures"), QStringLiteral("video"),
        QStringLiteral("streamingassets"), QStringLiteral("localization"), QStringLiteral("_commonredist")};
    return names;
}

FileIndex::FileIndex(const QString& root)
    : m_root(QDir::cleanPath(QDir(root).absolutePath()))
{
    Walk(*this).run();
}

bool FileIndex::containsFileNamed(const QString& name) const
{
    return m_byName.contains(name.toLower());
}

bool FileIndex::containsExtension(const QString& extension) const
{
    const QString ending = QLatin1Char('.') + extension.toLower();
    for (auto it = m_byName.keyBegin(); it != m_byName.keyEnd(); ++it) {
        if (it->endsWith(ending))
            return true;
    }
    return false;
}

bool FileIndex::containsSuffix(const QString& suffix) const
{
    const QString ending = suffix.toLower();
    for (const QString& folder : m_directories) {
        if (folder.endsWith(ending))
            return true;
    }
    for (auto it = m_byName.keyBegin(); it != m_byName.keyEnd(); ++it) {
        if (it->endsWith(ending))
            return true;
    }
    return false;
}

bool FileIndex::containsPrefix(const QString& prefix) const
{
    const QString beginning = prefix.toLower();
    for (auto it = m_byName.keyBegin(); it != m_byName.keyEnd(); ++it) {
        if (it->startsWith(beginning))
            return true;
    }
    for (const QString& folder : m_directories) {
        if (folder.startsWith(beginning))
            return true;
    }
    return false;
}

bool FileIndex::containsDirectory(const QString& relativePath) const
{
    return m_directories.contains(relativePath.toLower());
}

QStringList FileIndex::pathsForFileNames(const QStringList& names) const
{
    QStringList found;
    for (const QString& name : names) {
        const auto it = m_byName.constFind(name.toLower());
        if (it != m_byName.constEnd())
            found.append(*it);
    }
    return found;
}
