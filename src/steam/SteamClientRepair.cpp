#include "steam/SteamClientRepair.h"

#include "platform/FileFlags.h"
#include "platform/ItemReplacement.h"
#include "platform/JsonCoding.h"
#include "platform/NativePath.h"
#include "platform/OutsideFile.h"
#include "platform/PlatformError.h"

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

// The largest helper read whole: Steam's own is a few megabytes.
constexpr qint64 kHelperBudget = 512LL * 1024 * 1024;

// At most `limit` bytes from the start of the file. Only a regular file is read, never with a
// blocking open: a pipe in a helper's place fails the step instead of holding up Steam's start.
// A link is read through (an adopted client may hold one); nothing here ever writes through it.
QByteArray readBytes(const QString& path, qint64 limit)
{
    const std::optional<OutsideFile::Bytes> read = OutsideFile::head(path, limit, OutsideFile::Links::follow);
    if (!read)
        throw PlatformError(QStringLiteral("„%1“ kann nicht gelesen werden: Es ist keine gewöhnliche Datei.").arg(path));
    if (read->cutShort && limit == kHelperBudget)
        throw PlatformError(QStringLiteral("„%1“ kann nicht gelesen werden: Die Datei ist zu groß.").arg(path));
    return read->bytes;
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

// The file is replaced as a whole or not at all: Steam never finds half a helper. The item at the
// path is replaced, a link there included; what a link leads to is never written or given new
// permissions. Steam starts the helper directly, so it is executable for everyone.
void writeWhole(const QString& path, const QByteArray& bytes)
{
    QString error;
    if (!ItemReplacement::replaceWithBytes(path, bytes, 0755, &error))
        throw PlatformError(error);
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
        writeWhole(real, readBytes(helper, kHelperBudget));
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
