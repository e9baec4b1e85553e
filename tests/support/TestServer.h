#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace TestSupport {

// A real HTTP (or HTTPS) server on 127.0.0.1 with scripted answers, for every network test. Every
// answer closes its connection ("Connection: close"): a client never reuses one, so a request is
// sent exactly as often as the client means to. A server that cannot listen stops the test process
// at once with the reason.
class TestServer
{
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QString filePath;                    // when set, the body is streamed from this file
        QMap<QByteArray, QByteArray> headers;
        QByteArray contentType = "application/octet-stream";
        bool withoutContentLength = false;   // send the body chunked, with no Content-Length
        int delayMs = 0;                     // wait before answering
        int truncateAfter = -1;              // close the connection after this many body bytes
        // Announce the whole body, send this many bytes of it (0: the headers only), then nothing
        // more: the connection stays open and silent until the server goes away.
        int stallAfter = -1;
    };

    struct Request {
        QByteArray method;
        QString path;
        QString query; // the raw text after "?", empty without one
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    // HTTPS when certificate and key files are given.
    explicit TestServer(const QString& certificatePath = {}, const QString& keyPath = {});
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Every request to `path` gets this reply.
    void setReply(const QString& path, const Reply& reply);
    // Requests to `path` get these replies in order; the last one repeats.
    void setReplies(const QString& path, const QList<Reply>& replies);

    int port() const { return m_port; }
    QUrl url(const QString& path) const;
    QList<Request> requests() const;
    int requestCount(const QString& path) const;

    // A self-signed certificate for 127.0.0.1 and localhost, made with openssl into `directory`.
    // Returns false when openssl failed.
    static bool makeCertificate(const QString& directory, QString* certificatePath, QString* keyPath);

private:
    Reply nextReply(const QString& path);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    std::atomic<bool> m_listenEnded {false};
    // Set when the server goes away: stalled replies end then.
    std::mutex m_stopMutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    int m_port = 0;
    bool m_https = false;
    mutable QMutex m_mutex;
    QMap<QString, QList<Reply>> m_replies;
    QList<Request> m_requests;
};

} // namespace TestSupport
