/*
 * Carries out the app's web requests over https. The public calls differ only in method, body and
 * target file and all end in send(), which checks the address, waits for the network library,
 * builds the transport's request and copies the result into an Answer. A request refused before it
 * reaches the transport returns status 0 with an error text.
 */
#include "remote/RemoteRequest.h"

#include "platform/HttpTransport.h"
#include "platform/NetworkLibrary.h"
#include "platform/Timing.h"
#include "remote/AppInfo.h"
#include "remote/WebAddress.h"

#include <QFuture>

#include <QCoro/QCoroFuture>

#include <optional>

namespace {

bool isHttps(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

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

void RemoteRequest::setExtraCaCertificatesForTesting(const QList<QByteArray>& pem)
{
    NetworkLibrary::setExtraCaCertificates(pem);
}

// The parameters are taken by value so that they live in the coroutine's own frame: a reference to
// a caller's temporary could dangle after the first suspension.
QCoro::Task<RemoteRequest::Answer> RemoteRequest::send(
    QByteArray method, QUrl url, QByteArray body, Options options, std::optional<QString> filePath)
{
    Answer answer;
    // Set before the first return, because ok() reads this flag from the answer and not from the
    // options.
    answer.anySuccessStatus = options.anySuccessStatus;
    if (!isHttps(url)) {
        // toDisplayString() leaves out a password in the address, so none reaches the message.
        answer.errorText = QStringLiteral("Die Adresse %1 ist keine sichere https-Adresse.").arg(url.toDisplayString());
        co_return answer;
    }
    // The transport is asked for only after the preparation has ended; without one, the library's
    // failure text becomes the answer. A finished preparation is not awaited, which saves a
    // suspension.
    if (const QFuture<void> preparation = NetworkLibrary::preparation(); !preparation.isFinished())
        co_await preparation;
    HttpTransport* transport = NetworkLibrary::transport();
    if (!transport) {
        answer.errorText = NetworkLibrary::failure();
        co_return answer;
    }

    QSet<QString> redirectHosts;
    for (const QString& host : std::as_const(options.redirectHosts))
        redirectHosts.insert(host.toLower());
    QSet<QString> redirectDomains;
    for (const QString& domain : std::as_const(options.redirectDomains))
        redirectDomains.insert(domain.toLower());
    // The request's own host is added only when the caller names nothing. With redirectHosts
    // holding just "cdn.example.org", a request to "example.org" does not get its own host added
    // to the set.
    if (redirectHosts.isEmpty() && redirectDomains.isEmpty())
        redirectHosts.insert(url.host());

    HttpTransport::Request request;
    request.method = method;
    request.url = url;
    request.body = body;
    request.headers.append({"User-Agent", (options.userAgent.isEmpty() ? userAgent() : options.userAgent).toUtf8()});
    request.headers.append(options.headers);
    // The sets are captured by value because the check moves into the transport with the request
    // and must not depend on this function's locals.
    request.allowRedirect = [redirectHosts, redirectDomains](const QUrl& target) {
        // QUrl has folded the host to lower case, and the allowed hosts were folded above.
        return isHttps(target) && WebAddress::isAllowedHost(target.host(), redirectHosts, redirectDomains);
    };
    request.idleLimit = Timing::scaled(options.timeoutSeconds);
    request.maximumBytes = options.maximumBytes;
    request.anySuccessStatus = options.anySuccessStatus;
    // Named before the await: GCC 12 may destroy a braced temporary in a co_await operand twice.
    HttpTransport::Sink sink;
    // Only download() supplies a path; for the other calls this stays unset.
    sink.newFile = std::move(filePath);
    auto transfer = transport->send(std::move(request), std::move(sink));
    const HttpTransport::Answer got = co_await std::move(transfer);
    answer.status = got.status;
    answer.body = got.body;
    answer.errorText = got.errorText;
    co_return answer;
}
