#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

class QSslCertificate;
class QSslConfiguration;

// Every request of the remote services goes through here: https only, header User-Agent
// "Quillfern/<short version>", no cookies sent or stored, no cache, an explicit transfer time-out,
// and redirects followed only to https addresses on the hosts the caller allows. Only a complete
// answer with HTTP status 200 counts as an answer. Main thread only.
class RemoteRequest
{
public:
    struct Options {
        // Time-out in seconds (scaled by Timing): the request fails when no data moves for so long.
        double timeoutSeconds = 10;
        // Hosts a redirect may lead to (over https, any case); empty: only the request's own host.
        QSet<QString> redirectHosts;
    };

    struct Answer {
        // The HTTP status of a complete answer; 0 when none arrived (transport failure, time-out,
        // refused redirect or address).
        int status = 0;
        // The body, only for status 200.
        QByteArray body;
        // Why no answer arrived, in the network stack's words (or ours for a refused redirect);
        // empty when the server answered, whatever the status.
        QString errorText;

        bool ok() const { return status == 200; }
    };

    static QCoro::Task<Answer> get(QUrl url, Options options);
    // POST with a JSON body (Content-Type "application/json").
    static QCoro::Task<Answer> postJson(QUrl url, QByteArray json, Options options);

    // "Quillfern/" followed by AppInfo::version().
    static QString userAgent();

    // The redirect rule of every download of the app: the target is an https address whose host
    // (lower case, as QUrl holds it) is one of `hosts`.
    static bool allowsRedirect(const QUrl& target, const QSet<QString>& hosts);

    // The TLS settings of every https request of the app: the system's authorities, plus the test
    // authority while a test has set one.
    static QSslConfiguration sslConfiguration();

    // Tests: certificates of a test authority that this helper, and nothing else, trusts besides
    // the system's authorities. An empty list removes them again.
    static void setExtraCaCertificatesForTesting(const QList<QSslCertificate>& certificates);

private:
    static QCoro::Task<Answer> send(QByteArray method, QUrl url, QByteArray body, Options options);
};
