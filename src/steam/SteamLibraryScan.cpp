#include "steam/SteamLibraryScan.h"

#include "platform/NativePath.h"
#include "programs/LogLines.h"
#include "steam/SteamApp.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using NativePath::nativePath;

const QSet<QString> skippedAppIDs
    = {QStringLiteral("228980"), QStringLiteral("1070560"), QStringLiteral("1391110"), QStringLiteral("1826330")};

const QString steamAppsInPrefix = QStringLiteral("/drive_c/Program Files (x86)/Steam/steamapps");

// The whole file as UTF-8 text; absent when it cannot be read or is not valid UTF-8.
std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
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
    // One thread: scans queue up in the order they were asked for and never compete with each
    // other for the disk.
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
    for (const QString& line : LogLines::split(vdfText)) {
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

QStringList steamLibraryFolders(const QString& steamApps)
{
    const std::optional<QString> text = readUtf8(steamApps + QStringLiteral("/libraryfolders.vdf"));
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

QStringList libraryDirectories(const QStringList& dataRoots)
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
        for (const QString& further : steamLibraryFolders(library)) {
            QString real;
            if (taken.take(further, &real))
                directories.append(real);
        }
    }
    return directories;
}

QList<SteamGame> scan(const QStringList& dataRoots, const MainExecutableRule& mainExecutable)
{
    QList<SteamGame> games;
    QSet<QString> accepted;
    for (const QString& library : libraryDirectories(dataRoots)) {
        for (const QString& entry : entryNames(library)) {
            if (!isManifestName(entry))
                continue;
            const std::optional<QString> text = readUtf8(library + QLatin1Char('/') + entry);
            if (!text)
                continue;
            const QString appID = manifestValue(*text, QStringLiteral("appid"));
            const QString name = manifestValue(*text, QStringLiteral("name"));
            const QString installDir = manifestValue(*text, QStringLiteral("installdir"));
            if (!isDigits(appID) || !NativePath::isPlainName(installDir) || isSkipped(appID)
                || accepted.contains(appID))
                continue;
            const QString folder = library + QStringLiteral("/common/") + installDir;
            if (!QFileInfo::exists(folder) || !mainExecutable || !mainExecutable(folder))
                continue;
            games.append({appID, name.isEmpty() ? installDir : name, folder});
            accepted.insert(appID);
        }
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
        if (steamFolder)
            SteamApp::linkSharedLibrary(dataRoots, *steamFolder);
        return scan(dataRoots, mainExecutable);
    });
}

} // namespace SteamLibraryScan
