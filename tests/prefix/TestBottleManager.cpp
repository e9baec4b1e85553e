#include "prefix/BottleManager.h"

#include "doctor/FixJournal.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/SystemFonts.h"
#include "platform/Timing.h"
#include "prefix/KeyboardGuard.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

using Env = QMap<QString, QString>;
using Runs = QList<QStringList>; // per Wine run: WINEPREFIX, then the arguments

namespace {

const QString absent = QStringLiteral("<absent>");

QString dataRoot()
{
    return EngineManager::requireQuillfernDirectory();
}

// A game engine whose `bin/wine` records every run (its WINEPREFIX, then one argument per line,
// then "--") and prints the run's first value name, so the log shows which run wrote it. With
// `hang` it then waits until it is ended.
QString installRecordingWine(bool hang = false)
{
    const QString record = dataRoot() + QStringLiteral("/wine-runs.txt");
    QDir().mkpath(EngineManager::wineCXWineDirectory() + QStringLiteral("/bin"));
    TestSupport::writeScript(EngineManager::wineCXWine(),
        QStringLiteral("{ printf '%s\\n' \"$WINEPREFIX\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done;"
                       " printf -- '--\\n'; } >> '%1'\n"
                       "echo \"Lauf: $5\"\n%2exit 1\n")
            .arg(record, hang ? QStringLiteral("exec sleep 600\n") : QString()));
    return record;
}

Runs recordedRuns()
{
    Runs runs;
    QStringList run;
    for (const QString& line : TestSupport::readText(dataRoot() + QStringLiteral("/wine-runs.txt")).split(u'\n')) {
        if (line == QStringLiteral("--")) {
            runs.append(run);
            run.clear();
        } else if (!line.isEmpty() || !run.isEmpty()) {
            run.append(line);
        }
    }
    return runs;
}

QStringList registryWrite(const QString& prefix, const QString& key, const QString& name, const QString& data)
{
    return {prefix, QStringLiteral("reg"), QStringLiteral("add"), key, QStringLiteral("/v"), name, QStringLiteral("/t"),
        QStringLiteral("REG_SZ"), QStringLiteral("/d"), data, QStringLiteral("/f")};
}

const QString fontsKey = QStringLiteral("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");

Runs fontWrites(const QString& prefix)
{
    return {registryWrite(prefix, fontsKey, QStringLiteral("Tahoma Quillfern (TrueType)"),
                QStringLiteral("C:\\windows\\Fonts\\Tahoma.ttf")),
        registryWrite(prefix, fontsKey, QStringLiteral("Tahoma Bold Quillfern (TrueType)"),
            QStringLiteral("C:\\windows\\Fonts\\Tahoma Bold.ttf"))};
}

Runs ngxWrites(const QString& prefix)
{
    Runs runs;
    for (const char* vendor : {"NVIDIA Corporation", "Nvidia Corporation"})
        runs.append(
            registryWrite(prefix, QStringLiteral("HKLM\\SOFTWARE\\%1\\Global\\NGXCore").arg(QLatin1String(vendor)),
                QStringLiteral("FullPath"), QStringLiteral("C:\\windows\\system32")));
    return runs;
}

QString playHost()
{
    return dataRoot() + QStringLiteral("/Bottles/SteamGames");
}

QString system32()
{
    return playHost() + QStringLiteral("/drive_c/windows/system32");
}

} // namespace

// The prefix manager's environments and repairs on real files, with a recording stand-in for the
// game engine's `wine`.
class TestBottleManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bottlesDirIsCreatedWithTheDataRoot();
    void baseEnvironmentNamesPrefixEnginesAndShim();
    void inheritedVariables_data();
    void inheritedVariables();
    void d3dMetalSwitches_data();
    void d3dMetalSwitches();

    void installFonts_data();
    void installFonts();
    void fontRegistration_data();
    void fontRegistration();
    void ngxRegistration_data();
    void ngxRegistration();
    void hungRegistryWriteIsEndedAndTheNextStillRuns_data();
    void hungRegistryWriteIsEndedAndTheNextStillRuns();

    void repairMetalFXBridge_data();
    void repairMetalFXBridge();
    void repairStopsAtTheFirstFailure();
};

void TestBottleManager::init()
{
    TestSupport::PrivateHome::reset();
    // The build's resources hold the shim, so every environment carries it.
    KeyboardGuard::resetForTesting();
    QVERIFY(KeyboardGuard::library());
}

void TestBottleManager::cleanup()
{
    Paths::setResourcesDirectoryForTesting(std::nullopt);
    Paths::setApplicationSupportUnavailableForTesting(false);
    SystemFonts::setSupplementalDirectoryForTesting(std::nullopt);
    KeyboardGuard::resetForTesting();
    Timing::setScale(1.0);
}

void TestBottleManager::bottlesDirIsCreatedWithTheDataRoot()
{
    const QString root = *EngineManager::quillfernDirectory();
    QVERIFY(!QFileInfo::exists(root));
    QCOMPARE(BottleManager::bottlesDir(), root + QStringLiteral("/Bottles"));
    QVERIFY(QFileInfo(root + QStringLiteral("/Bottles")).isDir());

    Paths::setApplicationSupportUnavailableForTesting(true);
    QVERIFY_THROWS_EXCEPTION(QuillfernError, BottleManager::bottlesDir());
    // The environment never fails: without engines to name it leaves their path out.
    const Env environment = BottleManager::baseEnvironment(QStringLiteral("/p"));
    QCOMPARE(environment.value(QStringLiteral("WINEPREFIX")), QStringLiteral("/p"));
    QVERIFY(!environment.contains(QStringLiteral("DYLD_FALLBACK_LIBRARY_PATH")));
}

void TestBottleManager::baseEnvironmentNamesPrefixEnginesAndShim()
{
    const QString root = dataRoot();
    const QString prefix = root + QStringLiteral("/Bottles/SteamGames");
    const Env environment = BottleManager::baseEnvironment(prefix);

    QCOMPARE(environment.value(QStringLiteral("WINEPREFIX")), prefix);
    QCOMPARE(environment.value(QStringLiteral("WINEDEBUG")), QStringLiteral("-all"));
    QCOMPARE(environment.value(QStringLiteral("WINEMSYNC")), QStringLiteral("0"));
    QCOMPARE(environment.value(QStringLiteral("WINEESYNC")), QStringLiteral("1"));
    const QString cx = root + QStringLiteral("/WineCX/Wine Crossover 26.1.0.app/Contents/Resources/wine");
    QCOMPARE(environment.value(QStringLiteral("DYLD_FALLBACK_LIBRARY_PATH")),
        cx + QStringLiteral("/lib/external:") + cx + QStringLiteral("/lib:") + root
            + QStringLiteral("/Wine Staging.app/Contents/Resources/wine/lib"));
    const QString shim = *KeyboardGuard::library();
    QCOMPARE(environment.value(QStringLiteral("DYLD_INSERT_LIBRARIES")), shim);
    QVERIFY(environment.value(QStringLiteral("LD_PRELOAD")).endsWith(shim));

    // Two prefixes: the same environment but for WINEPREFIX.
    Env other = BottleManager::baseEnvironment(root + QStringLiteral("/Bottles/Programs"));
    QCOMPARE(other.value(QStringLiteral("WINEPREFIX")), root + QStringLiteral("/Bottles/Programs"));
    other.insert(QStringLiteral("WINEPREFIX"), prefix);
    QCOMPARE(other, environment);
}

// How variables the app was started with reach the two environments.
void TestBottleManager::inheritedVariables_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("inherited");
    QTest::addColumn<bool>("withShim");
    QTest::addColumn<QString>("inBase");
    QTest::addColumn<QString>("inCx");

    QTest::newRow("WINEDEBUG of the user is replaced") << "WINEDEBUG"
                                                       << "+relay" << true << "-all"
                                                       << "-all";
    QTest::newRow("WINEDLLOVERRIDES survives the base, not the graphics environment")
        << "WINEDLLOVERRIDES"
        << "d3d11=n" << true << "d3d11=n"
        << "GameOverlayRenderer64=;GameOverlayRenderer=";
    QTest::newRow("other inherited variables stay") << "QUILLFERN_PROBE"
                                                    << "eins" << true << "eins"
                                                    << "eins";
    QTest::newRow("an inserted library of the app is dropped") << "DYLD_INSERT_LIBRARIES"
                                                               << "/opt/debug.so" << false << absent << absent;
    QTest::newRow("development variables are dropped") << "MTL_DEBUG_LAYER"
                                                       << "1" << true << absent << absent;
}

void TestBottleManager::inheritedVariables()
{
    QFETCH(QString, name);
    QFETCH(QString, inherited);
    QFETCH(bool, withShim);
    QFETCH(QString, inBase);
    QFETCH(QString, inCx);
    QTemporaryDir emptyResources;
    if (!withShim) {
        Paths::setResourcesDirectoryForTesting(emptyResources.path());
        KeyboardGuard::resetForTesting();
    }
    const QByteArray variable = name.toUtf8();
    qputenv(variable.constData(), inherited.toUtf8());
    const Env base = BottleManager::baseEnvironment(QStringLiteral("/p"));
    const Env cx = BottleManager::cxEnvironment(QStringLiteral("/p"), std::nullopt);
    qunsetenv(variable.constData());

    QCOMPARE(base.value(name, absent), inBase);
    QCOMPARE(cx.value(name, absent), inCx);
    QCOMPARE(cx.value(QStringLiteral("ROSETTA_ADVERTISE_AVX")), QStringLiteral("1"));
}

void TestBottleManager::d3dMetalSwitches_data()
{
    QTest::addColumn<QString>("storedBackend"); // empty: nothing stored
    QTest::addColumn<bool>("imported");
    QTest::addColumn<bool>("switchedOn");

    QTest::newRow("D3DMetal imported, nothing stored") << "" << true << true;
    QTest::newRow("D3DMetal imported, wined3d chosen") << "wined3d" << true << false;
    QTest::newRow("D3DMetal chosen but not imported") << "d3dMetal" << false << false;
    QTest::newRow("nothing imported, nothing stored") << "" << false << false;
}

void TestBottleManager::d3dMetalSwitches()
{
    QFETCH(QString, storedBackend);
    QFETCH(bool, imported);
    QFETCH(bool, switchedOn);
    if (!storedBackend.isEmpty())
        Defaults::shared().setString(QStringLiteral("perf.backend"), storedBackend);
    const QString library = EngineManager::wineCXExternalDirectory() + QStringLiteral("/libd3dshared.dylib");
    if (imported)
        TestSupport::writeFile(library, "d3d");

    const Env cx = BottleManager::cxEnvironment(QStringLiteral("/p"), QStringLiteral("620"));
    QCOMPARE(cx.value(QStringLiteral("CX_ACTIVE_GRAPHICS_BACKEND"), absent),
        switchedOn ? QStringLiteral("d3dmetal") : absent);
    QCOMPARE(cx.value(QStringLiteral("CX_APPLEGPTK_LIBD3DSHARED_PATH"), absent), switchedOn ? library : absent);
    QVERIFY(
        !BottleManager::baseEnvironment(QStringLiteral("/p")).contains(QStringLiteral("CX_ACTIVE_GRAPHICS_BACKEND")));
}

// Font files by where they came from: "system", "engine", "kept" (there before) or absent.
using Origins = QMap<QString, QString>;

void TestBottleManager::installFonts_data()
{
    QTest::addColumn<bool>("systemFolder");
    QTest::addColumn<QStringList>("systemFonts");
    QTest::addColumn<bool>("engineFonts");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<Origins>("expected");

    const QStringList all {"Arial.ttf", "Arial Bold.ttf", "Arial Italic.ttf", "Tahoma.ttf", "Tahoma Bold.ttf",
        "Verdana.ttf", "Verdana Bold.ttf", "Times New Roman.ttf", "Courier New.ttf", "Georgia.ttf", "Trebuchet MS.ttf"};
    Origins allFromSystem;
    for (const QString& name : all)
        allFromSystem.insert(name, "system");

    QTest::newRow("no system fonts: Tahoma from the engine")
        << false << QStringList {} << true << QStringList {}
        << Origins {{"Tahoma.ttf", "engine"}, {"Tahoma Bold.ttf", "engine"}};
    QTest::newRow("system Tahoma wins, Tahoma Bold from the engine")
        << true << QStringList {"Tahoma.ttf", "Arial.ttf", "Comic Sans MS.ttf"} << true << QStringList {}
        << Origins {{"Tahoma.ttf", "system"}, {"Arial.ttf", "system"}, {"Tahoma Bold.ttf", "engine"}};
    QTest::newRow("all system fonts") << true << all << true << QStringList {} << allFromSystem;
    Origins kept = allFromSystem;
    kept.insert("Tahoma.ttf", "kept");
    kept.insert("Georgia.ttf", "kept");
    kept.insert("Other.ttf", "kept");
    QTest::newRow("fonts already in the prefix are never replaced")
        << true << all << true << QStringList {"Tahoma.ttf", "Georgia.ttf", "Other.ttf"} << kept;
    QTest::newRow("neither system nor engine fonts") << true << QStringList {} << false << QStringList {} << Origins {};
}

void TestBottleManager::installFonts()
{
    QFETCH(bool, systemFolder);
    QFETCH(QStringList, systemFonts);
    QFETCH(bool, engineFonts);
    QFETCH(QStringList, existing);
    QFETCH(Origins, expected);

    QTemporaryDir system;
    if (systemFolder)
        SystemFonts::setSupplementalDirectoryForTesting(system.path());
    for (const QString& name : systemFonts)
        TestSupport::writeFile(system.filePath(name), "system");
    if (engineFonts) {
        const QString folder = EngineManager::wineCXWineDirectory() + QStringLiteral("/share/wine/fonts/");
        TestSupport::writeFile(folder + QStringLiteral("tahoma.ttf"), "engine");
        TestSupport::writeFile(folder + QStringLiteral("tahomabd.ttf"), "engine");
    }
    const QString prefix = dataRoot() + QStringLiteral("/Bottles/Programs");
    const QString fonts = prefix + QStringLiteral("/drive_c/windows/Fonts");
    for (const QString& name : existing)
        TestSupport::writeFile(fonts + QLatin1Char('/') + name, "kept");

    BottleManager::installFonts(prefix);

    Origins found;
    for (const QString& name : QDir(fonts).entryList(QDir::Files))
        found.insert(name, TestSupport::readText(fonts + QLatin1Char('/') + name));
    QCOMPARE(found, expected);
}

void TestBottleManager::fontRegistration_data()
{
    QTest::addColumn<QByteArray>("registry"); // empty: no system.reg
    QTest::addColumn<bool>("writes");

    QTest::newRow("registered prefix: Wine is not started") << QByteArray(
        "WINE REGISTRY Version 2\n\"Tahoma Quillfern (TrueType)\"=\"C:\\\\windows\\\\Fonts\\\\Tahoma.ttf\"\n")
                                                            << false;
    QTest::newRow("no system.reg: both values are written") << QByteArray() << true;
    QTest::newRow("system.reg without the values") << QByteArray("WINE REGISTRY Version 2\n") << true;
    QTest::newRow("system.reg that is not UTF-8 counts as unreadable")
        << QByteArray("\xff\xfe Tahoma Quillfern (TrueType)") << true;
}

void TestBottleManager::fontRegistration()
{
    QFETCH(QByteArray, registry);
    QFETCH(bool, writes);
    installRecordingWine();
    const QString prefix = dataRoot() + QStringLiteral("/Bottles/Programs");
    if (!registry.isEmpty())
        TestSupport::writeFile(prefix + QStringLiteral("/system.reg"), registry);

    TestSupport::await(BottleManager::registerFixedFonts(prefix));

    QCOMPARE(recordedRuns(), writes ? fontWrites(prefix) : Runs {});
    if (writes) // both runs log to "fonts": the file keeps the second one's output
        QCOMPARE(TestSupport::readText(EngineManager::logFile(QStringLiteral("fonts"))),
            QStringLiteral("Lauf: Tahoma Bold Quillfern (TrueType)\n"));
}

void TestBottleManager::ngxRegistration_data()
{
    QTest::addColumn<bool>("bridgeInPrefix");
    QTest::newRow("no nvngx.dll in the play prefix: Wine is not started") << false;
    QTest::newRow("nvngx.dll present: both vendor spellings, NVIDIA first") << true;
}

void TestBottleManager::ngxRegistration()
{
    QFETCH(bool, bridgeInPrefix);
    installRecordingWine();
    if (bridgeInPrefix)
        TestSupport::writeFile(system32() + QStringLiteral("/nvngx.dll"), "bridge");

    TestSupport::await(BottleManager::shared().registerNGXCore());

    QCOMPARE(recordedRuns(), bridgeInPrefix ? ngxWrites(playHost()) : Runs {});
    if (bridgeInPrefix)
        QCOMPARE(TestSupport::readText(EngineManager::logFile(QStringLiteral("ngx-registry"))),
            QStringLiteral("Lauf: FullPath\n"));
}

void TestBottleManager::hungRegistryWriteIsEndedAndTheNextStillRuns_data()
{
    QTest::addColumn<bool>("fonts");
    QTest::newRow("font registration") << true;
    QTest::newRow("NGX registration") << false;
}

void TestBottleManager::hungRegistryWriteIsEndedAndTheNextStillRuns()
{
    QFETCH(bool, fonts);
    installRecordingWine(true);
    // 60 s per run become 0.6 s.
    Timing::setScale(0.01);
    TestSupport::writeFile(system32() + QStringLiteral("/nvngx.dll"), "bridge");

    if (fonts)
        TestSupport::await(BottleManager::registerFixedFonts(playHost()));
    else
        TestSupport::await(BottleManager::shared().registerNGXCore());

    QCOMPARE(recordedRuns(), fonts ? fontWrites(playHost()) : ngxWrites(playHost()));
}

// Library names per place: "engine" (the engine's copy), "old" (the prefix's earlier file), or
// absent.
using Files = QMap<QString, QString>;

void TestBottleManager::repairMetalFXBridge_data()
{
    QTest::addColumn<Files>("engine");
    QTest::addColumn<Files>("prefix");
    QTest::addColumn<Files>("expected");
    QTest::addColumn<QStringList>("journalNotes"); // newest first

    QTest::newRow("both in the engine, none in the prefix: copied, nothing journalled")
        << Files {{"nvngx.dll", "engine"}, {"nvapi64.dll", "engine"}} << Files {}
        << Files {{"nvngx.dll", "engine"}, {"nvapi64.dll", "engine"}} << QStringList {};
    QTest::newRow("both in the prefix: journalled, then replaced even when the same")
        << Files {{"nvngx.dll", "engine"}, {"nvapi64.dll", "engine"}}
        << Files {{"nvngx.dll", "old"}, {"nvapi64.dll", "engine"}}
        << Files {{"nvngx.dll", "engine"}, {"nvapi64.dll", "engine"}}
        << QStringList {"nvapi64.dll im Prefix ersetzt", "nvngx.dll im Prefix ersetzt"};
    QTest::newRow("engine without nvapi64.dll: the prefix's own stays")
        << Files {{"nvngx.dll", "engine"}} << Files {{"nvngx.dll", "old"}, {"nvapi64.dll", "old"}}
        << Files {{"nvngx.dll", "engine"}, {"nvapi64.dll", "old"}} << QStringList {"nvngx.dll im Prefix ersetzt"};
    QTest::newRow("engine without either: gptk-import error, prefix untouched")
        << Files {} << Files {{"nvngx.dll", "old"}} << Files {{"nvngx.dll", "old"}} << QStringList {};
}

void TestBottleManager::repairMetalFXBridge()
{
    QFETCH(Files, engine);
    QFETCH(Files, prefix);
    QFETCH(Files, expected);
    QFETCH(QStringList, journalNotes);
    const QString source = EngineManager::wineCXWindowsDirectory();
    QDir().mkpath(source);
    for (auto it = engine.cbegin(); it != engine.cend(); ++it)
        TestSupport::writeFile(source + QLatin1Char('/') + it.key(), it.value().toUtf8());
    for (auto it = prefix.cbegin(); it != prefix.cend(); ++it)
        TestSupport::writeFile(system32() + QLatin1Char('/') + it.key(), it.value().toUtf8());
    FixJournal& journal = FixJournal::shared();
    const qsizetype entriesBefore = journal.entries().size();

    if (engine.isEmpty()) {
        try {
            BottleManager::shared().repairMetalFXBridge();
            QFAIL("the repair did not fail");
        } catch (const QuillfernError& error) {
            QCOMPARE(error.message,
                QStringLiteral("Im Wine-Baum liegen die Brückendateien nicht — bitte erst das Game Porting Toolkit "
                               "importieren."));
            QCOMPARE(error.guideID, std::optional<QString>(QStringLiteral("gptk-import")));
            QCOMPARE(error.details, std::nullopt);
            QCOMPARE(error.logName, std::nullopt);
        }
    } else {
        BottleManager::shared().repairMetalFXBridge();
    }

    Files found;
    for (const QString& name : QDir(system32()).entryList(QDir::Files))
        found.insert(name, TestSupport::readText(system32() + QLatin1Char('/') + name));
    QCOMPARE(found, expected);

    const QList<FixJournal::Entry> added = journal.entries().mid(0, journal.entries().size() - entriesBefore);
    QStringList notes;
    for (const FixJournal::Entry& entry : added) {
        notes.append(entry.summary);
        QCOMPARE(entry.remedyID, QStringLiteral("nvngx-stub"));
        // The kept copy holds what the prefix had before.
        const auto* replaced = std::get_if<FixJournal::Replaced>(&entry.operation);
        QVERIFY(replaced);
        const QString name = QFileInfo(replaced->path).fileName();
        QCOMPARE(replaced->path, system32() + QLatin1Char('/') + name);
        QCOMPARE(TestSupport::readText(replaced->backup), prefix.value(name));
    }
    QCOMPARE(notes, journalNotes);
}

void TestBottleManager::repairStopsAtTheFirstFailure()
{
    const QString source = EngineManager::wineCXWindowsDirectory();
    TestSupport::writeFile(source + QStringLiteral("/nvngx.dll"), "engine");
    TestSupport::writeFile(source + QStringLiteral("/nvapi64.dll"), "engine");
    // A folder where the library belongs cannot be kept as a backup.
    TestSupport::writeFile(system32() + QStringLiteral("/nvngx.dll/inhalt"), "old");
    TestSupport::writeFile(system32() + QStringLiteral("/nvapi64.dll"), "old");
    const qsizetype entriesBefore = FixJournal::shared().entries().size();

    QVERIFY_THROWS_EXCEPTION(std::exception, BottleManager::shared().repairMetalFXBridge());

    QCOMPARE(TestSupport::readText(system32() + QStringLiteral("/nvngx.dll/inhalt")), QStringLiteral("old"));
    QCOMPARE(TestSupport::readText(system32() + QStringLiteral("/nvapi64.dll")), QStringLiteral("old"));
    QCOMPARE(FixJournal::shared().entries().size(), entriesBefore);
}

QUILLFERN_TEST_MAIN(TestBottleManager)
#include "TestBottleManager.moc"
