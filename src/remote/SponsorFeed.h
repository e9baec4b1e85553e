#pragma once

#include "remote/Sponsor.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

// The sponsor announcements the maker publishes as sponsors.json: fetched at most once a day,
// the last good copy kept in the user-defaults store, and one announcement chosen at a time for
// the sponsor card. Each choice moves on to the next eligible announcement, so the card rotates
// through them over its appearances. Nothing is fetched or chosen while the sponsor consent is
// off. Every failure is silent and keeps what was there. Main thread only.
class SponsorFeed : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<Sponsor> current READ current NOTIFY currentChanged)

public:
    // The least time (seconds) between two fetches.
    static constexpr qint64 minimumInterval = 86400;

    static SponsorFeed& shared();

    // The announcement the card shows, or none.
    const std::optional<Sponsor>& current() const { return m_current; }
    // Whether a fetch is under way.
    bool isLoading() const { return m_loading; }

    // The card's daily refresh, each time it comes on screen: chooses the next announcement from
    // what is held, then fetches sponsors.json when the last successful fetch is more than a day
    // old (or dated ahead of the clock) and no fetch is under way, and chooses again from the new
    // list. Fetches nothing before the current legal texts are accepted.
    QCoro::Task<> refresh();

    // The address the card's action button may open: the announcement's `url` when it is https on
    // the maker's web host or a host under it (the host compared as written), else none.
    static std::optional<QUrl> urlForClick(const Sponsor& sponsor);

    // Tests: forgets everything and starts again from the store, as a new process would.
    void reloadForTesting();

signals:
    void currentChanged();

private:
    SponsorFeed();
    void start();
    QList<Sponsor> cached() const;
    void pickCurrent();
    void setCurrent(const std::optional<Sponsor>& sponsor);

    std::optional<Sponsor> m_current;
    QList<Sponsor> m_all;
    bool m_loading = false;
};
