/*
 * Records what repairs changed on disk or in the settings and undoes single entries on request. A
 * repair first copies the file it will overwrite through backup(), or reports another operation
 * through record(); both put a new entry at the front of the list, write the list out as JSON and
 * emit a signal. revert() checks the paths or key of an entry against the permitted roots and key
 * form, acts on the disk or the defaults, and drops the entry after that succeeded. Loading
 * decodes entry by entry and remembers whether anything was unreadable, which the next save passes
 * on to the store.
 */
#include "doctor/FixJournal.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/Defaults.h"
#include "platform/ItemReplacement.h"
#include "platform/JsonCoding.h"
#include "platform/JsonStoreFile.h"
#include "platform/NativePath.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using NativePath::itemExists; // a link counts as itself: undo acts on the link
using NativePath::nativePath;
using NativePath::reason;

// Counts entries, not backup files: when record() drops the oldest entry, the backup it names
// stays on disk.
constexpr qsizetype kMaximumEntries = 200;
constexpr double kBytesPerMebibyte = 1048576.0;

// Merges one lambda per operation into a single visitor. std::visit compiles only if every
// alternative has a handler, so a new operation type shows up at each visit below; the name table
// in caseName() is not checked that way.
template <class... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Clang 14 (the fuzzing compiler) has no deduction for aggregates yet.
template <class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Removes a file, a link (never what it points to) or a whole folder; only for `created`, whose
// own operation made the item, folder or not.
void removeItem(const QString& path)
{
    // remove_all reports no error for a path that does not exist, so an item that vanished in the
    // meantime counts as removed.
    std::error_code ec;
    fs::remove_all(nativePath(path), ec);
    if (ec)
        throw PlatformError(QStringLiteral("„%1“ konnte nicht gelöscht werden: %2").arg(path, reason(ec)));
}

// Moves an item back; an item already at the destination makes it fail rather than be replaced.
void moveItem(const QString& from, const QString& to)
{
    // On POSIX systems a rename silently replaces an existing file, hence the check beforehand.
    // itemExists() also sees a dangling link, which therefore blocks the move as well.
    if (itemExists(to))
        throw PlatformError(
            QStringLiteral("„%1“ konnte nicht nach „%2“ verschoben werden: Dort liegt bereits etwas.").arg(from, to));
    std::error_code ec;
    fs::rename(nativePath(from), nativePath(to), ec);
    if (ec)
        throw PlatformError(
            QStringLiteral("„%1“ konnte nicht nach „%2“ verschoben werden: %3").arg(from, to, reason(ec)));
}

// Removes the file or link that stands where undo puts an item back; a folder there is refused.
void removeFileItem(const QString& path)
{
    QString error;
    if (!ItemReplacement::removeFile(path, &error))
        throw PlatformError(error);
}

// Puts the backup's bytes back at `to`: a new file renamed over whatever file or link stands there,
// so a link put there since is replaced and never written through.
void restoreCopy(const QString& backup, const QString& to)
{
    std::error_code ec;
    // The restored file gets the permission bits of the backup. Masking with 07777 keeps the
    // set-id and sticky bits along with the usual nine; when the mode cannot be read, 0644 is used
    // and the restore still goes ahead.
    const fs::perms mode = fs::symlink_status(nativePath(backup), ec).permissions();
    QString error;
    const unsigned bits = ec || mode == fs::perms::unknown ? 0644u : static_cast<unsigned>(mode) & 07777u;
    if (!ItemReplacement::replaceWithCopy(backup, to, bits, &error))
        throw PlatformError(error);
}

// Looks at the item itself, so a link to a folder is not a folder here and undo may replace the
// link. A path that is missing or cannot be read also gives false.
bool isFolder(const QString& path)
{
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(nativePath(path), ec));
}

// Where undo would have to remove or overwrite something the entry's own operation cannot have
// written: a folder where `replaced` put back a file, or where `renamed` finds something at its old
// name. Such an entry is not undone; removing the folder would take all it holds.
std::optional<QString> foreignItem(const FixJournal::Operation& operation)
{
    // The result is the path in the way, which revert() puts into its error, or nothing when undo
    // may proceed. Moved needs no case of its own because moveItem() refuses any occupied
    // destination.
    if (const auto* replaced = std::get_if<FixJournal::Replaced>(&operation)) {
        const QString path = QDir::cleanPath(replaced->path);
        if (isFolder(path))
            return path;
        const QString backup = QDir::cleanPath(replaced->backup);
        std::error_code ec;
        const fs::file_status backupStatus = fs::symlink_status(nativePath(backup), ec);
        // A missing backup is let through here, so that revert() can report it with its own
        // message. A backup that is now a link or a folder is refused, because its content would
        // not be the bytes that were saved.
        if (fs::exists(backupStatus) && !fs::is_regular_file(backupStatus))
            return backup;
    } else if (const auto* renamed = std::get_if<FixJournal::Renamed>(&operation)) {
        const QString from = QDir::cleanPath(renamed->from);
        if (isFolder(from))
            return from;
    }
    return std::nullopt;
}

void copyFile(const QString& from, const QString& to)
{
    std::error_code ec;
    // With no copy option set, an existing destination is an error, so a backup cannot overwrite
    // an earlier one. A link as source is followed: the copy holds the content of its target.
    fs::copy_file(nativePath(from), nativePath(to), fs::copy_options::none, ec);
    if (ec)
        throw PlatformError(QStringLiteral("„%1“ konnte nicht nach „%2“ kopiert werden: %3").arg(from, to, reason(ec)));
}

// The path with every link in the folders above it resolved, the last name kept as it is (undo
// acts on a link, not on its target). Parts that do not exist yet are kept as written.
QString resolvedLocation(const QString& cleanPath)
{
    // Climbs from the parent folder until something exists, collecting the missing names in the
    // rest. If "/a/link" points to "/b" and "new" does not exist, "/a/link/new/file" stops at
    // "/a/link" with the rest "/new/file" and gives "/b/new/file".
    QString existing = QFileInfo(cleanPath).path();
    QString rest = QLatin1Char('/') + QFileInfo(cleanPath).fileName();
    while (!QFileInfo(existing).exists()) {
        const QFileInfo info(existing);
        // The root is its own parent, so without this exit the climb could go on forever.
        if (info.path() == existing)
            return cleanPath;
        rest.prepend(QLatin1Char('/') + info.fileName());
        existing = info.path();
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return cleanPath;
    // The rest already starts with a slash; putting "/" before it would give "//name", which no
    // comparison by prefix would match.
    return canonical == QLatin1String("/") ? rest : canonical + rest;
}

// Unlike resolvedLocation(), this follows the last name too: a root that is itself a link must be
// compared by its target, since the links above a path inside it are resolved as well. A folder
// that does not exist yet falls back to resolving what lies above it.
QString resolvedFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? resolvedLocation(clean) : canonical;
}

bool isStrictlyInside(const QString& path, const QString& folder)
{
    // A relative path would depend on the working directory of the process, so it counts as
    // outside.
    if (!QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(folder))
        return false;
    const QString root = resolvedFolder(folder);
    // Both sides are resolved before comparing, so neither ".." nor a link in a parent folder can
    // make an outside path look inside. The added slash keeps "/data/appendix" out of "/data/app"
    // and also excludes the folder itself, so undo cannot remove or move a whole root.
    return resolvedLocation(QDir::cleanPath(path)).startsWith(root + QLatin1Char('/'));
}

// The settings undo may write back: the per-game values.
bool isJournalledKey(const QString& key)
{
    // Exactly three parts are accepted: "game.42.mode" matches, while "game.42.mode2",
    // "game.x.mode" and "game.42.a.b" do not.
    static const QRegularExpression perGame(QStringLiteral("^game\\.[0-9]+\\.[A-Za-z]+$"));
    return perGame.match(key).hasMatch();
}

// The .NET set-up is journalled under this key so that the page lists it, but it stores no setting:
// removing a key would show .NET as gone while it stays installed in the prefix.
bool isDotNetSetup(const FixJournal::Operation& operation)
{
    // The key would also fail isJournalledKey(); testing for it separately lets revert() explain
    // the case with its own message.
    const auto* setting = std::get_if<FixJournal::Setting>(&operation);
    return setting && setting->key == QLatin1String("dotnet-framework");
}

// Turns the journalled text back into a value of the type it had. The type settles what the text
// alone cannot: "1" becomes the text "1", true, the integer 1 or the real 1.0. A missing or
// unknown type, or a text that does not fit it, leaves the guess to restore().
QVariant typedValue(const QString& text, const std::optional<QString>& type)
{
    if (type == QLatin1String("string"))
        return text;
    if (type == QLatin1String("bool") && (text == QLatin1String("true") || text == QLatin1String("1")))
        return true;
    if (type == QLatin1String("bool") && (text == QLatin1String("false") || text == QLatin1String("0")))
        return false;
    bool ok = false;
    if (type == QLatin1String("integer")) {
        const qlonglong integer = text.toLongLong(&ok);
        if (ok)
            return integer;
    }
    if (type == QLatin1String("real")) {
        const double real = text.toDouble(&ok);
        if (ok)
            return real;
    }
    return FixJournal::restore(text);
}

void storeSetting(const QString& key, const QVariant& value)
{
    Defaults& defaults = Defaults::shared();
    // The cases match the types typedValue() produces: bool, qlonglong, double and text. A further
    // type returned there would be stored as text unless it gets a case here.
    switch (value.typeId()) {
    case QMetaType::Bool:
        defaults.setBool(key, value.toBool());
        break;
    case QMetaType::LongLong:
        defaults.setInteger(key, value.toLongLong());
        break;
    case QMetaType::Double:
        defaults.setReal(key, value.toDouble());
        break;
    default:
        defaults.setString(key, value.toString());
        break;
    }
}

QString caseName(const FixJournal::Operation& operation)
{
    // Indexed by the position of the alternative in the Operation variant, so the order must
    // follow its declaration. The names are also the keys in the journal file that
    // operationFromJson() looks for; renaming one makes existing entries undecodable.
    static const char* const names[] = {"renamed", "replaced", "created", "setting", "clearedAttribute", "moved"};
    return QLatin1String(names[operation.index()]);
}

// Builds the inner object of an operation. Its keys must agree with those operationFromJson()
// reads.
QJsonObject fields(const FixJournal::Operation& operation)
{
    return std::visit(Overloaded {
                          [](const FixJournal::Renamed& op) {
                              return QJsonObject {{"from", op.from}, {"to", op.to}};
                          },
                          [](const FixJournal::Replaced& op) {
                              return QJsonObject {{"backup", op.backup}, {"path", op.path}};
                          },
                          [](const FixJournal::Created& op) {
                              return QJsonObject {{"path", op.path}};
                          },
                          [](const FixJournal::Setting& op) {
                              QJsonObject object {{"key", op.key}};
                              // Leaving the key out records that the setting had no value before,
                              // which is different from an empty text: undo removes the setting in
                              // the first case and writes the empty text in the second.
                              if (op.previous)
                                  object.insert(QStringLiteral("previous"), *op.previous);
                              if (op.previousType)
                                  object.insert(QStringLiteral("previousType"), *op.previousType);
                              return object;
                          },
                          [](const FixJournal::ClearedAttribute& op) {
                              return QJsonObject {{"attribute", op.attribute}, {"path", op.path}};
                          },
                          [](const FixJournal::Moved& op) {
                              return QJsonObject {{"from", op.from}, {"to", op.to}};
                          },
                      },
        operation);
}

// An empty string is a valid result; a missing key or a value of another type gives nothing, which
// makes the callers reject the entry for the fields they require.
std::optional<QString> text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<FixJournal::Operation> operationFromJson(const QJsonValue& json)
{
    const QJsonObject outer = json.toObject();
    // The form is one object with the operation's name as its single key, such as {"created":
    // {"path": "/x"}}. Two names would leave open which operation is meant, so they are rejected.
    if (!json.isObject() || outer.size() != 1)
        return std::nullopt;
    const QString name = outer.begin().key();
    if (!outer.begin().value().isObject())
        return std::nullopt;
    const QJsonObject o = outer.begin().value().toObject();
    if (name == QLatin1String("renamed") || name == QLatin1String("moved")) {
        const auto from = text(o, "from");
        const auto to = text(o, "to");
        if (!from || !to)
            return std::nullopt;
        if (name == QLatin1String("renamed"))
            return FixJournal::Renamed {*from, *to};
        return FixJournal::Moved {*from, *to};
    }
    if (name == QLatin1String("replaced")) {
        const auto path = text(o, "path");
        const auto backup = text(o, "backup");
        if (!path || !backup)
            return std::nullopt;
        return FixJournal::Replaced {*path, *backup};
    }
    if (name == QLatin1String("created")) {
        const auto path = text(o, "path");
        if (!path)
            return std::nullopt;
        return FixJournal::Created {*path};
    }
    if (name == QLatin1String("setting")) {
        const auto key = text(o, "key");
        if (!key)
            return std::nullopt;
        // "previous" may be left out, or be null in a file written by another coder.
        const QJsonValue previous = o.value(QLatin1String("previous"));
        // A number or an object here must not pass as "no previous value", because undo would then
        // delete the setting instead of restoring it.
        if (!previous.isUndefined() && !previous.isNull() && !previous.isString())
            return std::nullopt;
        // A type that is missing or not a string does not cost the entry; typedValue() then infers
        // the type from the text.
        FixJournal::Setting setting {*key, std::nullopt, text(o, "previousType")};
        if (previous.isString())
            setting.previous = previous.toString();
        return setting;
    }
    if (name == QLatin1String("clearedAttribute")) {
        const auto path = text(o, "path");
        const auto attribute = text(o, "attribute");
        if (!path || !attribute)
            return std::nullopt;
        return FixJournal::ClearedAttribute {*path, *attribute};
    }
    return std::nullopt;
}

} // namespace

// Setting

FixJournal::Setting FixJournal::Setting::of(const QString& key, const std::optional<QVariant>& previousValue)
{
    // Without a previous value both optional fields stay empty, and undo removes the key again.
    Setting setting {key, std::nullopt, std::nullopt};
    if (!previousValue)
        return setting;
    switch (previousValue->typeId()) {
    case QMetaType::Bool:
        setting.previous = previousValue->toBool() ? QStringLiteral("true") : QStringLiteral("false");
        setting.previousType = QStringLiteral("bool");
        break;
    case QMetaType::LongLong:
        setting.previous = QString::number(previousValue->toLongLong());
        setting.previousType = QStringLiteral("integer");
        break;
    case QMetaType::Double:
        // Writes the fewest digits that read back as the same double. The real 2.0 thus becomes
        // "2", and only the type stored beside it keeps undo from writing an integer.
        setting.previous = QString::number(previousValue->toDouble(), 'g', QLocale::FloatingPointShortest);
        setting.previousType = QStringLiteral("real");
        break;
    case QMetaType::QString:
        setting.previous = previousValue->toString();
        setting.previousType = QStringLiteral("string");
        break;
    default:
        // Dates, data and collections have no journalled writer; their text is all that is kept.
        setting.previous = previousValue->toString();
        break;
    }
    return setting;
}

// Entry

QJsonObject FixJournal::Entry::toJson() const
{
    // Dates and ids go through JsonCoding, whose date decoder fromJson() uses in turn; the
    // operation is nested under its case name.
    return QJsonObject {
        {"date", JsonCoding::encodeDate(date)},
        {"id", JsonCoding::uuidText(id)},
        {"operation", QJsonObject {{caseName(operation), fields(operation)}}},
        {"remedyID", remedyID},
        {"summary", summary},
    };
}

std::optional<FixJournal::Entry> FixJournal::Entry::fromJson(const QJsonValue& json)
{
    // QUuid::fromString() turns malformed text into a null id instead of failing. Several such
    // entries would share that id, and undoing one would drop them all, so the form is checked
    // first.
    static const QRegularExpression uuidForm(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto id = text(object, "id");
    const auto date = JsonCoding::decodeDate(object.value(QLatin1String("date")));
    const auto remedyID = text(object, "remedyID");
    const auto summary = text(object, "summary");
    const auto operation = operationFromJson(object.value(QLatin1String("operation")));
    if (!id || !uuidForm.match(*id).hasMatch() || !date || !remedyID || !summary || !operation)
        return std::nullopt;
    return Entry {QUuid::fromString(*id), *date, *remedyID, *summary, *operation};
}

// Tells whether undo makes sense at the moment, so the answer can change with the disk. It applies
// the same refusals as revert(), which checks again because things may have changed in between,
// and then asks whether the item undo works from is still there: the new name, the backup or the
// created item.
bool FixJournal::Entry::isRevertable() const
{
    if (std::holds_alternative<ClearedAttribute>(operation) || isDotNetSetup(operation)
        || FixJournal::shared().refusal(operation) || foreignItem(operation))
        return false;
    return std::visit(Overloaded {
                          [](const Renamed& op) { return itemExists(QDir::cleanPath(op.to)); },
                          [](const Moved& op) { return itemExists(QDir::cleanPath(op.to)); },
                          [](const Replaced& op) { return itemExists(QDir::cleanPath(op.backup)); },
                          [](const Created& op) { return itemExists(QDir::cleanPath(op.path)); },
                          [](const Setting&) { return true; },
                          [](const ClearedAttribute&) { return false; },
                      },
        operation);
}

// FixJournal

FixJournal::FixJournal()
{
    load();
}

FixJournal& FixJournal::shared()
{
    // Created on first use, which also loads the journal. load() must therefore not call shared(),
    // not even through isRevertable(), as that would re-enter this initialization.
    static FixJournal instance;
    return instance;
}

std::optional<QString> FixJournal::journalFile() const
{
    // Without a Quillfern folder there is no file: load() leaves the list empty, save() does
    // nothing, and entries live only as long as the object.
    const auto root = EngineManager::quillfernDirectory();
    if (!root)
        return std::nullopt;
    return *root + QStringLiteral("/fixes.json");
}

std::optional<QString> FixJournal::backupFolder() const
{
    const auto root = EngineManager::quillfernDirectory();
    if (!root)
        return std::nullopt;
    return *root + QStringLiteral("/Sicherungen");
}

void FixJournal::load()
{
    m_entries.clear();
    m_keepUnreadable = false;
    const auto file = journalFile();
    if (!file)
        return;
    const JsonStoreFile::Read stored = JsonStoreFile::read(*file, QJsonValue::Array);
    // Kept until the next load or reset, and handed to every write, so that save() knows the
    // stored file held something that was not taken over.
    m_keepUnreadable = stored.unusable;
    if (!stored.document)
        return;
    // One entry that does not decode costs that entry, not the journal; the file as it was is kept
    // beside it before the next save drops the entry for good.
    for (const QJsonValue& item : stored.document->array()) {
        if (const auto entry = Entry::fromJson(item))
            m_entries.append(*entry);
        else
            m_keepUnreadable = true;
    }
}

void FixJournal::save()
{
    const auto file = journalFile();
    if (!file)
        return;
    QJsonArray array;
    for (const Entry& entry : std::as_const(m_entries))
        array.append(entry.toJson());
    // A journal that cannot be written keeps working in memory; the next change tries again.
    JsonStoreFile::write(*file, JsonCoding::encodePretty(array), m_keepUnreadable);
}

void FixJournal::record(const Operation& operation, const QString& remedyID, const QString& summary)
{
    // Newest first, so trimming from the end drops the oldest: with 200 entries present, the new
    // one makes 201 and the last goes.
    m_entries.prepend(Entry {QUuid::createUuid(), QDateTime::currentDateTimeUtc(), remedyID, summary, operation});
    while (m_entries.size() > kMaximumEntries)
        m_entries.removeLast();
    save();
    emit entriesChanged();
}

QString FixJournal::backupStamp(const QDateTime& moment)
{
    // UTC and fixed-width fields make the names sort by time, unaffected by time zone or daylight
    // saving. Five past nine gives "T09:05:00" after the eight digits of the day.
    return moment.toUTC().toString(QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
}

// Has to run before the repair writes to the file, as it saves the content found now. The entry is
// recorded after the copy, so a failed copy throws and leaves no entry pointing to a missing
// backup. A file that does not exist yields neither copy nor entry.
void FixJournal::backup(const QString& file, const QString& remedyID, const QString& note)
{
    const QFileInfo info(file);
    if (!info.exists())
        return;
    const QString folder = EngineManager::requireQuillfernDirectory() + QStringLiteral("/Sicherungen");
    QDir().mkpath(folder); // a failure shows in the copy
    const QString stamp = backupStamp(QDateTime::currentDateTimeUtc());
    QString destination = folder + QLatin1Char('/') + stamp + QLatin1Char('-') + info.fileName();
    // Two backups of one name within the same second must both succeed, or a repair would stop
    // half-way; the later one gets a number after the stamp.
    for (int number = 2; itemExists(destination); ++number) {
        destination = folder + QLatin1Char('/') + stamp + QLatin1Char('_') + QString::number(number) + QLatin1Char('-')
            + info.fileName();
    }
    copyFile(info.absoluteFilePath(), destination);
    // The path is stored absolute and cleaned, since a relative one would be refused at undo.
    record(Replaced {QDir::cleanPath(info.absoluteFilePath()), destination}, remedyID, note);
}

QStringList FixJournal::allowedRoots() const
{
    // Built anew on each call, so a changed Quillfern folder or a root added later takes effect
    // for existing entries too.
    QStringList roots;
    if (const auto root = EngineManager::quillfernDirectory())
        roots.append(*root); // holds the prefixes ("Bottles") too
    roots.append(Paths::cacheDirectory() + QStringLiteral("/d3dm")); // the shader cache
    roots.append(m_extraRoots);
    return roots;
}

void FixJournal::addAllowedRoot(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    // Relative folders are ignored, and so is "/", which would permit the whole disk. Repeated
    // calls with one folder add it once. These roots are not saved with the journal: they must be
    // added again after each start, or entries beneath them cannot be undone.
    if (!QDir::isAbsolutePath(clean) || clean == QLatin1String("/") || m_extraRootSet.contains(clean))
        return;
    m_extraRootSet.insert(clean);
    m_extraRoots.append(clean);
}

bool FixJournal::allows(const QString& path) const
{
    const QStringList roots = allowedRoots();
    return std::any_of(roots.cbegin(), roots.cend(), [&](const QString& root) { return isStrictlyInside(path, root); });
}

bool FixJournal::allowsBackup(const QString& path) const
{
    const auto folder = backupFolder();
    // Without a backup folder nothing counts as a backup.
    return folder && isStrictlyInside(path, *folder);
}

// Returns the first path or key that undo must not touch, or nothing when all are permitted.
// Entries come from a file that may have been edited, so both ends of a move are checked, and a
// backup has to lie in the backup folder itself, not just under some permitted root.
std::optional<QString> FixJournal::refusal(const Operation& operation) const
{
    using Where = std::optional<QString>;
    return std::visit(
        Overloaded {
            [&](const Renamed& op) -> Where {
                if (!allows(op.from))
                    return Where(op.from);
                return allows(op.to) ? std::nullopt : Where(op.to);
            },
            [&](const Moved& op) -> Where {
                if (!allows(op.from))
                    return Where(op.from);
                return allows(op.to) ? std::nullopt : Where(op.to);
            },
            [&](const Replaced& op) -> Where {
                if (!allows(op.path))
                    return Where(op.path);
                return allowsBackup(op.backup) ? std::nullopt : Where(op.backup);
            },
            [&](const Created& op) -> Where { return allows(op.path) ? std::nullopt : Where(op.path); },
            [&](const Setting& op) -> Where { return isJournalledKey(op.key) ? std::nullopt : Where(op.key); },
            [](const ClearedAttribute&) -> Where { return std::nullopt; },
        },
        operation);
}

// All refusals come before the first change to disk or settings. Each throws and leaves the
// journal as it was, as does an error during the undo itself, so the entry remains and can be
// tried again.
void FixJournal::revert(const Entry& entry)
{
    if (std::holds_alternative<ClearedAttribute>(entry.operation))
        throw QuillfernError(QStringLiteral("Ein entferntes Dateimerkmal lässt sich nicht sinnvoll zurücksetzen — es "
                                            "war der Grund des Problems."));
    if (isDotNetSetup(entry.operation))
        throw QuillfernError(QStringLiteral("Die Einrichtung von .NET Framework lässt sich nicht zurücknehmen — es "
                                            "bleibt im Windows-Prefix installiert."));
    if (const auto where = refusal(entry.operation)) {
        if (std::holds_alternative<Setting>(entry.operation))
            throw QuillfernError(QStringLiteral("Diese Änderung lässt sich nicht zurücknehmen: Die Einstellung „%1“ "
                                                "gehört nicht zu denen, die Reparaturen ändern.")
                                     .arg(*where));
        throw QuillfernError(QStringLiteral("Diese Änderung lässt sich nicht zurücknehmen: Sie betrifft einen Ort "
                                            "außerhalb der Ordner, die Quillfern verwaltet."),
            *where);
    }

    if (const auto where = foreignItem(entry.operation))
        throw QuillfernError(QStringLiteral("Diese Änderung lässt sich nicht zurücknehmen: An ihrer Stelle liegt "
                                            "jetzt ein Ordner oder etwas anderes, das sie nicht geschrieben hat."),
            *where);

    // Undo works on the paths as checked: cleaned, so ".." cannot lead anywhere else.
    const bool completed
        = std::visit(Overloaded {
                         [](const Renamed& op) {
                             const QString from = QDir::cleanPath(op.from);
                             const QString to = QDir::cleanPath(op.to);
                             // Nothing is left to move back. The result false keeps the entry and
                             // sends no signal.
                             if (!itemExists(to))
                                 return false;
                             // A file now at the old name gives way to the original. It has to go
                             // first because moveItem() refuses an occupied destination; folders
                             // were already turned away by foreignItem().
                             if (itemExists(from))
                                 removeFileItem(from);
                             moveItem(to, from);
                             return true;
                         },
                         [](const Moved& op) {
                             const QString from = QDir::cleanPath(op.from);
                             const QString to = QDir::cleanPath(op.to);
                             if (!itemExists(to))
                                 return false;
                             // Here, unlike for Renamed, whatever occupies the old place is kept:
                             // moveItem() throws and the entry stays.
                             moveItem(to, from);
                             return true;
                         },
                         [](const Replaced& op) {
                             const QString path = QDir::cleanPath(op.path);
                             const QString backup = QDir::cleanPath(op.backup);
                             if (!itemExists(backup))
                                 throw QuillfernError(QStringLiteral("Die Sicherung ist nicht mehr vorhanden."));
                             restoreCopy(backup, path); // the backup stays in "Sicherungen"
                             return true;
                         },
                         [](const Created& op) {
                             const QString path = QDir::cleanPath(op.path);
                             // If the item is already gone, the aim is reached and the entry is
                             // dropped all the same.
                             if (itemExists(path))
                                 removeItem(path);
                             return true;
                         },
                         [](const Setting& op) {
                             if (op.previous)
                                 storeSetting(op.key, typedValue(*op.previous, op.previousType));
                             else
                                 Defaults::shared().remove(op.key);
                             return true;
                         },
                         [](const ClearedAttribute&) { return false; },
                     },
            entry.operation);
    if (!completed)
        return;
    // Reached only after the undo succeeded. The match goes by id, because two entries may
    // describe the same operation.
    m_entries.removeIf([&](const Entry& e) { return e.id == entry.id; });
    save();
    emit entriesChanged();
}

void FixJournal::resetForTesting()
{
    // Clears the file and the state in memory, added roots included, so that a test starts without
    // leftovers. Backup files stay.
    if (const std::optional<QString> file = journalFile())
        QFile::remove(*file);
    m_entries.clear();
    m_extraRoots.clear();
    m_extraRootSet.clear();
    m_keepUnreadable = false;
    emit entriesChanged();
}

QVariant FixJournal::restore(const QString& text)
{
    // The order of the tests decides: "1" and "0" become booleans before the integer form is
    // tried, so an integer 1 survives only with its type stored. "42" gives an integer, "1.5" a
    // real, and what fits no form stays text.
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    static const QRegularExpression integerForm(QStringLiteral("^[+-]?[0-9]+$"));
    if (integerForm.match(text).hasMatch()) {
        bool ok = false;
        const qlonglong integer = text.toLongLong(&ok);
        // An integer too large for 64 bits falls through to the real form, which accepts plain
        // digits: "99999999999999999999" comes back as the real 1e20.
        if (ok)
            return integer;
    }
    static const QRegularExpression realForm(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (realForm.match(text).hasMatch()) {
        bool ok = false;
        const double real = QLocale::c().toDouble(text, &ok);
        // A number beyond the range of double, such as "1e999", stays text rather than becoming
        // infinity.
        if (ok && std::isfinite(real))
            return real;
    }
    return text;
}

double FixJournal::backupMegabytes() const
{
    const auto folder = backupFolder();
    if (!folder)
        return 0;
    std::error_code ec;
    // A backup folder that does not exist yet sets the error code and so counts as 0.
    fs::recursive_directory_iterator walk(nativePath(*folder), fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return 0;
    std::uintmax_t bytes = 0;
    // The increment with an error code does not throw; if it fails, the walk ends and the sum so
    // far is returned.
    for (; walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
        if (ec)
            break;
        std::error_code itemError;
        // Judged without following links, so a linked file does not add the size of its target. An
        // item whose status or size cannot be read is left out and the walk goes on.
        if (!fs::is_regular_file(walk->symlink_status(itemError)) || itemError)
            continue;
        const std::uintmax_t size = walk->file_size(itemError);
        if (!itemError)
            bytes += size;
    }
    // Divides by 1024 × 1024: 1572864 bytes give 1.5.
    return static_cast<double>(bytes) / kBytesPerMebibyte;
}
