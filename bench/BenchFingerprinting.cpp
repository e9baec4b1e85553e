// Fingerprinting a whole library as the main window does when it is first shown (GameLibrary's
// scanMissing over every game, with the executable choice of the library scan), at 200 games and at
// 2,000 games; and the longest gap between ticks of a 1 ms main-thread timer while the 2,000 run.
// The reference is ten times the 200-game run: work that grows with the library alone stays near
// 1, work that grows with its square (games.json rewritten after every game) does not.
// Goals: 2,000 games within 2x of 10 x 200 games, no main-thread gap above 16 ms.
//
// Each library is fingerprinted by a fresh process of this program (the library is one per
// process), in a fresh home; the 150 ms pause after each game is scaled down to 1 ms, the same for
// every game in both runs. Every game folder holds a small executable, ten modules and ten data
// files in two folders.
// Usage: BenchFingerprinting [runs]     (a child run: BenchFingerprinting --games N)

#include "BenchSupport.h"
#include "platform/Timing.h"
#include "prefix/BottleManager.h"
#include "steam/GameLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        qFatal("cannot create %s", qPrintable(path));
}

QList<SteamGame> makeGames(const QString& library, int count)
{
    QList<SteamGame> games;
    for (int id = 1; id <= count; ++id) {
        const QString dir = QStringLiteral("Game %1").arg(id);
        const QString game = library + QStringLiteral("/common/") + dir;
        makeFolder(game + QStringLiteral("/Binaries/Win64"));
        makeFolder(game + QStringLiteral("/Content/Paks"));
        BenchSupport::touch(game + QLatin1Char('/') + dir + QStringLiteral(".exe"), QByteArray("MZ") + QByteArray(4094, '\0'));
        for (int file = 0; file < 10; ++file)
            BenchSupport::touch(game + QStringLiteral("/Binaries/Win64/module%1.dll").arg(file), "MZ");
        for (int file = 0; file < 10; ++file)
            BenchSupport::touch(game + QStringLiteral("/Content/Paks/pak%1.pak").arg(file));
        games.append(SteamGame {QString::number(id * 10), QStringLiteral("Spiel %1").arg(id), game});
    }
    return games;
}

// One library of `count` games, fingerprinted in this process; prints "<ms> <longest gap ms>".
int child(int count)
{
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    QList<SteamGame> games = makeGames(home + QStringLiteral("/library"), count);
    Timing::setScale(1e-6); // the pause after each game: 1 ms

    QEventLoop loop;
    QElapsedTimer clock;
    bool done = false;
    GameLibrary& library = GameLibrary::shared(); // reads the (absent) games.json before the clock
    clock.start();
    BenchSupport::StallWatch stalls;
    auto scan = library.scanMissing(games, &BottleManager::mainExecutable).then([&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    const double gap = stalls.stop();
    if (library.fingerprints().size() != count)
        qFatal("only %lld of %d games fingerprinted", static_cast<long long>(library.fingerprints().size()), count);
    std::printf("%.3f %.3f\n", ms, gap);
    return 0;
}

struct Run {
    double ms = 0;
    double gap = 0;
};

Run runChild(int count)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QLatin1String(variable), home.path() + QLatin1Char('/') + QLatin1String(variable));
    environment.insert(QStringLiteral("HOME"), home.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--games"), QString::number(count)});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("the %d-game run failed: %s", count, process.readAllStandardError().constData());
    const QList<QByteArray> figures = process.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2)
        qFatal("the %d-game run printed no figures", count);
    return {figures.at(0).toDouble(), figures.at(1).toDouble()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--games"))
        return child(arguments.at(2).toInt());
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 3;

    std::vector<double> small;
    std::vector<double> large;
    double longestGap = 0;
    for (int round = 0; round < runs; ++round) {
        small.push_back(runChild(200).ms);
        const Run run = runChild(2000);
        large.push_back(run.ms);
        longestGap = std::max(longestGap, run.gap);
    }
    const double s = BenchSupport::median(small);
    const double l = BenchSupport::median(large);
    std::printf("fingerprinting, median of %d runs each\n  200 games          %9.1f ms\n"
                "  2,000 games        %9.1f ms\n  reference 10 x 200 %9.1f ms\n"
                "  ratio              %9.2f  (goal <= 2.00)\n  longest main-thread gap at 2,000 %6.1f ms  (goal <= 16)\n",
        runs, s, l, 10 * s, l / (10 * s), longestGap);
    return 0;
}
