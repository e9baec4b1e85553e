#include "steam/SteamLibraryScan.h"

#include "platform/NativePath.h"
#include "platform/OutsideFile.h"
#include "steam/SteamApp.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QHash>
#include <QRecursiveMutex>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// What stat says about an item: enough to tell that it changed (a rewrite, an atomic replacement,
// a touch that set its time back all change one of these).
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const Stamp&) const = default;
};

qint64 nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

std::optional<Stamp> stampOf(const QString& path, bool followLinks)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if ((followLinks ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0)
        return std::nullopt;
    return Stamp {info.st_dev, info.st_ino, info.st_mode, info.st_size, nanoseconds(info.st_mtim),
        nanoseconds(info.st_ctim)};
}

qint64 nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// A change within this span of the moment an item was read could share its time stamp with a
// second change on a file system with a coarse clock (FAT keeps two seconds).
constexpr qint64 kUnsettledNs = 2000000000LL;

bool settled(const Stamp& stamp, qint64 readAtNs)
{
    return stamp.modifiedNs + kUnsettledNs < readAtNs;
}

using NativePath::nativePath;

const QSet<QString> skippedAppIDs
    = {QStringLiteral("228980"), QStringLiteral("1070560"), QStringLiteral("1391110"), QStringLiteral("1826330")};

const QString steamAppsInPrefix = QStringLiteral("/drive_c/Program Files (x86)/Steam/steamapps");

// A manifest's or libraryfolders.vdf's whole text; absent when it cannot be read or is not valid
// UTF-8. Steam's own files may be links (a library moved to another drive), so links are followed.
std::optional<QString> readUtf8(const QString& path)
{
    constexpr qint64 kBudget = 64LL * 1024 * 1024; // Steam writes a few kilobytes
    return OutsideFile::wholeText(path, kBudget, OutsideFile::Links::follow);
}

// The entry names of a folder in the order the file system gives them; empty when it cannot be
// listed.
QStringList entryNames(const QString& folder)
{
    QStringList names;
    std::error_code ec;
    fs::directory_iterator listing(nativePath(folder), ec);
    for (const fs::directory_iterator end; !ec && listing != end; listing.increment(ec))
        names.append(QFile::decodeName(listing->path().filename().c_str()));
    return names;
}

bool isDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isManifestName(const QString& name)
{
    // The extension is what follows the last dot, and it must be exactly "acf".
    return name.startsWith(QLatin1String("appmanifest_")) && name.endsWith(QLatin1String(".acf"));
}

// Prefixes in scan order: "SteamGames" first, the others by their Unicode scalar values after
// canonical composition, capitals before lower case.
void sortPrefixNames(QStringList& names)
{
    const auto key = [](const QString& name) { return name.normalized(QString::NormalizationForm_C).toUcs4(); };
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const bool aPlay = a == QLatin1String("SteamGames");
        const bool bPlay = b == QLatin1String("SteamGames");
        if (aPlay || bPlay)
            return aPlay && !bPlay;
        return key(a) < key(b);
    });
}

// The folders taken so far, by their real path.
class TakenFolders
{
public:
    // Resolves the links in `path`; true (and taken) when it is a folder not taken before.
    bool take(const QString& path, QString* real)
    {
        const QFileInfo info(path);
        const QString resolved = info.canonicalFilePath();
        if (resolved.isEmpty() || !QFileInfo(resolved).isDir() || m_taken.contains(resolved))
            return false;
        m_taken.insert(resolved);
        *real = resolved;
        return true;
    }

private:
    QSet<QString> m_taken;
};

QThreadPool& scanPool()
{
    // One thread: scans land in the order they were asked for, and the scan memory is the thread's.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

} // namespace

namespace SteamLibraryScan {

struct ScanMemory::Data {
    struct Listing {
        Stamp stamp;
        QStringList names;
        quint64 seen = 0;
    };
    struct Text {
        Stamp stamp;
        std::optional<QString> text;
        quint64 seen = 0;
    };
    struct Found {
        QString executable;
        Stamp stamp;
        quint64 seen = 0;
    };

    QRecursiveMutex lock;
    // The scan that touches the entries now; entries no scan touched last time are dropped.
    quint64 generation = 0;
    QHash<QString, Listing> listings;
    QHash<QString, Text> texts;
    QHash<QString, Found> executables;
    std::atomic<int> folderListings {0};
    std::atomic<int> fileReads {0};
    std::atomic<int> executableSearches {0};

    template <typename Map>
    void dropUnseen(Map& map)
    {
        for (auto it = map.begin(); it != map.end();)
            it = it->seen == generation ? std::next(it) : map.erase(it);
    }
};

struct Access {
    static ScanMemory::Data* data(ScanMemory* memory) { return memory ? memory->m_data.get() : nullptr; }
};

ScanMemory::ScanMemory()
    : m_data(std::make_unique<Data>())
{
}

ScanMemory::~ScanMemory() = default;

int ScanMemory::folderListings() const { return m_data->folderListings; }
int ScanMemory::fileReads() const { return m_data->fileReads; }
int ScanMemory::executableSearches() const { return m_data->executableSearches; }

} // namespace SteamLibraryScan

namespace {

using SteamLibraryScan::ScanMemory;

// The entry names of a library folder; listed again only when the folder changed.
QStringList libraryEntryNames(const QString& folder, ScanMemory::Data* memory)
{
    if (!memory)
        return entryNames(folder);
    QMutexLocker locker(&memory->lock);
    const qint64 readAt = nowNs();
    const std::optional<Stamp> stamp = stampOf(folder, true);
    if (stamp) {
        const auto known = memory->listings.find(folder);
        if (known != memory->listings.end() && known->stamp == *stamp) {
            known->seen = memory->generation;
            return known->names;
        }
    }
    ++memory->folderListings;
    QStringList names = entryNames(folder);
    if (stamp && settled(*stamp, readAt))
        memory->listings.insert(folder, {*stamp, names, memory->generation});
    else
        memory->listings.remove(folder);
    return names;
}

// A manifest's or libraryfolders.vdf's text; read again only when the file changed.
std::optional<QString> fileText(const QString& path, ScanMemory::Data* memory)
{
    if (!memory)
        return readUtf8(path);
    QMutexLocker locker(&memory->lock);
    const qint64 readAt = nowNs();
    const std::optional<Stamp> stamp = stampOf(path, true);
    if (stamp) {
        const auto known = memory->texts.find(path);
        if (known != memory->texts.end() && known->stamp == *stamp) {
            known->seen = memory->generation;
            return known->text;
        }
    }
    ++memory->fileReads;
    std::optional<QString> text = readUtf8(path);
    if (stamp && settled(*stamp, readAt))
        memory->texts.insert(path, {*stamp, text, memory->generation});
    else
        memory->texts.remove(path);
    return text;
}

// Whether the rule finds an executable in the game folder. The executable found last time, still
// there unchanged, answers without a new search; a folder without one is searched every time.
bool hasExecutable(const QString& folder, const SteamLibraryScan::MainExecutableRule& rule, ScanMemory::Data* memory)
{
    if (!rule)
        return false;
    if (!memory)
        return rule(folder).has_value();
    QMutexLocker locker(&memory->lock);
    const auto known = memory->executables.find(folder);
    if (known != memory->executables.end()) {
        const std::optional<Stamp> stamp = stampOf(known->executable, false);
        if (stamp && *stamp == known->stamp) {
            known->seen = memory->generation;
            return true;
        }
    }
    ++memory->executableSearches;
    const std::optional<QString> found = rule(folder);
    const std::optional<Stamp> stamp = found ? stampOf(*found, false) : std::nullopt;
    if (stamp)
        memory->executables.insert(folder, {*found, *stamp, memory->generation});
    else
        memory->executables.remove(folder);
    return found.has_value();
}

} // namespace

namespace SteamLibraryScan {

bool isSkipped(const QString& appID)
{
    return skippedAppIDs.contains(appID);
}

QString manifestValue(const QString& text, const QString& key)
{
    const QString quoted = QLatin1Char('"') + key + QLatin1Char('"');
    const qsizetype keyAt = text.indexOf(quoted);
    if (keyAt < 0)
        return {};
    const qsizetype open = text.indexOf(QLatin1Char('"'), keyAt + quoted.size());
    if (open < 0)
        return {};
    const qsizetype close = text.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0)
        return {};
    return text.mid(open + 1, close - open - 1);
}

QStringList libraryPaths(const QString& vdfText)
{
    QStringList paths;
    for (const QString& line : OutsideFile::splitLines(vdfText)) {
        const QStringList pieces = line.split(QLatin1Char('"'));
        if (pieces.size() < 4 || pieces.at(1) != QLatin1String("path"))
            continue;
        QString value = pieces.at(3);
        value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        paths.append(value);
    }
    return paths;
}

std::optional<QString> hostPath(const QString& windowsPath, const QString& prefix)
{
    const qsizetype colon = windowsPath.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    const QChar drive = windowsPath.at(0).toLower();
    QString rest = windowsPath.mid(colon + 1);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    qsizetype from = 0;
    qsizetype to = rest.size();
    while (from < to && rest.at(from) == QLatin1Char('/'))
        ++from;
    while (to > from && rest.at(to - 1) == QLatin1Char('/'))
        --to;
    rest = rest.mid(from, to - from);

    QString base;
    if (drive == u'c') {
        base = prefix + QStringLiteral("/drive_c");
    } else if (drive == u'z') {
        base = QStringLiteral("/");
    } else {
        base = prefix + QStringLiteral("/dosdevices/") + drive + QLatin1Char(':');
        if (!QFileInfo::exists(base))
            return std::nullopt;
    }
    if (rest.isEmpty())
        return base;
    return base.endsWith(QLatin1Char('/')) ? base + rest : base + QLatin1Char('/') + rest;
}

QStringList steamLibraryFolders(const QString& steamApps, ScanMemory* memory)
{
    const std::optional<QString> text
        = fileText(steamApps + QStringLiteral("/libraryfolders.vdf"), Access::data(memory));
    if (!text)
        return {};
    // steamapps, Steam, Program Files (x86) and drive_c lie between the prefix and this folder.
    QString prefix = QDir::cleanPath(steamApps);
    for (int up = 0; up < 4 && prefix != QLatin1String("/"); ++up) {
        const qsizetype slash = prefix.lastIndexOf(QLatin1Char('/'));
        prefix = slash <= 0 ? QStringLiteral("/") : prefix.left(slash);
    }
    QStringList folders;
    for (const QString& path : libraryPaths(*text)) {
        if (const std::optional<QString> location = hostPath(path, prefix))
            folders.append(QDir::cleanPath(*location + QStringLiteral("/steamapps")));
    }
    return folders;
}

QStringList libraryDirectories(const QStringList& dataRoots, ScanMemory* memory)
{
    TakenFolders taken;
    QStringList prefixLibraries;
    for (const QString& root : dataRoots) {
        const QString bottles = root + QStringLiteral("/Bottles");
        QStringList names = entryNames(bottles);
        sortPrefixNames(names);
        for (const QString& name : names) {
            QString real;
            if (taken.take(bottles + QLatin1Char('/') + name + steamAppsInPrefix, &real))
                prefixLibraries.append(real);
        }
    }
    QStringList directories = prefixLibraries;
    for (const QString& library : prefixLibraries) {
        for (const QString& further : steamLibraryFolders(library, memory)) {
            QString real;
            if (taken.take(further, &real))
                directories.append(real);
        }
    }
    return directories;
}

QList<SteamGame> scan(const QStringList& dataRoots, const MainExecutableRule& mainExecutable, ScanMemory* memory)
{
    ScanMemory::Data* remembered = Access::data(memory);
    std::optional<QMutexLocker<QRecursiveMutex>> locker;
    if (remembered) {
        locker.emplace(&remembered->lock);
        ++remembered->generation;
    }
    QList<SteamGame> games;
    QSet<QString> accepted;
    for (const QString& library : libraryDirectories(dataRoots, memory)) {
        for (const QString& entry : libraryEntryNames(library, remembered)) {
            if (!isManifestName(entry))
                continue;
            const std::optional<QString> text = fileText(library + QLatin1Char('/') + entry, remembered);
            if (!text)
                continue;
            const QString appID = manifestValue(*text, QStringLiteral("appid"));
            const QString name = manifestValue(*text, QStringLiteral("name"));
            const QString installDir = manifestValue(*text, QStringLiteral("installdir"));
            if (!isDigits(appID) || !NativePath::isPlainName(installDir) || isSkipped(appID)
                || accepted.contains(appID))
                continue;
            const QString folder = library + QStringLiteral("/common/") + installDir;
            if (!QFileInfo::exists(folder) || !hasExecutable(folder, mainExecutable, remembered))
                continue;
            games.append({appID, name.isEmpty() ? installDir : name, folder});
            accepted.insert(appID);
        }
    }
    if (remembered) {
        // What this scan did not come across (a removed manifest, an uninstalled game) is forgotten.
        remembered->dropUnseen(remembered->listings);
        remembered->dropUnseen(remembered->texts);
        remembered->dropUnseen(remembered->executables);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(games.begin(), games.end(),
        [&](const SteamGame& a, const SteamGame& b) { return collator.compare(a.name, b.name) < 0; });
    return games;
}

QFuture<QList<SteamGame>> start(
    const QStringList& dataRoots, const std::optional<QString>& steamFolder, const MainExecutableRule& mainExecutable)
{
    return QtConcurrent::run(&scanPool(), [dataRoots, steamFolder, mainExecutable] {
        // What the window's earlier refreshes read; only the scan thread uses it.
        static ScanMemory memory;
        if (steamFolder)
            SteamApp::linkSharedLibrary(dataRoots, *steamFolder);
        return scan(dataRoots, mainExecutable, &memory);
    });
}

} // namespace SteamLibraryScan
