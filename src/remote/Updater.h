#pragma once

#include "remote/Release.h"

#include <QDateTime>
#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

// Finds out whether the maker has published a newer release, offers it, and downloads, verifies
// and hands over its disk image. Progress and outcome are one published state that the update
// sheet and banner draw. Nothing is installed by the application itself: the verified image lands
// in the user's Downloads folder and is shown in the file manager. Main thread only.
class Updater : public QObject
{
    Q_OBJECT

public:
    // What the updater is doing, with the payload of its case.
    struct State {
        enum class Kind {
            idle, // nothing to show; the state at every start
            checking, // a check is running
            upToDate, // the feed's release is not newer than this application
            available, // a newer release is offered: `release`
            downloading, // the download runs: `fraction` (0 while it runs)
            ready, // the verified image lies at `file`
            failed, // `message` says why, in German
        };

        Kind kind = Kind::idle;
        std::optional<Release> release;
        double fraction = 0;
        QString file;
        QString message;

        bool operator==(const State&) const = default;

        static State idle() { return {}; }
        static State checking() { return {Kind::checking, {}, 0, {}, {}}; }
        static State upToDate() { return {Kind::upToDate, {}, 0, {}, {}}; }
        static State available(const Release& release) { return {Kind::available, release, 0, {}, {}}; }
        static State downloading(double fraction) { return {Kind::downloading, {}, fraction, {}, {}}; }
        static State ready(const QString& file) { return {Kind::ready, {}, 0, file, {}}; }
        static State failed(const QString& message) { return {Kind::failed, {}, 0, {}, message}; }
    };

    Q_PROPERTY(State state READ state WRITE setState NOTIFY stateChanged)

    // The least time (seconds) between two background checks.
    static constexpr qint64 interval = 86400;

    static Updater& shared();

    const State& state() const { return m_state; }
    // The update sheet's "Später" and the banner's close button put the state back to idle.
    void setState(const State& state);

    // When the feed was last fetched and understood; absent when none is stored.
    std::optional<QDateTime> lastCheck() const;

    // Fetches appcast.json and sets the state by what it offers. A failure is shown as `failed`
    // when the user started the check and is silent (`idle`) otherwise. Never fails to its
    // caller. Not gated by consent: the user asks for it.
    QCoro::Task<> check(bool userInitiated);
    // The daily check: runs when the current legal texts are accepted, the user allowed it and
    // the last check is more than a day old (or dated ahead of the clock).
    QCoro::Task<> checkInBackground();

    // Records the release's build as skipped (a background check no longer offers it) and sets
    // the state to idle.
    void skip(const Release& release);

    // Sets the state to downloading and starts fetching the release's disk image (returns at
    // once). The image must come over https from the maker's web host or a host under it, also
    // after redirects; it is checked against the published SHA-256 and moved into the Downloads
    // folder as "Quillfern-<version>.dmg" (numbered when taken), then the state is `ready` and
    // the file is shown in the file manager. Any failure sets `failed` and leaves no temporary
    // file behind. While a download runs, another call joins it instead of starting a second.
    void download(const Release& release);
    // Whether a download runs.
    bool isDownloading() const { return m_downloading; }

    // Tests: forgets the state and any remembered run, as a new process would.
    void reloadForTesting();

signals:
    void stateChanged();

private:
    Updater() = default;
    QCoro::Task<> runDownload(Release release);
    static bool isNewer(const Release& release);

    State m_state;
    bool m_downloading = false;
};

Q_DECLARE_METATYPE(Updater::State)
