#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

// Every request of the remote services goes through here: https only, header User-Agent
// "Quillfern/<short version>" unless the caller names another, no cookies sent or stored, no
// cache, an explicit transfer time-out, and redirects followed only to https addresses on the
// hosts the caller allows. Only a complete answer with HTTP status 200 counts as an answer (its
// status tells the caller about the others, a 304 included). Failures are described in German.
// The network library (NetworkLibrary) carries the transfer out; a request waits for its loading
// without holding up the main thread. Main thread only.
class RemoteRequest
{
public:
    struct Options {
        // Time-out in seconds (scaled by Timing): the request fails when no data moves for so long.
        double timeoutSeconds = 10;
        // Hosts a redirect may lead to (over https, any case). When both sets are empty, only the
        // request's own host.
        QSet<QString> redirectHosts;
        // Hosts a redirect may lead to together with every host under them: "example.org" also
        // admits "dl.example.org", but not "badexample.org".
        QSet<QString> redirectDomains;
        // The User-Agent header's value; empty: userAgent().
        QString userAgent;
        // Further request headers, such as a condition ("If-Modified-Since").
        QList<QPair<QByteArray, QByteArray>> headers;
        // The largest body the caller accepts, in bytes; a larger answer (announced or arriving)
        // is a failed request and nothing of it is kept. None: no limit (downloads into a file).
        std::optional<qint64> maximumBytes;
        // Whether every status from 200 to 299 counts as an answer, as 200 does.
        bool anySuccessStatus = false;
    };

    struct Answer {
        // The HTTP status of a complete answer; 0 when none arrived (transport failure, time-out,
        // refused redirect or address).
        int status = 0;
        // The body, only for an answer that counts (ok()).
        QByteArray body;
        // Why no answer arrived, as a German sentence for the user; empty when the server
        // answered, whatever the status.
        QString errorText;

        // Whether the status counts as an answer; set from Options::anySuccessStatus.
        bool anySuccessStatus = false;

        bool ok() const { return status == 200 || (anySuccessStatus && status >= 200 && status <= 299); }
    };

    static QCoro::Task<Answer> get(QUrl url, Options options);
    // POST with a JSON body (Content-Type "application/json").
    static QCoro::Task<Answer> postJson(QUrl url, QByteArray json, Options options);
    // GET into a file: the body of a 200 answer is written to `path` as it arrives, so memory use
    // stays small whatever its size. The file is created new (a file or link already at `path`
    // fails the download before anything is sent) and is removed again unless the complete
    // answer had status 200 and was written whole. `body` of the answer stays empty.
    static QCoro::Task<Answer> download(QUrl url, QString path, Options options);

    // "Quillfern/" followed by AppInfo::version().
    static QString userAgent();

    // The redirect rule of every download of the app: the target is an https address whose host
    // (lower case, as QUrl holds it) is one of `hosts`.
    static bool allowsRedirect(const QUrl& target, const QSet<QString>& hosts);

    // Tests: certificates (PEM) of a test authority that the app's requests and downloads, and
    // nothing else, trust besides the system's authorities. An empty list removes them again.
    static void setExtraCaCertificatesForTesting(const QList<QByteArray>& pem);

private:
    static QCoro::Task<Answer> send(
        QByteArray method, QUrl url, QByteArray body, Options options, std::optional<QString> filePath);
};
