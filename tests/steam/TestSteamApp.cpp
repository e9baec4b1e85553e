#include "steam/SteamApp.h"

#include "engine/EngineManager.h"
#include "platform/Paths.h"
#include "platform/WineProfile.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using TestSupport::linkTarget;
using TestSupport::makeLink;
using TestSupport::writeFile;

namespace {

const QString steamInPrefix = QStringLiteral("/drive_c/Program Files (x86)/Steam");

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
    QVERIFY(QDir().mkpath(folder));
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
};

void TestSteamApp::init()
{
    TestSupport::PrivateHome::reset();
}

void TestSteamApp::cleanup()
{
    Paths::setApplicationSupportUnavailableForTesting(false);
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
    QCOMPARE(SteamApp::htmlCache(), p + "/drive_c/users/" + WineProfile::userName() + "/AppData/Local/Steam/htmlcache");
    QCOMPARE(SteamApp::steamExeWin, "C:\\Program Files (x86)\\Steam\\steam.exe");
}

void TestSteamApp::dataRootsListTheCurrentRootFirst()
{
    const QString support = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    // Neither root exists yet; both are listed all the same, and neither is made.
    QCOMPARE(SteamApp::dataRoots(), (QStringList {support + "/Quillfern", support + "/Brix"}));
    QVERIFY(!QFileInfo::exists(support + "/Quillfern"));
    QVERIFY(!QFileInfo::exists(support + "/Brix"));

    Paths::setApplicationSupportUnavailableForTesting(true);
    QCOMPARE(SteamApp::dataRoots(), QStringList {});
}

void TestSteamApp::isInstalled_data()
{
    QTest::addColumn<QString>("item"); // what lies at S/steam.exe
    QTest::addColumn<bool>("installed");

    QTest::newRow("the client's file") << "file" << true;
    QTest::newRow("a folder named steam.exe counts") << "folder" << true;
    QTest::newRow("a link whose target is gone counts") << "dangling link" << true;
    QTest::newRow("nothing there") << "" << false;
    QTest::newRow("no data root") << "no data root" << false;
}

void TestSteamApp::isInstalled()
{
    QFETCH(QString, item);
    QFETCH(bool, installed);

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
    QTest::newRow("every line break separates, the ends are trimmed") << QByteArray("a\r\n b \rc\vd\x0c  e\xe2\x80\xa8"
                                                                                    "f  \n")
                                                                      << 3 << "d\n  e\nf";
    QTest::newRow("not UTF-8: nothing") << QByteArray("ok\n\xff\xfe\n") << 40 << "";
    QTest::newRow("a missing log: nothing") << QByteArray() << 40 << "";
}

void TestSteamApp::logTail()
{
    QFETCH(QByteArray, log);
    QFETCH(int, lines);
    QFETCH(QString, tail);
    if (!log.isEmpty())
        writeFile(EngineManager::logFile("steamapp"), log);
    QCOMPARE(SteamApp::logTail("steamapp", lines), tail);
}

void TestSteamApp::sharedLibraryIsTheFullest()
{
    QCOMPARE(SteamApp::sharedLibrary(SteamApp::dataRoots()), std::nullopt); // no Bottles at all
    library(dataRoot(), "SteamGames", 0);
    QCOMPARE(SteamApp::sharedLibrary(SteamApp::dataRoots()), std::nullopt); // no manifest anywhere

    library(dataRoot(), "Zeta", 3);
    library(dataRoot(), "Main", 3);
    library(legacyRoot(), "Alpha", 3);
    QCOMPARE(SteamApp::sharedLibrary(SteamApp::dataRoots()), steamApps(dataRoot(), "Main"));

    library(legacyRoot(), "SteamCX", 4);
    QCOMPARE(SteamApp::sharedLibrary(SteamApp::dataRoots()), steamApps(legacyRoot(), "SteamCX"));

    // A link is some prefix's view of a library that is counted where it lies, however many
    // manifests it shows.
    library(dataRoot(), "Outside", 9);
    QVERIFY(QFile::rename(steamApps(dataRoot(), "Outside"), dataRoot() + "/OutsideLibrary"));
    makeLink(dataRoot() + "/OutsideLibrary", steamApps(dataRoot(), "Linked"));
    QCOMPARE(SteamApp::sharedLibrary(SteamApp::dataRoots()), steamApps(legacyRoot(), "SteamCX"));
}

void TestSteamApp::linkSharedLibrary_data()
{
    QTest::addColumn<QString>("before"); // what S/steamapps is
    QTest::addColumn<bool>("linked"); // whether it is the link to the shared library afterwards

    QTest::newRow("a missing steamapps is linked") << "missing" << true;
    QTest::newRow("an empty folder is replaced") << "empty folder" << true;
    QTest::newRow("a link to a deleted folder is replaced") << "dangling link" << true;
    QTest::newRow("a relative link to a deleted folder is replaced") << "relative dangling link" << true;
    QTest::newRow("a folder with one entry stays") << "folder with an entry" << false;
    QTest::newRow("a link to another existing folder stays") << "link elsewhere" << false;
    QTest::newRow("the right link stays as it is") << "right link" << true;
}

void TestSteamApp::linkSharedLibrary()
{
    QFETCH(QString, before);
    QFETCH(bool, linked);

    library(dataRoot(), "Main", 2);
    const QString shared = steamApps(dataRoot(), "Main");
    const QString s = SteamApp::steamFolder();
    const QString l = s + "/steamapps";
    writeFile(s + "/steam.exe", "MZ");
    if (before == "empty folder") {
        QVERIFY(QDir().mkpath(l));
    } else if (before == "folder with an entry") {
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
    const QString targetBefore = linkTarget(l);

    SteamApp::linkSharedLibrary();

    if (linked) {
        QCOMPARE(linkTarget(l), shared);
        QCOMPARE(QFileInfo(l).canonicalFilePath(), QFileInfo(shared).canonicalFilePath());
    } else {
        QCOMPARE(linkTarget(l), targetBefore);
        if (before == "folder with an entry")
            QVERIFY(QFileInfo::exists(l + "/downloading/part.bin"));
    }
}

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

void TestSteamApp::processRunningSeesOnlyThePlayPrefix()
{
    const QString client = SteamApp::steamExeWin;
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

    auto own = TestSupport::startNamed(client + " -silent", "/bin/sleep", {"60"}, SteamApp::steamFolder());
    QVERIFY(own->processId() > 0);
    QVERIFY(TestSupport::await(SteamApp::processRunning(SteamApp::clientPattern)));

    for (QProcess* process : {elsewhere.get(), helper.get(), own.get()}) {
        process->kill();
        QVERIFY(process->waitForFinished());
    }
}

QUILLFERN_TEST_MAIN(TestSteamApp)

#include "TestSteamApp.moc"
