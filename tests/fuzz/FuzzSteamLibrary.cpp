// Steam's manifests and libraryfolders.vdf lie in folders any Windows program of the prefix can
// write: any bytes must give a scan that ends, never crashes, and never lists a game whose app id
// is not digits or whose folder is not one plain folder inside its library's "common".
#include "prefix/BottleManager.h"
#include "steam/SteamLibraryScan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>

namespace {

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir root;
    const QString prefix = root.path() + QStringLiteral("/Bottles/SteamGames");
    const QString library = prefix + QStringLiteral("/drive_c/Program Files (x86)/Steam/steamapps");
    static const bool folders = QDir().mkpath(library) && QDir().mkpath(prefix + QStringLiteral("/dosdevices"))
        && QFile::link(root.path(), prefix + QStringLiteral("/dosdevices/d:"));
    if (!folders)
        return 0;

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);

    // The readers on their own.
    const QString installDir = SteamLibraryScan::manifestValue(text, QStringLiteral("installdir"));
    for (const QString& key : {QStringLiteral("appid"), QStringLiteral("name"), installDir}) {
        if (SteamLibraryScan::manifestValue(text, key).contains(QLatin1Char('"')))
            __builtin_trap();
    }
    for (const QString& path : SteamLibraryScan::libraryPaths(text)) {
        const std::optional<QString> host = SteamLibraryScan::hostPath(path, prefix);
        if (host && path.at(0).toLower() == u'c' && !host->startsWith(prefix + QStringLiteral("/drive_c")))
            __builtin_trap();
    }

    // The whole scan over the same bytes as a manifest and as the library list, with a game folder
    // (holding an executable) wherever the manifest points, also where it must not.
    const QString common = library + QStringLiteral("/common");
    QDir(common).removeRecursively();
    QFile::remove(library + QStringLiteral("/Game.exe"));
    if (!write(library + QStringLiteral("/appmanifest_1.acf"), bytes)
        || !write(library + QStringLiteral("/libraryfolders.vdf"), bytes))
        return 0;
    if (!installDir.isEmpty() && !installDir.contains(QLatin1Char('/')) && !installDir.contains(QChar(0))) {
        const QString folder = common + QLatin1Char('/') + installDir;
        if (QDir().mkpath(folder))
            write(folder + QStringLiteral("/Game.exe"), "MZ");
    }

    const QStringList roots {root.path()};
    for (const SteamGame& game : SteamLibraryScan::scan(roots, &BottleManager::mainExecutable)) {
        // A further library the list names may lie anywhere on the host, but a game's folder is
        // always one plain folder inside some library's "common".
        const qsizetype at = game.installDir.lastIndexOf(QStringLiteral("/common/"));
        const QString inside = at < 0 ? QString() : game.installDir.mid(at + 8);
        if (inside.isEmpty() || inside.contains(QLatin1Char('/')) || inside.contains(QLatin1Char('\\'))
            || inside == QLatin1String("..") || inside == QLatin1String(".") || game.appID.isEmpty()
            || !std::all_of(game.appID.cbegin(), game.appID.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            __builtin_trap();
    }
    return 0;
}
