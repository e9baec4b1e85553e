// The network library: HttpTransport over the toolkit's network stack. It uses nothing of the app
// but the interface's header, so that it can be loaded on its own when the network is first needed.

#include "network/TransferTimeout.h"
#include "platform/HttpTransport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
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

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// The reply holds at most this much unread data while a body is written to its file; the network
// slows down rather than the memory filling up when writing falls behind.
constexpr qint64 kAnswerReadBuffer = 1024 * 1024;
constexpr qint64 kDownloadReadBuffer = 4 * 1024 * 1024;

bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError)
        || error == QNetworkReply::ProxyAuthenticationRequiredError;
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

// Whether the answer so far may be written to the file: no HTTP status (a file:// address) or one
// from 200 to 299.
std::optional<int> rejectedStatus(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    const int code = status.toInt();
    if (code >= 200 && code <= 299)
        return std::nullopt;
    return code;
}

// No cookies, no cache; every redirect is put to the caller.
void prepareRequest(QNetworkRequest& request, const QList<QPair<QByteArray, QByteArray>>& headers,
    int maximumRedirects, const QSslConfiguration& tls)
{
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt follows redirects to any host by default; each one is put to the caller instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    request.setSslConfiguration(tls);
}

// Follows a redirect only where the caller allows it; `refused` tells afterwards.
void checkRedirects(QNetworkReply* reply, std::function<bool(const QUrl&)> allow, std::shared_ptr<bool> refused)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, allow, refused](const QUrl& target) {
        if (allow && allow(target)) {
            emit reply->redirectAllowed();
        } else {
            // Not followed: nothing is sent to that address. Aborting from inside the reply's own
            // signal would resume its awaiter there, so the abort is queued.
            *refused = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
}

// A download's result, made outside the coroutine: GCC 12 may mishandle a braced temporary there.
HttpTransport::DownloadResult ended(HttpTransport::DownloadResult::Outcome outcome, int status = 0, QString text = {})
{
    HttpTransport::DownloadResult result;
    result.outcome = outcome;
    result.status = status;
    result.text = std::move(text);
    return result;
}

class NetworkTransport final : public HttpTransport
{
public:
    QCoro::Task<Answer> send(Request request, Sink sink) override;
    QCoro::Task<DownloadResult> download(Download download) override;
    void prepareTls() override { QSslConfiguration::defaultConfiguration(); }
    void setExtraCaCertificates(const QList<QByteArray>& pem) override;

private:
    QNetworkAccessManager& manager();
    QSslConfiguration tlsConfiguration();

    // One manager for the main thread, owned by the application object.
    QPointer<QNetworkAccessManager> m_manager;
    QMutex m_mutex;
    QList<QSslCertificate> m_extraCertificates;
};

QNetworkAccessManager& NetworkTransport::manager()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(QCoreApplication::instance());
        m_manager->setCookieJar(new NoCookieJar(m_manager));
        m_manager->setAutoDeleteReplies(false);
    }
    return *m_manager;
}

QSslConfiguration NetworkTransport::tlsConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QMutexLocker lock(&m_mutex);
    if (!m_extraCertificates.isEmpty())
        configuration.addCaCertificates(m_extraCertificates);
    return configuration;
}

void NetworkTransport::setExtraCaCertificates(const QList<QByteArray>& pem)
{
    QList<QSslCertificate> certificates;
    for (const QByteArray& one : pem)
        certificates += QSslCertificate::fromData(one, QSsl::Pem);
    {
        QMutexLocker lock(&m_mutex);
        m_extraCertificates = certificates;
    }
    // Connections opened under the old trust must not be reused under the new one.
    if (m_manager)
        m_manager->clearConnectionCache();
}

QCoro::Task<HttpTransport::Answer> NetworkTransport::send(Request options, Sink sink)
{
    Answer answer;
    // A new file only: an existing file, or a link someone placed at the name, is never written
    // through.
    std::unique_ptr<QFile> file;
    if (sink.newFile) {
        file = std::make_unique<QFile>(*sink.newFile);
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            answer.errorText = QStringLiteral("Die Datei „%1“ kann nicht angelegt werden: %2")
                                   .arg(*sink.newFile, file->errorString());
            co_return answer;
        }
    }

    QNetworkRequest request(options.url);
    prepareRequest(request, options.headers, options.maximumRedirects, tlsConfiguration());
    if (options.method == "POST")
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        options.method == "POST" ? manager().post(request, options.body) : manager().get(request));
    QNetworkReply* raw = reply.get();
    TransferTimeout::watch(raw, options.idleLimit);
    auto redirectRefused = std::make_shared<bool>(false);
    checkRedirects(raw, options.allowRedirect, redirectRefused);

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
    const auto answered = [&] { return counts(answer.status); };
    // Into the file: only the body of an answer that counts is kept; an error page is read and
    // dropped.
    // In memory: the body stays in the reply until it has finished.
    std::optional<QString> writeError;
    qint64 received = 0;
    QMetaObject::Connection reading;
    auto drain = [&] {
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        while (raw->bytesAvailable() > 0) {
            const QByteArray chunk = raw->read(kAnswerReadBuffer);
            if (writeError || tooLarge || !counts(status.toInt()))
                continue;
            received += chunk.size();
            if (exceeds(received))
                continue;
            if (file->write(chunk) != chunk.size()) {
                writeError = QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: %2")
                                 .arg(*sink.newFile, file->errorString());
                QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
            }
        }
    };
    if (file) {
        raw->setReadBufferSize(kAnswerReadBuffer);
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

    if (file && answered())
        drain();
    if (answered() && (tooLarge || exceeds(received))) {
        answer = Answer {};
        answer.errorText = QStringLiteral("Die Antwort des Servers ist ungewöhnlich groß und wurde verworfen.");
    }
    // A body shorter than the length the server announced, or a connection that ended early, is a
    // broken transfer however the network stack reported it.
    const QVariant announcedLength = raw->header(QNetworkRequest::ContentLengthHeader);
    if (answered() && announcedLength.isValid() && received != announcedLength.toLongLong()) {
        answer = Answer {};
        answer.errorText = QStringLiteral("Die Übertragung ist vorzeitig abgebrochen.");
    }

    if (file) {
        if (answered() && !writeError && !file->flush())
            writeError = QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden: %2")
                             .arg(*sink.newFile, file->errorString());
        file->close();
        if (answered() && writeError) {
            answer.status = 0;
            answer.errorText = *writeError;
        }
        if (!answered())
            file->remove();
    }
    co_return answer;
}

QCoro::Task<HttpTransport::DownloadResult> NetworkTransport::download(Download download)
{
    using Outcome = DownloadResult::Outcome;
    // The archive grows in an unnamed file in the destination's folder; only commit() gives it the
    // destination's name, in one step, so no half file is ever found there.
    auto file = std::make_unique<QSaveFile>(download.destination);
    if (!file->open(QIODevice::WriteOnly))
        co_return ended(Outcome::cannotCreate, 0, file->errorString());

    // Nothing of an earlier attempt (connections, cookies, redirects) is reused. The manager and
    // the reply go with deleteLater(): this coroutine resumes inside the reply's finished signal.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    manager->setAutoDeleteReplies(false);
    QNetworkRequest request(download.url);
    prepareRequest(request, download.headers, download.maximumRedirects, tlsConfiguration());

    std::unique_ptr<QNetworkReply, DeleteLater> reply(manager->get(request));
    QNetworkReply* raw = reply.get();
    raw->setReadBufferSize(kDownloadReadBuffer);
    TransferTimeout::watch(raw, download.idleLimit);
    auto redirectRefused = std::make_shared<bool>(false);
    checkRedirects(raw, download.allowRedirect, redirectRefused);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::optional<QString> writeError;
    // Aborting from inside one of the reply's own signals would resume this coroutine there.
    auto stop = [raw] { QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection); };
    // Moves what has arrived into the file; an error page is never written.
    auto drain = [&] {
        if (writeError || rejectedStatus(raw))
            return;
        while (raw->bytesAvailable() > 0) {
            const QByteArray chunk = raw->read(kDownloadReadBuffer);
            if (download.sha256)
                hash.addData(chunk);
            if (file->write(chunk) != chunk.size()) {
                writeError = file->errorString();
                stop();
                return;
            }
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] {
        if (rejectedStatus(raw)) {
            stop(); // the error page is of no use; the status alone decides
            return;
        }
        drain();
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [&](qint64 received, qint64) {
        // Measured against the announced length only: without one there is nothing to measure
        // against (the network stack reports the received bytes as the total when it ends).
        bool announced = false;
        const qint64 expected = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        if (announced && expected > 0 && !rejectedStatus(raw) && download.onProgress)
            download.onProgress(static_cast<double>(received) / static_cast<double>(expected));
    });

    co_await raw;
    // This attempt's connection is never used again: close it now rather than leave it idle.
    manager->clearConnectionCache();

    if (*redirectRefused)
        co_return ended(Outcome::redirectRefused);
    if (const auto status = rejectedStatus(raw))
        co_return ended(Outcome::rejected, *status);
    if (!writeError && raw->error() == QNetworkReply::NoError)
        drain();
    if (writeError)
        co_return ended(Outcome::writeFailed, 0, *writeError);
    if (raw->error() != QNetworkReply::NoError)
        co_return ended(Outcome::broken, 0, raw->errorString());

    if (download.sha256 && hash.result() != *download.sha256)
        co_return ended(Outcome::digestMismatch);

    // commit() flushes the file to the disk before it takes the destination's name; that wait
    // belongs off the main thread.
    QSaveFile* saved = file.get();
    QFuture<bool> commit = QtConcurrent::run([saved] { return saved->commit(); });
    const bool committed = co_await commit;
    if (!committed)
        co_return ended(Outcome::cannotCommit, 0, file->errorString());
    co_return ended(Outcome::done);
}

} // namespace

// The one entry point the app looks up after loading the library. The transport lives as long as
// the process: the library is never unloaded.
extern "C" Q_DECL_EXPORT HttpTransport* quillfern_http_transport()
{
    static NetworkTransport* transport = new NetworkTransport;
    return transport;
}
