#include "engine/PrefixBooter.h"
#include "engine/QuillfernError.h"
#include "platform/PlatformError.h"
#include "platform/Timing.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <system_error>

namespace {

QStringList bootFailedFolders(const QString& parent)
{
    return QDir(parent).entryList({QStringLiteral("SteamGames-boot-failed-*")}, QDir::Dirs);
}

} // namespace

class TestPrefixBooter : public QObject
{
    Q_OBJECT

private slots:
    void fakeWine_data();
    void fakeWine();
    void inheritedOverridesAreKept_data();
    void inheritedOverridesAreKept();
    void missingWineIsALaunchError();
    void fileSystemErrorsCarryTheirReason_data();
    void fileSystemErrorsCarryTheirReason();
    void realWineBootsAFreshPrefix();
};

void TestPrefixBooter::fakeWine_data()
{
    QTest::addColumn<QString>("script");     // body of the fake wine; $WINEPREFIX is set
    QTest::addColumn<QString>("details");    // empty: boot succeeds
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("movedAside");
    QTest::addColumn<bool>("endsWithZero"); // wineboot ends in time with status 0
    QTest::addColumn<QStringList>("shutdown"); // the wineserver runs of each attempt
    // One-second looks take 50 ms, and the server gets 0.5 s to end; the 3-minute deadline takes
    // 3.6 s in the row that waits for it twice.
    QTest::addColumn<double>("scale");

    const QStringList interruptAndWait{QStringLiteral("wineserver -k2"), QStringLiteral("wineserver -w")};
    QTest::newRow("registry written right away")
        << "mkdir -p \"$WINEPREFIX\"; touch \"$WINEPREFIX/system.reg\"" << "" << 1 << 0 << true << interruptAndWait << 0.05;
    QTest::newRow("registry written some seconds after wineboot ended")
        << "mkdir -p \"$WINEPREFIX\"; (sleep 0.08; touch \"$WINEPREFIX/system.reg\") &" << "" << 1 << 0 << true
        << interruptAndWait << 0.05;
    QTest::newRow("registry written as the server ends, a while after the interrupt, as Wine does")
        << "mkdir -p \"$WINEPREFIX\"; touch \"$WINEPREFIX/.written-at-shutdown\"" << "" << 1 << 0 << true
        << interruptAndWait << 0.05;
    QTest::newRow("never writes the registry: one move, one retry")
        << "mkdir -p \"$WINEPREFIX\"" << "wineboot beendet, aber keine Registry geschrieben" << 2 << 1 << true
        << interruptAndWait << 0.05;
    QTest::newRow("server ignores the interrupt: killed after the limit, no registry")
        << "mkdir -p \"$WINEPREFIX\"; touch \"$WINEPREFIX/.written-at-shutdown\" \"$WINEPREFIX/.server-hangs\""
        << "wineboot beendet, aber keine Registry geschrieben" << 2 << 1 << true
        << interruptAndWait + QStringList{QStringLiteral("wineserver -k9")} << 0.05;
    QTest::newRow("hangs past the deadline")
        << "mkdir -p \"$WINEPREFIX\"; echo $$ >> \"$WINEPREFIX/../pids\"; trap '' TERM; while :; do sleep 0.05; done"
        << "wineboot nach 3 Minuten ohne Ergebnis abgebrochen" << 2 << 1 << false << interruptAndWait << 0.02;
    QTest::newRow("ends with a non-zero status although the registry exists")
        << "mkdir -p \"$WINEPREFIX\"; touch \"$WINEPREFIX/system.reg\"; exit 1"
        << "wineboot beendet, aber keine Registry geschrieben" << 2 << 1 << false << interruptAndWait << 0.05;
    QTest::newRow("fails before any prefix folder exists: no move")
        << "exit 3" << "wineboot beendet, aber keine Registry geschrieben" << 2 << 0 << false << interruptAndWait << 0.05;
}

void TestPrefixBooter::fakeWine()
{
    QFETCH(QString, script);
    QFETCH(QString, details);
    QFETCH(int, attempts);
    QFETCH(int, movedAside);
    QFETCH(bool, endsWithZero);
    QFETCH(QStringList, shutdown);
    QFETCH(double, scale);

    Timing::setScale(scale);
    QTemporaryDir dir;
    const QString bottles = dir.filePath(QStringLiteral("Bottles"));
    const QString prefix = bottles + QStringLiteral("/SteamGames");
    const QString calls = dir.filePath(QStringLiteral("calls"));
    // The boot brings up the prefix's server, which holds its lock for as long as it runs.
    const QString lock = dir.filePath(QStringLiteral("server.lock"));
    const QString wine = TestSupport::writeScript(
        dir.filePath(QStringLiteral("wine")),
        QStringLiteral("echo \"wine $*\" >> '%1'\ntouch '%2'\n%3\n").arg(calls, lock, script));
    // Like Wine's: the interrupt (-k2) makes the server end a moment later, writing the registry
    // (where the fake boot asked for it) before it lets go of its lock; -w waits for the lock; -k9
    // kills the server, which then writes nothing.
    const QString wineserver = TestSupport::writeScript(dir.filePath(QStringLiteral("wineserver")),
        QStringLiteral("echo \"wineserver $*\" >> '%1'\n"
                       "case \"$1\" in\n"
                       "-k2) [ -e \"$WINEPREFIX/.server-hangs\" ] && exit 0\n"
                       "     ( if [ -e \"$WINEPREFIX/.written-at-shutdown\" ]; then\n"
                       "         sleep 0.1; touch \"$WINEPREFIX/system.reg\"; sleep 0.1; fi\n"
                       "       rm -f '%2' ) & ;;\n"
                       "-w) while [ -e '%2' ]; do sleep 0.01; done ;;\n"
                       "-k9) rm -f '%2' ;;\n"
                       "esac\n")
            .arg(calls, lock));

    std::optional<QuillfernError> error;
    try {
        // The caller's work while the server runs leaves its mark in the same record.
        PrefixBooter::WhileServerRuns work = [calls]() -> QCoro::Task<> {
            QFile record(calls);
            if (record.open(QIODevice::Append))
                record.write("while the server runs\n");
            co_return;
        };
        TestSupport::await(PrefixBooter::boot(wine, wineserver, prefix, {{"WINEDEBUG", "-all"}},
                                              QStringLiteral("Die Windows-Umgebung"), work));
    } catch (const QuillfernError& e) {
        error = e;
    }

    if (details.isEmpty()) {
        QVERIFY2(!error, error ? qPrintable(error->message) : "");
        QVERIFY(QFileInfo::exists(prefix + QStringLiteral("/system.reg")));
        // The boot returns only once the server has ended, not as soon as the registry shows.
        QVERIFY(!QFileInfo::exists(lock));
    } else {
        QVERIFY(error);
        QCOMPARE(error->message, QStringLiteral("Die Windows-Umgebung konnte nicht angelegt werden — Wine ist beim "
                                                "Einrichten stehen geblieben."));
        QCOMPARE(error->details, std::optional<QString>(details));
        QCOMPARE(error->guideID, std::optional<QString>(QStringLiteral("umgebung-kaputt")));
        QVERIFY(!error->logName);
    }

    // Every attempt runs wineboot -u and then shuts the server down once and waits for its end;
    // the caller's work runs in between when wineboot ended with 0.
    QStringList expected;
    for (int i = 0; i < attempts; ++i) {
        expected << QStringLiteral("wine wineboot -u");
        if (endsWithZero)
            expected << QStringLiteral("while the server runs");
        expected << shutdown;
    }
    QCOMPARE(TestSupport::readText(calls).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);

    const QStringList moved = bootFailedFolders(bottles);
    QCOMPARE(moved.size(), movedAside);
    static const QRegularExpression uuidName(QStringLiteral(
        "^SteamGames-boot-failed-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    for (const QString& name : moved)
        QVERIFY2(uuidName.match(name).hasMatch(), qPrintable(name));

    // A stalled wineboot does not survive: the terminate request is followed by a kill.
    for (const QString& pid : TestSupport::readText(bottles + QStringLiteral("/pids")).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::isRunning(pid.toLongLong()), 5000);
}

void TestPrefixBooter::inheritedOverridesAreKept_data()
{
    QTest::addColumn<QString>("inherited"); // "-": no such variable
    QTest::addColumn<QString>("expected");

    QTest::newRow("none inherited") << "-" << "mscoree,mshtml=";
    QTest::newRow("inherited value kept first") << "d3d11=n,b" << "d3d11=n,b;mscoree,mshtml=";
}

void TestPrefixBooter::inheritedOverridesAreKept()
{
    QFETCH(QString, inherited);
    QFETCH(QString, expected);

    Timing::setScale(0.01);
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("Bottles/Programme"));
    const QString seen = dir.filePath(QStringLiteral("seen"));
    const QString wine = TestSupport::writeScript(
        dir.filePath(QStringLiteral("wine")),
        QStringLiteral("printf '%s|%s|%s' \"$WINEPREFIX\" \"$WINEDLLOVERRIDES\" \"${HOME-unset}\" > '%1'\n"
                       "mkdir -p \"$WINEPREFIX\" && touch \"$WINEPREFIX/system.reg\"\n")
            .arg(seen));
    const QString wineserver = TestSupport::writeScript(dir.filePath(QStringLiteral("wineserver")), QString());

    ProcessRunner::Environment env{{"WINEDEBUG", "-all"}};
    if (inherited != QLatin1String("-"))
        env.insert(QStringLiteral("WINEDLLOVERRIDES"), inherited);
    TestSupport::await(PrefixBooter::boot(wine, wineserver, prefix, env, QStringLiteral("Die Windows-Umgebung")));
    // The given environment is the whole environment: HOME of the test process is not passed on.
    QCOMPARE(TestSupport::readText(seen), prefix + QLatin1Char('|') + expected + QStringLiteral("|unset"));
}

void TestPrefixBooter::missingWineIsALaunchError()
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("Bottles/SteamGames"));
    bool threw = false;
    try {
        TestSupport::await(PrefixBooter::boot(dir.filePath(QStringLiteral("no-wine")), QStringLiteral("/bin/true"),
                                              prefix, {}, QStringLiteral("Die Windows-Umgebung")));
    } catch (const QuillfernError&) {
        QFAIL("a launch error is not a boot error");
    } catch (const std::exception&) {
        threw = true;
    }
    QVERIFY(threw);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("Bottles"))).isDir());
}

void TestPrefixBooter::fileSystemErrorsCarryTheirReason_data()
{
    QTest::addColumn<QString>("prefixName"); // inside the test's folder
    QTest::addColumn<QString>("blockingFile"); // a plain file put in the way, or empty
    QTest::addColumn<QString>("expected"); // the start of the error text, before the reason
    QTest::addColumn<int>("reason"); // the errno whose text the error ends with

    QTest::newRow("parent folder cannot be made: a file is in its way")
        << "Bottles/Spiele/SteamGames"
        << "Bottles"
        << "/Bottles/Spiele: Der Ordner kann nicht angelegt werden (" << ENOTDIR;
    // The name with its "-boot-failed-<UUID>" suffix is longer than a file name may be.
    QTest::newRow("failed prefix cannot be moved aside")
        << "Bottles/" + QString(220, QLatin1Char('p')) << ""
        << "/Bottles/" + QString(220, QLatin1Char('p')) + " kann nicht nach " << ENAMETOOLONG;
}

void TestPrefixBooter::fileSystemErrorsCarryTheirReason()
{
    QFETCH(QString, prefixName);
    QFETCH(QString, blockingFile);
    QFETCH(QString, expected);
    QFETCH(int, reason);

    Timing::setScale(0.01);
    QTemporaryDir dir;
    if (!blockingFile.isEmpty())
        TestSupport::writeFile(dir.filePath(blockingFile), "no folder");
    // Makes the prefix but never a registry, so the first attempt fails.
    const QString wine
        = TestSupport::writeScript(dir.filePath(QStringLiteral("wine")), QStringLiteral("mkdir -p \"$WINEPREFIX\"\n"));
    const QString wineserver = TestSupport::writeScript(dir.filePath(QStringLiteral("wineserver")), QString());

    std::optional<QString> text;
    try {
        TestSupport::await(
            PrefixBooter::boot(wine, wineserver, dir.filePath(prefixName), {}, QStringLiteral("Die Windows-Umgebung")));
    } catch (const PlatformError& e) {
        text = e.text();
    }
    QVERIFY(text);
    const QString systemText = QString::fromLocal8Bit(std::generic_category().message(reason));
    QVERIFY2(text->startsWith(dir.path() + expected), qPrintable(*text));
    QVERIFY2(text->endsWith(QStringLiteral("(%1).").arg(systemText)), qPrintable(*text));
}

void TestPrefixBooter::realWineBootsAFreshPrefix()
{
    Timing::setScale(1.0);
    QTemporaryDir dir;
    // The game engine as the set-up unpacks it, started through its own bin/wine and bin/wineserver.
    QVERIFY(TestSupport::installEngines(dir.path()));
    const QString engine = dir.filePath(QStringLiteral("WineCX/Wine Crossover 26.1.0.app/Contents/Resources/wine/bin/"));
    const QString prefix = dir.filePath(QStringLiteral("Bottles/SteamGames"));
    ProcessRunner::Environment env{{"WINEDEBUG", "-all"},
                                   {"HOME", TestSupport::PrivateHome::path()},
                                   {"PATH", QStringLiteral("/usr/bin:/bin")}};
    // A registry value written while the boot's server still runs, as the font registration does.
    const QString wine = engine + QStringLiteral("wine");
    const ProcessRunner::Environment bootEnv = PrefixBooter::bootEnvironment(env, prefix);
    PrefixBooter::WhileServerRuns work = [wine, bootEnv]() -> QCoro::Task<> {
        const QStringList arguments{QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKLM\\Software\\Quillfern"),
            QStringLiteral("/v"), QStringLiteral("Probe"), QStringLiteral("/d"), QStringLiteral("Eins"), QStringLiteral("/f")};
        const std::optional<ProcessRunner::Environment> environment = bootEnv;
        co_await ProcessRunner::run(wine, arguments, environment, std::nullopt, std::nullopt, 120.0);
    };
    TestSupport::await(PrefixBooter::boot(wine, engine + QStringLiteral("wineserver"), prefix, env,
                                          QStringLiteral("Die Windows-Umgebung"), work));
    QVERIFY(QFileInfo(prefix + QStringLiteral("/system.reg")).size() > 0);
    // When the boot returns, the server has ended and written the registry, the work's value with it.
    const QByteArray registry = TestSupport::readBytes(prefix + QStringLiteral("/system.reg"));
    QVERIFY2(registry.contains("[Software\\\\Quillfern]"), "the work's key is missing");
    QVERIFY(registry.contains("\n\"Probe\"=\"Eins\"\n"));
    QVERIFY(QFileInfo(prefix + QStringLiteral("/drive_c/windows/system32")).isDir());
    QVERIFY(bootFailedFolders(dir.filePath(QStringLiteral("Bottles"))).isEmpty());
}

QUILLFERN_TEST_MAIN(TestPrefixBooter)
#include "TestPrefixBooter.moc"
