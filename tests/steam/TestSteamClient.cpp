/*
 * Drives the shared SteamApp through install(), shutdown(), reset() and launch(), and judges each
 * by what it leaves behind: files in the play prefix, the recorded runs of a fake wine, requests
 * to a local server and the activity texts. init() builds the fake engine in a new private home,
 * lets the play prefix be prepared, and then deletes the record, so wineRuns() shows only what the
 * test itself caused. A test writes its shell lines with onSetup() or onShutdown() and creates its
 * ActivityLog before it calls SteamApp. Processes that stand in for the client are kept in
 * m_processes, where cleanup() ends them.
 */
#include "ActivityLog.h"
#include "steam/SteamApp.h"

#include "engine/EngineManager.h"
#include "engine/ProcessRunner.h"
#include "engine/QuillfernError.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/Timing.h"
#include "platform/WineProfile.h"
#include "remote/HttpsFixture.h"
#include "steam/SteamClientRepair.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace TestSupport;

namespace {

const QString steamInPrefix = QStringLiteral("/drive_c/Program Files (x86)/Steam");
const QString installerPath = QStringLiteral("/client/installer/SteamSetup.exe");
// Compared word for word with the error's message, as is the text below it. A change to the
// wording in SteamApp has to be repeated here.
const QString rejection = QStringLiteral(
    "Valves Server hat den Steam-Download abgelehnt. Später erneut versuchen — oder vorerst ohne Steam weiter.");
const QString notStopped = QStringLiteral(
    "Steam ließ sich nicht beenden. Beende es über das Steam-Menü („Steam → Beenden“) und versuch es erneut.");

QString dataRoot()
{
    return EngineManager::requireQuillfernDirectory();
}

QString helperPath()
{
    return SteamApp::webHelperFolder() + QStringLiteral("/steamwebhelper.exe");
}

// Bytes without a starter's marker: Steam's own web helper as far as the starter installation sees.
QByteArray genuineHelper()
{
    return QByteArray("MZ") + QByteArray(300000, 'h');
}

QByteArray builtStarter()
{
    return readBytes(Paths::resourcesDirectory() + QStringLiteral("/helperstub.exe"));
}

// Every file and link below `folder`, relative, with a digest of its content, sorted.
QStringList tree(const QString& folder)
{
    // Taken before and after an operation, two such lists are equal only if no entry was added,
    // removed, renamed or changed. That is how the tests show that a folder was merely read.
    QStringList entries;
    // QDir::System brings in entries that are neither file nor folder, such as named pipes, and
    // dangling links. Links to folders are listed but not entered, since FollowSymlinks is not
    // given.
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString entry = QDir(folder).relativeFilePath(path);
        // Has to be asked before isFile(), which follows links. A link is recorded by its target,
        // for example "link.exe -> steam.exe", so replacing it with a copy of the file shows as a
        // change.
        if (info.isSymLink())
            entry += QStringLiteral(" -> ") + linkTarget(path);
        else if (info.isFile())
            entry += QStringLiteral(" ") + QString::number(qHash(readBytes(path)));
        entries.append(entry);
    }
    // QDirIterator promises no order, and without sorting two lists of the same folder could
    // differ.
    entries.sort();
    return entries;
}

QStringList entriesOf(const QString& folder, const QString& pattern)
{
    // Hidden entries are included, so a leftover whose name starts with a dot is found if the
    // pattern matches it. Dangling links are not listed, because QDir::System is not given.
    return QDir(folder).entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// Installing, adopting, stopping and resetting the client, against a game engine whose `wine` is a
// script that records every run and does what each test tells it, a local HTTPS server in place of
// Steam's content server, and processes that show themselves under the client's command line.
class TestSteamClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void installKeepsAnInstalledClient();
    void installAdoptsAnEarlierClient_data();
    void installAdoptsAnEarlierClient();
    void adoptionKeepsTheInstalledGamesInView();
    void failedAdoptionLeavesNoHalfClient();
    void rejectedDownload_data();
    void rejectedDownload();
    void installerRun_data();
    void installerRun();
    void shutdown_data();
    void shutdown();
    void resetStopsAtAClientThatWillNotQuit();
    void reset_data();
    void reset();
    void launchNeedsAnInstalledClient();

private:
    // What the fake `wine` does when it runs the installer ("C:\SteamSetup.exe") or a "-shutdown"
    // command: shell lines, run with the child's environment.
    void onSetup(const QString& lines) { writeFile(dataRoot() + QStringLiteral("/setup.sh"), lines.toUtf8()); }
    void onShutdown(const QString& lines) { writeFile(dataRoot() + QStringLiteral("/shutdown.sh"), lines.toUtf8()); }
    // The fake wine's runs, oldest first, each as its arguments joined by "|".
    QStringList wineRuns() const;
    // A process in the play prefix (or `folder`) whose command line shows `shownName`.
    std::unique_ptr<QProcess> startIn(const QString& shownName, const QString& folder);
    // A legacy client with entries that are adopted and entries that stay behind.
    void legacyClient(const QString& folder, const QString& origin);

    // One server serves the whole class. Neither init() nor cleanup() withdraws a reply, so a test
    // that downloads sets its own first.
    HttpsFixture m_https;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// If a check fails here, Qt Test runs none of the test functions. The server has to be started
// before its address is handed to SteamApp.
void TestSteamClient::initTestCase()
{
    QVERIFY(m_https.start());
    // Every byte array starts with an empty one, so with an empty starter the startsWith() checks
    // on the web helper would pass without proving anything.
    QVERIFY2(!builtStarter().isEmpty(), "the build's resources hold no helperstub.exe");
    SteamApp::setInstallerAddressForTesting(m_https.server().url(installerPath));
}

void TestSteamClient::cleanupTestCase()
{
    // Removes the override, which is static and not tied to this test object.
    SteamApp::setInstallerAddressForTesting(std::nullopt);
}

void TestSteamClient::init()
{
    // Comes first, because every path below lies in the private home and would otherwise be
    // created in the one being replaced.
    PrivateHome::reset();
    Timing::setScale(1);
    const QString record = dataRoot() + QStringLiteral("/wine-runs.txt");
    QDir().mkpath(EngineManager::wineCXWineDirectory() + QStringLiteral("/bin"));
    // The script first appends its arguments to the record, giving "C:\SteamSetup.exe|/S|" for an
    // installer run, and then picks its behaviour. setup.sh and shutdown.sh are sourced and not
    // executed, so an exit in them ends the fake wine with that status. arg() fills in only %1 and
    // leaves the %s of printf alone. Runs of --version and reg do nothing but are recorded too.
    writeScript(EngineManager::wineCXWine(),
        QStringLiteral("root='%1'\n"
                       "{ for a in \"$@\"; do printf '%s|' \"$a\"; done; printf '\\n'; } >> \"$root/wine-runs.txt\"\n"
                       "case \"$1\" in\n"
                       "--version|reg) exit 0 ;;\n"
                       "'C:\\SteamSetup.exe') env > \"$root/setup-env.txt\"\n"
                       "  [ -f \"$root/setup.sh\" ] && . \"$root/setup.sh\"\n"
                       "  exit 0 ;;\n"
                       "esac\n"
                       "if [ \"$2\" = -shutdown ] && [ -f \"$root/shutdown.sh\" ]; then . \"$root/shutdown.sh\"; fi\n"
                       "exit 0\n")
            .arg(dataRoot()));
    writeScript(EngineManager::wineCXWineserver(), QStringLiteral("exit 0\n"));
    // The fake wine creates nothing in a prefix, so the registry file and the user folder that a
    // real first run would leave are laid down by hand.
    writeFile(SteamApp::playPrefix() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    QVERIFY(QDir().mkpath(SteamApp::playPrefix() + QStringLiteral("/drive_c/users/") + WineProfile::userName()));
    // The play prefix is prepared once per run of the app: here with the fake engine, at full time
    // limits, before a test shrinks them.
    await(BottleManager::shared().ensurePlayHost());
    // The preparation may have run wine itself. Tests that compare the whole record would see
    // those runs as their own.
    QFile::remove(record);
}

void TestSteamClient::cleanup()
{
    // Each process is waited for after the kill, so none is still visible as a running client when
    // the next row looks for one.
    for (const auto& process : m_processes) {
        process->kill();
        process->waitForFinished();
    }
    m_processes.clear();
    SteamApp::shared().setActivity(QString());
    Timing::setScale(1);
}

// Each run ends with a line break, so splitting leaves an empty last element, which is removed.
// When wine has not run there is no record, and the list is empty.
QStringList TestSteamClient::wineRuns() const
{
    QStringList runs = readText(dataRoot() + QStringLiteral("/wine-runs.txt")).split(QLatin1Char('\n'));
    runs.removeAll(QString());
    return runs;
}

// The sleep of 600 s outlasts every scaled limit in these tests, so the process ends only when
// something ends it. The caller has to put the result into m_processes, or it dies with the
// returned pointer.
std::unique_ptr<QProcess> TestSteamClient::startIn(const QString& shownName, const QString& folder)
{
    QDir().mkpath(folder);
    auto process = startNamed(shownName, QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, folder);
    // Only after the start does processId() give a usable number, and the process has to exist
    // before SteamApp looks for it.
    process->waitForStarted();
    return process;
}

// The origin is written into the client itself, so a test can read from the adopted copy which of
// several clients was chosen.
void TestSteamClient::legacyClient(const QString& folder, const QString& origin)
{
    writeFile(folder + QStringLiteral("/steam.exe"), "MZ client");
    writeFile(folder + QStringLiteral("/origin.txt"), origin.toUtf8());
    writeFile(folder + QStringLiteral("/bin/cef/cef.win64/steamwebhelper.exe"), genuineHelper());
    writeFile(folder + QStringLiteral("/package/steam_client_win32.installed"), "1700000000\n");
    writeFile(folder + QStringLiteral("/public/steamui.txt"), "ui");
    // Adopted, while config-before-quillfern-2024 below stays behind: this prefix is compared with
    // its letter case.
    writeFile(folder + QStringLiteral("/Config-Before-Quillfern/kept.txt"), "letter case counts here");
    makeLink(QStringLiteral("steam.exe"), folder + QStringLiteral("/link.exe"));
    // A link that names the earlier prefix itself: kept as a link, a later write would land there.
    makeLink(folder + QStringLiteral("/public/steamui.txt"), folder + QStringLiteral("/public/absolute.txt"));
    // Left behind:
    writeFile(folder + QStringLiteral("/steamapps/appmanifest_7.acf"), "\"AppState\"\n{\n}\n");
    // UserData and CONFIG are left behind although they are spelled unlike userdata and config,
    // and crashhandler.OLD although its ending is in capitals. For these names letter case does
    // not count.
    writeFile(folder + QStringLiteral("/UserData/1/localconfig.vdf"), "user");
    writeFile(folder + QStringLiteral("/CONFIG/config.vdf"), "config");
    writeFile(folder + QStringLiteral("/logs/connection_log.txt"), "log");
    writeFile(folder + QStringLiteral("/config-before-quillfern-2024/config.vdf"), "old config");
    writeFile(folder + QStringLiteral("/crashhandler.OLD"), "old");
    writeFile(folder + QStringLiteral("/.hidden"), "hidden");
}

void TestSteamClient::installKeepsAnInstalledClient()
{
    // The client is complete as far as installation goes, so install() may only add what is
    // missing around it: the starter in place of the web helper, and the link to the shared
    // library.
    writeFile(SteamApp::steamExe(), "MZ client");
    writeFile(helperPath(), genuineHelper());
    const QString shared = dataRoot() + QStringLiteral("/Bottles/Main") + steamInPrefix + QStringLiteral("/steamapps");
    writeFile(shared + QStringLiteral("/appmanifest_10.acf"), "\"AppState\"\n{\n}\n");
    ActivityLog activity(SteamApp::shared());

    await(SteamApp::shared().install());

    // Neither a download nor an installer run took place, so the existing client was recognised
    // before either step.
    QCOMPARE(m_https.server().requestCount(installerPath), 0);
    QVERIFY(wineRuns().filter(QStringLiteral("SteamSetup")).isEmpty());
    // The starter takes the helper's name, and the genuine helper has to survive beside it under
    // its new name with every byte intact. Only the beginning of the installed starter is
    // compared.
    QVERIFY(readBytes(helperPath()).startsWith(builtStarter()));
    QCOMPARE(readBytes(SteamApp::webHelperFolder() + QStringLiteral("/steamwebhelper-real.exe")), genuineHelper());
    QCOMPARE(linkTarget(SteamApp::steamApps()), shared);
    // Filtered for texts that name Steam, so lines about other work during the call do not fail
    // the test.
    QCOMPARE(activity.texts.filter(QStringLiteral("Steam")), QStringList {});
    QVERIFY(SteamApp::shared().activity().isNull());
}

// Two rules are tested, and the last row sets them against each other: SteamCX goes before Main
// within one root, but the current root goes before the legacy one. So current/SteamApp wins over
// legacy/SteamCX.
void TestSteamClient::installAdoptsAnEarlierClient_data()
{
    QTest::addColumn<QStringList>("clients"); // "<current|legacy>/<prefix>" of earlier clients
    QTest::addColumn<QString>("adopted");

    QTest::newRow("an earlier prefix of the current data root") << QStringList {"current/Main"} << "current/Main";
    QTest::newRow("SteamCX before Main under one root")
        << QStringList {"current/Main", "current/SteamCX"} << "current/SteamCX";
    QTest::newRow("the earlier generation's data root when the current holds none")
        << QStringList {"legacy/SteamHost"} << "legacy/SteamHost";
    QTest::newRow("the current data root before the earlier generation's")
        << QStringList {"legacy/SteamCX", "current/SteamApp"} << "current/SteamApp";
}

void TestSteamClient::installAdoptsAnEarlierClient()
{
    QFETCH(QStringList, clients);
    QFETCH(QString, adopted);
    // Turns a table entry into a folder: "legacy/SteamHost" gives the Steam folder of the prefix
    // SteamHost under the legacy data root.
    const auto folderOf = [](const QString& client) {
        const QString root = client.startsWith(QLatin1String("current")) ? dataRoot() : *Paths::legacyDataRoot();
        return root + QStringLiteral("/Bottles/") + client.section(QLatin1Char('/'), 1) + steamInPrefix;
    };
    // Records every earlier client, not just the one that will be adopted, since none of them may
    // change.
    QMap<QString, QStringList> before;
    for (const QString& client : clients) {
        legacyClient(folderOf(client), client);
        before.insert(client, tree(folderOf(client)));
    }
    // An unfinished Steam folder of the play prefix is set aside, not mixed with the adopted one.
    writeFile(SteamApp::steamFolder() + QStringLiteral("/vorher.txt"), "before");
    ActivityLog activity(SteamApp::shared());

    await(SteamApp::shared().install());

    const QString steam = SteamApp::steamFolder();
    QCOMPARE(readText(steam + QStringLiteral("/origin.txt")), adopted);
    QStringList names = entriesOf(steam, QStringLiteral("*"));
    // The sort goes by character code, which puts capitals first. That is why
    // "Config-Before-Quillfern" stands before "bin" in the expected list.
    names.sort();
    QCOMPARE(names,
        (QStringList {"Config-Before-Quillfern", "bin", "link.exe", "origin.txt", "package", "public", "steam.exe",
            "steamapps"}));
    QCOMPARE(linkTarget(steam + QStringLiteral("/link.exe")), QStringLiteral("steam.exe"));
    // The link named its target by a path into the earlier prefix, so the adopted client holds a
    // plain file with the target's content instead. The relative link above points to its own
    // neighbour and stays a link.
    QVERIFY(!QFileInfo(steam + QStringLiteral("/public/absolute.txt")).isSymLink());
    QCOMPARE(readText(steam + QStringLiteral("/public/absolute.txt")), "ui");
    // The games are reached through the library link, not copied.
    QVERIFY(QFileInfo(steam + QStringLiteral("/steamapps")).isSymLink());
    // The adopted client got the starter before it took its place.
    QVERIFY(readBytes(helperPath()).startsWith(builtStarter()));
    QCOMPARE(readBytes(SteamApp::webHelperFolder() + QStringLiteral("/steamwebhelper-real.exe")), genuineHelper());

    const QString programFiles = QFileInfo(steam).path();
    const QStringList aside = entriesOf(programFiles, QStringLiteral("Steam-before-migration-*"));
    // Checked first, because first() must not be called on an empty list.
    QCOMPARE(aside.size(), 1);
    // The ending is a UUID in capitals without braces: 32 hex digits and 4 hyphens make the 36
    // characters. It keeps the name from colliding with a folder set aside earlier.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^Steam-before-migration-[0-9A-F-]{36}$")).match(aside.first()).hasMatch(),
        qPrintable(aside.first()));
    QCOMPARE(readText(programFiles + QLatin1Char('/') + aside.first() + QStringLiteral("/vorher.txt")), "before");
    // The copy is built under a temporary name beside the Steam folder. None may remain once it
    // has taken its place.
    QCOMPARE(entriesOf(programFiles, QStringLiteral("Steam-incoming-*")), QStringList {});
    // The earlier prefixes are only read.
    for (const QString& client : clients)
        QCOMPARE(tree(folderOf(client)), before.value(client));

    QCOMPARE(m_https.server().requestCount(installerPath), 0);
    QVERIFY(activity.texts.contains(QStringLiteral("Vorhandener Steam-Client wird übernommen…")));
    QVERIFY(SteamApp::shared().activity().isNull());
}

// An unfinished client of the play prefix that already holds installed games: the adopted client
// takes its place, and the games stay in its steamapps, where Steam and the library look.
void TestSteamClient::adoptionKeepsTheInstalledGamesInView()
{
    // The earlier client has a library of its own with one manifest. The folder already in the
    // play prefix has one as well and holds a game, so it must not give way to a link.
    legacyClient(dataRoot() + QStringLiteral("/Bottles/Main") + steamInPrefix, QStringLiteral("current/Main"));
    const QString games = SteamApp::steamFolder() + QStringLiteral("/steamapps");
    writeFile(games + QStringLiteral("/appmanifest_42.acf"), "\"AppState\"\n{\n}\n");
    writeFile(games + QStringLiteral("/common/Spiel/Spiel.exe"), "MZ game");
    writeFile(SteamApp::steamFolder() + QStringLiteral("/vorher.txt"), "before");

    await(SteamApp::shared().install());

    QCOMPARE(readText(SteamApp::steamFolder() + QStringLiteral("/origin.txt")), QStringLiteral("current/Main"));
    // Still a real folder, where the other adoption test expects a link.
    QVERIFY(!QFileInfo(SteamApp::steamApps()).isSymLink());
    QCOMPARE(readText(SteamApp::steamApps() + QStringLiteral("/appmanifest_42.acf")), QStringLiteral("\"AppState\"\n{\n}\n"));
    QCOMPARE(readBytes(SteamApp::steamApps() + QStringLiteral("/common/Spiel/Spiel.exe")), QByteArray("MZ game"));
    // The rest of the replaced client is set aside as before, without its games.
    const QString programFiles = QFileInfo(SteamApp::steamFolder()).path();
    const QStringList aside = entriesOf(programFiles, QStringLiteral("Steam-before-migration-*"));
    QCOMPARE(aside.size(), 1);
    const QString setAside = programFiles + QLatin1Char('/') + aside.first();
    QCOMPARE(readText(setAside + QStringLiteral("/vorher.txt")), QStringLiteral("before"));
    // The games were moved out of the replaced client and not copied. A second copy here would
    // take up their space again.
    QVERIFY(!QFileInfo::exists(setAside + QStringLiteral("/steamapps")));
}

// An error in the middle of the copy has to leave the play prefix as it was. The source holds one
// entry that cannot be copied, among others that can.
void TestSteamClient::failedAdoptionLeavesNoHalfClient()
{
    const QString source = dataRoot() + QStringLiteral("/Bottles/SteamCX") + steamInPrefix;
    legacyClient(source, QStringLiteral("SteamCX"));
    // A named pipe is no file that can be copied.
    QVERIFY(::mkfifo(QFile::encodeName(source + QStringLiteral("/pipe")).constData(), 0644) == 0);
    writeFile(SteamApp::steamFolder() + QStringLiteral("/vorher.txt"), "before");

    try {
        await(SteamApp::shared().install());
        // QFAIL returns from the test function and throws nothing, so the catch below does not
        // swallow it.
        QFAIL("a client was adopted without all of its files");
    } catch (const PlatformError& error) {
        // The message has to name the entry that could not be copied, so that a user can find it.
        QVERIFY2(error.text().contains(QStringLiteral("pipe")), qPrintable(error.text()));
    }
    const QString programFiles = QFileInfo(SteamApp::steamFolder()).path();
    QCOMPARE(readText(SteamApp::steamFolder() + QStringLiteral("/vorher.txt")), "before");
    // The pattern covers both the incoming copy and a folder set aside. "Steam" itself has no
    // hyphen and does not match.
    QCOMPARE(entriesOf(programFiles, QStringLiteral("Steam-*")), QStringList {});
    QVERIFY(SteamApp::shared().activity().isNull());
}

void TestSteamClient::rejectedDownload_data()
{
    QTest::addColumn<TestServer::Reply>("reply");
    QTest::addColumn<bool>("rejected"); // the server answered, but not with the installer

    QTest::newRow("404") << HttpsFixture::reply(404, "not found", "text/plain") << true;
    QTest::newRow("304") << HttpsFixture::reply(304, "") << true;
    QTest::newRow("500") << HttpsFixture::reply(500, "busy", "text/plain") << true;
    // The status is 200 and the body has 4000 bytes, but the answer is cut after 100. The server
    // did not refuse, so the user has to see the transfer error and not the text about a rejected
    // download.
    TestServer::Reply cut = HttpsFixture::reply(200, QByteArray(4000, 'x'), "application/octet-stream");
    cut.truncateAfter = 100;
    QTest::newRow("an answer cut short: the loader's reason") << cut << false;
}

void TestSteamClient::rejectedDownload()
{
    QFETCH(TestServer::Reply, reply);
    QFETCH(bool, rejected);
    m_https.server().setReply(installerPath, reply);
    ActivityLog activity(SteamApp::shared());

    try {
        await(SteamApp::shared().install());
        QFAIL("installed without an installer");
    } catch (const QuillfernError& error) {
        if (rejected) {
            QCOMPARE(error.message, rejection);
            QCOMPARE(error.details, std::optional<QString>(SteamApp::installerAddress().toString()));
            QCOMPARE(error.guideID, std::optional<QString>(QStringLiteral("steam-login")));
        } else {
            // The reason comes from the network layer, so its wording is not fixed here. It only
            // has to exist and differ from the rejection text.
            QVERIFY(!error.message.isEmpty() && error.message != rejection);
            QCOMPARE(error.guideID, std::nullopt);
        }
        QCOMPARE(error.logName, std::nullopt);
    }
    // The wildcards also find a partial download kept under a longer name. A failed download may
    // leave nothing that could later be run as the installer.
    QCOMPARE(entriesOf(SteamApp::playPrefix() + QStringLiteral("/drive_c"), QStringLiteral("*Setup*")), QStringList {});
    QVERIFY(wineRuns().filter(QStringLiteral("SteamSetup")).isEmpty());
    // The last entry is the cleared text: the download line must not stay on screen after an
    // error.
    QCOMPARE(activity.texts, (QStringList {QStringLiteral("Steam wird heruntergeladen…"), QString()}));
}

void TestSteamClient::installerRun_data()
{
    QTest::addColumn<QString>("setup"); // what the installer does
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("failure"); // empty: installed
    QTest::addColumn<QString>("details");
    QTest::addColumn<int>("status"); // of the installer's download

    QString fifty;
    QStringList last40;
    for (int i = 1; i <= 50; ++i) {
        fifty += QStringLiteral("echo 'Zeile %1'\n").arg(i);
        if (i > 10)
            last40.append(QStringLiteral("Zeile %1").arg(i));
    }
    // The client is created below $WINEPREFIX, so it lands in the play prefix only if install()
    // passed the right environment. An empty steam.exe is enough, since isInstalled() looks at the
    // entry and not at its content.
    QTest::newRow("a silent install lays down the client")
        << QStringLiteral("mkdir -p \"$WINEPREFIX/drive_c/Program Files (x86)/Steam\"\n"
                          ": > \"$WINEPREFIX/drive_c/Program Files (x86)/Steam/steam.exe\"\n")
        << 1.0 << ""
        << "" << 200;
    QTest::newRow("any 2xx answer is the installer")
        << QStringLiteral("mkdir -p \"$WINEPREFIX/drive_c/Program Files (x86)/Steam\"\n"
                          ": > \"$WINEPREFIX/drive_c/Program Files (x86)/Steam/steam.exe\"\n")
        << 1.0 << "" << "" << 203;
    QTest::newRow("status 2: the status and the log's last 40 lines")
        << fifty + QStringLiteral("exit 2\n") << 1.0 << "Steam-Installation fehlgeschlagen (2)." << last40.join('\n')
        << 200;
    // The installer reports success but leaves no steam.exe. The exit status alone is not
    // accepted, and the error then carries no number.
    QTest::newRow("status 0 without a client")
        << QStringLiteral("echo 'Abgebrochen'\n") << 1.0 << "Steam-Installation fehlgeschlagen."
        << "Abgebrochen" << 200;
    // At a scale of 0.001 the 600 s become 0.6 s, while the message still names the unscaled
    // limit. exec replaces the shell with sleep, so ending the started process ends the sleep as
    // well and leaves no child behind.
    QTest::newRow("an installer that does not end within 600 s")
        << QStringLiteral("exec sleep 600\n") << 0.001 << "wine hat nach 600 Sekunden nicht geantwortet."
        << "" << 200;
}

void TestSteamClient::installerRun()
{
    QFETCH(QString, setup);
    QFETCH(double, scale);
    QFETCH(QString, failure);
    QFETCH(QString, details);
    QFETCH(int, status);
    // Contains the row's name, so the comparison with setupExe() cannot be met by the bytes of
    // another row.
    const QByteArray installer = "MZ the installer " + QByteArray(QTest::currentDataTag());
    m_https.server().setReply(installerPath, HttpsFixture::reply(status, installer, "application/octet-stream"));
    onSetup(setup);
    // An older installer at the same place has to be overwritten and not run in place of the new
    // one.
    writeFile(SteamApp::setupExe(), "an earlier download");
    const QString shared = dataRoot() + QStringLiteral("/Bottles/Main") + steamInPrefix + QStringLiteral("/steamapps");
    writeFile(shared + QStringLiteral("/appmanifest_10.acf"), "\"AppState\"\n{\n}\n");
    // Set after init(), which prepares the prefix at full time limits, and before the log and the
    // call that depend on it.
    Timing::setScale(scale);
    ActivityLog activity(SteamApp::shared());

    try {
        await(SteamApp::shared().install());
        QVERIFY2(failure.isEmpty(), "the installation succeeded");
        QVERIFY(SteamApp::isInstalled());
        QCOMPARE(linkTarget(SteamApp::steamApps()), shared);
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message, failure);
        QCOMPARE(error.logName, std::optional<QString>(QStringLiteral("steamapp-setup")));
        QCOMPARE(error.guideID, std::nullopt);
        // Also holds for the row that ends with status 0: what the installer printed is the only
        // hint at why no client appeared.
        QCOMPARE(error.details, std::optional<QString>(details));
    } catch (const ProcessRunner::Timeout& timeout) {
        QCOMPARE(timeout.description(), failure);
    }

    // The download stands where Wine runs it from and stays there.
    QCOMPARE(readBytes(SteamApp::setupExe()), installer);
    // One run with the silent switch in every row, so a failed installation is not tried again.
    // Other wine runs are allowed and filtered out.
    QCOMPARE(wineRuns().filter(QStringLiteral("SteamSetup")), QStringList {QStringLiteral("C:\\SteamSetup.exe|/S|")});
    // Written by env inside the fake wine, so it shows what the child really received. The line
    // break at the end of each expected text makes sure that the value is complete and not just a
    // beginning.
    const QString environment = readText(dataRoot() + QStringLiteral("/setup-env.txt"));
    QVERIFY(environment.contains(QStringLiteral("WINEPREFIX=") + SteamApp::playPrefix() + QLatin1Char('\n')));
    QVERIFY(environment.contains(QStringLiteral("ROSETTA_ADVERTISE_AVX=1\n")));
    // The same three texts are expected in every row, so the line is cleared after a failure and a
    // timeout too.
    QCOMPARE(activity.texts,
        (QStringList {
            QStringLiteral("Steam wird heruntergeladen…"), QStringLiteral("Steam wird installiert…"), QString()}));
    // Not the installer's business: the starter follows at the first start.
    QVERIFY(!QFileInfo::exists(SteamApp::webHelperFolder() + QStringLiteral("/steamwebhelper-real.exe")));
}

void TestSteamClient::shutdown_data()
{
    QTest::addColumn<QString>("client"); // "none", "obeys" (ends on -shutdown) or "stays"
    QTest::addColumn<bool>("helper"); // a web helper that never ends
    QTest::addColumn<bool>("elsewhere"); // a client of another prefix that never ends
    QTest::addColumn<bool>("fails");

    QTest::newRow("no client: done after one look") << "none" << false << false << false;
    QTest::newRow("a client that obeys the request") << "obeys" << false << false << false;
    QTest::newRow("a client that never quits is left running") << "stays" << false << false << true;
    QTest::newRow("a web helper that outlives every look does not fail") << "none" << true << false << false;
    QTest::newRow("a client of another prefix is no reason to wait") << "none" << false << true << false;
}

void TestSteamClient::shutdown()
{
    QFETCH(QString, client);
    QFETCH(bool, helper);
    QFETCH(bool, elsewhere);
    QFETCH(bool, fails);
    Timing::setScale(0.05);
    const QString steam = SteamApp::steamFolder();
    QProcess* own = nullptr;
    if (client != QLatin1String("none")) {
        m_processes.push_back(startIn(SteamApp::steamExeWin + QStringLiteral(" -silent"), steam));
        own = m_processes.back().get();
        // The request itself ends the client: the fake wine sources this line when it is run with
        // -shutdown. If SteamApp never sent the request, the process would live on and the row
        // would fail.
        if (client == QLatin1String("obeys"))
            onShutdown(QStringLiteral("kill %1\n").arg(own->processId()));
    }
    if (helper)
        m_processes.push_back(startIn(QStringLiteral("C:\\Program Files (x86)\\Steam\\bin\\cef\\cef.win64\\"
                                                     "steamwebhelper.exe -type=renderer"),
            steam));
    // Kept apart from the client of the play prefix, because this one has to be alive at the end
    // in its row.
    QProcess* other = nullptr;
    if (elsewhere) {
        m_processes.push_back(
            startIn(SteamApp::steamExeWin, dataRoot() + QStringLiteral("/Bottles/SteamCX") + steamInPrefix));
        other = m_processes.back().get();
    }
    ActivityLog activity(SteamApp::shared());

    try {
        await(SteamApp::shared().shutdown());
        QVERIFY2(!fails, "a client that never quits counted as stopped");
    } catch (const QuillfernError& error) {
        QVERIFY2(fails, qPrintable(error.message));
        QCOMPARE(error.message, notStopped);
        QCOMPARE(error.details, std::nullopt);
        QCOMPARE(error.logName, std::nullopt);
        QCOMPARE(error.guideID, std::nullopt);
    }

    // Exactly one request in every row, even when no client runs. The command is sent without
    // looking first, and it is not repeated while the client lingers.
    QCOMPARE(wineRuns(), QStringList {SteamApp::steamExeWin + QStringLiteral("|-shutdown|")});
    QVERIFY(QFileInfo::exists(EngineManager::logFile(QStringLiteral("steamapp-shutdown"))));
    // The client is asked, never killed; nothing of another prefix is touched.
    if (client == QLatin1String("stays"))
        QVERIFY(isRunning(own->processId()));
    if (other)
        QVERIFY(isRunning(other->processId()));
    // Both the row that fails and those that succeed have to end with a cleared text.
    QCOMPARE(activity.texts, (QStringList {QStringLiteral("Steam wird beendet…"), QString()}));
}

// No onShutdown() lines are written, so the fake wine records the request and the client keeps
// running. The reset has to give up before it deletes anything, because a running client still
// uses these files.
void TestSteamClient::resetStopsAtAClientThatWillNotQuit()
{
    Timing::setScale(0.05);
    writeFile(SteamApp::steamExe(), "MZ client");
    writeFile(SteamApp::steamConfig(), "BootStrapperInhibitAll=enable\n");
    writeFile(SteamApp::htmlCache() + QStringLiteral("/Cache/data_0"), "cache");
    m_processes.push_back(startIn(SteamApp::steamExeWin, SteamApp::steamFolder()));

    try {
        await(SteamApp::shared().reset());
        QFAIL("the reset went on with a running client");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message, notStopped);
    }
    // The configuration and the cache are among the things a completed reset removes, as reset()
    // below shows. Finding both here proves that deletion waits for the shutdown.
    QVERIFY(QFileInfo::exists(SteamApp::steamConfig()));
    QVERIFY(QFileInfo::exists(SteamApp::htmlCache() + QStringLiteral("/Cache/data_0")));
    QCOMPARE(wineRuns().size(), 1); // the shutdown request, nothing started
    QVERIFY(SteamApp::shared().activity().isNull());
}

void TestSteamClient::reset_data()
{
    QTest::addColumn<bool>("users"); // the prefix has drive_c/users

    QTest::newRow("the caches of every Windows user") << true;
    QTest::newRow("a prefix without drive_c/users") << false;
}

void TestSteamClient::reset()
{
    QFETCH(bool, users);
    // The start's watch ends with its stall limit, here 1.2 s: no window ever shows here.
    Timing::setScale(0.005);
    const QString steam = SteamApp::steamFolder();
    const QString usersFolder = SteamApp::playPrefix() + QStringLiteral("/drive_c/users");
    // init() created this folder for the play prefix. It is removed so that the second row really
    // has no users folder and the first contains only what is written next.
    QVERIFY(QDir(usersFolder).removeRecursively());
    const QString cache = QStringLiteral("/AppData/Local/Steam/htmlcache");
    // Two users have a cache and one has an empty folder. The saved game lies under AppData/Local
    // as well but outside the cache, so deleting one level too high would be noticed.
    if (users) {
        writeFile(
            usersFolder + QLatin1Char('/') + WineProfile::userName() + cache + QStringLiteral("/Cache/data_0"), "c");
        writeFile(usersFolder + QStringLiteral("/Public") + cache + QStringLiteral("/Cookies"), "c");
        writeFile(
            usersFolder + QLatin1Char('/') + WineProfile::userName() + QStringLiteral("/AppData/Local/Spiel/save"),
            "save");
        QVERIFY(QDir().mkpath(usersFolder + QStringLiteral("/Leer")));
    }
    writeFile(SteamApp::steamExe(), "MZ client");
    writeFile(helperPath(), genuineHelper());
    writeFile(SteamApp::steamConfig(), "BootStrapperInhibitAll=enable\n");
    writeFile(SteamApp::crashMarker(), "1");
    writeFile(SteamApp::installedMarker(), "1700000000\n");
    // What the user keeps: accounts, settings, games.
    writeFile(steam + QStringLiteral("/userdata/1/config/localconfig.vdf"), "user");
    writeFile(steam + QStringLiteral("/config/config.vdf"), "config");
    writeFile(steam + QStringLiteral("/steamapps/appmanifest_10.acf"), "\"AppState\"\n{\n}\n");
    // Called before and after the reset. Because the lists contain digests, an account file that
    // was rewritten with other content would show as well.
    const auto userFiles = [&steam] {
        return tree(steam + QStringLiteral("/userdata")) + tree(steam + QStringLiteral("/config"))
            + tree(steam + QStringLiteral("/steamapps"));
    };
    const QStringList kept = userFiles();
    ActivityLog activity(SteamApp::shared());

    // The reset ends by starting the client, and the fake wine opens no window, so an error is
    // expected in both rows. Everything checked below has to be done by then in spite of it.
    try {
        await(SteamApp::shared().reset());
        QFAIL("a client that shows no window counted as started");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message,
            QStringLiteral(
                "Steam hat sich nicht rechtzeitig geöffnet. Versuch es erneut oder nutze „Steam neu aufsetzen“."));
    }

    if (users) {
        QVERIFY(!QFileInfo::exists(usersFolder + QLatin1Char('/') + WineProfile::userName() + cache));
        QVERIFY(!QFileInfo::exists(usersFolder + QStringLiteral("/Public") + cache));
        // Only the cache folder goes; its parent stays.
        QVERIFY(QFileInfo::exists(usersFolder + QStringLiteral("/Public/AppData/Local/Steam")));
        QCOMPARE(readText(usersFolder + QLatin1Char('/') + WineProfile::userName()
                     + QStringLiteral("/AppData/Local/Spiel/save")),
            "save");
    }
    for (const QString& removed : {SteamApp::steamConfig(), SteamApp::crashMarker(), SteamApp::installedMarker()})
        QVERIFY2(!QFileInfo::exists(removed), qPrintable(removed));
    QCOMPARE(userFiles(), kept);
    // Put in place during the start that belongs to the reset, not by an installation.
    QVERIFY(readBytes(helperPath()).startsWith(builtStarter()));

    // Asked to quit, then started again, in that order.
    const QString start = SteamApp::steamExeWin
        + QStringLiteral(
            "|-no-cef-sandbox|-cef-disable-gpu|-cef-disable-gpu-compositing|-noverifyfiles|-norepairfiles|");
    QCOMPARE(wineRuns(), (QStringList {SteamApp::steamExeWin + QStringLiteral("|-shutdown|"), start}));
    QVERIFY(QFileInfo::exists(EngineManager::logFile(QStringLiteral("steamapp"))));
    // The start stores the signature of the environment it used. It has to equal one computed now,
    // or an unchanged client would look as if it had been started with other graphics settings.
    QCOMPARE(Defaults::shared().string(SteamApp::graphicsSignatureKey),
        std::optional<QString>(SteamApp::graphicsSignature(SteamApp::shared().environment())));
    // The watch's own lines (how long Steam has been updating) come between.
    activity.texts.removeIf([](const QString& text) { return text.startsWith(QLatin1String("Steam aktualisiert")); });
    // The update lines were removed because their number depends on timing. The empty text in the
    // middle comes from the shutdown, which clears its own line before the start sets the next.
    QCOMPARE(activity.texts,
        (QStringList {QStringLiteral("Steam wird zurückgesetzt…"), QStringLiteral("Steam wird beendet…"), QString(),
            QStringLiteral("Steam wird gestartet…"), QString()}));
}

void TestSteamClient::launchNeedsAnInstalledClient()
{
    try {
        await(SteamApp::shared().launch());
        QFAIL("a client that is not there was started");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message, QStringLiteral("Steam ist nicht installiert. Bitte zuerst installieren."));
    }
    // The record is empty altogether. The fake wine notes even --version and reg, so the missing
    // client was noticed before wine was used for anything.
    QCOMPARE(wineRuns(), QStringList {});
    QVERIFY(SteamApp::shared().activity().isNull());
}

QUILLFERN_TEST_MAIN(TestSteamClient)

#include "TestSteamClient.moc"
