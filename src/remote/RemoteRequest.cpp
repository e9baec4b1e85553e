#include "remote/RemoteRequest.h"

#include "platform/AfterPictures.h"
#include "platform/Timing.h"
#include "platform/TransferTimeout.h"
#include "remote/AppInfo.h"
#include "remote/WebAddress.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadPool>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <memory>
#include <optional>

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
// The TLS library's loading on a worker thread, once asked for (main thread only).
std::optional<QFuture<void>> g_preparation;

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

// The network stack's own texts are English and technical; the user reads these.
QString describe(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Der Server hat die Verbindung abgelehnt.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Der Server hat die Verbindung vorzeitig beendet.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Der Server wurde nicht gefunden. Besteht eine Internetverbindung?");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out ends a request this way
        return QStringLiteral("Der Server hat nicht rechtzeitig geantwortet.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Es konnte keine sichere Verbindung zum Server aufgebaut werden.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QStringLiteral("Die Netzwerkverbindung ist unterbrochen.");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("Der Server hat zu oft umgeleitet.");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("Der Server hat auf eine unsichere Adresse umgeleitet.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return QStringLiteral("Der Proxy-Server ist nicht erreichbar.");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("Der Proxy-Server verlangt eine Anmeldung.");
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("Die Übertragung ist abgebrochen.");
    default:
        return QStringLiteral("Die Verbindung zum Server ist fehlgeschlagen.");
    }
}

// The reply holds at most this much unread data while a download is written to its file.
constexpr qint64 kReadBuffer = 1024 * 1024;

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

QCoro::Task<RemoteRequest::Answer> RemoteRequest::get(QUrl url, Options options)
{
    co_return co_await send("GET", std::move(url), {}, std::move(options), std::nullopt);
}

QCoro::Task<RemoteRequest::Answer> RemoteRequest::postJson(QUrl url, QByteArray json, Options options)
{
    co_return co_await send("POST", std::move(url), std::move(json), std::move(options), std::nullopt);
}

QCoro::Task<RemoteRequest::Answer> RemoteRequest::download(QUrl url, QString path, Options options)
{
    co_return co_await send("GET", std::move(url), {}, std::move(options), std::move(path));
}

QString RemoteRequest::userAgent()
{
    return QStringLiteral("Quillfern/") + AppInfo::version();
}

bool RemoteRequest::allowsRedirect(const QUrl& target, const QSet<QString>& hosts)
{
    // QUrl has folded the host to lower case, as host names compare on the network.
    return isHttps(target) && WebAddress::isAllowedHost(target.host(), hosts);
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

QFuture<void> RemoteRequest::tlsPreparation()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (g_preparation)
        return *g_preparation;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    g_preparation = promise->future();
    // Loading a library holds the process's loader lock: every thread started meanwhile waits for
    // the whole load. Started after the window's pending picture, the load does not stand in the
    // way of the threads a window starts while it is being built.
    AfterPictures::run(QCoreApplication::instance(), [promise] {
        QThreadPool::globalInstance()->start([promise] {
            // Qt guards the loading of its TLS back end and the default configuration with its
            // own locks.
            QSslConfiguration::defaultConfiguration();
            promise->finish();
        });
    });
    return *g_preparation;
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

QCoro::Task<RemoteRequest::Answer> RemoteRequest::send(
    QByteArray method, QUrl url, QByteArray body, Options options, std::optional<QString> filePath)
{
    Answer answer;
    answer.anySuccessStatus = options.anySuccessStatus;
    if (!isHttps(url)) {
        answer.errorText = QStringLiteral("Die Adresse %1 ist keine sichere https-Adresse.").arg(url.toDisplayString());
        co_return answer;
    }
    // The TLS library is loaded on a worker thread, not by the first request on the main thread
    // (tens of milliseconds while the window is being built); requests wait for it here.
    if (const QFuture<void> preparation = tlsPreparation(); !preparation.isFinished())
        co_await preparation;
    QSet<QString> redirectHosts;
    for (const QString& host : std::as_const(options.redirectHosts))
        redirectHosts.insert(host.toLower());
    QSet<QString> redirectDomains;
    for (const QString& domain : std::as_const(options.redirectDomains))
        redirectDomains.insert(domain.toLower());
    if (redirectHosts.isEmpty() && redirectDomains.isEmpty())
        redirectHosts.insert(url.host());

    // A new file only: an existing file, or a link someone placed at the name, is never written
    // through.
    std::unique_ptr<QFile> file;
    if (filePath) {
        file = std::make_unique<QFile>(*filePath);
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            answer.errorText
                = QStringLiteral("Die Datei „%1“ kann nicht angelegt werden: %2").arg(*filePath, file->errorString());
            co_return answer;
        }
    }

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", (options.userAgent.isEmpty() ? userAgent() : options.userAgent).toUtf8());
    for (const auto& [name, value] : std::as_const(options.headers))
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt follows redirects to any host by default; each one is checked below instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setSslConfiguration(sslConfiguration());
    if (method == "POST")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        method == "POST" ? manager().post(request, body) : manager().get(request));
    auto redirectRefused = std::make_shared<bool>(false);
    QNetworkReply* raw = reply.get();
    TransferTimeout::watch(raw, Timing::scaled(options.timeoutSeconds));
    QObject::connect(raw, &QNetworkReply::redirected, raw,
        [raw, redirectHosts, redirectDomains, redirectRefused](const QUrl& target) {
            // QUrl has folded the host to lower case, and the allowed hosts were folded above.
            if (isHttps(target) && WebAddress::isAllowedHost(target.host(), redirectHosts, redirectDomains)) {
                emit raw->redirectAllowed();
            } else {
                *redirectRefused = true;
                raw->abort();
            }
        });

    // A body beyond the caller's limit ends the request as soon as it shows: by its announced
    // length, or by what has arrived. Aborting from inside one of the reply's own signals would
    // resume this coroutine there, so the abort is queued.
    bool tooLarge = false;
    const auto exceeds = [&](qint64 bytes) {
        if (!options.maximumBytes || bytes <= *options.maximumBytes || tooLarge)
            return false;
        tooLarge = true;
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        return true;
    };
    const QMetaObject::Connection announced = QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            exceeds(length.toLongLong());
    });

    const auto counts = [&options](int status) {
        return status == 200 || (options.anySuccessStatus && status >= 200 && status <= 299);
    };
    // Into the file: only the body of an answer that counts is kept; an error page is read and
    // dropped.
    // In memory: the body stays in the reply until it has finished.
    std::optional<QString> writeError;
    qint64 received = 0;
    QMetaObject::Connection reading;
    auto drain = [&] {
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        while (raw->bytesAvailable() > 0) {
            const QByteArray chunk = raw->read(kReadBuffer);
            if (writeError || tooLarge || !counts(status.toInt()))
                continue;
            received += chunk.size();
            if (exceeds(received))
                continue;
            if (file->write(chunk) != chunk.size()) {
                writeError = QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: %2")
                                 .arg(*filePath, file->errorString());
                QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
            }
        }
    };
    if (file) {
        raw->setReadBufferSize(kReadBuffer);
        reading = QObject::connect(raw, &QNetworkReply::readyRead, raw, drain);
    } else {
        reading = QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] { exceeds(raw->bytesAvailable()); });
    }

    co_await raw;

    QObject::disconnect(reading);
    QObject::disconnect(announced);
    if (tooLarge) {
        answer.errorText = QStringLiteral("Die Antwort des Servers ist ungewöhnlich groß und wurde verworfen.");
    } else if (*redirectRefused) {
        answer.errorText = QStringLiteral("Der Server hat auf eine nicht erlaubte Adresse umgeleitet.");
    } else {
        const QNetworkReply::NetworkError error = raw->error();
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (error == QNetworkReply::NoError && status.isValid()) {
            answer.status = status.toInt();
            if (counts(answer.status) && !file) {
                answer.body = raw->readAll();
                received = answer.body.size();
            }
        } else if (isHttpStatusError(error) && status.isValid() && !counts(status.toInt())) {
            answer.status = status.toInt();
        } else {
            answer.errorText = writeError.value_or(describe(error));
        }
    }

    if (file && answer.ok())
        drain();
    if (answer.ok() && (tooLarge || exceeds(received))) {
        answer = Answer {};
        answer.errorText = QStringLiteral("Die Antwort des Servers ist ungewöhnlich groß und wurde verworfen.");
    }
    // A body shorter than the length the server announced, or a connection that ended early, is a
    // broken transfer however the network stack reported it.
    const QVariant announcedLength = raw->header(QNetworkRequest::ContentLengthHeader);
    if (answer.ok() && announcedLength.isValid() && received != announcedLength.toLongLong()) {
        answer = Answer {};
        answer.errorText = QStringLiteral("Die Übertragung ist vorzeitig abgebrochen.");
    }

    if (file) {
        if (answer.ok() && !writeError && !file->flush())
            writeError = QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: %2")
                             .arg(*filePath, file->errorString());
        file->close();
        if (answer.ok() && writeError) {
            answer.status = 0;
            answer.errorText = *writeError;
        }
        if (!answer.ok())
            file->remove();
    }
    co_return answer;
}
