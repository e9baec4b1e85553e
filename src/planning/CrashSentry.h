#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

struct SteamGame;
struct TranslationPlan;

// One switch blocked for one game, as the diagnosis lists it.
struct CrashBlock {
    QString key; // the switch
    QString title; // its German title
    QString appID;
    QString gameName;
    int failures = 0; // the failure count at the moment the switch was blocked

    bool operator==(const CrashBlock&) const = default;
};

// Guards game starts against the switches of a plan that are known to make some games fail at
// start. Before each start the launch records which of them the plan turns on; after a direct
// start it reports the outcome. From the second failure in a row on, one of the switches that were
// on is blocked for that game, in the order of `switches()`, so that the next start goes without
// it. Blocks stay until the user or a repair lifts them.
//
// Everything lives in the user-defaults store under "sentry.<appID>.*", so failures in a row are
// counted across runs of the application. The operations are static; `shared()` is the object the
// screens observe for changes of the blocks. Main thread only.
class CrashSentry : public QObject
{
    Q_OBJECT

public:
    struct Switch {
        QString key;
        QString title;

        bool operator==(const Switch&) const = default;
    };

    static CrashSentry& shared();

    // "spoof", "metal4", "barriers", "mvk.prefill", "api.d3d12", in blocking order.
    static const QList<Switch>& switches();
    // The title of a switch key; a key not in the table is returned as it is.
    static QString title(const QString& key);

    // The switches the plan turns on: a variable counts by its presence, never by its value.
    static QSet<QString> activeSwitches(const TranslationPlan& plan);

    // Before the game process starts: replaces the pending attempt of the game.
    static void recordAttempt(const QString& appID, const QSet<QString>& switches);
    // The start was confirmed: the count of failures in a row begins again.
    static void recordSuccess(const QString& appID);
    // The start failed: counts it and, from the second failure in a row on, blocks the first
    // switch of the pending attempt that is not blocked yet and returns it.
    static std::optional<Switch> recordFailure(const QString& appID);

    static QSet<QString> blocked(const QString& appID);
    static void unblock(const QString& key, const QString& appID);
    static void unblockAll(const QString& appID);

    // Every block of the given games, game by game.
    static QList<CrashBlock> allBlocks(const QList<SteamGame>& games);

signals:
    // The blocked switches of the game changed.
    void blocksChanged(const QString& appID);

private:
    CrashSentry() = default;
};
