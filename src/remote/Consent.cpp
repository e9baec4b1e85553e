/*
 * Holds the user's consent choices in memory and writes them through to Defaults. load() fills the
 * members when the shared instance is created, and the setters share assign(), which updates
 * member and store before it signals, so an observer reading back sees the new value. Acceptance
 * of the legal texts is kept as a version number, set by acceptLegal() and returned to 0 by
 * revokeAll(). Nothing here takes a lock.
 */
#include "remote/Consent.h"

#include "platform/Defaults.h"

#include <QDateTime>

#include <limits>

namespace {

// These names are the stored format: after renaming one, load() would no longer find the user's
// choice and would use the default.
const QString kLegalVersionKey = QStringLiteral("consent.legalVersion");
const QString kAcceptedAtKey = QStringLiteral("consent.acceptedAt");
const QString kSponsorsKey = QStringLiteral("consent.sponsors");
const QString kAnalyticsKey = QStringLiteral("consent.analytics");
const QString kUpdateCheckKey = QStringLiteral("consent.updateCheck");
const QString kGameArtworkKey = QStringLiteral("consent.gameArtwork");

// Stores a switch and tells observers when it changed.
template <typename Signal> void assign(Consent* consent, bool& field, bool value, const QString& key, Signal changed)
{
    // Compared before the member is overwritten; afterwards the difference would be gone.
    const bool differs = field != value;
    field = value;
    // Written even when nothing changed, so choosing a value equal to the default still records
    // it.
    Defaults::shared().setBool(key, value);
    if (differs)
        emit(consent->*changed)();
}

} // namespace

Consent::Consent()
{
    // Sends no signals, unlike reloadForTesting().
    load();
}

Consent& Consent::shared()
{
    static Consent instance;
    return instance;
}

void Consent::load()
{
    // Reading writes nothing; a value of another type counts as absent.
    Defaults& defaults = Defaults::shared();
    // A stored version the property cannot hold is no version this app ever wrote: not accepted
    // (cutting it to an int could turn 2^32 + 4 into an accepted 4).
    const qint64 stored = defaults.integer(kLegalVersionKey).value_or(0);
    m_acceptedLegalVersion = stored >= std::numeric_limits<int>::min() && stored <= std::numeric_limits<int>::max()
        ? static_cast<int>(stored)
        : 0;
    m_showSponsors = defaults.boolValue(kSponsorsKey).value_or(true);
    // The one switch that starts off: without a stored choice, no usage ping is allowed.
    m_analyticsEnabled = defaults.boolValue(kAnalyticsKey).value_or(false);
    m_updateCheckEnabled = defaults.boolValue(kUpdateCheckKey).value_or(true);
    m_gameArtworkEnabled = defaults.boolValue(kGameArtworkKey).value_or(true);
}

void Consent::reloadForTesting()
{
    // Signals follow for all the values, changed or not, once every member is loaded.
    load();
    emit acceptedLegalVersionChanged();
    emit showSponsorsChanged();
    emit analyticsEnabledChanged();
    emit updateCheckEnabledChanged();
    emit gameArtworkEnabledChanged();
}

void Consent::setShowSponsors(bool on)
{
    assign(this, m_showSponsors, on, kSponsorsKey, &Consent::showSponsorsChanged);
}

void Consent::setAnalyticsEnabled(bool on)
{
    assign(this, m_analyticsEnabled, on, kAnalyticsKey, &Consent::analyticsEnabledChanged);
}

void Consent::setUpdateCheckEnabled(bool on)
{
    assign(this, m_updateCheckEnabled, on, kUpdateCheckKey, &Consent::updateCheckEnabledChanged);
}

void Consent::setGameArtworkEnabled(bool on)
{
    assign(this, m_gameArtworkEnabled, on, kGameArtworkKey, &Consent::gameArtworkEnabledChanged);
}

bool Consent::isUpdateToExistingUser() const
{
    // 0 means not accepted or revoked. If the current version were 4, stored versions 1 to 3 would
    // give true, 0 and 4 false.
    return m_acceptedLegalVersion >= 1 && m_acceptedLegalVersion < currentLegalVersion;
}

void Consent::acceptLegal()
{
    const bool differs = m_acceptedLegalVersion != currentLegalVersion;
    m_acceptedLegalVersion = currentLegalVersion;
    Defaults& defaults = Defaults::shared();
    defaults.setInteger(kLegalVersionKey, currentLegalVersion);
    // Accepting the same version again renews the time but sends no signal.
    defaults.setDate(kAcceptedAtKey, QDateTime::currentDateTimeUtc());
    if (differs)
        emit acceptedLegalVersionChanged();
}

void Consent::revokeAll()
{
    // The switches go through their setters, so their values are stored and observers told. Slots
    // called directly at this point still see the old accepted version, which is reset afterwards.
    setAnalyticsEnabled(false);
    setShowSponsors(true);
    setUpdateCheckEnabled(true);
    const bool differs = m_acceptedLegalVersion != 0;
    m_acceptedLegalVersion = 0;
    Defaults& defaults = Defaults::shared();
    // Removed rather than set to 0; load() reads a missing version as 0.
    defaults.remove(kLegalVersionKey);
    defaults.remove(kAcceptedAtKey);
    if (differs)
        emit acceptedLegalVersionChanged();
}
