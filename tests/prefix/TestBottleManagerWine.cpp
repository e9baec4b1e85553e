/*
 * Tests the prefix manager by letting it prepare Wine prefixes on disk and then reading the
 * results back from files, from `reg query` output and from the memory maps of a running process.
 * A test starts with private directories, installed engines and a booted prefix at the play prefix
 * path, so manager calls that take no path work on the prefix the test holds. Wine's server keeps
 * the registry in memory while it runs, so a test has to wait for the server to end before it
 * reads system.reg. Asynchronous manager calls and Wine runs go through `TestSupport::await`,
 * which keeps each test a straight sequence of steps.
 */
#include "prefix/BottleManager.h"

#include "engine/EngineManager.h"
#include "engine/ProcessRunner.h"
#include "prefix/KeyboardGuard.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/Files.h"
#include "support/ScopedDisplay.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>

namespace {

// Starts from an empty environment instead of the system one, so a child process sees the map's
// entries and inherits nothing from the test's own process. A variable removed from the map is
// therefore really absent in the child.
QProcessEnvironment processEnvironment(const BottleManager::Environment& map)
{
    QProcessEnvironment environment;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

// The section of a Wine registry file for `key` (written with doubled backslashes), empty when the
// key is missing.
QByteArray registrySection(const QByteArray& registry, const QByteArray& key)
{
    // The newline ties the match to the start of a line, and the closing bracket keeps a longer
    // key from matching: looking for `...\\Fonts` does not stop at `...\\Fonts\\Sub`.
    const qsizetype start = registry.indexOf("\n[" + key + "]");
    if (start < 0)
        return {};
    // Searching from `start + 1` steps over the newline that opens this section, which would
    // otherwise be found again. Wine leaves a blank line between sections, so the slice still ends
    // with the newline of its last value and a search for a whole line works there too. For the
    // last section, the length -1 takes everything to the end.
    const qsizetype next = registry.indexOf("\n[", start + 1);
    return registry.mid(start, next < 0 ? -1 : next - start);
}

} // namespace

// The environments and registry writes of the prefix manager with the real game engine (Debian's
// Wine) in a copy of a booted prefix placed as the play prefix.
class TestBottleManagerWine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs `initTestCase` once, but `init` and `cleanup` around every test and every data
    // row, so each row gets its own copy of the prefix.
    void initTestCase();
    void init();
    void cleanup();

    void fontValuesReachSystemReg();
    void ngxValuesAnswerRegQuery();
    void shimIsMappedInWineProcesses();
    void freshDataRootIsPreparedToTheLayout();
    void stalePrefixIsUpdatedWithoutADisplay_data();
    void stalePrefixIsUpdatedWithoutADisplay();

private:
    // Filled by `init` and emptied by `cleanup`. A test may empty it earlier to work without a
    // booted prefix, so it can already be null when `cleanup` resets it.
    std::unique_ptr<TestSupport::WinePrefix> m_prefix;
};

void TestBottleManagerWine::initTestCase()
{
    KeyboardGuard::resetForTesting();
    // A failure here skips all the tests, which is why the shim test can dereference `library()`
    // without checking it.
    QVERIFY2(KeyboardGuard::library(), "the build's resources hold no keyboard shim");
}

void TestBottleManagerWine::init()
{
    TestSupport::PrivateHome::reset();
    // The manager is one shared object that outlives a single test, so what it remembers about a
    // prepared play prefix must not carry over to the new directories.
    BottleManager::shared().forgetPlayHostPreparedForTesting();
    const QString root = EngineManager::requireQuillfernDirectory();
    QVERIFY(TestSupport::installEngines(root));
    // The path has to be the manager's own play prefix path, because `registerNGXCore()` and
    // `ensurePlayHost()` are not told which prefix to use.
    m_prefix = std::make_unique<TestSupport::WinePrefix>(BottleManager::bottlesDir() + QStringLiteral("/SteamGames"));
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->errorString()));
}

void TestBottleManagerWine::cleanup()
{
    // Has to come before the check below: once the copy is released, a directory still found at
    // that path is one the manager created.
    m_prefix.reset();
    // A play prefix the test booted itself: its Wine server ends with the test.
    const QString prefix = BottleManager::bottlesDir() + QStringLiteral("/SteamGames");
    if (QFileInfo::exists(prefix)) {
        const QStringList kill {QStringLiteral("-k")};
        const std::optional<ProcessRunner::Environment> environment = BottleManager::baseEnvironment(prefix);
        // An exception must not leave a Qt slot. The exit status is ignored as well, since a
        // server that has already ended is no reason to fail a test.
        try {
            TestSupport::await(ProcessRunner::run(
                EngineManager::wineCXWineserver(), kill, environment, std::nullopt, std::nullopt, 60.0));
        } catch (...) {
        }
    }
}

void TestBottleManagerWine::fontValuesReachSystemReg()
{
    const QString prefix = m_prefix->path();
    BottleManager::installFonts(prefix);
    // The font gets a new file name on the way, tahomabd.ttf to `Tahoma Bold.ttf`, while its bytes
    // have to stay the same.
    QCOMPARE(TestSupport::readBytes(prefix + QStringLiteral("/drive_c/windows/Fonts/Tahoma Bold.ttf")),
        TestSupport::readBytes(
            EngineManager::wineCXWineDirectory() + QStringLiteral("/share/wine/fonts/tahomabd.ttf")));

    TestSupport::await(BottleManager::registerFixedFonts(prefix));
    // Until the server has ended, system.reg may lack the values just written.
    QVERIFY(m_prefix->waitForServer());

    const QByteArray section = registrySection(TestSupport::readBytes(prefix + QStringLiteral("/system.reg")),
        "Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Fonts");
    // The registry file itself doubles each backslash, and the C++ literal doubles them once more.
    // The newlines at both ends make the whole line match, not just part of a value.
    QVERIFY2(section.contains("\n\"Tahoma Quillfern (TrueType)\"=\"C:\\\\windows\\\\Fonts\\\\Tahoma.ttf\"\n"),
        section.constData());
    QVERIFY2(section.contains("\n\"Tahoma Bold Quillfern (TrueType)\"=\"C:\\\\windows\\\\Fonts\\\\Tahoma Bold.ttf\"\n"),
        section.constData());

    // Registered now: the next call starts no Wine, so no log is written.
    const QString log = EngineManager::logFile(QStringLiteral("fonts"));
    // The removal has to succeed, which proves that the first call wrote the log. Only then does
    // its absence after the second call show that no Wine was started.
    QVERIFY(QFile::remove(log));
    TestSupport::await(BottleManager::registerFixedFonts(prefix));
    QVERIFY(!QFileInfo::exists(log));
}

void TestBottleManagerWine::ngxValuesAnswerRegQuery()
{
    const QString prefix = m_prefix->path();
    TestSupport::writeFile(prefix + QStringLiteral("/drive_c/windows/system32/nvngx.dll"), "bridge");

    TestSupport::await(BottleManager::shared().registerNGXCore());

    // The spellings differ only in case, and registry key names are compared without regard to
    // case, so both queries have to answer.
    for (const char* vendor : {"NVIDIA Corporation", "Nvidia Corporation"}) {
        const QString log = EngineManager::logFile(QStringLiteral("query"));
        const QStringList arguments {QStringLiteral("reg"), QStringLiteral("query"),
            QStringLiteral("HKLM\\SOFTWARE\\%1\\Global\\NGXCore").arg(QLatin1String(vendor)), QStringLiteral("/v"),
            QStringLiteral("FullPath")};
        const std::optional<ProcessRunner::Environment> environment = BottleManager::baseEnvironment(prefix);
        const int status = TestSupport::await(
            ProcessRunner::run(EngineManager::wineCXWine(), arguments, environment, log, std::nullopt, 120.0));
        // `reg query` ends with a non-zero status when the key or the value is missing.
        QCOMPARE(status, 0);
        const QString output = TestSupport::readText(log);
        QVERIFY2(output.contains(QStringLiteral("FullPath")) && output.contains(QStringLiteral("REG_SZ"))
                && output.contains(QStringLiteral("C:\\windows\\system32")),
            qPrintable(output));
    }
}

void TestBottleManagerWine::shimIsMappedInWineProcesses()
{
    const QString game = m_prefix->hostPath(QStringLiteral("C:\\Games\\Spiel.exe"));
    QVERIFY(TestSupport::WindowsPrograms::install(TestSupport::WindowsPrograms::game(), game));
    const QString shim = *KeyboardGuard::library();

    // Both rounds start the same game file and its record grows, so one command line is expected
    // after the first round and two after the second.
    for (const bool graphics : {false, true}) {
        BottleManager::Environment environment = graphics
            ? BottleManager::cxEnvironment(m_prefix->path(), QStringLiteral("620"))
            : BottleManager::baseEnvironment(m_prefix->path());
        // Headless, and without Wine's Mono and Gecko prompts.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Appended, so that overrides already set by the manager stay in force. The empty right
        // side disables both libraries.
        environment.insert(QStringLiteral("WINEDLLOVERRIDES"),
            environment.value(QStringLiteral("WINEDLLOVERRIDES")) + QStringLiteral(";mscoree,mshtml="));

        QProcess wine;
        wine.setProcessEnvironment(processEnvironment(environment));
        wine.setStandardOutputFile(QProcess::nullDevice());
        wine.setStandardErrorFile(QProcess::nullDevice());
        wine.start(EngineManager::wineCXWine(), {game, QStringLiteral("--stay=600")});
        QVERIFY(wine.waitForStarted());
        // Once the game has recorded its start, the process is the Windows program itself.
        QTRY_COMPARE_WITH_TIMEOUT(
            TestSupport::WindowsPrograms::recordedCommandLines(game).size(), graphics ? 2 : 1, 120000);
        // The maps exist only while the process lives, so the game must still be running at this
        // point.
        const QString maps = TestSupport::readText(QStringLiteral("/proc/%1/maps").arg(wine.processId()));
        // Checked before the shim, so that a shim mapped into some other process at this id cannot
        // pass for one in the game.
        QVERIFY2(maps.contains(QStringLiteral("Spiel.exe")), "the process is not the game");
        QVERIFY2(maps.contains(shim), qPrintable(shim));
        m_prefix->killAll();
        // The process has to be gone before the next round uses the same prefix and before `wine`
        // is destroyed.
        QVERIFY(wine.waitForFinished(30000));
    }
}

void TestBottleManagerWine::freshDataRootIsPreparedToTheLayout()
{
    // Gives up the booted copy, so the preparation has to create the prefix from nothing.
    m_prefix.reset();
    const QString prefix = BottleManager::bottlesDir() + QStringLiteral("/SteamGames");
    QVERIFY(!QFileInfo::exists(prefix));
    // The engine carries the DLSS bridge; a game left its data in the program prefix.
    TestSupport::writeFile(EngineManager::wineCXWindowsDirectory() + QStringLiteral("/nvngx.dll"), "bridge");
    // The system's paths name the profile "crossover", whoever runs the test.
    const QString profile = QStringLiteral("/drive_c/users/crossover");
    const QString gameData = BottleManager::programHost() + profile + QStringLiteral("/AppData/Roaming/MeinSpiel");
    QVERIFY(QDir().mkpath(gameData));

    TestSupport::await(BottleManager::shared().ensurePlayHost());

    QVERIFY(QFileInfo::exists(prefix + QStringLiteral("/system.reg")));
    QVERIFY(QFileInfo(prefix + QStringLiteral("/drive_c/windows/system32")).isDir());
    // Wine made the profile under that name, and it is the one the links go into.
    QCOMPARE(QDir(prefix + QStringLiteral("/drive_c/users"))
                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase),
        (QStringList {QStringLiteral("crossover"), QStringLiteral("Public")}));
    // `isDir()` follows links, so a folder may be a real directory or a link to one.
    for (const char* folder : {"AppData/Local", "AppData/Roaming", "Saved Games"})
        QVERIFY2(QFileInfo(prefix + profile + QLatin1Char('/') + QLatin1String(folder)).isDir(), folder);
    // The play prefix holds a link to the folder in the program prefix, so both prefixes see the
    // same game data.
    QCOMPARE(TestSupport::linkTarget(prefix + profile + QStringLiteral("/AppData/Roaming/MeinSpiel")), gameData);
    const QString fonts = prefix + QStringLiteral("/drive_c/windows/Fonts/");
    QVERIFY(QFileInfo::exists(fonts + QStringLiteral("Tahoma.ttf")));
    QVERIFY(QFileInfo::exists(fonts + QStringLiteral("Tahoma Bold.ttf")));
    QCOMPARE(
        TestSupport::readBytes(prefix + QStringLiteral("/drive_c/windows/system32/nvngx.dll")), QByteArray("bridge"));

    const std::optional<ProcessRunner::Environment> environment = BottleManager::baseEnvironment(prefix);
    const QString log = EngineManager::logFile(QStringLiteral("query"));
    const QStringList query {QStringLiteral("reg"), QStringLiteral("query"),
        QStringLiteral("HKLM\\SOFTWARE\\NVIDIA Corporation\\Global\\NGXCore"), QStringLiteral("/v"),
        QStringLiteral("FullPath")};
    QCOMPARE(TestSupport::await(
                 ProcessRunner::run(EngineManager::wineCXWine(), query, environment, log, std::nullopt, 120.0)),
        0);
    QVERIFY2(TestSupport::readText(log).contains(QStringLiteral("C:\\windows\\system32")),
        qPrintable(TestSupport::readText(log)));

    // `-w` returns once the prefix's server has ended, which puts the registry on disk. `m_prefix`
    // is null here, so its `waitForServer()` cannot be used.
    const QStringList wait {QStringLiteral("-w")};
    QCOMPARE(TestSupport::await(ProcessRunner::run(
                 EngineManager::wineCXWineserver(), wait, environment, std::nullopt, std::nullopt, 120.0)),
        0);
    const QByteArray section = registrySection(TestSupport::readBytes(prefix + QStringLiteral("/system.reg")),
        "Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Fonts");
    QVERIFY2(section.contains("\"Tahoma Quillfern (TrueType)\""), section.constData());
}

void TestBottleManagerWine::stalePrefixIsUpdatedWithoutADisplay_data()
{
    QTest::addColumn<bool>("playPrefix");
    // The value "current" is a marker, not file content: it leaves the stamp as the booted prefix
    // has it.
    QTest::addColumn<std::optional<QByteArray>>("stamp"); // none: the file is missing
    QTest::addColumn<bool>("updated");

    QTest::newRow("play prefix of an older engine") << true << std::optional<QByteArray>("1600000000\n") << true;
    QTest::newRow("play prefix without a stamp") << true << std::optional<QByteArray>() << true;
    QTest::newRow("current play prefix") << true << std::optional<QByteArray>("current") << false;
    QTest::newRow("program prefix of an older engine") << false << std::optional<QByteArray>("1600000000\n")
                                                       << true;
}

// Wine updates a prefix whose ".update-timestamp" differs from its wine.inf's time in the first Wine
// process that runs there, with its English "configuration is being updated" window over ours when
// that process has a display. The preparation does it first, without one.
void TestBottleManagerWine::stalePrefixIsUpdatedWithoutADisplay()
{
    QFETCH(bool, playPrefix);
    QFETCH(std::optional<QByteArray>, stamp);
    QFETCH(bool, updated);

    // Declared outside the `if`, so the program prefix lasts until the test returns, early
    // failures included.
    std::unique_ptr<TestSupport::WinePrefix> programPrefix;
    QString prefix = m_prefix->path();
    if (!playPrefix) {
        programPrefix = std::make_unique<TestSupport::WinePrefix>(BottleManager::programHost());
        QVERIFY2(programPrefix->isValid(), qPrintable(programPrefix->errorString()));
        prefix = programPrefix->path();
    }
    // The real engine records, before it starts, what each Wine run is, whether it has a display
    // and what the prefix's stamp holds then (Wine writes it with a Windows line end).
    const QString runs = EngineManager::requireQuillfernDirectory() + QStringLiteral("/wine-runs.txt");
    const QString engine = EngineManager::wineCXWine();
    // A line reads, for example, `wineboot keine 1600000000`: first argument, display, stamp.
    // `keine` stands for an unset or empty DISPLAY, `fehlt` for a stamp that cannot be read.
    // `exec` then hands over to the real Wine with all arguments unchanged.
    TestSupport::writeFile(engine,
        QStringLiteral("#!/bin/sh\n"
                       "stamp=$(tr -d '\\r' < \"$WINEPREFIX/.update-timestamp\" 2>/dev/null) || stamp=fehlt\n"
                       "printf '%s %s %s\\n' \"$1\" \"${DISPLAY:-keine}\" \"$stamp\" >> '%1'\n"
                       "exec '%2' \"$@\"\n")
            .arg(runs, TestSupport::WinePrefix::wine())
            .toUtf8());
    QVERIFY(QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QString current = QString::number(
        QFileInfo(QStringLiteral("/usr/share/wine/wine.inf")).lastModified().toSecsSinceEpoch());
    const QString stampFile = prefix + QStringLiteral("/.update-timestamp");
    QCOMPARE(TestSupport::readText(stampFile).trimmed(), current); // as Debian's Wine booted it
    if (!stamp)
        QVERIFY(QFile::remove(stampFile));
    else if (*stamp != "current")
        TestSupport::writeFile(stampFile, *stamp);

    // Puts a display into the test's own environment. Without it, `keine` in the record would not
    // show that the preparation took the display away.
    const TestSupport::ScopedDisplay display(":7", "wayland-7");

    TestSupport::await(playPrefix ? BottleManager::shared().ensurePlayHost()
                                  : BottleManager::shared().ensureProgramHost());

    QStringList wineRuns;
    for (const QString& line : TestSupport::readText(runs).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // `--version` only prints the version and does not open the prefix, so such runs say
        // nothing about the update.
        if (!line.startsWith(QStringLiteral("--version ")))
            wineRuns.append(line);
    }
    // The font registration runs Wine in the prefix after the update.
    QVERIFY2(wineRuns.size() >= (updated ? 2 : 1), qPrintable(wineRuns.join(QLatin1Char('\n'))));
    const QString stale = stamp ? QString::fromLatin1(stamp->trimmed()) : QStringLiteral("fehlt");
    // The update must be the very first run and must still see the old stamp. Taking it off the
    // list leaves the loop below with runs that may not be another `wineboot`.
    if (updated)
        QCOMPARE(wineRuns.takeFirst(), QStringLiteral("wineboot keine ") + stale);
    // Every other Wine run finds the prefix current, so Wine opens no window of its own there.
    for (const QString& run : std::as_const(wineRuns)) {
        QVERIFY2(!run.startsWith(QStringLiteral("wineboot ")), qPrintable(run));
        QVERIFY2(run.endsWith(QLatin1Char(' ') + current), qPrintable(run));
    }
    QCOMPARE(TestSupport::readText(stampFile).trimmed(), current);
}

// The class with `Q_OBJECT` is declared in a .cpp file, so its generated .moc has to be included
// here, after the declaration.
QUILLFERN_TEST_MAIN(TestBottleManagerWine)
#include "TestBottleManagerWine.moc"
