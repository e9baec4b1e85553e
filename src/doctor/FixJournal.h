#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <optional>
#include <variant>

// The undo journal: every change a repair or a launch step makes to files or settings, newest
// first, so that the diagnosis page can list the changes and undo them one at a time. Kept as
// "fixes.json" in the data root; a file about to be overwritten is first copied into the data
// root's "Sicherungen" folder.
//
// Undoing only ever touches items strictly inside the folders the system looks after (the data
// root with its prefixes, the shader cache and the game folders registered with addAllowedRoot),
// restores only from "Sicherungen", and writes back only per-game settings: a journal file edited
// by hand cannot make an undo delete or overwrite anything else. The .NET set-up's entry (setting
// "dotnet-framework") is listed but never undone.
//
// Main thread only. Loading, saving, copies and the size walk are small synchronous file work.
class FixJournal : public QObject
{
    Q_OBJECT
    // Newest first, at most 200.
    Q_PROPERTY(QList<FixJournal::Entry> entries READ entries NOTIFY entriesChanged)

public:
    // An item's name changed from `from` to `to`.
    struct Renamed {
        QString from;
        QString to;
        bool operator==(const Renamed&) const = default;
    };
    // The file at `path` was overwritten after a copy was kept at `backup`.
    struct Replaced {
        QString path;
        QString backup;
        bool operator==(const Replaced&) const = default;
    };
    // A new file or folder was made at `path`.
    struct Created {
        QString path;
        bool operator==(const Created&) const = default;
    };
    // The defaults value under `key` changed; `previous` is the earlier value as text, absent when
    // there was none. `previousType` ("bool", "integer", "real", "string") names the type the
    // earlier value had, so that undo writes back the same type; without it the text is read the
    // way `restore` reads it.
    struct Setting {
        QString key;
        std::optional<QString> previous;
        std::optional<QString> previousType;
        bool operator==(const Setting&) const = default;

        // The entry for a key whose earlier stored value (absent when there was none) is given as
        // it came from the store: its text and its type are both kept.
        static Setting of(const QString& key, const std::optional<QVariant>& previousValue);
    };
    // An extended attribute was removed from `path`. Never undone: it was the problem.
    struct ClearedAttribute {
        QString path;
        QString attribute;
        bool operator==(const ClearedAttribute&) const = default;
    };
    // An item was moved from `from` to `to`.
    struct Moved {
        QString from;
        QString to;
        bool operator==(const Moved&) const = default;
    };
    using Operation = std::variant<Renamed, Replaced, Created, Setting, ClearedAttribute, Moved>;

    struct Entry {
        QUuid id;
        QDateTime date;
        QString remedyID; // the remedy or launch step, e.g. "ngx-bridge"
        QString summary; // one German line for the user
        Operation operation;

        bool operator==(const Entry&) const = default;

        // Whether revert can act now: the item to act on exists (for `created` the path, for
        // `renamed`/`moved` the destination, for `replaced` the backup), a setting always; never
        // for a cleared attribute or the .NET set-up, nor for anything outside what undo may touch.
        bool isRevertable() const;

        QJsonObject toJson() const;
        // Absent when a key is missing, the operation object has not exactly one known case, a
        // field is not text or the date is not whole-second ISO-8601 text.
        static std::optional<Entry> fromJson(const QJsonValue& json);
    };

    static FixJournal& shared();

    const QList<Entry>& entries() const { return m_entries; }

    // Adds an entry (new id, now) at the front, keeps the newest 200 and saves. Never fails.
    void record(const Operation& operation, const QString& remedyID, const QString& summary);

    // Copies an existing file to "Sicherungen/<stamp>-<name>" and records it as `replaced` with the
    // note as summary. A second backup of the same name within one second gets "<stamp>_2-<name>"
    // (then _3, …) instead of failing. A missing file does nothing. Throws when the copy fails;
    // then nothing is recorded.
    void backup(const QString& file, const QString& remedyID, const QString& note);

    // Undoes the entry and, when that completed, removes it and saves. Throws a QuillfernError for
    // a lost backup, a cleared attribute, the .NET set-up and an entry that points outside what
    // undo may touch, and the file system's error when a delete, move or copy fails; the entry then
    // stays. An entry moved or renamed whose destination is gone is left as it is, without failure.
    void revert(const Entry& entry);

    // The size of everything in "Sicherungen" in MiB; 0 without the folder.
    double backupMegabytes() const;

    // Lets undo act inside one more folder (a game's install folder, a prefix elsewhere). The data
    // root and the shader cache are always allowed.
    void addAllowedRoot(const QString& folder);

    // Tests: forgets every entry (the journal file included) and the extra folders.
    void resetForTesting();
    // Tests: reads the journal file again, as the next run of the app would.
    void reloadForTesting() { load(); }

    // "20250131T14:05:09" for that moment in UTC: the first part of a backup's name.
    static QString backupStamp(const QDateTime& moment);

    // Reads an earlier setting's text back as a value: "true"/"1" and "false"/"0" as Bools, a
    // decimal 64-bit integer as an integer, a decimal real ("2.5", "1e3") as a real, anything else
    // as text.
    static QVariant restore(const QString& text);

signals:
    void entriesChanged();

private:
    FixJournal();

    void load();
    void save();
    std::optional<QString> journalFile() const;
    std::optional<QString> backupFolder() const;
    QStringList allowedRoots() const;
    bool allows(const QString& path) const;
    bool allowsBackup(const QString& path) const;
    // Why undo may not act on this entry, or absent when it may.
    std::optional<QString> refusal(const Operation& operation) const;

    QList<Entry> m_entries;
    QStringList m_extraRoots;
    // The same folders for the membership test: every refresh offers every game's folder again.
    QSet<QString> m_extraRootSet;
    // The file held something that did not decode; it is kept beside before the next save.
    bool m_keepUnreadable = false;
};
