#include "steam/SteamClientRepair.h"

#include "platform/FileFlags.h"
#include "platform/JsonCoding.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"

#include <QFile>
#include <QSaveFile>
#include <QUuid>

#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using NativePath::itemExists;
using NativePath::nativePath;
using NativePath::reason;

// What stands in a helper's place.
enum class Helper { genuine, starter, olderStarter };

// At most `limit` bytes from the start of the file; the whole file without a limit.
QByteArray readBytes(const QString& path, std::optional<qint64> limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("„%1“ kann nicht gelesen werden: %2").arg(path, file.errorString()));
    const QByteArray bytes = limit ? file.read(*limit) : file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(QStringLiteral("„%1“ kann nicht gelesen werden: %2").arg(path, file.errorString()));
    return bytes;
}

Helper judge(const QString& path)
{
    const QByteArray head = readBytes(path, SteamClientRepair::markerSearchBytes);
    if (head.contains(SteamClientRepair::marker))
        return Helper::starter;
    if (head.contains(SteamClientRepair::legacyMarker))
        return Helper::olderStarter;
    return Helper::genuine;
}

// Steam starts the helper directly, so it must stay executable for everyone.
void makeExecutable(const QString& path)
{
    std::error_code ec;
    fs::permissions(nativePath(path), fs::perms(0755), fs::perm_options::replace, ec);
    if (ec)
        throw PlatformError(QStringLiteral("Die Rechte von „%1“ lassen sich nicht setzen: %2").arg(path, reason(ec)));
}

// The file is replaced as a whole or not at all: Steam never finds half a helper.
void writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PlatformError(QStringLiteral("„%1“ kann nicht geschrieben werden: %2").arg(path, file.errorString()));
    makeExecutable(path);
}

// Writes the starter over H, padded to the genuine helper's size, so that the file in the helper's
// place keeps the size of the helper Steam installed.
void install(const QString& helper, const QString& real, const QByteArray& starter)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(nativePath(real), ec);
    if (ec)
        throw PlatformError(QStringLiteral("Die Größe von „%1“ kann nicht gelesen werden: %2").arg(real, reason(ec)));
    QByteArray bytes = starter;
    if (std::uintmax_t(bytes.size()) < size)
        bytes.append(qsizetype(size - std::uintmax_t(bytes.size())), '\0');
    writeWhole(helper, bytes);
}

} // namespace

namespace SteamClientRepair {

bool installStarter(const QString& steamFolder, const QByteArray& starter)
{
    const QString folder = steamFolder + QStringLiteral("/bin/cef/cef.win64");
    const QString helper = folder + QStringLiteral("/steamwebhelper.exe");
    const QString real = folder + QStringLiteral("/steamwebhelper-real.exe");
    if (!itemExists(helper))
        return false;

    bool unlocked = false;
    if (FileFlags::isImmutable(helper)) {
        FileFlags::clearImmutable(helper);
        unlocked = true;
    }

    const Helper inPlace = judge(helper);
    if (inPlace == Helper::genuine) {
        // Steam placed (or updated) its own helper: it moves behind the starter.
        writeWhole(real, readBytes(helper, std::nullopt));
        install(helper, real, starter);
        return true;
    }

    if (itemExists(real) && judge(real) == Helper::genuine) {
        if (inPlace == Helper::starter)
            return unlocked;
        install(helper, real, starter);
        return true;
    }

    // A starter with nothing genuine behind it can only fail Steam's interface. It is kept, not
    // deleted, and the place is left free for Steam's own helper.
    const QString aside = folder + QStringLiteral("/steamwebhelper-quillfern-")
        + JsonCoding::uuidText(QUuid::createUuid()) + QStringLiteral(".bak");
    std::error_code ec;
    fs::rename(nativePath(helper), nativePath(aside), ec);
    if (ec)
        throw PlatformError(
            QStringLiteral("„%1“ konnte nicht nach „%2“ verschoben werden: %3").arg(helper, aside, reason(ec)));
    return true;
}

} // namespace SteamClientRepair
