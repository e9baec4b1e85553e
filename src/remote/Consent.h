#pragma once

#include <QObject>

// What the user has agreed to: the version of the legal texts accepted, and four switches for
// optional network use. Every automatic network use asks here first. Kept in the user-defaults
// store under "consent.*"; main thread only (other threads may read the keys themselves).
class Consent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int acceptedLegalVersion READ acceptedLegalVersion NOTIFY acceptedLegalVersionChanged)
    Q_PROPERTY(bool showSponsors READ showSponsors WRITE setShowSponsors NOTIFY showSponsorsChanged)
    Q_PROPERTY(bool analyticsEnabled READ analyticsEnabled WRITE setAnalyticsEnabled NOTIFY analyticsEnabledChanged)
    Q_PROPERTY(
        bool updateCheckEnabled READ updateCheckEnabled WRITE setUpdateCheckEnabled NOTIFY updateCheckEnabledChanged)
    Q_PROPERTY(
        bool gameArtworkEnabled READ gameArtworkEnabled WRITE setGameArtworkEnabled NOTIFY gameArtworkEnabledChanged)

public:
    // The version of the legal texts this release asks for; everything gated by legal acceptance
    // needs at least this version.
    static constexpr int currentLegalVersion = 4;

    static Consent& shared();

    // 0 when none was accepted.
    int acceptedLegalVersion() const { return m_acceptedLegalVersion; }
    // The sponsor card may be fetched and shown (default on).
    bool showSponsors() const { return m_showSponsors; }
    // The daily anonymous usage ping may be sent (default off).
    bool analyticsEnabled() const { return m_analyticsEnabled; }
    // The daily background update check may run (default on).
    bool updateCheckEnabled() const { return m_updateCheckEnabled; }
    // Game artwork may be downloaded (default on).
    bool gameArtworkEnabled() const { return m_gameArtworkEnabled; }

    // Each switch is stored at once.
    void setShowSponsors(bool on);
    void setAnalyticsEnabled(bool on);
    void setUpdateCheckEnabled(bool on);
    void setGameArtworkEnabled(bool on);

    // An older version of the legal texts (1 to 3) was accepted before.
    bool isUpdateToExistingUser() const;

    // Records acceptance of the current legal texts, with the time.
    void acceptLegal();
    // Withdraws the legal acceptance and puts the network switches back to their defaults; the
    // artwork switch keeps its value.
    void revokeAll();

    // Tests: reads the store again, as a new process would.
    void reloadForTesting();

signals:
    void acceptedLegalVersionChanged();
    void showSponsorsChanged();
    void analyticsEnabledChanged();
    void updateCheckEnabledChanged();
    void gameArtworkEnabledChanged();

private:
    Consent();
    void load();

    int m_acceptedLegalVersion = 0;
    bool m_showSponsors = true;
    bool m_analyticsEnabled = false;
    bool m_updateCheckEnabled = true;
    bool m_gameArtworkEnabled = true;
};
