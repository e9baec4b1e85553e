#include "platform/NetworkLibrary.h"

#include "platform/AfterPictures.h"
#include "platform/BuildPaths.h"
#include "platform/HttpTransport.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace {

struct Loaded {
    // Guards the transport, the failure and the certificates: the worker that loads the library
    // writes them.
    QMutex mutex;
    HttpTransport* transport = nullptr;
    QString failure;
    QList<QByteArray> extraCertificates;
    // Main thread only.
    QString path = QString::fromUtf8(BuildPaths::networkLibrary);
    std::optional<QFuture<void>> preparation;
};

Loaded& loaded()
{
    static Loaded instance;
    return instance;
}

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

namespace NetworkLibrary {

QFuture<void> preparation()
{
    Q_ASSERT(onMainThread());
    Loaded& state = loaded();
    if (state.preparation)
        return *state.preparation;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    state.preparation = promise->future();
    const QString path = state.path;
    AfterPictures::run(QCoreApplication::instance(), [promise, path] {
        QThreadPool::globalInstance()->start([promise, path] {
            Loaded& state = loaded();
            // Never unloaded: its transport lives as long as the process.
            QLibrary library(path);
            using Entry = HttpTransport* (*)();
            const auto entry = library.load() ? reinterpret_cast<Entry>(library.resolve("quillfern_http_transport"))
                                              : nullptr;
            HttpTransport* transport = entry ? entry() : nullptr;
            // Qt guards the loading of its TLS back end and the default configuration with its
            // own locks.
            if (transport)
                transport->prepareTls();
            {
                QMutexLocker lock(&state.mutex);
                if (transport) {
                    transport->setExtraCaCertificates(state.extraCertificates);
                    state.transport = transport;
                } else {
                    state.failure
                        = QStringLiteral("Die Netzwerkfunktionen von Quillfern konnten nicht geladen werden (%1).")
                              .arg(library.errorString());
                }
            }
            promise->finish();
        });
    });
    return *state.preparation;
}

HttpTransport* transport()
{
    Loaded& state = loaded();
    QMutexLocker lock(&state.mutex);
    return state.transport;
}

QString failure()
{
    Loaded& state = loaded();
    QMutexLocker lock(&state.mutex);
    return state.failure;
}

void setExtraCaCertificates(const QList<QByteArray>& pem)
{
    Q_ASSERT(onMainThread());
    Loaded& state = loaded();
    QMutexLocker lock(&state.mutex);
    state.extraCertificates = pem;
    // A library still loading takes the list when it is done.
    if (state.transport)
        state.transport->setExtraCaCertificates(pem);
}

void setPathForTesting(const QString& path)
{
    Q_ASSERT(onMainThread());
    Loaded& state = loaded();
    Q_ASSERT(!state.preparation);
    state.path = path;
}

} // namespace NetworkLibrary
