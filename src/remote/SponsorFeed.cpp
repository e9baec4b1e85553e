#include "remote/SponsorFeed.h"

#include "platform/Defaults.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "remote/NumericText.h"
#include "remote/RemoteRequest.h"
#include "remote/WebAddress.h"

#include <QDateTime>

namespace {

const QString kCacheKey = QStringLiteral("sponsors.cache");
const QString kFetchedKey = QStringLiteral("sponsors.fetchedAt");
const QString kRotationKey = QStringLiteral("sponsors.rotation");
constexpr double kTimeoutSeconds = 12;
// A feed of a few sponsors is a few kilobytes; it is kept in the settings file, which every later
// settings write rewrites whole.
constexpr qint64 kMaximumBytes = 1024 * 1024;

bool isEligible(const Sponsor& sponsor)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (sponsor.startsAt && now < *sponsor.startsAt)
        return false;
    if (sponsor.endsAt && now > *sponsor.endsAt)
        return false;
    if (sponsor.minVersion && NumericText::compare(AppInfo::version(), *sponsor.minVersion) < 0)
        return false;
    return SponsorFeed::urlForClick(sponsor).has_value();
}

} // namespace

SponsorFeed::SponsorFeed()
{
    start();
}

SponsorFeed& SponsorFeed::shared()
{
    static SponsorFeed instance;
    return instance;
}

void SponsorFeed::start()
{
    setCurrent(std::nullopt);
    m_loading = false;
    m_all = cached();
    pickCurrent();
}

void SponsorFeed::reloadForTesting()
{
    start();
}

QList<Sponsor> SponsorFeed::cached() const
{
    const auto bytes = Defaults::shared().data(kCacheKey);
    if (!bytes)
        return {};
    return Sponsor::listFromJson(*bytes).value_or(QList<Sponsor> {});
}

std::optional<QUrl> SponsorFeed::urlForClick(const Sponsor& sponsor)
{
    if (!WebAddress::isOnWebHost(sponsor.url))
        return std::nullopt;
    return QUrl(sponsor.url);
}

void SponsorFeed::setCurrent(const std::optional<Sponsor>& sponsor)
{
    if (m_current == sponsor)
        return;
    m_current = sponsor;
    emit currentChanged();
}

void SponsorFeed::pickCurrent()
{
    if (!Consent::shared().showSponsors()) {
        setCurrent(std::nullopt);
        return;
    }
    QList<Sponsor> eligible;
    for (const Sponsor& sponsor : std::as_const(m_all)) {
        if (isEligible(sponsor))
            eligible.append(sponsor);
    }
    if (eligible.isEmpty()) {
        setCurrent(std::nullopt);
        return;
    }
    // The stored index may hold any number (the feed itself stores 0 to count-1); a negative one,
    // or one that is not a whole number, must not reach outside the list.
    const qint64 count = eligible.size();
    const qint64 stored = Defaults::shared().integer(kRotationKey).value_or(0);
    const qint64 index = ((stored % count) + count) % count;
    setCurrent(eligible.at(index));
    Defaults::shared().setInteger(kRotationKey, (index + 1) % count);
}

QCoro::Task<> SponsorFeed::refresh()
{
    if (!Consent::shared().showSponsors()) {
        setCurrent(std::nullopt);
        co_return;
    }
    // Every refresh moves the rotation on, also one that then fetches nothing.
    pickCurrent();

    // Before the current legal texts are accepted nothing goes to the network on its own.
    if (Consent::shared().acceptedLegalVersion() < Consent::currentLegalVersion)
        co_return;
    if (m_loading)
        co_return;
    if (const auto fetchedAt = Defaults::shared().date(kFetchedKey)) {
        // A date ahead of the clock (the clock was set back) counts as due, not as fresh.
        const qint64 elapsedMs = fetchedAt->msecsTo(QDateTime::currentDateTimeUtc());
        if (elapsedMs >= 0 && elapsedMs <= minimumInterval * 1000)
            co_return;
    }

    m_loading = true;
    const QUrl address = AppInfo::serverRoot().resolved(QUrl(QStringLiteral("sponsors.json")));
    RemoteRequest::Options options;
    options.timeoutSeconds = kTimeoutSeconds;
    options.maximumBytes = kMaximumBytes;
    const RemoteRequest::Answer answer = co_await RemoteRequest::get(address, options);
    const auto decoded = answer.ok() ? Sponsor::listFromJson(answer.body) : std::nullopt;
    if (!decoded) {
        m_loading = false;
        co_return;
    }
    m_all = *decoded;
    Defaults& defaults = Defaults::shared();
    defaults.setData(kCacheKey, answer.body);
    defaults.setDate(kFetchedKey, QDateTime::currentDateTimeUtc());
    pickCurrent();
    m_loading = false;
}
