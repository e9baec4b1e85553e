#pragma once

#include "planning/PlayMeasurement.h"
#include "steam/GameFingerprint.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

struct SteamGame;
struct TranslationPlan;

// The measured frame rates of play sessions, per game and launch configuration, and which
// configuration of a game ran best. When a measurable game starts, the launch opens a measured
// session; when the monitor ends the play session, the store closes it: a session of at least two
// minutes is measured from the newest log of the game's log folder, leaving out its first 60 s, and
// kept when it gives at least 20 frame rates. Each game keeps its newest 12 measurements per
// configuration. Self-tuning then judges its running experiment.
//
// Kept as "measurements.json" in the data root: a compact JSON array, written whole and
// atomically. An entry that does not decode costs that entry only; whatever the file held is kept
// beside it as "measurements.json.unreadable" before the next save replaces it. Without a data
// root the store works in memory.
//
// Main thread only. Finding and reading the log (which can be hundreds of MiB) run on a worker
// thread of the store's own; saving the small file runs on the main thread.
class BenchmarkStore : public QObject
{
    Q_OBJECT
    // Every kept measurement of every game, oldest first.
    Q_PROPERTY(QList<PlayMeasurement> measurements READ measurements NOTIFY measurementsChanged)

public:
    // The open measured session.
    struct Session {
        QString appID;
        QString configuration; // the plan's signature
        QString label; // the plan's signature label
        QString logDirectory; // where the game writes its Unreal logs
        QDateTime startedAt;
        GameFingerprint fingerprint; // handed to self-tuning at the close

        bool operator==(const Session&) const = default;
    };

    // A configuration of the game was measured clearly faster than the one played last.
    struct Regression {
        ConfigurationResult current;
        ConfigurationResult better;

        bool operator==(const Regression&) const = default;
    };

    // The one store; creating it loads the file.
    static BenchmarkStore& shared();

    const QList<PlayMeasurement>& measurements() const { return m_measurements; }
    const std::optional<Session>& session() const { return m_session; }

    // Opens the measured session of a game just started with `plan` in the play prefix, replacing
    // an open one without closing it. For a game that cannot be measured (or whose Unreal project
    // name would lead out of the prefix's profile folder) it only drops an open session.
    void beginSession(const SteamGame& game, const TranslationPlan& plan, const GameFingerprint& fingerprint,
        const QString& playPrefix);

    // Closes the measured session: the session is taken at once (a session begun while this runs
    // is not touched), its log is measured in the background, and a kept measurement is saved,
    // published and judged by self-tuning before the task ends. Nothing is reported: a session
    // too short, without a log or with too few frame rates leaves no trace. Never throws.
    QCoro::Task<> finishSession();

    // Drops the measured session without measuring it: the game never came up, so its log (an
    // older one, if any) says nothing about this start.
    void discardSession();

    // The game's configurations, fastest median first (equal medians in the order measured first).
    QList<ConfigurationResult> results(const QString& appID) const;

    // The configuration played last, measured twice or more, against the fastest one when that is
    // another configuration, measured twice or more, and more than 1.15 times as fast.
    std::optional<Regression> regression(const QString& appID) const;

    // The file's location; absent without a data root.
    static std::optional<QString> filePath();

    // Tests: the clock the store reads "now" from (absent: the real one), and a fresh load of the
    // file with no session.
    void setClockForTesting(std::function<QDateTime()> clock);
    void reloadForTesting();

signals:
    void measurementsChanged();

private:
    BenchmarkStore();

    QDateTime now() const;
    void load();
    void prune();
    void save();

    QList<PlayMeasurement> m_measurements;
    std::optional<Session> m_session;
    // What the file held did not all decode; it is kept beside before the next save.
    bool m_keepUnreadable = false;
    std::function<QDateTime()> m_clock;
};
