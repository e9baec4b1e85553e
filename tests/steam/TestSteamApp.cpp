/*
 * Checks SteamApp from the outside: the paths it derives from the data root, the choice and
 * linking of a shared steamapps folder, the detection of running clients, the environment handed
 * to Wine, and the wait for a login line in the connection log. Most tests are table driven: a
 * _data function lists named rows, and the function of the same name lays out files for one row,
 * calls SteamApp and compares. SteamApp::shared(), the time scale and the availability switch in
 * Paths live as long as the process, so cleanup() puts them back after each row. Tests that shrink
 * the time scale do so before they start a wait.
 */
#include "steam/SteamApp.h"

#include "engine/EngineManager.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/Timing.h"
#include "platform/WineProfile.h"
#include "prefix/KeyboardGuard.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using Environment = SteamApp::Environment;
using TestSupport::linkTarget;
using TestSupport::makeLink;
using TestSupport::writeFile;

namespace {

// Begins with a slash and is appended directly to a prefix folder. It is spelled out here instead
// of being taken from SteamApp, so that the expected paths do not come from the code under test.
const QString steamInPrefix = QStringLiteral("/drive_c/Program Files (x86)/Steam");

// The result is dereferenced without a check. Tests therefore build their paths with it first and
// only then declare application support unavailable.
QString dataRoot()
{
    return *Paths::dataRoot();
}

QString legacyRoot()
{
    return *Paths::legacyDataRoot();
}

// "<root>/Bottles/<prefix>/drive_c/Program Files (x86)/Steam/steamapps"
QString steamApps(const QString& root, const QString& prefix)
{
    return root + "/Bottles/" + prefix + steamInPrefix + "/steamapps";
}

// A steamapps folder with `count` manifests.
void library(const QString& root, const QString& prefix, int count)
{
    const QString folder = steamApps(root, prefix);
    // A failing QVERIFY returns from this helper only. The test that called it is marked as failed
    // but runs on.
    QVERIFY(QDir().mkpath(folder));
    // Numbers start at 100, so a count of 3 writes appmanifest_100.acf to appmanifest_102.acf. A
    // count of 0 leaves an existing but empty steamapps folder, which is a case of its own in
    // sharedLibraryIsTheFullest().
    for (int i = 0; i < count; ++i)
        writeFile(folder + QString("/appmanifest_%1.acf").arg(100 + i), "\"AppState\"\n{\n}\n");
}

} // namespace

// Every Steam operation builds its paths from here; the library link decides which games the
// client sees, and replacing the wrong steamapps would hide a download in progress.
class TestSteamApp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pathsLieInThePlayPrefix();
    void dataRootsListTheCurrentRootFirst();
    void isInstalled_data();
    void isInstalled();
    void fileSize();
    void logTail_data();
    void logTail();
    void sharedLibraryIsTheFullest();
    void linkSharedLibrary_data();
    void linkSharedLibrary();
    void linkSharedLibraryLeavesALinkedSteamFolderAlone();
    void processRunningSeesOnlyThePlayPrefix();
    void environmentSelectsD3DMetalWheneverInstalled_data();
    void environmentSelectsD3DMetalWheneverInstalled();
    void environmentReplacesTheAppsOwnValues();
    void graphicsSignature_data();
    void graphicsSignature();
    void waitForLogin_data();
    void waitForLogin();
    void waitForLoginSinceMark_data();
    void waitForLoginSinceMark();
};

// Qt Test calls this before every test function and again before every data row, so no row finds
// the files of the one before.
void TestSteamApp::init()
{
    TestSupport::PrivateHome::reset();
}

// Qt Test calls this after a failed row too. Pending graphics values left in the shared SteamApp
// would otherwise override the environment that later tests expect, and a leftover time scale
// would change their limits.
void TestSteamApp::cleanup()
{
    Paths::setApplicationSupportUnavailableForTesting(false);
    SteamApp::shared().setPendingGraphics({});
    SteamApp::shared().setActivity(QString());
    Timing::setScale(1);
}

void TestSteamApp::pathsLieInThePlayPrefix()
{
    const QString p = dataRoot() + "/Bottles/SteamGames";
    const QString s = p + steamInPrefix;
    QCOMPARE(SteamApp::playPrefix(), p);
    QCOMPARE(SteamApp::steamFolder(), s);
    QCOMPARE(SteamApp::steamExe(), s + "/steam.exe");
    QCOMPARE(SteamApp::connectionLog(), s + "/logs/connection_log.txt");
    QCOMPARE(SteamApp::bootstrapLog(), s + "/logs/bootstrap_log.txt");
    QCOMPARE(SteamApp::steamApps(), s + "/steamapps");
    QCOMPARE(SteamApp::webHelperFolder(), s + "/bin/cef/cef.win64");
    QCOMPARE(SteamApp::steamConfig(), s + "/steam.cfg");
    QCOMPARE(SteamApp::crashMarker(), s + "/.crash");
    QCOMPARE(SteamApp::installedMarker(), s + "/package/steam_client_win32.installed");
    QCOMPARE(SteamApp::setupExe(), p + "/drive_c/SteamSetup.exe");
    // The Windows user folder is the one part that is not fixed text. It takes its name from
    // WineProfile, so the expectation holds for whichever account runs the test.
    QCOMPARE(SteamApp::htmlCache(), p + "/drive_c/users/" + WineProfile::userName() + "/AppData/Local/Steam/htmlcache");
    QCOMPARE(SteamApp::steamExeWin, "C:\\Program Files (x86)\\Steam\\steam.exe");
    // A question creates no folder.
    QVERIFY(!SteamApp::isInstalled());
    QVERIFY(!QFileInfo::exists(dataRoot() + "/Bottles"));
}

void TestSteamApp::dataRootsListTheCurrentRootFirst()
{
    // Asked from Qt and not from Paths, so the expected folders are found independently of the
    // code under test. cleanPath() removes doubled or trailing slashes that would make equal
    // folders compare as different strings.
    const QString support = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // Neither root exists yet; both are listed all the same, and neither is made.
    QCOMPARE(SteamApp::dataRoots(), (QStringList {support + "/Quillfern", support + "/Brix"}));
    QVERIFY(!QFileInfo::exists(support + "/Quillfern"));
    QVERIFY(!QFileInfo::exists(support + "/Brix"));

    // Without application support the list has to be empty. An entry built from a missing root
    // would be a path that callers go on to search.
    Paths::setApplicationSupportUnavailableForTesting(true);
    QCOMPARE(SteamApp::dataRoots(), QStringList {});
}

// The rows fix that the entry itself counts, whatever it is. QFileInfo::exists() follows links and
// reports false for a dangling one, so that check alone would fail the third row.
void TestSteamApp::isInstalled_data()
{
    QTest::addColumn<QString>("item"); // what lies at S/steam.exe
    QTest::addColumn<bool>("installed");

    QTest::newRow("the client's file") << "file" << true;
    QTest::newRow("a folder named steam.exe counts") << "folder" << true;
    QTest::newRow("a link whose target is gone counts") << "dangling link" << true;
    // An empty item matches none of the branches in isInstalled(), so nothing is created.
    QTest::newRow("nothing there") << "" << false;
    QTest::newRow("no data root") << "no data root" << false;
}

void TestSteamApp::isInstalled()
{
    QFETCH(QString, item);
    QFETCH(bool, installed);

    // Computed before the branches, because the last one takes the data root away.
    const QString exe = dataRoot() + "/Bottles/SteamGames" + steamInPrefix + "/steam.exe";
    if (item == "file")
        writeFile(exe, "MZ");
    else if (item == "folder")
        QVERIFY(QDir().mkpath(exe));
    else if (item == "dangling link")
        makeLink(dataRoot() + "/gone.exe", exe);
    else if (item == "no data root")
        Paths::setApplicationSupportUnavailableForTesting(true);
    QCOMPARE(SteamApp::isInstalled(), installed);
}

void TestSteamApp::fileSize()
{
    const QString log = dataRoot() + "/bootstrap_log.txt";
    // 1234 bytes are written and 1234 is expected back. A missing file and a folder both give 0,
    // although a folder has a size of its own in the file system; callers cannot tell these cases
    // from an empty log.
    writeFile(log, QByteArray(1234, 'x'));
    QCOMPARE(SteamApp::fileSize(log), 1234);
    QCOMPARE(SteamApp::fileSize(dataRoot() + "/missing.txt"), 0);
    QCOMPARE(SteamApp::fileSize(dataRoot()), 0);
}

void TestSteamApp::logTail_data()
{
    QTest::addColumn<QByteArray>("log"); // absent when empty
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("tail");

    QByteArray hundred;
    QStringList last40;
    for (int i = 1; i <= 100; ++i) {
        hundred += "line " + QByteArray::number(i) + "\n\n";
        if (i > 60)
            last40.append(QString("line %1").arg(i));
    }
    QTest::newRow("the last 40 of 100 lines, blank lines not counted") << hundred << 40 << last40.join('\n');
    QTest::newRow("fewer lines than asked: all of them") << QByteArray("a\nb\n") << 40 << "a\nb";
    // The breaks are CRLF, CR, vertical tab, form feed, U+2028 and LF. The lines that are not
    // blank are "a", " b ", "c", "d", "  e" and "f  ", and the last three are kept. Trimming
    // applies to the joined text and not to each line: "e" keeps its indent while "f" loses its
    // trailing spaces. The literal is split before the f because f is a hex digit and would be
    // read as part of the escape in front of it.
    QTest::newRow("every line break separates, the ends are trimmed") << QByteArray("a\r\n b \rc\vd\x0c  e\xe2\x80\xa8"
                                                                                    "f  \n")
                                                                      << 3 << "d\n  e\nf";
    QTest::newRow("not UTF-8: each bad byte is a replacement character")
        << QByteArray("ok\n\xff\xfe\n") << 40 << "ok\n\uFFFD\uFFFD";
    QTest::newRow("a missing log: nothing") << QByteArray() << 40 << "";
}

void TestSteamApp::logTail()
{
    QFETCH(QByteArray, log);
    QFETCH(int, lines);
    QFETCH(QString, tail);
    // An empty log in the table means that no file is written, which is how the last row tests a
    // missing log.
    if (!log.isEmpty())
        writeFile(EngineManager::logFile("steamapp"), log);
    // logTail() takes the bare log name, and EngineManager::logFile() gives the file behind it.
    // The test writes through the same function, so both sides meet at one path.
    QCOMPARE(SteamApp::logTail("steamapp", lines), tail);
}

void TestSteamApp::sharedLibraryIsTheFullest()
{
    QCOMPARE(SteamApp::sharedLibrary(SteamApp::dataRoots()), std::nullopt); // no Bottles at all
    library(dataRoot(), "SteamGames", 0);
    QCOMPARE(SteamApp::sharedLibrary(SteamApp::dataRoots()), std::nullopt); // no manifest anywhere

    // Three libraries with 3 manifests each. Main is expected: the current data root goes before
    // the legacy one although Alpha comes first by name, and Main goes before Zeta although Zeta
    // was created first.
    library(dataRoot(), "Zeta", 3);
    library(dataRoot(), "Main", 3);
    library(legacyRoot(), "Alpha", 3);
    QCOMPARE(SteamApp::sharedLibrary(SteamApp::dataRoots()), steamApps(dataRoot(), "Main"));

    // With 4 manifests against 3, the legacy library now wins. The order of the roots only settles
    // ties.
    library(legacyRoot(), "SteamCX", 4);
    QCOMPARE(SteamApp::sharedLibrary(SteamApp::dataRoots()), steamApps(legacyRoot(), "SteamCX"));

    // A link is some prefix's view of a library that is counted where it lies, however many
    // manifests it shows.
    library(dataRoot(), "Outside", 9);
    // The nine manifests move out of Bottles, so the folder itself is no longer a candidate and
    // can be reached only through the link made next. If links were followed, 9 would beat the 4
    // of SteamCX.
    QVERIFY(QFile::rename(steamApps(dataRoot(), "Outside"), dataRoot() + "/OutsideLibrary"));
    makeLink(dataRoot() + "/OutsideLibrary", steamApps(dataRoot(), "Linked"));
    QCOMPARE(SteamApp::sharedLibrary(SteamApp::dataRoots()), steamApps(legacyRoot(), "SteamCX"));
}

// The rows draw one line: a steamapps that holds nothing may be replaced, and one that holds or
// reaches something stays. Missing, an empty folder and a link to nowhere are on the first side; a
// single entry or a link to another existing folder is on the second.
void TestSteamApp::linkSharedLibrary_data()
{
    QTest::addColumn<QString>("before"); // what S/steamapps is
    QTest::addColumn<bool>("linked"); // whether it is the link to the shared library afterwards

    QTest::newRow("a missing steamapps is linked") << "missing" << true;
    QTest::newRow("an empty folder is replaced") << "empty folder" << true;
    QTest::newRow("a link to a deleted folder is replaced") << "dangling link" << true;
    // A relative target is resolved from the folder that contains the link, not from the working
    // directory of the process. Here "../gone" means a folder "gone" beside the Steam folder.
    QTest::newRow("a relative link to a deleted folder is replaced") << "relative dangling link" << true;
    QTest::newRow("a folder with one entry stays") << "folder with an entry" << false;
    QTest::newRow("a link to another existing folder stays") << "link elsewhere" << false;
    QTest::newRow("the right link stays as it is") << "right link" << true;
}

void TestSteamApp::linkSharedLibrary()
{
    QFETCH(QString, before);
    QFETCH(bool, linked);

    // Main is the only real folder with manifests in every row, so it is the shared library
    // throughout. The entry in the "folder with an entry" row is no manifest and does not compete
    // with it.
    library(dataRoot(), "Main", 2);
    const QString shared = steamApps(dataRoot(), "Main");
    const QString s = SteamApp::steamFolder();
    const QString l = s + "/steamapps";
    // Also makes the Steam folder a real folder that exists. The "missing" row matches no branch
    // below and so tests a client that lacks nothing but its steamapps.
    writeFile(s + "/steam.exe", "MZ");
    if (before == "empty folder") {
        QVERIFY(QDir().mkpath(l));
    } else if (before == "folder with an entry") {
        // A partial download and no manifest, so counting manifests is not enough to decide
        // whether a folder may be replaced.
        writeFile(l + "/downloading/part.bin", "x");
    } else if (before == "dangling link") {
        makeLink(dataRoot() + "/gone", l);
    } else if (before == "relative dangling link") {
        makeLink("../gone", l);
    } else if (before == "link elsewhere") {
        QVERIFY(QDir().mkpath(dataRoot() + "/Elsewhere"));
        makeLink(dataRoot() + "/Elsewhere", l);
    } else if (before == "right link") {
        makeLink(shared, l);
    }
    // Read before the call, because the rows where the link has to stay compare against it
    // afterwards.
    const QString targetBefore = linkTarget(l);

    SteamApp::linkSharedLibrary();

    if (linked) {
        // The first comparison checks the path stored in the link, the second that following it
        // really ends in the shared library.
        QCOMPARE(linkTarget(l), shared);
        QCOMPARE(QFileInfo(l).canonicalFilePath(), QFileInfo(shared).canonicalFilePath());
    } else {
        QCOMPARE(linkTarget(l), targetBefore);
        if (before == "folder with an entry")
            QVERIFY(QFileInfo::exists(l + "/downloading/part.bin"));
    }
}

// When the Steam folder is itself a link, creating steamapps through it would write into a folder
// outside the prefix. The check therefore looks into the target, where such a write would land.
void TestSteamApp::linkSharedLibraryLeavesALinkedSteamFolderAlone()
{
    library(dataRoot(), "Main", 2);
    QVERIFY(QDir().mkpath(dataRoot() + "/RealSteam"));
    makeLink(dataRoot() + "/RealSteam", SteamApp::steamFolder());
    SteamApp::linkSharedLibrary();
    QVERIFY(!QFileInfo::exists(dataRoot() + "/RealSteam/steamapps"));

    // Without a data root there is nothing to link and nothing fails.
    Paths::setApplicationSupportUnavailableForTesting(true);
    SteamApp::linkSharedLibrary();
}

// Each process is a sleep that shows a Windows command line, started in a folder of one prefix.
// The processes are added one at a time and stay alive, so each answer is given with the earlier
// ones still running, and the last change to true can only come from the client of the play
// prefix.
void TestSteamApp::processRunningSeesOnlyThePlayPrefix()
{
    const QString client = SteamApp::steamExeWin;
    // Both folders are made first, because the processes are started in them.
    QVERIFY(QDir().mkpath(SteamApp::steamFolder()));
    const QString other = dataRoot() + "/Bottles/Other" + steamInPrefix;
    QVERIFY(QDir().mkpath(other));

    // A client of another prefix does not count.
    auto elsewhere = TestSupport::startNamed(client, "/bin/sleep", {"60"}, other);
    QVERIFY(elsewhere->processId() > 0);
    QVERIFY(!TestSupport::await(SteamApp::processRunning(SteamApp::clientPattern)));

    // A web helper in the play prefix is not the client, but matches its own pattern.
    auto helper = TestSupport::startNamed("C:\\Program Files (x86)\\Steam\\bin\\cef\\cef.win64\\steamwebhelper.exe",
        "/bin/sleep", {"60"}, SteamApp::steamFolder());
    QVERIFY(helper->processId() > 0);
    QVERIFY(!TestSupport::await(SteamApp::processRunning(SteamApp::clientPattern)));
    QVERIFY(TestSupport::await(SteamApp::processRunning(SteamApp::webHelperPattern)));

    // The extra argument checks that the pattern accepts a client started with options and not
    // only the bare path.
    auto own = TestSupport::startNamed(client + " -silent", "/bin/sleep", {"60"}, SteamApp::steamFolder());
    QVERIFY(own->processId() > 0);
    QVERIFY(TestSupport::await(SteamApp::processRunning(SteamApp::clientPattern)));

    for (QProcess* process : {elsewhere.get(), helper.get(), own.get()}) {
        process->kill();
        QVERIFY(process->waitForFinished());
    }
}

// The stored setting is deliberately at odds with the library in the first and last rows. Only the
// presence of libd3dshared.dylib may decide.
void TestSteamApp::environmentSelectsD3DMetalWheneverInstalled_data()
{
    QTest::addColumn<bool>("d3dMetal"); // libd3dshared.dylib lies in the game engine
    QTest::addColumn<QString>("backend"); // the stored backend setting; empty: none

    QTest::newRow("without D3DMetal, whatever the setting") << false << "d3dMetal";
    QTest::newRow("with D3DMetal and no setting") << true << "";
    QTest::newRow("with D3DMetal, also when the setting is wined3d") << true << "wined3d";
}

void TestSteamApp::environmentSelectsD3DMetalWheneverInstalled()
{
    QFETCH(bool, d3dMetal);
    QFETCH(QString, backend);
    // The same string is the expected value of CX_APPLEGPTK_LIBD3DSHARED_PATH below, so the
    // variable has to name the very file whose presence was tested.
    const QString library = EngineManager::wineCXExternalDirectory() + "/libd3dshared.dylib";
    if (d3dMetal)
        writeFile(library, "dylib");
    if (!backend.isEmpty())
        Defaults::shared().setString("perf.backend", backend);

    const Environment environment = SteamApp::shared().environment();

    QCOMPARE(environment.value("WINEPREFIX"), dataRoot() + "/Bottles/SteamGames");
    QCOMPARE(environment.value("WINEDEBUG"), "-all");
    QCOMPARE(environment.value("WINEESYNC"), "1");
    QCOMPARE(environment.value("WINEMSYNC"), "0");
    QCOMPARE(environment.value("ROSETTA_ADVERTISE_AVX"), "1");
    // In WINEDLLOVERRIDES a DLL name with nothing after the equals sign is disabled, so Wine loads
    // neither of the two overlay libraries.
    QCOMPARE(environment.value("WINEDLLOVERRIDES"), "GameOverlayRenderer64=;GameOverlayRenderer=");
    // The fallback folders are searched from left to right: the engine's external libraries, then
    // its own, then those of Wine Staging. Another order could pick a different copy of a library
    // that exists in more than one of them.
    const QString engine = dataRoot() + "/WineCX/Wine Crossover 26.1.0.app/Contents/Resources/wine";
    QCOMPARE(environment.value("DYLD_FALLBACK_LIBRARY_PATH"),
        engine + "/lib/external:" + engine + "/lib:" + dataRoot() + "/Wine Staging.app/Contents/Resources/wine/lib");
    if (d3dMetal) {
        QCOMPARE(environment.value("CX_ACTIVE_GRAPHICS_BACKEND"), "d3dmetal");
        QCOMPARE(environment.value("CX_APPLEGPTK_LIBD3DSHARED_PATH"), library);
    } else {
        QVERIFY(!environment.contains("CX_ACTIVE_GRAPHICS_BACKEND"));
        QVERIFY(!environment.contains("CX_APPLEGPTK_LIBD3DSHARED_PATH"));
    }
    // With nothing pending, the client is always marked as started with the AVX advertisement.
    QVERIFY(SteamApp::graphicsSignature(environment).split(';').contains("ROSETTA_ADVERTISE_AVX=1"));
}

// Values set in the app's own process must not leak into Wine, and pending graphics values must
// override the ones SteamApp sets. The test plants a conflicting value for each case.
void TestSteamApp::environmentReplacesTheAppsOwnValues()
{
    const QStringList names {"WINEPREFIX", "WINEDEBUG", "DYLD_INSERT_LIBRARIES", "ROSETTA_ADVERTISE_AVX"};
    qputenv("WINEPREFIX", "/somewhere/else");
    qputenv("WINEDEBUG", "+all");
    qputenv("DYLD_INSERT_LIBRARIES", "/tools/libdebug.dylib");
    qputenv("ROSETTA_ADVERTISE_AVX", "0");
    SteamApp& steam = SteamApp::shared();
    // The environment is captured while the variables are set, and they are removed before the
    // first comparison. A failing QCOMPARE leaves the function at once and would otherwise hand
    // these values to the tests that follow.
    Environment environment = steam.environment();
    for (const QString& name : names)
        qunsetenv(name.toLatin1().constData());

    QCOMPARE(environment.value("WINEPREFIX"), SteamApp::playPrefix());
    QCOMPARE(environment.value("WINEDEBUG"), "-all");
    QCOMPARE(environment.value("ROSETTA_ADVERTISE_AVX"), "1");
    // A debugging library of the app's own never reaches Wine; the keyboard shim always does.
    KeyboardGuard::resetForTesting();
    // The shim is optional. Without one the expected value is an empty string, so the planted
    // library has to be gone in either case.
    const std::optional<QString> shim = KeyboardGuard::library();
    QCOMPARE(environment.value("DYLD_INSERT_LIBRARIES"), shim.value_or(QString()));

    // What the last game launch asked for wins over everything else.
    steam.setPendingGraphics({{"ROSETTA_ADVERTISE_AVX", "0"}, {"D3DM_MAX_FPS", "40"}, {"WINEDEBUG", "warn+all"}});
    // The environment is built anew on each call, so the pending values show only in this second
    // one. The signature afterwards holds two of the three: WINEDEBUG reaches Wine but is no
    // graphics variable.
    environment = steam.environment();
    QCOMPARE(environment.value("ROSETTA_ADVERTISE_AVX"), "0");
    QCOMPARE(environment.value("D3DM_MAX_FPS"), "40");
    QCOMPARE(environment.value("WINEDEBUG"), "warn+all");
    QCOMPARE(SteamApp::graphicsSignature(environment), "D3DM_MAX_FPS=40;ROSETTA_ADVERTISE_AVX=0");
}

// The signature is compared as one string, so its order must not depend on the order in which
// variables were inserted. The first row inserts them unsorted to show that.
void TestSteamApp::graphicsSignature_data()
{
    QTest::addColumn<QStringList>("entries"); // NAME=value
    QTest::addColumn<QString>("signature");

    QTest::newRow("only the graphics variables, sorted") << QStringList {"WINEDEBUG=-all", "MVK_CONFIG_X=1", "D3DM_A=2",
        "MTL_HUD_ENABLED=1"} << "D3DM_A=2;MTL_HUD_ENABLED=1;MVK_CONFIG_X=1";
    QTest::newRow("whole pairs are sorted: '=' before '_'")
        << QStringList {"D3DM_A_B=1", "D3DM_A=9"} << "D3DM_A=9;D3DM_A_B=1";
    // The first name begins with an accepted name but goes on, the second only ends with one, and
    // the third has the right prefix in the wrong letter case.
    QTest::newRow("whole names only for the two single variables")
        << QStringList {"MTL_HUD_ENABLED_X=1", "XROSETTA_ADVERTISE_AVX=1", "d3dm_lower=1"} << "";
    QTest::newRow("a bare prefix counts") << QStringList {"D3DM_=1", "MVK_CONFIG_=2"} << "D3DM_=1;MVK_CONFIG_=2";
    QTest::newRow("nothing qualifies: empty") << QStringList {} << "";
}

void TestSteamApp::graphicsSignature()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, signature);
    Environment environment;
    // Splits at the first equals sign only; a value that contains another one stays whole.
    for (const QString& entry : entries)
        environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    QCOMPARE(SteamApp::graphicsSignature(environment), signature);
}

// The wait has to tell new log content from old in three situations: a log that grows, a log that
// is started anew, and a log that did not exist. The rows give the content at the call, the change
// made 100 ms later and the expected answer.
void TestSteamApp::waitForLogin_data()
{
    QTest::addColumn<bool>("logExists");
    QTest::addColumn<QByteArray>("before"); // the log at the call
    QTest::addColumn<QString>("change"); // "append", "rewrite" or "" (nothing), 100 ms after the call
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<double>("limit"); // seconds, before the test's scale of 1/100
    QTest::addColumn<bool>("loggedOn");

    const QByteArray login = "[2024-05-01 20:00:03] [U:1:123] Logged On [U:1:123]\n";
    const QByteArray session = "[2024-05-01 19:00:00] Log session started\n";
    // Forty lines that each contain a login. The first row must ignore all of them. In the rewrite
    // row they make the old log longer than the new one, so a reader that continued at the old
    // length would find nothing.
    QByteArray longBefore;
    for (int i = 0; i < 40; ++i)
        longBefore += "[2024-05-01 18:00:00] " + login;
    // The login lies within the old log's length: only a log read from its beginning shows it.
    QByteArray outgrowing = "[20:00:03] Logged On\n";
    // The login line takes the first 21 bytes and the old session line is 42 bytes long, so
    // reading on from byte 42 would miss it. The lines added here make the new log longer than the
    // old one, so its size does not reveal the restart either.
    for (int i = 0; i < 20; ++i)
        outgrowing += "[2024-05-01 20:00:01] [0,0] Connect() starting connection\n";

    QTest::newRow("an earlier login alone is no login") << true << longBefore << "" << QByteArray() << 90.0 << false;
    QTest::newRow("a login appended after the call") << true << session << "append" << login << 90.0 << true;
    QTest::newRow("a log started anew with a login, shorter than before")
        << true << longBefore << "rewrite" << login << 90.0 << true;
    QTest::newRow("a log started anew that outgrows the old one before it is read")
        << true << session << "rewrite" << outgrowing << 90.0 << true;
    QTest::newRow("a log created after the call") << false << QByteArray() << "append" << login << 90.0 << true;
    QTest::newRow("a login in bytes that are no UTF-8")
        << true << session << "append" << QByteArray("\xff\xfe " + login) << 90.0 << false;
    // A limit of 5 s becomes 50 ms at this scale, while the line is written after 100 ms.
    QTest::newRow("a login after the limit") << true << session << "append" << login << 5.0 << false;
    QTest::newRow("a limit of 0 gives up at once") << true << session << "append" << login << 0.0 << false;
}

void TestSteamApp::waitForLogin()
{
    QFETCH(bool, logExists);
    QFETCH(QByteArray, before);
    QFETCH(QString, change);
    QFETCH(QByteArray, written);
    QFETCH(double, limit);
    QFETCH(bool, loggedOn);

    Timing::setScale(0.01); // a look every 20 ms; 90 s become 900 ms
    const QString log = SteamApp::connectionLog();
    if (logExists)
        writeFile(log, before);
    bool changed = false;
    // The 100 ms are real time, not scaled. They lie between the 50 ms of the short limit and the
    // 900 ms of the long one, so the change falls inside the wait in one case and after it in the
    // other.
    QTimer::singleShot(100, [&] {
        // Set before the early return, so the final wait for this flag also ends in the row that
        // changes nothing.
        changed = true;
        if (change.isEmpty())
            return;
        // In the row without a log nothing has created the logs folder yet, and opening a file
        // does not create its parent folders.
        QDir().mkpath(QFileInfo(log).path());
        QFile file(log);
        if (file.open(change == "append" ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(written);
    });
    SteamApp& steam = SteamApp::shared();
    // Created before the wait begins, so that it would count a text set right at the start. The
    // row with limit 0 expects none.
    QSignalSpy texts(&steam, &SteamApp::activityChanged);

    QCOMPARE(TestSupport::await(steam.waitForLogin(limit)), loggedOn);

    // The line stays for the action runner to clear; nothing is shown when the wait never paused.
    if (limit > 0)
        QCOMPARE(steam.activity(), "Steam meldet sich an…");
    else
        QCOMPARE(texts.count(), 0);
    QTRY_VERIFY(changed); // the timer has run, before its variables go
}

void TestSteamApp::waitForLoginSinceMark_data()
{
    QTest::addColumn<QByteArray>("beforeMark");
    QTest::addColumn<QByteArray>("afterMark"); // written after the mark, before the wait begins
    QTest::addColumn<bool>("loggedOn");

    const QByteArray login = "[2024-05-01 20:00:03] [U:1:123] Logged On [U:1:123]\n";
    const QByteArray session = "[2024-05-01 20:00:00] Log session started\n";
    // A client that logs on while its start is still awaited has logged on.
    QTest::newRow("a login between the mark and the wait") << session << login << true;
    // The new content is a session line without a login. The login sits right before the mark,
    // where a mark taken too early would let it count.
    QTest::newRow("a login before the mark") << session + login << session << false;
    QTest::newRow("a log created after the mark") << QByteArray() << login << true;
}

void TestSteamApp::waitForLoginSinceMark()
{
    QFETCH(QByteArray, beforeMark);
    QFETCH(QByteArray, afterMark);
    QFETCH(bool, loggedOn);

    Timing::setScale(0.01);
    const QString log = SteamApp::connectionLog();
    if (!beforeMark.isEmpty())
        writeFile(log, beforeMark);
    // Taken between the two writes. With an empty beforeMark no log exists at this moment, and
    // everything that appears later counts as new.
    const SteamApp::LoginLogMark mark = SteamApp::markLoginLog();
    // The whole file is written again, but it starts with the same bytes as before, so it reads
    // like a log that was appended to.
    writeFile(log, beforeMark + afterMark);

    // The login, where there is one, is already in the file when the wait starts. The row without
    // one runs to its limit, 90 s scaled down to 900 ms.
    QCOMPARE(TestSupport::await(SteamApp::shared().waitForLogin(90, mark)), loggedOn);
}

// The class uses Q_OBJECT and is defined in this source file, so the moc output has to be included
// after it.
QUILLFERN_TEST_MAIN(TestSteamApp)

#include "TestSteamApp.moc"
