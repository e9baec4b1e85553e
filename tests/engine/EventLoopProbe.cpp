// Awaits a process run (or a signal) on a chosen kind of thread and prints what came of it:
//   pool     a thread-pool worker, which runs no event loop: the program must stop at once
//   thread   a thread of its own that runs an event loop: the run completes there
// The second argument names what is awaited: "run" (ProcessRunner::run) or "signal" (SignalAwaiter).
#include "engine/ProcessRunner.h"
#include "platform/SignalAwaiter.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <cstring>

namespace {

QCoro::Task<> awaitOnce(bool signal)
{
    if (signal) {
        QTimer timer;
        timer.setSingleShot(true);
        SignalAwaiter fired(&timer, &QTimer::timeout);
        timer.start(1);
        co_await fired;
        std::printf("signal\n");
    } else {
        auto run = ProcessRunner::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 5")});
        const int status = co_await run;
        std::printf("status %d\n", status);
    }
    std::fflush(stdout);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const bool signal = std::strcmp(argv[2], "signal") == 0;
    QThread loopThread;
    if (std::strcmp(argv[1], "pool") == 0) {
        // Without the check the coroutine would wait forever; the pool job itself returns at once.
        QtConcurrent::run([signal] { awaitOnce(signal); }).waitForFinished();
        std::printf("returned without a stop\n");
        return 1;
    }
    loopThread.start();
    QObject context;
    context.moveToThread(&loopThread);
    QMetaObject::invokeMethod(
        &context, [signal] { awaitOnce(signal); }, Qt::QueuedConnection);
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(3); }); // resumed never: a hang
    const int result = app.exec();
    loopThread.quit();
    loopThread.wait();
    return result;
}
