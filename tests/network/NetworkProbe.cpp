// Run by TestNetworkLibrary, linked as the app is: reports whether the network stack is loaded
// before and after the network library is asked for, and what a request gets then.
//   NetworkProbe <url> [<library file to load instead of the build's>]
// Prints "before <0|1>", "after <0|1>", "transport <0|1>" and "answer <status> <error text>".

#include "platform/NetworkLibrary.h"
#include "remote/RemoteRequest.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QEventLoop>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

bool networkStackLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Network.so");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return 2;
    if (arguments.size() > 2)
        NetworkLibrary::setPathForTesting(arguments.at(2));
    std::printf("before %d\n", int(networkStackLoaded()));

    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(NetworkLibrary::preparation());
    if (!watcher.isFinished())
        loop.exec();
    std::printf("after %d\n", int(networkStackLoaded()));
    std::printf("transport %d\n", int(NetworkLibrary::transport() != nullptr));

    RemoteRequest::Options options;
    options.timeoutSeconds = 20;
    const RemoteRequest::Answer answer = QCoro::waitFor(RemoteRequest::get(QUrl(arguments.at(1)), options));
    std::printf("answer %d %s\n", answer.status, qPrintable(answer.errorText));
    return 0;
}
