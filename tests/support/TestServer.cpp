/*
 * Runs an httplib server on a thread of its own and answers from a script. A request is first
 * recorded in m_requests, then nextReply picks its answer by path, and the answer's fields decide
 * whether the body goes out whole, chunked, cut short or stalled. Test thread and server threads
 * share the requests and replies under m_mutex; m_stopMutex and m_stopped serve only to release
 * stalled answers at the end. The constructor returns once the server is running, so a test can
 * connect right away.
 */
#include "support/TestServer.h"

#include <QFile>
#include <QMutexLocker>
#include <QProcess>

#include <httplib.h>

#include <chrono>

namespace TestSupport {

TestServer::TestServer(const QString& certificatePath, const QString& keyPath)
{
    if (!certificatePath.isEmpty()) {
        m_https = true;
        m_server = std::make_unique<httplib::SSLServer>(certificatePath.toLocal8Bit().constData(),
                                                        keyPath.toLocal8Bit().constData());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }

    // Runs on httplib's threads, possibly several at once, so it reaches the shared lists only
    // under m_mutex and keeps the rest in locals.
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        Request seen;
        seen.method = QByteArray::fromStdString(request.method);
        seen.path = QString::fromStdString(request.path);
        // request.path comes without the query, so the raw text is cut from the target:
        // "/a?x=1%202" gives "x=1%202", still encoded.
        const std::string::size_type question = request.target.find('?');
        if (question != std::string::npos)
            seen.query = QString::fromStdString(request.target.substr(question + 1));
        // Header names are case-insensitive in HTTP; lower case gives tests one spelling to look
        // up. The map holds one value per name, so of repeated headers the last one visited stays.
        for (const auto& [name, value] : request.headers)
            seen.headers.insert(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));
        seen.body = QByteArray::fromStdString(request.body);
        {
            // Recorded before any delay or stall, so a test can see a request that is still
            // waiting for its answer. The block must end before nextReply, which locks the same
            // non-recursive mutex and would otherwise deadlock.
            QMutexLocker lock(&m_mutex);
            m_requests.append(seen);
        }
        const Reply reply = nextReply(seen.path);
        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        response.status = reply.status;
        for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it)
            response.set_header(it.key().toStdString(), it.value().toStdString());

        QByteArray body = reply.body;
        // A readable file replaces reply.body and is read into memory whole; when it cannot be
        // opened, reply.body is sent.
        if (!reply.filePath.isEmpty()) {
            QFile file(reply.filePath);
            if (file.open(QIODevice::ReadOnly))
                body = file.readAll();
        }
        const std::string contentType = reply.contentType.toStdString();
        // Stalling is tested first, so it wins over truncateAfter and withoutContentLength when
        // several are set.
        if (reply.stallAfter >= 0) {
            // httplib calls the provider after this handler has returned, so the body lives in a
            // shared pointer that the lambda holds.
            auto data = std::make_shared<QByteArray>(body);
            const qsizetype sent = std::min<qsizetype>(reply.stallAfter, body.size());
            response.set_content_provider(static_cast<size_t>(body.size()), contentType,
                [this, data, sent](size_t offset, size_t length, httplib::DataSink& sink) {
                    // The provider is called again with a growing offset. With a 10-byte body and
                    // stallAfter 4, the first call writes 4 bytes and the next, at offset 4, falls
                    // through to the wait.
                    if (static_cast<qsizetype>(offset) < sent) {
                        const size_t n = std::min<size_t>(length, static_cast<size_t>(sent - offset));
                        sink.write(data->constData() + offset, n);
                        return true;
                    }
                    std::unique_lock lock(m_stopMutex);
                    // Holds this server thread until the destructor sets m_stopping; the predicate
                    // covers spurious wakeups and a stop that came before the wait. Returning
                    // false then drops the connection.
                    m_stopped.wait(lock, [this] { return m_stopping; });
                    return false;
                });
        } else if (reply.withoutContentLength || reply.truncateAfter >= 0) {
            auto data = std::make_shared<QByteArray>(body);
            const qsizetype limit = reply.truncateAfter >= 0 ? std::min<qsizetype>(reply.truncateAfter, body.size())
                                                             : body.size();
            const bool truncate = reply.truncateAfter >= 0;
            if (truncate) {
                // Announce the whole length, then stop early: the client sees a broken transfer.
                response.set_content_provider(
                    static_cast<size_t>(body.size()), contentType,
                    [data, limit](size_t offset, size_t length, httplib::DataSink& sink) {
                        // Returning false aborts the transfer: a 10-byte body with truncateAfter 4
                        // announces 10 bytes, sends 4 and ends at offset 4.
                        if (static_cast<qsizetype>(offset) >= limit)
                            return false;
                        const size_t n = std::min<size_t>(length, static_cast<size_t>(limit - offset));
                        sink.write(data->constData() + offset, n);
                        return true;
                    });
            } else {
                response.set_chunked_content_provider(contentType, [data](size_t offset, httplib::DataSink& sink) {
                    if (static_cast<qsizetype>(offset) < data->size()) {
                        // Pieces of at most 64 KiB: a body of 100000 bytes goes out as 65536 and
                        // 34464, and the call after that ends the stream.
                        const size_t n = std::min<size_t>(64 * 1024, static_cast<size_t>(data->size()) - offset);
                        sink.write(data->constData() + offset, n);
                    } else {
                        // Sends the closing chunk; without it the client could not tell that the
                        // body is complete.
                        sink.done();
                    }
                    return true;
                });
            }
        } else {
            response.set_content(body.constData(), static_cast<size_t>(body.size()), contentType);
        }
    };
    // The pattern matches every path, so requests to unscripted paths are recorded too and get the
    // 404 from nextReply.
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);

    // One request per connection: Qt resends a request on its own when the server closes a
    // connection it meant to reuse, and exact request counts would then depend on timing.
    m_server->set_keep_alive_max_count(1);

    if (!m_server->is_valid())
        qFatal("TestServer: the server cannot be set up (certificate %s, key %s)", qPrintable(certificatePath),
            qPrintable(keyPath));
    // Binding here, before the thread starts, makes the port known to url() and lets the system
    // pick a free one, so tests running side by side do not collide.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        qFatal("TestServer: no port on 127.0.0.1 to listen on");
    // listen_after_bind blocks for as long as the server runs. The flag set after it lets the loop
    // below tell a server that gave up from one that is not up yet.
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_listenEnded = true;
    });
    while (!m_server->is_running()) {
        if (m_listenEnded)
            qFatal("TestServer: listening on 127.0.0.1:%d failed", m_port);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestServer::~TestServer()
{
    {
        // Stalled answers must be released before stop and join: a server thread still waiting on
        // m_stopped would keep listen_after_bind from returning, and join would hang. Setting the
        // flag under the mutex keeps a thread about to wait from missing the notification.
        std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void TestServer::setReply(const QString& path, const Reply& reply)
{
    setReplies(path, {reply});
}

void TestServer::setReplies(const QString& path, const QList<Reply>& replies)
{
    QMutexLocker lock(&m_mutex);
    // Replaces whatever was left of an earlier script for this path; requests already recorded
    // stay.
    m_replies.insert(path, replies);
}

TestServer::Reply TestServer::nextReply(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_replies.find(path);
    if (it == m_replies.end() || it->isEmpty()) {
        Reply notFound;
        notFound.status = 404;
        notFound.body = "not found";
        return notFound;
    }
    // The last reply is never taken out: a script of A, B, C answers A, B, C, C and so on. An
    // empty script counts as none and gives the 404 above.
    if (it->size() > 1)
        return it->takeFirst();
    return it->first();
}

QUrl TestServer::url(const QString& path) const
{
    // The path goes in last, so a percent escape in it such as "%2F" is not taken for a
    // placeholder. It must begin with "/", as nothing is put between it and the port.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_https ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_port)
                    .arg(path));
}

QList<TestServer::Request> TestServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy made under the lock, so the caller can go through it while further requests
    // arrive.
    return m_requests;
}

int TestServer::requestCount(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Request& r : m_requests)
        n += r.path == path ? 1 : 0;
    return n;
}

bool TestServer::makeCertificate(const QString& directory, QString* certificatePath, QString* keyPath)
{
    const QString cert = directory + QStringLiteral("/test-cert.pem");
    const QString key = directory + QStringLiteral("/test-key.pem");
    QProcess openssl;
    // -nodes leaves the key unencrypted, so the server can load it without a passphrase. The IP
    // entry is needed because url() addresses the server by 127.0.0.1.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert});
    openssl.waitForFinished(60000);
    if (openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return false;
    *certificatePath = cert;
    *keyPath = key;
    return true;
}

} // namespace TestSupport
