// Start to first paint: how long the app takes from the start of its process to its first painted
// window and to its first painted game tile, against an empty Qt Widgets window started the same
// way; and the resident memory at that moment.
//
// The home holds N installed games (default 500) with set-up finished, so the app opens its main
// window on the games page. The network is silent by default (it takes connections and never
// answers, so the configuration download runs into its 10-second limit: the worst case of a start
// without a working network) or refused ("--network offline"). Each child is started as a fresh
// process; the children alternate, and the median of the runs is shown.
//
//   cmake --build build --target BenchFirstPaint
//   build/bench/BenchFirstPaint [--runs 9] [--games 500] [--network silent|offline]
//
// Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise. The goals: the window
// at most 1.5 times, the first tile at most 2 times the empty window.

#include "BenchWindowWorld.h"
#include "FirstPaintProbe.h"

#include "support/PrivateHome.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

struct Run {
    double windowMs = 0;
    double tileMs = 0;
    double residentMiB = 0;
};

// Starts `program`, lets the event loop run (the silent network must take its connections) until
// the child has reported, and reads its report.
Run start(const QString& program, const QString& root)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BENCH_SERVER_ROOT"), root);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(120 * 1000, &loop, &QEventLoop::quit);
    const long long started = FirstPaintProbe::nowNs();
    child.start(program, {});
    loop.exec();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        qFatal("%s painted nothing within 120 s", qPrintable(program));
    }
    Run run;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 2)
            continue;
        const long long value = parts.at(1).toLongLong();
        if (parts.at(0) == "window")
            run.windowMs = double(value - started) / 1e6;
        else if (parts.at(0) == "tile")
            run.tileMs = double(value - started) / 1e6;
        else if (parts.at(0) == "rss")
            run.residentMiB = double(value) / 1024;
    }
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The children inherit the private home.
    TestSupport::PrivateHome home;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = std::max(1, BenchSupport::optionValue(args, QStringLiteral("--runs"), 9));
    const int games = BenchSupport::optionValue(args, QStringLiteral("--games"), 500);
    const QString network = BenchSupport::optionText(args, QStringLiteral("--network"), QStringLiteral("silent"));

    BenchWindowWorld::prepare(games);
    BenchWindowWorld::SilentNetwork silent;
    quint16 port = 0;
    if (network == QLatin1String("offline")) {
        port = BenchWindowWorld::closedPort();
    } else {
        if (!silent.listen())
            qFatal("cannot listen");
        port = silent.port();
    }
    const QString root = QStringLiteral("https://127.0.0.1:%1/").arg(port);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString appProgram = dir + QStringLiteral("/BenchFirstPaintApp");
    const QString emptyProgram = dir + QStringLiteral("/BenchFirstPaintEmpty");

    // One start of each warms the file cache; it is not counted.
    start(emptyProgram, root);
    start(appProgram, root);
    std::vector<double> emptyWindow, appWindow, appTile, emptyMemory, appMemory;
    for (int i = 0; i < runs; ++i) {
        const Run empty = start(emptyProgram, root);
        const Run ours = start(appProgram, root);
        emptyWindow.push_back(empty.windowMs);
        emptyMemory.push_back(empty.residentMiB);
        appWindow.push_back(ours.windowMs);
        appTile.push_back(ours.tileMs);
        appMemory.push_back(ours.residentMiB);
    }
    const double reference = BenchSupport::median(emptyWindow);
    const double window = BenchSupport::median(appWindow);
    const double tile = BenchSupport::median(appTile);
    const double referenceMemory = BenchSupport::median(emptyMemory);
    const double memory = BenchSupport::median(appMemory);
    std::printf("BenchFirstPaint: %d games, network %s, median of %d starts each\n", games, qPrintable(network), runs);
    std::printf("  empty Qt window, first paint:     %8.1f ms   resident %6.1f MiB\n", reference, referenceMemory);
    std::printf("  quillfern, first painted window:  %8.1f ms   ratio %.2fx (goal <= 1.5x)\n", window,
        window / reference);
    std::printf("  quillfern, first painted tile:    %8.1f ms   ratio %.2fx (goal <= 2x)\n", tile, tile / reference);
    std::printf("  quillfern, resident at the tile:  %8.1f MiB  ratio %.2fx\n", memory, memory / referenceMemory);
    std::printf("  slowest quillfern tile: %.1f ms\n", *std::max_element(appTile.begin(), appTile.end()));
    return 0;
}
