#pragma once

#include "remote/RemoteRequest.h"
#include "support/TestServer.h"

#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(TestSupport::TestServer::Reply)

// A local HTTPS server whose self-signed certificate only the remote services' request helper
// trusts, and only while the fixture lives.
class HttpsFixture
{
public:
    // Call from initTestCase with QVERIFY.
    bool start()
    {
        QString cert;
        QString key;
        if (!m_dir.isValid() || !TestSupport::TestServer::makeCertificate(m_dir.path(), &cert, &key))
            return false;
        m_certificates = QSslCertificate::fromPath(cert);
        if (m_certificates.isEmpty())
            return false;
        m_server = std::make_unique<TestSupport::TestServer>(cert, key);
        trust(true);
        return m_server->port() > 0;
    }

    ~HttpsFixture() { trust(false); }

    void trust(bool on)
    {
        QList<QByteArray> pem;
        if (on) {
            for (const QSslCertificate& certificate : std::as_const(m_certificates))
                pem.append(certificate.toPem());
        }
        RemoteRequest::setExtraCaCertificatesForTesting(pem);
    }

    TestSupport::TestServer& server() { return *m_server; }
    const TestSupport::TestServer& server() const { return *m_server; }

    // The same server reached under the name "localhost": another host as far as host rules go.
    QUrl localhostUrl(const QString& path) const
    {
        return QUrl(QStringLiteral("https://localhost:%1%2").arg(m_server->port()).arg(path));
    }

    static TestSupport::TestServer::Reply reply(
        int status, const QByteArray& body, const QByteArray& contentType = "application/json")
    {
        TestSupport::TestServer::Reply r;
        r.status = status;
        r.body = body;
        r.contentType = contentType;
        return r;
    }

    static TestSupport::TestServer::Reply redirect(const QUrl& to)
    {
        TestSupport::TestServer::Reply r;
        r.status = 302;
        r.headers.insert("Location", to.toEncoded());
        return r;
    }

private:
    QTemporaryDir m_dir;
    QList<QSslCertificate> m_certificates;
    std::unique_ptr<TestSupport::TestServer> m_server;
};
