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
#include <optional>

// The fingerprints of every Steam game the system has examined, keyed by app id and kept in
// "<data root>/games.json". A stored fingerprint is handed out while it is current (made by the
// current scan rules, and its executable still has the recorded size); otherwise the game is
// scanned again in the background. While a game is scanned its app id is in `scanning`.
//
// Entries are only added or replaced, never removed. games.json is written whole and atomically
// after every completed scan; a file that could not be read or decoded gives an empty library and
// is kept beside as "games.json.unreadable" before the first save replaces it.
//
// Main thread only. The rule and the scan run on a small worker pool of the library's own, never
// on the main thread and never on the global thread pool.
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
    // to its install folder, then the game scanner), the result stored, games.json written, and
    // the result returned. Never fails. Two requests for the same game both scan; the later
    // result stays, and the game leaves `scanning` when the first ends.
    QCoro::Task<GameFingerprint> fingerprint(SteamGame game, MainExecutableRule mainExecutable);

    // Scans, one after the other with a 150 ms pause after each scan, the games of the list that
    // have no stored fingerprint yet when their turn comes (a stale one counts as stored). Always
    // runs to the end of the list.
    QCoro::Task<> scanMissing(QList<SteamGame> games, MainExecutableRule mainExecutable);

    // The stored fingerprint as it is, current or not; no disk access.
    std::optional<GameFingerprint> fingerprint(const SteamGame& game) const;

signals:
    void fingerprintsChanged();
    void scanningChanged();

private:
    GameLibrary();

    void load();
    void save();
    static std::optional<QString> file();
    static bool isStale(const GameFingerprint& fingerprint);
    void setScanning(const QString& appID, bool scanning);

    Fingerprints m_fingerprints;
    QSet<QString> m_scanning;
    // The file held something that did not decode; it is kept beside before the next save.
    bool m_keepUnreadable = false;
    QThreadPool m_worker;

    friend class TestGameLibrary;
};
