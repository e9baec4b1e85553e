/*
 * Checks an unpacked engine tree and then swaps its top-level entries into their destination one
 * at a time. unsafeEntry has to run before place, because place itself looks at neither link
 * targets nor reserved names. Both take the names from topLevelEntries, so the names that are
 * checked are the names that get moved. Nothing is remembered between calls; the state lies on
 * disk, as hidden sibling names while an item is being replaced. Errors that matter are thrown as
 * PlatformError, while clean-up errors are dropped.
 */
#include "engine/EngineUnpacking.h"

#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path path(const QString& text)
{
    return fs::path(QFile::encodeName(text).toStdString());
}

QString text(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

QString reason(const std::error_code& ec)
{
    return QString::fromLocal8Bit(ec.message());
}

// `inner` is `outer` or lies below it; both lexically normal, `outer` without a final slash.
bool within(const fs::path& inner, const fs::path& outer)
{
    // Compares whole path components, not characters: "/d/ab" does not lie within "/d/a", although
    // the text begins the same.
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// Inside means: in the data root (by its real or its given path), or in the folder the engine is
// placed in, wherever that really lies (a WineCX folder the user moved to another disk and linked).
bool leadsInside(const fs::path& target, const fs::path& linkFolder, const fs::path& realRoot, const fs::path& root,
    const fs::path& realDestination)
{
    // An absolute target starts with climbing off, so any ".." in it is refused. A relative
    // "../../lib/x" passes this loop, while "lib/../x" fails, since "lib" has already ended the
    // climb.
    bool climbing = !target.is_absolute();
    for (const fs::path& part : target.relative_path()) {
        if (part == "..") {
            if (!climbing)
                return false;
        } else if (!part.empty() && part != ".") {
            climbing = false;
        }
    }
    // Resolving ".." by text alone is exact here, because the walk enters no links and so the
    // folders above the link are real ones. With the link in "/d/WineCX/a.app/lib", the target
    // "../../../y" becomes "/d/y".
    const fs::path normal = target.is_absolute() ? target.lexically_normal() : (linkFolder / target).lexically_normal();
    // Relative targets were joined to the real destination, so only real paths can match them. An
    // absolute target may also spell the data root as it was given.
    return within(normal, realRoot) || within(normal, realDestination)
        || (target.is_absolute() && within(normal, root));
}

// The entries of the data root that belong to something else than the Steam engine.
const QSet<QString>& dataRootEntries()
{
    // The Steam engine's own bundle is absent because unpacking may replace it. A new file or
    // folder kept in the data root belongs in this list, or an archive entry of that name could
    // displace it.
    static const QSet<QString> names {QStringLiteral("Logs"), QStringLiteral("WineCX"), QStringLiteral("D3DMetal-4.0"),
        QStringLiteral("GPTK-Wine"), QStringLiteral("d3dmetal.version"), QStringLiteral("wine-staging.tar.xz"),
        QStringLiteral("winecx.tar.gz"), QStringLiteral("Bottles"), QStringLiteral("Artwork"),
        QStringLiteral("games.json"), QStringLiteral("programs.json"), QStringLiteral("measurements.json"),
        QStringLiteral("fixes.json"), QStringLiteral("Sicherungen"), QStringLiteral("Downloads")};
    return names;
}

} // namespace

namespace EngineUnpacking {

QString temporaryFolderName()
{
    // The first eight characters of a UUID are hexadecimal digits, before its first dash, which is
    // the form removeStaleTemporaryFolders looks for.
    return QStringLiteral(".entpacken-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
}

std::optional<QString> unsafeEntry(const QString& tree, const QString& destination, const QString& dataRoot)
{
    std::error_code ec;
    // cleanPath drops a trailing slash. Left in, it would end the normal path with an empty
    // component that no inner path matches in within.
    const fs::path root = path(QDir::cleanPath(dataRoot)).lexically_normal();
    const fs::path realRoot = fs::canonical(root, ec);
    if (ec)
        throw PlatformError(QStringLiteral("Der Datenordner „%1“ ist nicht erreichbar: %2").arg(dataRoot, reason(ec)));
    // The destination exists by now; its real path is where a ".." of a moved link starts from.
    const fs::path realDestination = fs::canonical(path(destination), ec);
    if (ec)
        throw PlatformError(QStringLiteral("Der Ordner „%1“ ist nicht erreichbar: %2").arg(destination, reason(ec)));

    // Real paths are compared, so a destination that reaches the data root through a link is
    // checked too.
    if (realDestination == realRoot) {
        for (const QString& name : topLevelEntries(tree)) {
            if (dataRootEntries().contains(name))
                return QStringLiteral("„%1“ würde ein anderes Element des Datenordners ersetzen.").arg(name);
        }
    }

    const fs::path top = path(tree);
    fs::recursive_directory_iterator walk(top, ec);
    if (ec)
        throw PlatformError(QStringLiteral("„%1“ kann nicht gelesen werden: %2").arg(tree, reason(ec)));
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(ec)) {
        if (ec)
            throw PlatformError(QStringLiteral("„%1“ kann nicht gelesen werden: %2").arg(tree, reason(ec)));
        if (!walk->is_symlink(ec))
            continue;
        // Reads the link's text without following it, so a link whose target does not exist yet is
        // judged as well.
        const fs::path target = fs::read_symlink(walk->path(), ec);
        if (ec)
            throw PlatformError(
                QStringLiteral("„%1“ kann nicht gelesen werden: %2").arg(text(walk->path()), reason(ec)));
        const fs::path relative = walk->path().lexically_relative(top);
        if (!leadsInside(target, realDestination / relative.parent_path(), realRoot, root, realDestination))
            return QStringLiteral("„%1“ verweist auf „%2“ außerhalb des Datenordners.")
                .arg(text(relative), text(target));
    }
    // A failed increment turns the iterator into the end iterator and ends the loop, so the error
    // has to be checked here. Otherwise a half-walked tree would pass as checked.
    if (ec)
        throw PlatformError(QStringLiteral("„%1“ kann nicht gelesen werden: %2").arg(tree, reason(ec)));
    return std::nullopt;
}

QStringList topLevelEntries(const QString& tree)
{
    std::error_code ec;
    fs::directory_iterator listing(path(tree), ec);
    if (ec)
        throw PlatformError(QStringLiteral("„%1“ kann nicht gelesen werden: %2").arg(tree, reason(ec)));
    QStringList names;
    for (const fs::directory_iterator end; listing != end; listing.increment(ec)) {
        if (ec)
            break;
        const QString name = text(listing->path().filename());
        if (!name.startsWith(QLatin1Char('.')))
            names.append(name);
    }
    if (ec)
        throw PlatformError(QStringLiteral("„%1“ kann nicht gelesen werden: %2").arg(tree, reason(ec)));
    // Directory order is unspecified; sorting makes the order of moves, and the entry named in a
    // refusal, repeatable.
    names.sort();
    return names;
}

void makeFolder(const QString& folder)
{
    std::error_code ec;
    // A folder that already exists is no error.
    fs::create_directories(path(folder), ec);
    if (ec)
        throw PlatformError(QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden: %2").arg(folder, reason(ec)));
}

void place(const QString& tree, const QString& destination)
{
    const fs::path to = path(destination);
    const fs::path from = path(tree);
    for (const QString& name : topLevelEntries(tree)) {
        const fs::path item = path(name);
        const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
        std::error_code ec;

        // The old item steps aside in its own folder (a rename, never across file systems) and
        // stays until the new one stands in its place.
        std::optional<fs::path> old;
        // symlink_status does not follow links, so a dangling link under this name is also moved
        // aside.
        if (fs::exists(fs::symlink_status(to / item, ec))) {
            old = to / path(QStringLiteral(".") + name + QStringLiteral(".alt-") + suffix);
            fs::rename(to / item, *old, ec);
            if (ec)
                throw PlatformError(
                    QStringLiteral("„%1“ in „%2“ konnte nicht ersetzt werden: %3").arg(name, destination, reason(ec)));
        }

        // A rename where it can be done; across file systems (a destination linked to another
        // disk) a copy beside the destination, renamed into place once whole, then the original
        // goes.
        std::optional<fs::path> copy;
        fs::rename(from / item, to / item, ec);
        if (ec == std::errc::cross_device_link) {
            // The copy is built under a hidden name in the destination folder, so the final rename
            // stays on one file system and a half-copied engine never appears under the real name.
            copy = to / path(QStringLiteral(".") + name + QStringLiteral(".neu-") + suffix);
            ec.clear();
            fs::copy(from / item, *copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
            if (!ec)
                fs::rename(*copy, to / item, ec);
        }
        if (ec) {
            // Roll-back errors go into their own variable, so the message below still gives the
            // reason the move failed.
            std::error_code ignored;
            if (copy)
                fs::remove_all(*copy, ignored);
            if (old)
                fs::rename(*old, to / item, ignored);
            throw PlatformError(
                QStringLiteral("„%1“ konnte nicht nach „%2“ verschoben werden: %3").arg(name, destination, reason(ec)));
        }
        std::error_code ignored;
        if (copy)
            fs::remove_all(from / item, ignored); // the temporary folder goes anyway
        // The old item goes only now, with the new one in place. If deleting fails, a hidden
        // ".alt-" leftover remains and the move still counts as done.
        if (old)
            fs::remove_all(*old, ignored);
    }
}

void removeStaleTemporaryFolders(const QString& dataRoot)
{
    // Anchored at both ends: ".entpacken-1A2B3C4D" matches, ".entpacken-1A2B" does not.
    static const QRegularExpression name(QStringLiteral("^\\.entpacken-[0-9A-Fa-f]{8}$"));
    std::error_code ec;
    fs::directory_iterator listing(path(dataRoot), ec);
    // Names are collected first and deleted afterwards, so the folder does not change while it is
    // being listed.
    QStringList stale;
    for (const fs::directory_iterator end; !ec && listing != end; listing.increment(ec)) {
        const QString entry = text(listing->path().filename());
        if (name.match(entry).hasMatch())
            stale.append(entry);
    }
    for (const QString& entry : std::as_const(stale))
        remove(dataRoot + QLatin1Char('/') + entry);
}

void remove(const QString& item)
{
    std::error_code ec;
    // A missing item is not an error, so callers need not check for it first.
    fs::remove_all(path(item), ec);
}

} // namespace EngineUnpacking
