#pragma once

#include "programs/WindowsProgram.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The Windows programs of the program prefix: what scans of the prefix found and what the user
// picked by hand, with the user's edits, hidden programs and when each was last started. Kept in
// "<data root>/programs.json" (stored order, hidden ones included) and saved after every change;
// a save that fails is ignored and the list in memory stays authoritative. A file that cannot be
// read or decoded, wholly or in one entry, is kept beside as "programs.json.unreadable" before the
// next save overwrites it; an entry that does not decode costs only itself.
//
// Main thread only. The search of the prefix runs on a worker thread of the library's own and
// touches none of its state.
class ProgramLibrary : public QObject
{
    Q_OBJECT
    // Every record in stored order: the file's order, new records at the end.
    Q_PROPERTY(QList<WindowsProgram> programs READ programs NOTIFY programsChanged)
    // A scan runs; a second one is refused meanwhile.
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)

public:
    static ProgramLibrary& shared();

    const QList<WindowsProgram>& programs() const { return m_programs; }
    bool isScanning() const { return m_isScanning; }
    // "Windows-Umgebung wird durchsucht…" while a scan runs, absent otherwise. Signals
    // activityChanged.
    const std::optional<QString>& activity() const { return m_activity; }

    // The records that are not hidden, for display: the most recently used first, then the never
    // used ones by name (case-insensitive, by the user's locale); ties keep the stored order.
    QList<WindowsProgram> visible() const;
    // Hidden records, discovered or not.
    int hiddenCount() const;

    // Searches the program prefix and merges what it found: discovered records whose file is gone
    // or whose name is excluded are dropped (hidden ones too; hand-picked ones never), found
    // programs whose path (without case) is not yet listed are appended. Known records keep their
    // id, edits, hidden flag and dates. Saves only when the list changed. Returns at once, changing
    // nothing, while a scan runs. Never throws.
    QCoro::Task<> scan();

    // Appends the program, or, when a record with the same path (without case) exists, shows that
    // one again and, for a hand-picked program, lets it count as picked by hand; the handed-in
    // record is then dropped. Saves.
    void add(const WindowsProgram& program);
    // Replaces the record with the program's id as a whole and saves; nothing for an unknown id.
    void update(const WindowsProgram& program);
    // Hides a discovered program (so scans do not bring it back), deletes a hand-picked one.
    // Saves, also for an unknown id.
    void remove(const WindowsProgram& program);
    // Shows every record again. Saves, also when nothing was hidden.
    void unhideAll();
    // Records that the program was just started; nothing for an unknown id.
    void markUsed(const WindowsProgram& program);

    // Tests: reads programs.json again, as the next run of the app would, without signals.
    void reloadForTesting() { load(); }

signals:
    void programsChanged();
    void isScanningChanged();
    void activityChanged();

private:
    ProgramLibrary();

    // "<data root>/programs.json"; absent without a data root.
    static std::optional<QString> listFile();
    // The prefix the programs live in; absent without a data root.
    static std::optional<QString> programHost();

    void load();
    void save();
    void setPrograms(QList<WindowsProgram> programs);
    void setScanning(bool scanning);
    void setActivity(std::optional<QString> activity);
    // The scan's steps after the search: prune, append, save when changed.
    void merge(const QList<WindowsProgram>& found, const QString& prefix);

    QList<WindowsProgram> m_programs;
    bool m_isScanning = false;
    std::optional<QString> m_activity;
    // The file held something that did not decode; it is kept beside before the next save.
    bool m_keepUnreadable = false;
};
