// BottleManager's game list: the library scan that publishes `games`, and the rule that picks a
// game's executable in its folder.
#include "prefix/BottleManager.h"

#include "doctor/FixJournal.h"
#include "engine/QuillfernError.h"
#include "platform/NativePath.h"
#include "steam/SteamApp.h"
#include "steam/SteamLibraryScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

using NativePath::nativePath;

// Name fragments of installers, redistributables, crash reporters, anti-cheat services and
// launchers.
const QStringList helperFragments = {QStringLiteral("unins"), QStringLiteral("setup"), QStringLiteral("redist"),
    QStringLiteral("vcredist"), QStringLiteral("dxsetup"), QStringLiteral("crashh"), QStringLiteral("crashreport"),
    QStringLiteral("crashpad"), QStringLiteral("touchup"), QStringLiteral("easyanticheat"), QStringLiteral("beservice"),
    QStringLiteral("be_service"), QStringLiteral("notification"), QStringLiteral("helper"), QStringLiteral("eac"),
    QStringLiteral("launcher_installer"), QStringLiteral("dotnet"), QStringLiteral("directx"),
    QStringLiteral("prereq")};

QString decodedName(const fs::path& path)
{
    return QFile::decodeName(path.filename().c_str());
}

// The position of the dot before the last extension; -1 without one (a leading dot starts a
// hidden name, not an extension).
qsizetype extensionDot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1;
}

// The file name without its last extension, in lower case.
QString stem(const QString& name)
{
    const qsizetype dot = extensionDot(name);
    return (dot < 0 ? name : name.left(dot)).toLower();
}

// Any item whose extension is "exe" in any letter case, whatever kind of item it is.
bool isExecutableName(const QString& name)
{
    const qsizetype dot = extensionDot(name);
    return dot >= 0 && name.mid(dot + 1).compare(QLatin1String("exe"), Qt::CaseInsensitive) == 0;
}

bool isHelperName(const QString& name)
{
    const QString lowered = stem(name);
    return std::any_of(helperFragments.cbegin(), helperFragments.cend(),
        [&](const QString& fragment) { return lowered.contains(fragment); });
}

bool isCandidate(const QString& name)
{
    return isExecutableName(name) && !isHelperName(name);
}

// The top level: an executable that carries the folder's name, else the largest (the earliest of
// equals). Absent when no candidate lies there or the folder cannot be listed.
std::optional<QString> topLevelExecutable(const QString& folder, const QString& folderName)
{
    std::error_code ec;
    fs::directory_iterator listing(nativePath(folder), ec);
    if (ec)
        return std::nullopt;
    QStringList candidates;
    for (const fs::directory_iterator end; !ec && listing != end; listing.increment(ec)) {
        const QString name = decodedName(listing->path());
        if (isCandidate(name))
            candidates.append(folder + QLatin1Char('/') + name);
    }
    if (candidates.isEmpty())
        return std::nullopt;
    for (const QString& candidate : candidates) {
        if (stem(QFileInfo(candidate).fileName()).contains(folderName))
            return candidate;
    }
    QString largest = candidates.first();
    qint64 largestSize = BottleManager::size(largest);
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        const qint64 size = BottleManager::size(candidates.at(i));
        if (size > largestSize) {
            largest = candidates.at(i);
            largestSize = size;
        }
    }
    return largest;
}

// The whole tree, depth first: the last executable named like the folder that holds it or like
// the game's folder, else the largest non-empty one (the earliest of equals). Links are not
// followed, so the walk stays inside the game's folder and cannot loop. With `firstFound` the walk
// ends at the first executable that would make the answer present, which is then returned.
std::optional<QString> treeExecutable(const QString& folder, const QString& folderName, bool firstFound)
{
    std::error_code ec;
    std::vector<fs::directory_iterator> listings;
    listings.emplace_back(nativePath(folder), ec);
    if (ec)
        return std::nullopt;
    std::optional<QString> nameMatch;
    std::optional<QString> largest;
    qint64 largestSize = 0;
    while (!listings.empty()) {
        fs::directory_iterator& listing = listings.back();
        if (listing == fs::directory_iterator()) {
            listings.pop_back();
            continue;
        }
        const fs::directory_entry entry = *listing;
        listing.increment(ec);
        if (ec) // the rest of this folder cannot be read
            listing = fs::directory_iterator();

        std::error_code itemError;
        const fs::file_status status = entry.symlink_status(itemError);
        const QString name = decodedName(entry.path());
        if (!itemError && isCandidate(name)) {
            const QString path = QFile::decodeName(entry.path().c_str());
            const QString itemStem = stem(name);
            if (itemStem == folderName || itemStem == decodedName(entry.path().parent_path()).toLower())
                nameMatch = path;
            if (fs::is_regular_file(status)) {
                const auto bytes = entry.file_size(itemError);
                if (!itemError && static_cast<qint64>(bytes) > largestSize) {
                    largest = path;
                    largestSize = static_cast<qint64>(bytes);
                }
            }
            if (firstFound && (nameMatch || largest))
                return nameMatch ? nameMatch : largest;
        }
        if (!itemError && fs::is_directory(status)) {
            fs::directory_iterator inner(entry.path(), itemError);
            if (!itemError)
                listings.push_back(std::move(inner));
        }
    }
    return nameMatch ? nameMatch : largest;
}

} // namespace

bool BottleManager::isHelperExe(const QString& path)
{
    return isHelperName(QFileInfo(path).fileName());
}

qint64 BottleManager::size(const QString& path)
{
    std::error_code ec;
    const auto bytes = fs::file_size(nativePath(path), ec);
    return ec ? 0 : static_cast<qint64>(bytes);
}

std::optional<QString> BottleManager::mainExecutable(const QString& installFolder)
{
    const QString folder = QDir::cleanPath(installFolder);
    const QString folderName = QFileInfo(folder).fileName().toLower();
    if (const auto top = topLevelExecutable(folder, folderName))
        return top;
    return treeExecutable(folder, folderName, false);
}

std::optional<QString> BottleManager::anyExecutable(const QString& installFolder)
{
    const QString folder = QDir::cleanPath(installFolder);
    const QString folderName = QFileInfo(folder).fileName().toLower();
    if (const auto top = topLevelExecutable(folder, folderName))
        return top;
    return treeExecutable(folder, folderName, true);
}

QCoro::Task<> BottleManager::refreshGames()
{
    const QStringList roots = SteamApp::dataRoots();
    std::optional<QString> steamFolder;
    try {
        steamFolder = SteamApp::steamFolder();
    } catch (const QuillfernError&) {
        // No data root: nothing to link, and the scan finds no prefix either.
    }
    // The scan only asks whether a game has an executable; the full choice walks the whole folder.
    const SteamLibraryScan::MainExecutableRule rule = &BottleManager::anyExecutable;
    QFuture<QList<SteamGame>> scan = SteamLibraryScan::start(roots, steamFolder, rule);
    ++m_gameReadsRunning;
    const QList<SteamGame> games = co_await scan;
    --m_gameReadsRunning;
    m_gamesRead = true;

    // Undo may act inside a game's folder (the launch leaves files beside the executable there).
    FixJournal& journal = FixJournal::shared();
    for (const SteamGame& game : games)
        journal.addAllowedRoot(game.installDir);
    m_games = games;
    emit gamesChanged();
}
