#include "prefix/ShaderCache.h"

#include "engine/QuillfernError.h"
#include "platform/NativePath.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

using NativePath::itemExists;
using NativePath::nativePath;

constexpr double kBytesPerMegabyte = 1048576.0;

const QStringList buildMarkers = {QStringLiteral("-win64-shipping"), QStringLiteral("-win32-shipping"),
    QStringLiteral("-shipping"), QStringLiteral("-win64")};
const QStringList storeSuffixes = {QStringLiteral("steam"), QStringLiteral("egs"), QStringLiteral("epic"),
    QStringLiteral("client"), QStringLiteral("gog"), QStringLiteral("ms"), QStringLiteral("winstore")};

// The cache folder of one executable. The name comes from a game's folder or from a stored
// fingerprint; anything but a plain file name would reach outside the cache root, so it names no
// cache at all.
std::optional<QString> cacheFolder(const QString& executableName)
{
    const auto root = ShaderCache::root();
    if (!root || executableName.isEmpty() || executableName == QLatin1String(".")
        || executableName == QLatin1String("..") || executableName.contains(QLatin1Char('/'))
        || executableName.contains(QChar(0)))
        return std::nullopt;
    return *root + QLatin1Char('/') + executableName;
}

// Every entry of the cache root, hidden ones included, in the order the file system lists them.
QStringList rootEntries(const QString& root)
{
    return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

double megabytes(qint64 bytes)
{
    return static_cast<double>(bytes) / kBytesPerMegabyte;
}

} // namespace

namespace ShaderCache {

std::optional<QString> root()
{
    const QString cache = Paths::cacheDirectory();
    if (cache.isEmpty() || cache == QLatin1String("."))
        return std::nullopt;
    return cache + QStringLiteral("/d3dm");
}

Size size(const QString& folder)
{
    Size total;
    std::error_code ec;
    // Depth first with a stack of open listings rather than recursion: a cache is not deep, but a
    // hand-made one could be, and this runs on whatever thread asked. Links are never followed, so
    // nothing outside the folder is counted and a link cannot send the walk round in a loop.
    std::vector<fs::directory_iterator> listings;
    listings.emplace_back(nativePath(folder), ec);
    if (ec)
        return {};
    while (!listings.empty()) {
        fs::directory_iterator& listing = listings.back();
        if (listing == fs::directory_iterator()) {
            listings.pop_back();
            continue;
        }
        const fs::directory_entry entry = *listing;
        listing.increment(ec);
        if (ec) // the rest of this folder cannot be read: it counts for nothing
            listing = fs::directory_iterator();
        std::error_code itemError;
        const fs::file_status status = entry.symlink_status(itemError);
        if (itemError)
            continue;
        if (fs::is_regular_file(status)) {
            const auto bytes = entry.file_size(itemError);
            total.bytes += itemError ? 0 : static_cast<qint64>(bytes);
            total.files += 1;
        } else if (fs::is_directory(status)) {
            fs::directory_iterator inner(entry.path(), itemError);
            if (!itemError)
                listings.push_back(std::move(inner));
        }
    }
    return total;
}

State state(const QString& executableName)
{
    const auto folder = cacheFolder(executableName);
    if (!folder || !itemExists(*folder))
        return {};
    const Size measured = size(*folder);
    State result;
    result.megabytes = megabytes(measured.bytes);
    result.files = measured.files;
    result.level = result.megabytes < 30 ? 0 : result.megabytes < 300 ? 1 : 2;
    return result;
}

QString renameStem(const QString& fileName)
{
    QString stem = fileName.toLower();
    if (stem.endsWith(QLatin1String(".exe")))
        stem.chop(4);
    for (const QString& marker : buildMarkers) {
        const qsizetype at = stem.indexOf(marker);
        if (at >= 0)
            stem.truncate(at);
    }
    for (const QString& suffix : storeSuffixes) {
        if (stem.endsWith(suffix)) {
            stem.chop(suffix.size());
            break;
        }
    }
    return stem;
}

std::optional<QString> orphanedCache(const QString& executableName)
{
    const auto folder = cacheFolder(executableName);
    if (!folder || itemExists(*folder))
        return std::nullopt;
    const QString stem = renameStem(executableName);
    if (stem.size() < 4)
        return std::nullopt;
    const QString cacheRoot = *root();
    for (const QString& name : rootEntries(cacheRoot)) {
        if (name != executableName && renameStem(name) == stem)
            return cacheRoot + QLatin1Char('/') + name;
    }
    return std::nullopt;
}

double adopt(const QString& orphanedFolder, const QString& executableName)
{
    const auto folder = cacheFolder(executableName);
    if (!folder)
        throw QuillfernError(QStringLiteral("Der Zwischenspeicher-Ordner ist nicht auffindbar."));
    if (itemExists(*folder))
        return 0;
    const Size measured = size(orphanedFolder);
    std::error_code ec;
    fs::rename(nativePath(orphanedFolder), nativePath(*folder), ec);
    if (ec)
        throw PlatformError(QStringLiteral("„%1“ konnte nicht nach „%2“ verschoben werden: %3")
                                .arg(orphanedFolder, *folder, QString::fromLocal8Bit(ec.message().c_str())));
    return megabytes(measured.bytes);
}

QList<StaleEntry> staleDirectories(const QSet<QString>& knownExecutables)
{
    const auto cacheRoot = root();
    if (!cacheRoot)
        return {};
    QList<StaleEntry> stale;
    for (const QString& name : rootEntries(*cacheRoot)) {
        if (knownExecutables.contains(name) || name.startsWith(QLatin1String("steam")))
            continue;
        const QString folder = *cacheRoot + QLatin1Char('/') + name;
        const double size = megabytes(ShaderCache::size(folder).bytes);
        if (size > 1.0)
            stale.append({folder, size});
    }
    return stale;
}

} // namespace ShaderCache
