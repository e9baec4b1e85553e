#include "remote/RemoteRequest.h"

#include "platform/Timing.h"
#include "remote/AppInfo.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace {

// A jar that neither hands out nor keeps a cookie.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// One manager for the main thread, owned by the application object.
QPointer<QNetworkAccessManager> g_manager;

QNetworkAccessManager& manager()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!g_manager) {
        g_manager = new QNetworkAccessManager(QCoreApplication::instance());
        g_manager->setCookieJar(new NoCookieJar(g_manager));
        g_manager->setAutoDeleteReplies(false);
    }
    return *g_manager;
}

struct ExtraCertificates {
    QMutex mutex;
    QList<QSslCertificate> certificates;
};

ExtraCertificates& extraCertificates()
{
    static ExtraCertificates instance;
    return instance;
}

bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError)
        || error == QNetworkReply::ProxyAuthenticationRequiredError;
}

bool isHttps(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

QCoro::Task<RemoteRequest::Answer> RemoteRequest::get(QUrl url, Options options)
{
    co_return co_await send("GET", std::move(url), {}, std::move(options));
}

QCoro::Task<RemoteRequest::Answer> RemoteRequest::postJson(QUrl url, QByteArray json, Options options)
{
    co_return co_await send("POST", std::move(url), std::move(json), std::move(options));
}

QString RemoteRequest::userAgent()
{
    return QStringLiteral("Quillfern/") + AppInfo::version();
}

bool RemoteRequest::allowsRedirect(const QUrl& target, const QSet<QString>& hosts)
{
    // QUrl has folded the host to lower case, as host names compare on the network.
    return isHttps(target) && hosts.contains(target.host());
}

QSslConfiguration RemoteRequest::sslConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    ExtraCertificates& extra = extraCertificates();
    QMutexLocker lock(&extra.mutex);
    if (!extra.certificates.isEmpty())
        configuration.addCaCertificates(extra.certificates);
    return configuration;
}

void RemoteRequest::setExtraCaCertificatesForTesting(const QList<QSslCertificate>& certificates)
{
    ExtraCertificates& extra = extraCertificates();
    QMutexLocker lock(&extra.mutex);
    extra.certificates = certificates;
    // Connections opened under the old trust must not be reused under the new one.
    if (g_manager)
        g_manager->clearConnectionCache();
}

QCoro::Task<RemoteRequest::Answer> RemoteRequest::send(QByteArray method, QUrl url, QByteArray body, Options options)
{
    Answer answer;
    if (!isHttps(url)) {
        answer.errorText = QStringLiteral("Die Adresse %1 ist keine sichere https-Adresse.").arg(url.toDisplayString());
        co_return answer;
    }
    QSet<QString> redirectHosts;
    for (const QString& host : std::as_const(options.redirectHosts))
        redirectHosts.insert(host.toLower());
    if (redirectHosts.isEmpty())
        redirectHosts.insert(url.host());

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", userAgent().toUtf8());
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt follows redirects to any host by default; each one is checked below instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(static_cast<int>(Timing::scaled(options.timeoutSeconds).count()));
    request.setSslConfiguration(sslConfiguration());
    if (method == "POST")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        method == "POST" ? manager().post(request, body) : manager().get(request));
    auto redirectRefused = std::make_shared<bool>(false);
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, redirectHosts, redirectRefused](const QUrl& target) {
        if (allowsRedirect(target, redirectHosts)) {
            emit raw->redirectAllowed();
        } else {
            *redirectRefused = true;
            raw->abort();
        }
    });

    co_await raw;

    if (*redirectRefused) {
        answer.errorText = QStringLiteral("Der Server hat auf eine nicht erlaubte Adresse umgeleitet.");
        co_return answer;
    }
    const QNetworkReply::NetworkError error = raw->error();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error == QNetworkReply::NoError && status.isValid()) {
        answer.status = status.toInt();
        if (answer.status == 200)
            answer.body = raw->readAll();
    } else if (isHttpStatusError(error) && status.isValid() && status.toInt() != 200) {
        answer.status = status.toInt();
    } else {
        answer.errorText = raw->errorString();
    }
    co_return answer;
}
