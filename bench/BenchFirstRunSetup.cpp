// A newcomer's set-up with the build's engine archives and Debian's Wine: the first-run set-up
// (Rosetta check, both engines fetched from their built-in file:// sources, checked, unpacked and
// completed, the program prefix booted, its fonts copied and registered) and the play prefix's
// preparation that the main window asks for first, until both prefixes are usable.
// The floor is what no set-up can avoid: "tar -xf" of both engine archives, then "wineboot -u" of
// two fresh prefixes one after the other.
// Two runs of ours: "one after the other" (the Steam client switched off by the configuration, so
// the set-up leaves the play prefix to the main window, which prepares it afterwards) and "side by
// side" (the Steam client on: the set-up prepares the play prefix beside the program prefix).
// Goals: one after the other within 1.1x of the floor, side by side within 0.75x.
//
// Every run is a fresh process of this program in a fresh home, without a display (as Wine boots
// on a machine where its own window would not show).
// Usage: BenchFirstRunSetup [runs]     (child runs: BenchFirstRunSetup --floor | --setup sequential|parallel)

#include "BenchSupport.h"
#include "app/FirstRunSetup.h"
#include "engine/EngineManager.h"
#include "platform/Defaults.h"
#include "prefix/BottleManager.h"
#include "remote/RemoteConfig.h"

#include "support/Await.h"
#include "support/Engines.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int floorRun()
{
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    const QString engines = home + QStringLiteral("/engines");
    QDir().mkpath(engines);
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    QElapsedTimer clock;
    clock.start();
    for (const QString& archive : {TestSupport::stagingArchive(), TestSupport::wineCXArchive()}) {
        // As the set-up unpacks: ownership stays with the user.
        const QStringList arguments {
            QStringLiteral("-xf"), archive, QStringLiteral("-C"), engines, QStringLiteral("--no-same-owner")};
        if (!run(QStringLiteral("/usr/bin/tar"), arguments, inherited))
            qFatal("tar -xf %s failed", qPrintable(archive));
    }
    const QString wine = engines + QStringLiteral("/Wine Crossover 26.1.0.app/Contents/Resources/wine/bin/wine");
    if (!QFileInfo::exists(wine))
        qFatal("no wine in the unpacked game engine: %s", qPrintable(wine));
    QDir().mkpath(home + QStringLiteral("/Bottles")); // Wine makes the prefix, not the folders above it
    for (const QString& name : {QStringLiteral("Programs"), QStringLiteral("SteamGames")}) {
        QProcessEnvironment environment = inherited;
        environment.insert(QStringLiteral("WINEPREFIX"), home + QStringLiteral("/Bottles/") + name);
        environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
        if (!run(wine, {QStringLiteral("wineboot"), QStringLiteral("-u")}, environment))
            qFatal("wineboot -u failed");
    }
    std::printf("%.3f\n", clock.nsecsElapsed() / 1e6);
    // The servers the boots left behind go before the home is removed.
    for (const QString& name : {QStringLiteral("Programs"), QStringLiteral("SteamGames")}) {
        QProcessEnvironment environment = inherited;
        environment.insert(QStringLiteral("WINEPREFIX"), home + QStringLiteral("/Bottles/") + name);
        run(QStringLiteral("/usr/lib/wine/wineserver64"), {QStringLiteral("-k")}, environment);
    }
    return 0;
}

int setupRun(bool sideBySide)
{
    if (!sideBySide) {
        // The configuration switches the Steam client off: the set-up leaves the play prefix alone.
        const QJsonObject config {{QStringLiteral("schema"), 1},
            {QStringLiteral("funktionen"), QJsonObject {{QStringLiteral("steamClient"), false}}}};
        Defaults::shared().setData(QStringLiteral("config.cache"), QJsonDocument(config).toJson());
        Defaults::shared().setDate(QStringLiteral("config.cacheDate"), QDateTime::currentDateTimeUtc());
        RemoteConfig::shared().reloadForTesting();
    }
    FirstRunSetup& setup = FirstRunSetup::shared();
    QElapsedTimer clock;
    clock.start();
    // The steps as they pass, on standard error: where the time goes.
    QObject::connect(&setup, &FirstRunSetup::currentStepChanged, [&] {
        std::fprintf(stderr, "    %8.1f ms  step %s\n", clock.nsecsElapsed() / 1e6,
            qPrintable(FirstRunSetup::title(setup.currentStep())));
    });
    QObject::connect(&EngineManager::shared(), &EngineManager::statusMessageChanged, [&] {
        const QString message = EngineManager::shared().statusMessage();
        if (!message.isEmpty())
            std::fprintf(stderr, "    %8.1f ms  %s\n", clock.nsecsElapsed() / 1e6, qPrintable(message));
    });
    TestSupport::await(setup.run(), std::chrono::minutes(20));
    if (setup.failure())
        qFatal("the set-up failed: %s", qPrintable(*setup.failure()));
    std::fprintf(stderr, "    %8.1f ms  set-up done\n", clock.nsecsElapsed() / 1e6);
    // What the main window does first when it is shown.
    TestSupport::await(BottleManager::shared().ensurePlayHost(), std::chrono::minutes(20));
    const double ms = clock.nsecsElapsed() / 1e6;
    std::fprintf(stderr, "    %8.1f ms  play prefix ready\n", ms);
    for (const QString& prefix : {BottleManager::programHost(), BottleManager::playHost()}) {
        if (!QFileInfo::exists(prefix + QStringLiteral("/system.reg")))
            qFatal("%s was not booted", qPrintable(prefix));
    }
    std::printf("%.3f\n", ms);
    return 0;
}

double runChild(const QStringList& arguments)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QLatin1String(variable), home.path() + QLatin1Char('/') + QLatin1String(variable));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("the run %s failed", qPrintable(arguments.join(QLatin1Char(' '))));
    return process.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--floor"))
        return floorRun();
    if (arguments.value(1) == QLatin1String("--setup"))
        return setupRun(arguments.value(2) == QLatin1String("parallel"));
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 1;

    std::vector<double> floor;
    std::vector<double> sequential;
    std::vector<double> parallel;
    for (int round = 0; round < runs; ++round) {
        std::fprintf(stderr, "round %d: floor\n", round + 1);
        floor.push_back(runChild({QStringLiteral("--floor")}));
        std::fprintf(stderr, "round %d: one after the other\n", round + 1);
        sequential.push_back(runChild({QStringLiteral("--setup"), QStringLiteral("sequential")}));
        std::fprintf(stderr, "round %d: side by side\n", round + 1);
        parallel.push_back(runChild({QStringLiteral("--setup"), QStringLiteral("parallel")}));
    }
    const double f = BenchSupport::median(floor);
    const double s = BenchSupport::median(sequential);
    const double p = BenchSupport::median(parallel);
    std::printf("newcomer's set-up (engines and both prefixes), median of %d runs each\n"
                "  floor: tar -xf of both engines + 2 x wineboot -u  %9.1f ms\n"
                "  prefixes one after the other                      %9.1f ms  ratio %.2f  (goal <= 1.10)\n"
                "  prefixes side by side                             %9.1f ms  ratio %.2f  (goal <= 0.75)\n",
        runs, f, s, s / f, p, p / f);
    return 0;
}
