#include "network/TransferTimeout.h"

#include <QNetworkReply>
#include <QTimer>

namespace TransferTimeout {

void watch(QNetworkReply* reply, std::chrono::milliseconds limit)
{
    if (limit.count() <= 0)
        return;
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(limit);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        // Queued: whoever awaits the reply must not resume inside this timer's signal.
        if (reply->isRunning())
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    // Every report of progress in either direction starts the limit anew.
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start();
}

} // namespace TransferTimeout
