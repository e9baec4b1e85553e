#pragma once

#include "platform/SharedFlight.h"
#include "remote/AppConfig.h"

#include <QDateTime>
#include <QObject>
#include <QSet>

#include <QCoro/QCoroTask>

#include <optional>

// The one current copy of the configuration document. It restores the last downloaded copy when
// it is created, fetches config.json from the maker's web server at most every six hours once the
// current legal texts are accepted, publishes each new copy, caches the raw answer in the
// user-defaults store, and keeps a lock-guarded copy, the snapshot, for code off the main thread.
// Every failure of a refresh is silent and keeps what was there.
class RemoteConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AppConfig values READ values NOTIFY valuesChanged)
    Q_PROPERTY(std::optional<QDateTime> lastLoaded READ lastLoaded NOTIFY lastLoadedChanged)

public:
    // Below this age (seconds) an unforced refresh sends nothing.
    static constexpr qint64 maxAge = 21600;

    static RemoteConfig& shared();

    // The current, sanitised document; the built-in one until a copy was loaded.
    const AppConfig& values() const { return m_values; }
    // When the current document was downloaded; absent while only the built-in one was used.
    std::optional<QDateTime> lastLoaded() const { return m_lastLoaded; }

    // Fetches and publishes a new document when allowed and due; never fails. Main thread.
    QCoro::Task<> refresh(bool force = false);

    // A copy of the current document for any thread: the built-in document until the shared
    // instance exists. Never blocks for longer than one copy and never fetches anything.
    static AppConfig snapshot();

    // The lower-case hosts that may serve engine archives and artwork: the code-hosting site and
    // the host of its release files, three hosts of Steam's content network, and the maker's web
    // host.
    static QSet<QString> allowedDownloadHosts();

    // Tests: forgets the current state and restores it from the store, as a new process would.
    void reloadForTesting();

signals:
    void valuesChanged();
    void lastLoadedChanged();

private:
    RemoteConfig();
    void restore();
    void setValues(const AppConfig& values);
    void setLastLoaded(const std::optional<QDateTime>& date);
    // Downloads, publishes and stores the document; every failure keeps what was there.
    QCoro::Task<> fetch();

    AppConfig m_values;
    std::optional<QDateTime> m_lastLoaded;
    SharedFlight<void> m_fetch;
};
