// The Steam library scan that the window repeats every 8 seconds, next to "find" over the same
// tree, in one run; and the longest gap between ticks of a 1 ms main-thread timer while the window's
// refresh runs. Goals: the first scan within 2x of find, no gap above 16 ms.
//
// What is compared: "find" lists every item of the tree (26 per game). The scan does less and other
// work: it lists each steamapps folder, reads each manifest and looks for one executable in each
// game folder, stopping at the first it finds (the top level for most games; every fifth game keeps
// its executable two folders down, so that the search goes down for it). The first scan reads all
// of that; the window's refresh of an unchanged library reads again only what changed, which here
// is nothing: it looks at the stamps of the steamapps folders, the manifests and the executables
// found before (the tree is aged an hour, as a library nobody touched since the last refresh).
// The tree: 500 manifests across three library folders (200 in the play prefix, 150 in an earlier
// prefix, 150 on a drive D that the play prefix's libraryfolders.vdf names), each with its game
// folder of 24 files.
// Usage: BenchLibraryScan [runs]

#include "BenchSupport.h"
#include "prefix/BottleManager.h"
#include "steam/SteamApp.h"
#include "steam/SteamLibraryScan.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        qFatal("cannot create %s", qPrintable(path));
}

QString steamApps(const QString& prefix)
{
    return prefix + QStringLiteral("/drive_c/Program Files (x86)/Steam/steamapps");
}

void makeGames(const QString& library, int first, int count)
{
    makeFolder(library);
    for (int id = first; id < first + count; ++id) {
        const QString dir = QStringLiteral("Game %1").arg(id);
        BenchSupport::touch(library + QStringLiteral("/appmanifest_%1.acf").arg(id),
            QStringLiteral("\"AppState\"\n{\n\t\"appid\"\t\t\"%1\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"Spiel "
                           "%1\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"%2\"\n\t\"SizeOnDisk\"\t\t"
                           "\"123456789\"\n}\n")
                .arg(id)
                .arg(dir)
                .toUtf8());
        const QString game = library + QStringLiteral("/common/") + dir;
        makeFolder(game + QStringLiteral("/Binaries/Win64"));
        makeFolder(game + QStringLiteral("/Content/Paks"));
        if (id % 5 == 0) {
            BenchSupport::touch(game + QStringLiteral("/UnityCrashHandler64.exe"), "MZ");
            BenchSupport::touch(game + QStringLiteral("/Binaries/Win64/Shipping-Win64.exe"), QByteArray(4096, 'x'));
        } else {
            BenchSupport::touch(game + QStringLiteral("/") + dir + QStringLiteral(".exe"), "MZ");
            BenchSupport::touch(game + QStringLiteral("/Binaries/Win64/unins000.exe"), "MZ");
        }
        for (int file = 0; file < 10; ++file)
            BenchSupport::touch(game + QStringLiteral("/Content/Paks/pak%1.pak").arg(file));
        for (int file = 0; file < 10; ++file)
            BenchSupport::touch(game + QStringLiteral("/Binaries/Win64/module%1.dll").arg(file));
    }
}

// Every item below the roots as last changed an hour ago.
void ageTree(const QStringList& roots)
{
    timespec times[2] {};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    for (const QString& root : roots) {
        QStringList paths {root};
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
        for (const QString& path : paths)
            utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
}

// A scan with nothing remembered, as the first refresh of a run makes it.
double timeFirstScan()
{
    QElapsedTimer clock;
    clock.start();
    SteamLibraryScan::ScanMemory nothingYet;
    const QList<SteamGame> games
        = SteamLibraryScan::scan(SteamApp::dataRoots(), &BottleManager::anyExecutable, &nothingYet);
    if (games.size() != 500)
        qFatal("the first scan found %lld games", static_cast<long long>(games.size()));
    return clock.nsecsElapsed() / 1e6;
}

// One refresh, awaited in the main loop while a 1 ms timer ticks; returns its time and the
// longest gap between ticks.
double timeRefresh(double* longestGap)
{
    QEventLoop loop;
    QElapsedTimer clock;
    bool done = false;
    clock.start();
    BenchSupport::StallWatch stalls;
    auto refresh = BottleManager::shared().refreshGames().then([&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    *longestGap = stalls.stop();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, QFile::encodeName(home.path() + QLatin1Char('/') + QLatin1String(variable)));
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 9;

    const QString bottles = home.path() + QStringLiteral("/XDG_DATA_HOME/Quillfern/Bottles");
    const QString play = bottles + QStringLiteral("/SteamGames");
    const QString driveD = home.path() + QStringLiteral("/DriveD");
    makeGames(steamApps(play), 1, 200);
    makeGames(steamApps(bottles + QStringLiteral("/Main")), 201, 150);
    makeGames(driveD + QStringLiteral("/SteamLibrary/steamapps"), 351, 150);
    makeFolder(play + QStringLiteral("/dosdevices"));
    if (!QFile::link(driveD, play + QStringLiteral("/dosdevices/d:")))
        qFatal("cannot link drive D");
    BenchSupport::touch(steamApps(play) + QStringLiteral("/libraryfolders.vdf"),
        "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\n\t}\n"
        "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\n\t}\n}\n");
    const QStringList tree {bottles, driveD};
    ageTree(tree);

    std::vector<double> find;
    std::vector<double> first;
    std::vector<double> refresh;
    double longestGap = 0;
    // One untimed round of each first, so that all read a warm cache (and the window's refresh
    // has read the library once).
    for (int round = -1; round < runs; ++round) {
        const double f = BenchSupport::timeFind(tree);
        const double s = timeFirstScan();
        double gap = 0;
        const double r = timeRefresh(&gap);
        if (round >= 0) {
            find.push_back(f);
            first.push_back(s);
            refresh.push_back(r);
            longestGap = std::max(longestGap, gap);
        }
    }
    const double f = BenchSupport::median(find);
    const double s = BenchSupport::median(first);
    const double r = BenchSupport::median(refresh);
    std::printf("%lld games listed, median of %d runs each\n  find over the whole tree        %8.1f ms\n"
                "  first scan (nothing remembered) %8.1f ms  ratio %.2f  (goal <= 2.00)\n"
                "  refresh of the unchanged library %7.1f ms  ratio %.2f\n"
                "  longest main-thread gap during the refresh %6.1f ms  (goal <= 16)\n",
        static_cast<long long>(BottleManager::shared().games().size()), runs, f, s, s / f, r, r / f, longestGap);
    return 0;
}
