#pragma once

#include "prefix/SteamGame.h"
#include "steam/GameFingerprint.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The fingerprints of every Steam game the system has examined, keyed by app id and kept in
// "<data root>/games.json". A stored fingerprint is handed out while it is current (made by the
// current scan rules, and its executable still has the recorded size); otherwise the game is
// scanned again in the background. While a game is scanned its app id is in `scanning`.
//
// Entries are only added or replaced, never removed. games.json is written whole and atomically:
// once after a single request's scan, and once per batch for scanMissing (plus every few seconds
// while a long batch runs, and at quit), so that fingerprinting a large library does not rewrite
// the whole file per game. A file that could not be read or decoded gives an empty library and is
// kept beside as "games.json.unreadable" before the first save replaces it.
//
// Main thread only. The rule and the scan run on a small worker pool of the library's own, the
// encoding and writing of games.json on a writer thread of its own (saves in the order they were
// made): never on the main thread and never on the global thread pool.
class GameLibrary : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Fingerprints fingerprints READ fingerprints NOTIFY fingerprintsChanged)
    Q_PROPERTY(QSet<QString> scanning READ scanning NOTIFY scanningChanged)

public:
    using Fingerprints = QMap<QString, GameFingerprint>;
    // Picks a game's executable in its install folder (absent when there is none). It runs on a
    // worker thread, so it must keep no state of its own.
    using MainExecutableRule = std::function<std::optional<QString>(const QString& installDir)>;

    static GameLibrary& shared();

    const Fingerprints& fingerprints() const { return m_fingerprints; }
    const QSet<QString>& scanning() const { return m_scanning; }

    // The stored fingerprint when it is current; otherwise the game is scanned (the rule applied
    // to its install folder, then the game scanner), the result stored, games.json written (the
    // write is awaited), and the result returned. Never fails. Two requests for the same game both
    // scan; the later result stays, and the game leaves `scanning` when the first ends.
    QCoro::Task<GameFingerprint> fingerprint(SteamGame game, MainExecutableRule mainExecutable);

    // Scans, one after the other with a 150 ms pause after each scan, the games of the list that
    // have no stored fingerprint yet when their turn comes (a stale one counts as stored). Always
    // runs to the end of the list. games.json is written once when the list is done, and in
    // between at most every few seconds, so that a quit half-way loses little.
    QCoro::Task<> scanMissing(QList<SteamGame> games, MainExecutableRule mainExecutable);

    // The stored fingerprint as it is, current or not; no disk access.
    std::optional<GameFingerprint> fingerprint(const SteamGame& game) const;

    // Tests: forgets the games being scanned and reads games.json again, as the next run of the app
    // would, without signals.
    void reloadForTesting()
    {
        m_scanning.clear();
        load();
    }

signals:
    void fingerprintsChanged();
    void scanningChanged();

private:
    GameLibrary();
    ~GameLibrary() override;

    void load();
    // Writes the whole map as it stands now; resumes when the file is written (or the write failed).
    QCoro::Task<> save();
    // Writes at once, on the calling thread, what no save has taken yet (at quit).
    void flushNow();
    static std::optional<QString> file();
    static bool isStale(const GameFingerprint& fingerprint);
    void setScanning(const QString& appID, bool scanning);
    // Scans one game and stores the result; games.json is left to the caller.
    QCoro::Task<GameFingerprint> scanAndStore(SteamGame game, MainExecutableRule mainExecutable);

    Fingerprints m_fingerprints;
    QSet<QString> m_scanning;
    // The file held something that did not decode; it is kept beside before the next save. Only the
    // writer thread touches it once the library is made.
    std::shared_ptr<bool> m_keepUnreadable = std::make_shared<bool>(false);
    // Entries stored since the last save took its copy of the map.
    bool m_unsaved = false;
    QThreadPool m_writer; // one thread: saves land in the order they were made, never two at once
};
