#include "steam/SteamApp.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "engine/WineProcessQuery.h"
#include "platform/Paths.h"
#include "platform/WineProfile.h"
#include "programs/LogLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const QString steamInPrefix = QStringLiteral("/drive_c/Program Files (x86)/Steam");

fs::path nativePath(const QString& text)
{
    return fs::path(QFile::encodeName(text).toStdString());
}

bool isLink(const QString& path)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(nativePath(path), ec));
}

// Whether the folder can be listed, and if so whether it holds anything.
std::optional<bool> isEmptyFolder(const QString& path)
{
    std::error_code ec;
    fs::directory_iterator listing(nativePath(path), ec);
    if (ec)
        return std::nullopt;
    return listing == fs::directory_iterator();
}

// The number of appmanifest_ entries of a folder; none when it cannot be listed.
std::optional<int> manifestCount(const QString& folder)
{
    std::error_code ec;
    fs::directory_iterator listing(nativePath(folder), ec);
    if (ec)
        return std::nullopt;
    int count = 0;
    for (const fs::directory_iterator end; listing != end; listing.increment(ec)) {
        if (QFile::decodeName(listing->path().filename().c_str()).startsWith(QLatin1String("appmanifest_")))
            ++count;
    }
    if (ec)
        return std::nullopt;
    return count;
}

} // namespace

SteamApp::SteamApp() = default;

SteamApp& SteamApp::shared()
{
    static SteamApp instance;
    return instance;
}

void SteamApp::setActivity(const QString& activity)
{
    if (m_activity == activity && m_activity.isNull() == activity.isNull())
        return;
    m_activity = activity;
    emit activityChanged();
}

QStringList SteamApp::dataRoots()
{
    QStringList roots;
    if (const auto root = Paths::dataRoot())
        roots.append(*root);
    if (const auto legacy = Paths::legacyDataRoot())
        roots.append(*legacy);
    return roots;
}

QString SteamApp::playPrefix()
{
    return BottleManager::bottlesDir() + QStringLiteral("/SteamGames");
}

QString SteamApp::steamFolder()
{
    return playPrefix() + steamInPrefix;
}

QString SteamApp::steamExe()
{
    return steamFolder() + QStringLiteral("/steam.exe");
}

QString SteamApp::connectionLog()
{
    return steamFolder() + QStringLiteral("/logs/connection_log.txt");
}

QString SteamApp::bootstrapLog()
{
    return steamFolder() + QStringLiteral("/logs/bootstrap_log.txt");
}

QString SteamApp::steamApps()
{
    return steamFolder() + QStringLiteral("/steamapps");
}

QString SteamApp::webHelperFolder()
{
    return steamFolder() + QStringLiteral("/bin/cef/cef.win64");
}

QString SteamApp::steamConfig()
{
    return steamFolder() + QStringLiteral("/steam.cfg");
}

QString SteamApp::crashMarker()
{
    return steamFolder() + QStringLiteral("/.crash");
}

QString SteamApp::installedMarker()
{
    return steamFolder() + QStringLiteral("/package/steam_client_win32.installed");
}

QString SteamApp::setupExe()
{
    return playPrefix() + QStringLiteral("/drive_c/SteamSetup.exe");
}

QString SteamApp::htmlCache()
{
    return playPrefix() + QStringLiteral("/drive_c/users/") + WineProfile::userName()
        + QStringLiteral("/AppData/Local/Steam/htmlcache");
}

bool SteamApp::isInstalled()
{
    QString exe;
    try {
        exe = steamExe();
    } catch (const QuillfernError&) {
        return false;
    }
    std::error_code ec;
    return fs::exists(fs::symlink_status(nativePath(exe), ec));
}

std::optional<QString> SteamApp::sharedLibrary(const QStringList& dataRoots)
{
    std::optional<QString> best;
    int bestCount = 0;
    for (const QString& root : dataRoots) {
        const QString bottles = root + QStringLiteral("/Bottles");
        QStringList names = QDir(bottles).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        std::sort(names.begin(), names.end());
        for (const QString& name : names) {
            const QString candidate = bottles + QLatin1Char('/') + name + steamInPrefix + QStringLiteral("/steamapps");
            // A link is some prefix's view of a library that is counted where it really lies.
            if (isLink(candidate))
                continue;
            const std::optional<int> count = manifestCount(candidate);
            if (count && *count > bestCount) {
                best = candidate;
                bestCount = *count;
            }
        }
    }
    return best;
}

void SteamApp::linkSharedLibrary()
{
    QString folder;
    try {
        folder = steamFolder();
    } catch (const QuillfernError&) {
        return;
    }
    linkSharedLibrary(dataRoots(), folder);
}

void SteamApp::linkSharedLibrary(const QStringList& dataRoots, const QString& steamFolder)
{
    const std::optional<QString> shared = sharedLibrary(dataRoots);
    if (!shared || isLink(steamFolder))
        return;
    const QString library = steamFolder + QStringLiteral("/steamapps");
    std::error_code ec;
    if (isLink(library)) {
        const QString stored = QFile::decodeName(fs::read_symlink(nativePath(library), ec).c_str());
        if (ec)
            return;
        const QString destination = QDir::cleanPath(QDir(steamFolder).absoluteFilePath(stored));
        if (destination == QDir::cleanPath(*shared) || QFileInfo::exists(destination))
            return;
    } else {
        // A steamapps that holds anything may hold a download in progress: never replaced.
        const std::optional<bool> empty = isEmptyFolder(library);
        if (empty && !*empty)
            return;
    }
    // remove() deletes a file, a link or an empty folder only, never a folder with contents.
    fs::remove(nativePath(library), ec);
    fs::create_symlink(nativePath(*shared), nativePath(library), ec);
}

qint64 SteamApp::fileSize(const QString& path)
{
    std::error_code ec;
    const auto size = fs::file_size(nativePath(path), ec);
    return ec ? 0 : static_cast<qint64>(size);
}

QString SteamApp::logTail(const QString& name, int lines)
{
    const std::optional<QString> logs = EngineManager::logsDirectory();
    if (!logs)
        return {};
    QFile file(*logs + QLatin1Char('/') + name + QStringLiteral(".log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return {};
    const QStringList all = LogLines::split(text);
    return all.mid(std::max<qsizetype>(0, all.size() - std::max(lines, 0))).join(QLatin1Char('\n')).trimmed();
}

QCoro::Task<bool> SteamApp::processRunning(QString pattern)
{
    QString prefix;
    try {
        prefix = playPrefix();
    } catch (const QuillfernError&) {
        co_return false;
    }
    const QSet<qint32> ids = co_await WineProcessQuery::ids(pattern, prefix);
    co_return !ids.isEmpty();
}
