#include "remote/Analytics.h"

#include "platform/Defaults.h"
#include "platform/SystemInfo.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "remote/RemoteRequest.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

const QString kLastSentKey = QStringLiteral("analytics.lastSent");
constexpr double kTimeoutSeconds = 10;

QString languageCode()
{
    // QLocale() is the user's locale unless the application chose another one.
    const QLocale::Language language = QLocale().language();
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return QStringLiteral("und");
    const QString code = QLocale::languageToCode(language, QLocale::ISO639Part1);
    return code.isEmpty() ? QLocale::languageToCode(language) : code;
}

// Whether a ping was accepted earlier today by the user's clock. A time still ahead (the clock
// was set back) does not count: it would otherwise hold back the ping until the clock caught up.
bool sentToday()
{
    const auto lastSent = Defaults::shared().date(kLastSentKey);
    if (!lastSent)
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    return *lastSent <= now && lastSent->toLocalTime().date() == now.date();
}

} // namespace

namespace Analytics {

Facts facts()
{
    Facts f;
    f.app = AppInfo::version();
    f.build = AppInfo::build();
    f.os = SystemInfo::osVersion();
    f.chip = SystemInfo::processorName().value_or(QStringLiteral("Unbekannter Prozessor"));
    f.lang = languageCode();
    return f;
}

QByteArray payload(const Facts& f)
{
    QJsonObject object;
    object.insert(QStringLiteral("app"), f.app);
    object.insert(QStringLiteral("build"), f.build);
    object.insert(QStringLiteral("os"), f.os);
    object.insert(QStringLiteral("chip"), f.chip);
    object.insert(QStringLiteral("lang"), f.lang);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString preview(const Facts& f)
{
    const QList<std::pair<QString, QString>> members = {
        {QStringLiteral("app"), f.app},
        {QStringLiteral("build"), f.build},
        {QStringLiteral("os"), f.os},
        {QStringLiteral("chip"), f.chip},
        {QStringLiteral("lang"), f.lang},
    };
    QStringList parts;
    for (const auto& [name, value] : members)
        parts.append(QStringLiteral("\"%1\":\"%2\"").arg(name, value));
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString previewPayload()
{
    return preview(facts());
}

QCoro::Task<> sendDailyPingIfAllowed()
{
    // Before the current legal texts are accepted nothing goes to the network on its own.
    const Consent& consent = Consent::shared();
    if (consent.acceptedLegalVersion() < Consent::currentLegalVersion || !consent.analyticsEnabled())
        co_return;
    if (sentToday())
        co_return;

    const QUrl address = AppInfo::serverRoot().resolved(QUrl(QStringLiteral("api/ping")));
    RemoteRequest::Options options;
    options.timeoutSeconds = kTimeoutSeconds;
    const QByteArray body = payload(facts());
    const RemoteRequest::Answer answer = co_await RemoteRequest::postJson(address, body, options);
    if (answer.ok())
        Defaults::shared().setDate(kLastSentKey, QDateTime::currentDateTimeUtc());
}

} // namespace Analytics
