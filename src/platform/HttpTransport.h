#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// The app's HTTP(S) transfers, as the network library (quillfern_network) carries them out. That
// library, and with it the toolkit's network stack and what it loads (TLS, Kerberos, the proxy
// settings), is loaded only when the network is first needed (NetworkLibrary), not at every
// start. This header is all the rest of the app sees of it: plain data and one interface, nothing
// of the network stack.
//
// The caller decides the policy (which hosts a redirect may lead to, the texts of its own
// failures); the transport moves the bytes, with no cookies sent or stored and no cache.
class HttpTransport
{
public:
    struct Request {
        QByteArray method = "GET"; // "GET" or "POST"
        QUrl url;
        QByteArray body; // POST only, sent as "application/json"
        // Every header, the User-Agent included.
        QList<QPair<QByteArray, QByteArray>> headers;
        // Asked before each redirect is followed; a refused one is not requested at all.
        std::function<bool(const QUrl& target)> allowRedirect;
        int maximumRedirects = 5;
        // The request fails once no data has moved for so long; zero or less: no limit.
        std::chrono::milliseconds idleLimit {0};
        // The largest body accepted, in bytes (announced or arriving); none: no limit.
        std::optional<qint64> maximumBytes;
        // Whether every status from 200 to 299 counts as an answer, as 200 does.
        bool anySuccessStatus = false;
    };

    // Where the body of an answer that counts goes.
    struct Sink {
        // In memory (none), or into this new file: it is created new (a file or link already there
        // fails before anything is sent) and removed unless the whole body was written.
        std::optional<QString> newFile;
    };

    struct Answer {
        // The HTTP status of a complete answer; 0 when none arrived.
        int status = 0;
        // The body, for an answer that counts and a body kept in memory.
        QByteArray body;
        // Why no answer arrived, as a German sentence for the user; empty when the server answered.
        QString errorText;
    };

    // A file download into a temporary file beside `destination`, which takes the destination's
    // name only once it is complete (and, with a pin, has that SHA-256). Nothing of an earlier
    // transfer (connections, redirects) is reused, and its connection is closed afterwards.
    struct Download {
        QUrl url;
        QString destination;
        std::optional<QByteArray> sha256; // raw 32 bytes
        QList<QPair<QByteArray, QByteArray>> headers;
        std::function<bool(const QUrl& target)> allowRedirect;
        int maximumRedirects = 5;
        std::chrono::milliseconds idleLimit {0};
        // Bytes received divided by bytes expected, whenever the server announced a length.
        std::function<void(double)> onProgress;
    };

    struct DownloadResult {
        enum class Outcome {
            done,
            cannotCreate, // the temporary file could not be made (text: the reason)
            redirectRefused,
            rejected, // an HTTP status outside 200 to 299 (status)
            writeFailed, // text: the reason
            broken, // the transfer broke (text: the network stack's words)
            digestMismatch,
            cannotCommit, // text: the reason
        };
        Outcome outcome = Outcome::done;
        int status = 0;
        QString text;
    };

    virtual ~HttpTransport() = default;

    // One request over https. Main thread.
    virtual QCoro::Task<Answer> send(Request request, Sink sink) = 0;
    // One download (any scheme the network stack knows, file: included). Main thread.
    virtual QCoro::Task<DownloadResult> download(Download download) = 0;
    // Loads the TLS back end and the system's authorities. Any thread; blocks while it loads.
    virtual void prepareTls() = 0;
    // Certificates (PEM) trusted besides the system's authorities; empty removes them. Main thread.
    virtual void setExtraCaCertificates(const QList<QByteArray>& pem) = 0;
};
