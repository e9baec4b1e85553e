#include "steam/SteamLibraryScan.h"

#include "platform/FileWorkPool.h"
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
#include <QMutex>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <vector>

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
    // One thread: scans land in the order they were asked for.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

// Below this many items a scan does its work alone: handing a few reads to other threads costs
// more than it saves.
constexpr qsizetype kSpreadFrom = 16;
// Each further thread is worth it for about this many items.
constexpr qsizetype kItemsPerThread = 8;

// Runs `work` for every index below `count` and returns when all have run. The calling thread works
// through the indices itself; from kSpreadFrom items on, a few threads of the file-work pool join
// in. One thread of that pool is left to others, so that a short read of theirs does not wait
// behind the whole scan. A helper that starts late, when the pool was busy, finds every index taken
// and ends at once: the caller never waits for a pool thread to become free, only for the items
// already begun. What `work` throws is thrown here, after all begun items have ended.
void forEachIndex(qsizetype count, const std::function<void(qsizetype)>& work)
{
    struct Shared {
        const std::function<void(qsizetype)>* work = nullptr;
        qsizetype count = 0;
        std::atomic<qsizetype> next {0};
        std::atomic<qsizetype> done {0};
        QMutex lock;
        QWaitCondition allDone;
        std::exception_ptr failure;

        void help()
        {
            for (qsizetype index = next++; index < count; index = next++) {
                // `work` lives on the caller's stack: it is reached only through an index taken
                // before the caller stopped waiting.
                try {
                    (*work)(index);
                } catch (...) {
                    QMutexLocker locker(&lock);
                    if (!failure)
                        failure = std::current_exception();
                }
                if (++done == count) {
                    // Under the lock, so that the wake cannot fall between the caller's look at
                    // `done` and its wait.
                    QMutexLocker locker(&lock);
                    allDone.wakeAll();
                }
            }
        }
    };
    if (count <= 0)
        return;
    const auto shared = std::make_shared<Shared>();
    shared->work = &work;
    shared->count = count;
    if (count >= kSpreadFrom) {
        QThreadPool* pool = FileWorkPool::pool();
        const qsizetype helpers = std::min<qsizetype>(pool->maxThreadCount() - 1, count / kItemsPerThread);
        for (qsizetype helper = 0; helper < helpers; ++helper)
            pool->start([shared] { shared->help(); });
    }
    shared->help();
    QMutexLocker locker(&shared->lock);
    while (shared->done < count)
        shared->allDone.wait(&shared->lock);
    if (shared->failure)
        std::rethrow_exception(shared->failure);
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

    // Held by a scan from its start to its end: one generation at a time, so that a scan forgets
    // only what it did not come across itself.
    QMutex scanning;
    // Held only to look up, mark and store entries, never while the disk is read: a scan's threads
    // read side by side.
    QMutex lock;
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
    const qint64 readAt = nowNs();
    const std::optional<Stamp> stamp = stampOf(folder, true);
    if (stamp) {
        QMutexLocker locker(&memory->lock);
        const auto known = memory->listings.find(folder);
        if (known != memory->listings.end() && known->stamp == *stamp) {
            known->seen = memory->generation;
            return known->names;
        }
    }
    ++memory->folderListings;
    // The stamp was taken before the listing: a change in between makes the next scan list again.
    QStringList names = entryNames(folder);
    QMutexLocker locker(&memory->lock);
    if (stamp && settled(*stamp, readAt))
        memory->listings.insert(folder, {*stamp, names, memory->generation});
    else
        memory->listings.remove(folder);
    return names;
}

// Reading through the memory comes in three steps, so that a scan's threads read side by side: a
// whole batch is looked up under the memory's lock, each item is read without it, and the batch is
// stored under it again. An item's stamp is always taken before its content is read, so a change in
// between makes the next scan read it again.

// A manifest's or libraryfolders.vdf's text; read again only when the file changed.
struct TextRead {
    QString path;
    std::optional<ScanMemory::Data::Text> known;
    std::optional<Stamp> stamp;
    qint64 readAt = 0;
    bool fromDisk = false;
    std::optional<QString> text;
};

void lookUp(std::vector<TextRead>& reads, ScanMemory::Data* memory)
{
    if (!memory)
        return;
    QMutexLocker locker(&memory->lock);
    for (TextRead& read : reads) {
        const auto known = memory->texts.constFind(read.path);
        if (known != memory->texts.cend())
            read.known = *known;
    }
}

void readText(TextRead& read, ScanMemory::Data* memory)
{
    if (!memory) {
        read.text = readUtf8(read.path);
        return;
    }
    read.readAt = nowNs();
    read.stamp = stampOf(read.path, true);
    if (read.stamp && read.known && read.known->stamp == *read.stamp) {
        read.text = read.known->text;
        return;
    }
    ++memory->fileReads;
    read.fromDisk = true;
    read.text = readUtf8(read.path);
}

void store(const std::vector<TextRead>& reads, ScanMemory::Data* memory)
{
    if (!memory)
        return;
    QMutexLocker locker(&memory->lock);
    for (const TextRead& read : reads) {
        if (!read.fromDisk) {
            const auto known = memory->texts.find(read.path);
            if (known != memory->texts.end())
                known->seen = memory->generation;
        } else if (read.stamp && settled(*read.stamp, read.readAt)) {
            memory->texts.insert(read.path, {*read.stamp, read.text, memory->generation});
        } else {
            memory->texts.remove(read.path);
        }
    }
}

std::optional<QString> fileText(const QString& path, ScanMemory::Data* memory)
{
    std::vector<TextRead> reads(1);
    reads.front().path = path;
    lookUp(reads, memory);
    readText(reads.front(), memory);
    store(reads, memory);
    return reads.front().text;
}

// Whether the rule finds an executable in a game folder. The executable found last time, still
// there unchanged, answers without a new search; a folder without one is searched every time.
struct ExecutableCheck {
    QString folder;
    std::optional<ScanMemory::Data::Found> known;
    bool confirmed = false; // the known executable is still there
    bool searched = false;
    std::optional<QString> found;
    std::optional<Stamp> stamp;
};

void lookUp(std::vector<ExecutableCheck>& checks, ScanMemory::Data* memory)
{
    if (!memory)
        return;
    QMutexLocker locker(&memory->lock);
    for (ExecutableCheck& check : checks) {
        const auto known = memory->executables.constFind(check.folder);
        if (known != memory->executables.cend())
            check.known = *known;
    }
}

bool hasExecutable(ExecutableCheck& check, const SteamLibraryScan::MainExecutableRule& rule, ScanMemory::Data* memory)
{
    if (!rule)
        return false;
    if (!memory)
        return rule(check.folder).has_value();
    if (check.known) {
        const std::optional<Stamp> stamp = stampOf(check.known->executable, false);
        if (stamp && *stamp == check.known->stamp) {
            check.confirmed = true;
            return true;
        }
    }
    ++memory->executableSearches;
    check.searched = true;
    check.found = rule(check.folder);
    check.stamp = check.found ? stampOf(*check.found, false) : std::nullopt;
    return check.found.has_value();
}

void store(const std::vector<ExecutableCheck>& checks, ScanMemory::Data* memory)
{
    if (!memory)
        return;
    QMutexLocker locker(&memory->lock);
    for (const ExecutableCheck& check : checks) {
        if (check.confirmed) {
            const auto known = memory->executables.find(check.folder);
            if (known != memory->executables.end())
                known->seen = memory->generation;
        } else if (check.searched && check.stamp) {
            memory->executables.insert(check.folder, {*check.found, *check.stamp, memory->generation});
        } else if (check.searched) {
            memory->executables.remove(check.folder);
        }
    }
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
    std::optional<QMutexLocker<QMutex>> wholeScan;
    if (remembered) {
        wholeScan.emplace(&remembered->scanning);
        QMutexLocker locker(&remembered->lock);
        ++remembered->generation;
    }

    // The manifests in scan order: library by library, each in the order its folder lists them.
    struct Manifest {
        QString library;
        QString file;
        bool usable = false; // an app id of digits, not skipped, and a plain install folder
        QString appID;
        QString name;
        QString installDir;
        QString folder;
    };
    std::vector<Manifest> manifests;
    for (const QString& library : libraryDirectories(dataRoots, memory)) {
        for (const QString& entry : libraryEntryNames(library, remembered)) {
            if (!isManifestName(entry))
                continue;
            Manifest& manifest = manifests.emplace_back();
            manifest.library = library;
            manifest.file = entry;
        }
    }

    // Every manifest is read and judged on its own, side by side.
    std::vector<TextRead> texts(manifests.size());
    for (size_t index = 0; index < manifests.size(); ++index)
        texts[index].path = manifests[index].library + QLatin1Char('/') + manifests[index].file;
    lookUp(texts, remembered);
    forEachIndex(qsizetype(manifests.size()), [&](qsizetype index) {
        TextRead& text = texts[size_t(index)];
        readText(text, remembered);
        if (!text.text)
            return;
        Manifest& manifest = manifests[size_t(index)];
        manifest.appID = manifestValue(*text.text, QStringLiteral("appid"));
        manifest.name = manifestValue(*text.text, QStringLiteral("name"));
        manifest.installDir = manifestValue(*text.text, QStringLiteral("installdir"));
        manifest.usable
            = isDigits(manifest.appID) && NativePath::isPlainName(manifest.installDir) && !isSkipped(manifest.appID);
        if (manifest.usable)
            manifest.folder = manifest.library + QStringLiteral("/common/") + manifest.installDir;
    });
    store(texts, remembered);
    texts.clear();

    // A game's first usable manifest whose folder is there with an executable takes its id. The
    // folders are searched round by round: first each id's first manifest, then, for the ids whose
    // folder failed, their next one, and so on. So the folders searched are those that going
    // through the manifests one by one would search, each once: a later copy of a taken game is
    // not searched at all.
    QHash<QString, std::vector<size_t>> copies; // usable manifests by app id, in scan order
    for (size_t index = 0; index < manifests.size(); ++index) {
        if (manifests[index].usable)
            copies[manifests[index].appID].push_back(index);
    }
    QHash<QString, size_t> tried; // how many copies of an id were searched
    QHash<QString, size_t> taken; // the manifest that took an id
    QHash<QString, bool> searched; // folder: whether it is there with an executable
    QStringList round; // ids whose next copy is searched in this round
    for (const Manifest& manifest : manifests) {
        if (manifest.usable && !tried.contains(manifest.appID)) {
            tried.insert(manifest.appID, 0);
            round.append(manifest.appID);
        }
    }
    while (!round.isEmpty()) {
        std::vector<ExecutableCheck> checks; // each folder searched once, also when two manifests name it
        QSet<QString> inRound;
        for (const QString& appID : round) {
            const QString& folder = manifests[copies[appID][tried[appID]]].folder;
            if (!searched.contains(folder) && !inRound.contains(folder)) {
                inRound.insert(folder);
                checks.emplace_back().folder = folder;
            }
        }
        lookUp(checks, remembered);
        std::vector<char> found(checks.size(), 0);
        forEachIndex(qsizetype(checks.size()), [&](qsizetype index) {
            ExecutableCheck& check = checks[size_t(index)];
            found[size_t(index)] = QFileInfo::exists(check.folder) && hasExecutable(check, mainExecutable, remembered);
        });
        store(checks, remembered);
        for (size_t index = 0; index < checks.size(); ++index)
            searched.insert(checks[index].folder, found[index] != 0);

        QStringList next;
        for (const QString& appID : round) {
            const std::vector<size_t>& ofID = copies[appID];
            size_t& done = tried[appID];
            if (searched.value(manifests[ofID[done]].folder)) {
                taken.insert(appID, ofID[done]);
            } else if (++done < ofID.size()) {
                next.append(appID);
            }
        }
        round = next;
    }

    QList<SteamGame> games;
    for (size_t index = 0; index < manifests.size(); ++index) {
        const Manifest& manifest = manifests[index];
        if (manifest.usable && taken.value(manifest.appID, manifests.size()) == index)
            games.append(
                {manifest.appID, manifest.name.isEmpty() ? manifest.installDir : manifest.name, manifest.folder});
    }
    if (remembered) {
        // What this scan did not come across (a removed manifest, an uninstalled game) is forgotten.
        QMutexLocker locker(&remembered->lock);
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
        // What the window's earlier refreshes read; only scans on this thread (and their helpers) use it.
        static ScanMemory memory;
        if (steamFolder)
            SteamApp::linkSharedLibrary(dataRoots, *steamFolder);
        return scan(dataRoots, mainExecutable, &memory);
    });
}

} // namespace SteamLibraryScan
