/*
 * Drives EngineManager through fresh, repeated, failing and overlapping set-ups and checks what it
 * leaves behind. initTestCase() packs small engine archives once; before each test init() empties
 * the data root, resets the shared manager and starts a new server, and serve() points the
 * downloads at that server. A test then awaits setup() and reads the outcome from lastError(), the
 * recorded status lines, the server's request counts and the files in the data root. The manager
 * is a singleton that outlives each test, so queued file work has to settle before its state or
 * the data root is reset.
 */
#include "engine/EngineManager.h"

#include "engine/EngineDownload.h"
#include "engine/QuillfernError.h"
#include "engine/Rosetta.h"
#include "platform/Paths.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"
#include "remote/AppInfo.h"
#include "remote/HttpsFixture.h"
#include "remote/RemoteConfig.h"
#include "support/Await.h"
#include "support/PrivateHome.h"
#include "support/Processes.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/xattr.h>

using TestSupport::TestServer;

namespace {

// Paths on the test server, not on disk. The request counts are looked up by the same strings, so
// replies and counts have to use these constants.
const QString kStagingPath = QStringLiteral("/engines/wine-staging.tar.xz");
const QString kWineCXPath = QStringLiteral("/engines/winecx.tar.gz");
// Linux lets ordinary users set extended attributes only in the "user." namespace, hence the
// prefix before the macOS attribute name.
const QByteArray kQuarantine = "user.com.apple.quarantine";

// The status texts are compared verbatim and in order, down to the ellipsis character. A changed
// wording in the application has to be repeated here.
const QString kStagingLoading = QStringLiteral("Steam-Engine wird geladen (~180 MB)…");
const QString kStagingUnpacking = QStringLiteral("Steam-Engine wird entpackt…");
const QString kWineCXLoading = QStringLiteral("Spiele-Engine wird geladen (~140 MB)…");
const QString kWineCXUnpacking = QStringLiteral("Spiele-Engine wird entpackt…");

QString root()
{
    return EngineManager::requireQuillfernDirectory();
}

// Gives an empty array for a file that cannot be opened, so a missing file and an empty one look
// the same to the caller.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces old contents. A failed open marks the test as failed
// but returns from this helper only; the calling test runs on.
void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(contents);
}

// Writes a script that prints a version for "--version" and then ends with the given status in
// either case. With status 1 it still prints "wine-test" but counts as an engine that does not
// start, because the exit code is the last word.
void writeWine(const QString& path, int status)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TestSupport::writeScript(path, QStringLiteral("[ \"$1\" = --version ] && echo wine-test\nexit %1\n").arg(status));
}

// Packs one entry relative to its folder (-C), so the bundle name is the top level of the archive
// and no temporary path gets into it. The compression follows the ending: ".xz" gives xz, anything
// else gzip.
void pack(const QString& folder, const QString& entry, const QString& archive)
{
    QProcess tar;
    const QStringList arguments {QStringLiteral("-c"),
        archive.endsWith(QStringLiteral(".xz")) ? QStringLiteral("-J") : QStringLiteral("-z"), QStringLiteral("-f"),
        archive, QStringLiteral("-C"), folder, entry};
    tar.start(QStringLiteral("tar"), arguments);
    QVERIFY(tar.waitForFinished(60000));
    QVERIFY2(tar.exitCode() == 0, tar.readAllStandardError().constData());
}

// Returns the raw 32 bytes of the digest, not its hex text; the download source is given the pin
// in this form.
QByteArray sha256(const QString& path)
{
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256);
}

TestServer::Reply fileReply(const QString& path)
{
    TestServer::Reply reply;
    reply.filePath = path;
    return reply;
}

// Asks with a buffer size of 0, which makes getxattr return the length of the value without
// copying it. An empty value still counts as present; a negative result means the attribute or the
// file is missing.
bool hasQuarantine(const QString& path)
{
    return getxattr(QFile::encodeName(path).constData(), kQuarantine.constData(), nullptr, 0) >= 0;
}

} // namespace

// The whole engine set-up and the reinstallation, against a local server that serves small
// engine archives laid out like the real ones, whose `wine` answers "--version" like a real one.
class TestEngineSetup : public QObject
{
    Q_OBJECT

private:
    // The one manager of the process. Whatever a test changes in it is still there for the next
    // one unless init() resets it.
    EngineManager& engines() { return EngineManager::shared(); }

    // Holds the archives from initTestCase() until the test object goes; the server reads its
    // replies from these files.
    QTemporaryDir m_archives;
    QString m_staging; // a working Steam engine
    QString m_brokenStaging; // a Steam engine whose wine does not start
    QString m_wineCX; // a working game engine
    QString m_truncatedWineCX; // the first half of it
    // Made anew in init(), so the request counts of a test start at zero.
    std::unique_ptr<TestServer> m_server;
    QTemporaryDir m_fakes;

    QStringList m_lines; // every status line as it was set
    // Kept so that cleanup() can cut the recording before it waits for remaining work.
    QMetaObject::Connection m_watch;

    // Hands an empty job to the manager's file work and waits for it. Jobs queued earlier are done
    // by then, since the empty one has to take its turn behind them.
    void settleEngineWork()
    {
        // Wraps the future in a coroutine, because await() is given a task here. The future is a
        // by-value parameter and so lives in the coroutine's own frame while it is suspended.
        auto settled = [](QFuture<std::exception_ptr> job) -> QCoro::Task<> { co_await job; };
        TestSupport::await(settled(engines().engineFileWork([] {})));
    }

    // Sets both replies and makes the server the source of both engines. Each pin is computed from
    // the file that is really served, so even a broken archive passes the checksum; with pinned
    // set to false the game engine has no checksum at all. Needs m_server to exist, and may be
    // called again within a test to swap the archives without resetting the counts.
    void serve(const QString& staging, const QString& wineCX, bool pinned = true)
    {
        m_server->setReply(kStagingPath, fileReply(staging));
        m_server->setReply(kWineCXPath, fileReply(wineCX));
        EngineDownload::setFallbacksForTesting(EngineDownload::Source {m_server->url(kStagingPath), sha256(staging)},
            EngineDownload::Source {m_server->url(kWineCXPath), pinned ? std::optional(sha256(wineCX)) : std::nullopt});
    }

    // Runs the event loop until the set-up has finished. Failures are not reported here; tests
    // look at lastError() afterwards.
    void setup() { TestSupport::await(engines().setupEngine()); }

    // Lays out a bundle in a temporary folder and packs it. The status applies to bin/wine only;
    // the wineserver of a game engine always ends with 0. The folder is deleted on return, which
    // is fine because pack() waits for tar to end.
    void buildArchive(const QString& bundleName, const QString& archive, int wineStatus, bool gameEngine)
    {
        QTemporaryDir tree;
        const QString wine = tree.filePath(bundleName + QStringLiteral("/Contents/Resources/wine"));
        writeWine(wine + QStringLiteral("/bin/wine"), wineStatus);
        writeFile(tree.filePath(bundleName + QStringLiteral("/Contents/Info.plist")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            "\t<key>CFBundleName</key>\n\t<string>Wine</string>\n</dict>\n</plist>\n");
        writeFile(wine + QStringLiteral("/lib/libwine.1.dylib"), QByteArray(300000, 'w'));
        if (gameEngine) {
            writeWine(wine + QStringLiteral("/bin/wineserver"), 0);
            // An empty folder, so it has to be made by itself; the files around it get their
            // folders from writeFile().
            QVERIFY(QDir().mkpath(wine + QStringLiteral("/lib/external")));
            writeFile(wine + QStringLiteral("/lib/wine/x86_64-windows/d3d11.dll"), "d3d11");
            writeFile(wine + QStringLiteral("/lib/wine/x86_64-unix/d3d11.so"), "d3d11 unix");
        }
        pack(tree.path(), bundleName, archive);
    }

private slots:
    // Qt Test calls this once before the first test, so the archives are packed only once for the
    // whole run.
    void initTestCase()
    {
        m_staging = m_archives.filePath(QStringLiteral("wine-staging.tar.xz"));
        m_brokenStaging = m_archives.filePath(QStringLiteral("broken/wine-staging.tar.xz"));
        m_wineCX = m_archives.filePath(QStringLiteral("winecx.tar.gz"));
        m_truncatedWineCX = m_archives.filePath(QStringLiteral("truncated/winecx.tar.gz"));
        // tar does not create the folder its archive goes into, so it has to exist before
        // buildArchive(). The separate folder also lets the broken archive carry the same file
        // name as the working one.
        QVERIFY(QDir().mkpath(m_archives.filePath(QStringLiteral("broken"))));
        QVERIFY(QDir().mkpath(m_archives.filePath(QStringLiteral("truncated"))));
        buildArchive(QStringLiteral("Wine Staging.app"), m_staging, 0, false);
        buildArchive(QStringLiteral("Wine Staging.app"), m_brokenStaging, 1, false);
        buildArchive(QStringLiteral("Wine Crossover 26.1.0.app"), m_wineCX, 0, true);
        // Integer division cuts an archive of, say, 1001 bytes down to its first 500. The start
        // stays a valid gzip stream, so the damage shows only when tar runs out of data.
        const QByteArray whole = readFile(m_wineCX);
        writeFile(m_truncatedWineCX, whole.left(whole.size() / 2));
    }

    // The order matters: work left from the test before must end before its data root is wiped,
    // and the manager is reset and refreshed only on the empty root. Recording starts last, so the
    // status changes made by the reset itself never reach m_lines.
    void init()
    {
        settleEngineWork();
        TestSupport::PrivateHome::reset();
        RemoteConfig::shared().reloadForTesting();
        Paths::setApplicationSupportUnavailableForTesting(false);
        SystemTools::resetForTesting();
        Rosetta::setRuntimeFileForTesting(std::nullopt);
        Timing::setScale(0.1); // retry pauses of 0.6 and 0.9 s, 1.5 s for an engine's "--version"
        engines().setWorkingForTesting(false);
        engines().setProgressForTesting(0);
        engines().setStatusMessageForTesting({});
        engines().setLastErrorForTesting(std::nullopt);
        engines().refreshStatus();
        // The refresh may have queued file work of its own; without this second wait it could run
        // into the test's set-up.
        settleEngineWork();

        m_server = std::make_unique<TestServer>();
        // The default for each test is two working, pinned archives. Tests that need others call
        // serve() again or replace single replies.
        serve(m_staging, m_wineCX);
        m_lines.clear();
        m_watch = connect(&engines(), &EngineManager::statusMessageChanged, this,
            [this] { m_lines.append(engines().statusMessage()); });
    }

    // Undoes the process-wide settings even when a test returned early on a failed check. Engine
    // work settles before the server and the sources are taken away, so no remaining job loses
    // them half-way.
    void cleanup()
    {
        disconnect(m_watch);
        settleEngineWork();
        m_server.reset();
        EngineDownload::setFallbacksForTesting(std::nullopt, std::nullopt);
        AppInfo::setServerRootForTesting(std::nullopt);
        Paths::setApplicationSupportUnavailableForTesting(false);
        SystemTools::resetForTesting();
        Timing::setScale(1.0);
    }

    // The reference run on an empty data root: which lines appear, how the flags move and which
    // files remain.
    void freshSetupInstallsBothEngines()
    {
        QList<double> progress;
        const auto watchProgress = connect(
            &engines(), &EngineManager::progressChanged, this, [&] { progress.append(engines().progress()); });
        // Records each change of the flag, so a set-up that dropped to idle between the two
        // engines would show up as extra entries.
        QList<bool> working;
        const auto watchWorking = connect(
            &engines(), &EngineManager::isWorkingChanged, this, [&] { working.append(engines().isWorking()); });

        setup();
        // Both watches write into local lists by reference, and a failed check returns from the
        // function at once. They are therefore cut before the first check.
        disconnect(watchProgress);
        disconnect(watchWorking);

        // Two lines per engine, the Steam engine first, and an empty line at the end that clears
        // the display after success.
        QCOMPARE(
            m_lines, (QStringList {kStagingLoading, kStagingUnpacking, kWineCXLoading, kWineCXUnpacking, QString()}));
        QVERIFY(engines().isEngineReady());
        QVERIFY(!engines().lastError());
        QCOMPARE(working, (QList<bool> {true, false}));
        QVERIFY(progress.contains(1.0)); // each download reached its announced length
        // The value is back at zero once the work is over, although it reached 1.0 on the way.
        QCOMPARE(engines().progress(), 0.0);
        // The two archives are treated differently: the Steam engine's is deleted after unpacking,
        // the game engine's stays byte for byte for a later reinstallation.
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/wine-staging.tar.xz")));
        QCOMPARE(readFile(root() + QStringLiteral("/winecx.tar.gz")), readFile(m_wineCX));
        // The temporary unpacking folders start with a dot, so the filter has to include hidden
        // entries or the list would be empty in any case.
        QVERIFY(QDir(root()).entryList({QStringLiteral(".entpacken-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
        // Starts the installed engines, which isEngineReady() does not prove: it looks at presence
        // only.
        QVERIFY(TestSupport::await(EngineManager::runs(EngineManager::stagingWine())));
        QVERIFY(TestSupport::await(EngineManager::runs(EngineManager::wineCXWine())));
        // The completion ran: the game engine got the Steam engine's library.
        QVERIFY(QFileInfo::exists(EngineManager::wineCXLibDirectory() + QStringLiteral("/libwine.1.dylib")));
    }

    // Sets up twice. The second run must leave the network alone but still do the closing step
    // that removes the quarantine attribute.
    void workingEnginesAreNotFetchedAgain()
    {
        setup();
        QVERIFY(engines().isEngineReady());
        QVERIFY(
            lsetxattr(QFile::encodeName(EngineManager::wineCXWine()).constData(), kQuarantine.constData(), "q", 1, 0)
            == 0);
        // Makes sure the attribute was really stored; otherwise its absence at the end would prove
        // nothing.
        QVERIFY(hasQuarantine(EngineManager::wineCXWine()));
        m_lines.clear();

        setup();

        // The counts cover both runs on the same server, so 1 means the first run fetched the
        // archive and the second did not.
        QCOMPARE(m_server->requestCount(kStagingPath), 1);
        QCOMPARE(m_server->requestCount(kWineCXPath), 1);
        QVERIFY(m_lines.isEmpty()); // the empty line of the first run stays
        QCOMPARE(engines().statusMessage(), QString());
        QVERIFY(!hasQuarantine(EngineManager::wineCXWine()));
        QVERIFY(engines().isEngineReady());
    }

    // The second column is the total for both set-ups: 1 is the first download alone, 2 adds the
    // fetch that replaces the foreign file.
    void keptGameArchive_data()
    {
        QTest::addColumn<bool>("intact");
        QTest::addColumn<int>("downloads");
        QTest::newRow("the kept archive is unpacked without network") << true << 1;
        QTest::newRow("a kept archive that is not the build's is fetched again") << false << 2;
    }

    // Removes the installed game engine but leaves its archive in the data root, which lies
    // outside the WineCX folder. Whether the archive is used again depends on its checksum against
    // the pin.
    void keptGameArchive()
    {
        QFETCH(bool, intact);
        QFETCH(int, downloads);
        setup();
        // Work still queued for the game engine could otherwise touch the folder while it is being
        // removed.
        settleEngineWork(); // the completion the last refresh queued
        QVERIFY(QDir(EngineManager::wineCXFolder()).removeRecursively());
        if (!intact)
            writeFile(root() + QStringLiteral("/winecx.tar.gz"), "an archive from somewhere else");
        m_lines.clear();

        setup();

        // The loading line appears in both rows, even when the kept archive makes a download
        // unnecessary. Only the request count tells the two cases apart.
        QCOMPARE(m_lines, (QStringList {kWineCXLoading, kWineCXUnpacking, QString()}));
        QCOMPARE(m_server->requestCount(kWineCXPath), downloads);
        QCOMPARE(m_server->requestCount(kStagingPath), 1);
        QVERIFY(engines().isEngineReady());
        // In both rows the file ends up as the pinned archive: untouched in the first, replaced in
        // the second.
        QCOMPARE(readFile(root() + QStringLiteral("/winecx.tar.gz")), readFile(m_wineCX));
    }

    // The text in the column picks the redirect target in the test below and decides which group
    // of checks applies.
    void redirects_data()
    {
        QTest::addColumn<QString>("to");
        QTest::newRow("302 to an allowed host completes the set-up") << "allowed host";
        QTest::newRow("302 to an unlisted host fails, that host is never asked") << "unlisted host";
        QTest::newRow("302 to plain http on an allowed host fails, nothing is sent in the clear")
            << "plain http";
    }

    // Over https, as the real sources are: the Steam engine's address answers with a redirect.
    // "localhost" is an allowed download host here (the maker's web host of this test); the same
    // server reached as "127.0.0.1" is not.
    void redirects()
    {
        QFETCH(QString, to);
        HttpsFixture https;
        QVERIFY(https.start());
        TestServer& server = https.server();
        TestServer plain; // would serve the archive in the clear, under the allowed host's name
        // Adds "localhost" to the allowed download hosts. This has to be in place before the
        // set-up starts and judges the redirect.
        AppInfo::setServerRootForTesting(QStringLiteral("https://localhost:%1/").arg(server.port()));
        const QString start = QStringLiteral("/start/wine-staging.tar.xz");
        const QString target = QStringLiteral("/files/wine-staging.tar.xz");
        // The unlisted case names the same server and the same file by its other address, so it
        // would deliver a good archive. Only the host check can make that row fail, not a missing
        // file.
        const QUrl destination = to == QLatin1String("allowed host") ? https.localhostUrl(target)
            : to == QLatin1String("unlisted host")
            ? server.url(target)
            : QUrl(QStringLiteral("http://localhost:%1%2").arg(plain.port()).arg(target));
        server.setReply(start, HttpsFixture::redirect(destination));
        server.setReply(target, fileReply(m_staging));
        plain.setReply(target, fileReply(m_staging));
        server.setReply(kWineCXPath, fileReply(m_wineCX));
        EngineDownload::setFallbacksForTesting(EngineDownload::Source {server.url(start), sha256(m_staging)},
            EngineDownload::Source {server.url(kWineCXPath), sha256(m_wineCX)});

        setup();
        AppInfo::setServerRootForTesting(std::nullopt);

        if (to == QLatin1String("allowed host")) {
            QVERIFY2(!engines().lastError(), qPrintable(engines().lastError()->message));
            QVERIFY(engines().isEngineReady());
            // The archive came through the redirect exactly once.
            QCOMPARE(server.requestCount(target), 1);
        } else {
            QVERIFY(engines().lastError());
            // The details name the address that was asked first, not the refused destination.
            QCOMPARE(engines().lastError()->details,
                QStringLiteral("Der Server hat auf eine nicht erlaubte Adresse umgeleitet.\n")
                    + server.url(start).toString());
            // Each of the three attempts asks the starting address and gets the redirect again.
            // The zeros below show that no attempt went on to the target, neither over https nor
            // in the clear.
            QCOMPARE(server.requestCount(start), 3);
            QCOMPARE(server.requestCount(target), 0);
            QCOMPARE(plain.requestCount(target), 0);
            QVERIFY(!engines().isEngineReady());
        }
    }

    // The pin belongs to the broken archive, so download, checksum and unpacking succeed. The
    // fault shows only when the installed wine is started and ends with 1.
    void steamEngineThatDoesNotStart()
    {
        serve(m_brokenStaging, m_wineCX);

        setup();

        QVERIFY(engines().lastError());
        QCOMPARE(engines().lastError()->message, QStringLiteral("Die Steam-Engine wurde geladen, startet aber nicht."));
        QCOMPARE(engines().lastError()->details, EngineManager::stagingWine());
        // No log belongs to this error, so none may be offered; the details give the path of the
        // wine instead.
        QVERIFY(!engines().lastError()->logName);
        QCOMPARE(engines().lastError()->guideID, QStringLiteral("umgebung-kaputt"));
        // The status line keeps the error after the run, in place of the empty line a successful
        // set-up ends with.
        QCOMPARE(
            engines().statusMessage(), QStringLiteral("Fehler: Die Steam-Engine wurde geladen, startet aber nicht."));
        // The game engine was still installed in the same run.
        QVERIFY(TestSupport::await(EngineManager::runs(EngineManager::wineCXWine())));
        QVERIFY(engines().isEngineReady()); // presence only
        QVERIFY(!engines().isWorking());
    }

    void rosettaThatCannotBeInstalledFetchesNothing()
    {
        // The script prints its own path and its arguments before it fails. That text ends up in
        // the log, where the test can see which call was made.
        const QString fail = TestSupport::writeScript(
            m_fakes.filePath(QStringLiteral("fail")), QStringLiteral("echo \"$0 $*\"\nexit 1\n"));
        // With these three tools failing, Rosetta counts as missing and neither way of installing
        // it works.
        for (const QString& tool :
            {QStringLiteral("arch"), QStringLiteral("softwareupdate"), QStringLiteral("osascript")})
            SystemTools::setForTesting(tool, fail);

        setup();

        const QString message
            = QStringLiteral("Rosetta konnte nicht installiert werden. Ohne Rosetta laufen keine Windows-Programme.");
        QCOMPARE(
            m_lines, (QStringList {QStringLiteral("Rosetta wird installiert…"), QStringLiteral("Fehler: ") + message}));
        QVERIFY(engines().lastError());
        QCOMPARE(engines().lastError()->message, message);
        QCOMPARE(engines().lastError()->guideID, QStringLiteral("rosetta"));
        // The step comes before any download: without Rosetta the engines could not run, so
        // nothing is requested.
        QCOMPARE(m_server->requests().size(), 0);
        QVERIFY(readFile(EngineManager::logFile(QStringLiteral("rosetta"))).contains("-e do shell script"));
        QVERIFY(!engines().isWorking());
        QVERIFY(!engines().isEngineReady());
    }

    // A download that arrives cut short without a checksum to notice it, so the fault first shows
    // in tar. The same test then repeats the set-up to show that the failure leaves nothing in its
    // way.
    void truncatedGameArchive()
    {
        // Left unpinned on purpose. serve() would otherwise pin the hash of the truncated file
        // itself, which is not how a damaged download looks.
        serve(m_staging, m_truncatedWineCX, false);

        setup();

        const QString message
            = QStringLiteral("Die Spiele-Engine ließ sich nicht entpacken — der Download war vermutlich "
                             "unvollständig. Einfach erneut versuchen, Quillfern lädt sie neu.");
        QVERIFY(engines().lastError());
        QCOMPARE(engines().lastError()->message, message);
        // tar ends with 2 after a fatal error such as an unexpected end of the archive.
        QCOMPARE(engines().lastError()->details, QStringLiteral("tar-Exitcode 2"));
        QCOMPARE(engines().lastError()->logName, QStringLiteral("entpacken"));
        QCOMPARE(engines().lastError()->guideID, QStringLiteral("engine-download"));
        QCOMPARE(m_lines.last(), QStringLiteral("Fehler: ") + message);
        // The damaged archive must not stay, or the next set-up could take it for the kept one.
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/winecx.tar.gz")));
        QVERIFY(QFileInfo::exists(EngineManager::logFile(QStringLiteral("entpacken"))));
        QVERIFY(QDir(root()).entryList({QStringLiteral(".entpacken-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
        // What was installed before the failing step stays.
        QVERIFY(TestSupport::await(EngineManager::runs(EngineManager::stagingWine())));
        // One engine alone is not enough: the Steam engine works, the game engine is missing.
        QVERIFY(!engines().isEngineReady());

        // The next set-up fetches the archive again.
        serve(m_staging, m_wineCX);
        setup();
        QVERIFY(!engines().lastError());
        QVERIFY(engines().isEngineReady());
        // Counts both runs: once for the truncated archive, once for the whole one.
        QCOMPARE(m_server->requestCount(kWineCXPath), 2);
    }

    // Only the game engine's reply is replaced, so the Steam engine installs normally before the
    // failure.
    void downloadRejected()
    {
        TestServer::Reply gone;
        gone.status = 404;
        m_server->setReply(kWineCXPath, gone);

        setup();

        QVERIFY(engines().lastError());
        QCOMPARE(engines().lastError()->guideID, QStringLiteral("engine-download"));
        QCOMPARE(engines().lastError()->details,
            QStringLiteral("Der Server hat den Download abgelehnt (HTTP 404).\n")
                + m_server->url(kWineCXPath).toString());
        // mid(2) skips the two lines of the Steam engine. Three attempts give three lines, because
        // the first is announced by the loading line and only the second and third by a retry
        // line; the error follows.
        QCOMPARE(m_lines.mid(2),
            (QStringList {kWineCXLoading, QStringLiteral("Verbindung unterbrochen — neuer Versuch (2 von 3)…"),
                QStringLiteral("Verbindung unterbrochen — neuer Versuch (3 von 3)…"),
                QStringLiteral("Fehler: ") + engines().lastError()->message}));
        QVERIFY(QFileInfo::exists(EngineManager::stagingWine())); // the Steam engine stays
        QVERIFY(!engines().isWorking());
    }

    // Starts a set-up and, while it is suspended, calls both operations again. The later calls
    // must neither change anything nor end the state of the running one.
    void secondOperationWhileOneRuns()
    {
        setup();
        QVERIFY(engines().isEngineReady());

        // A QCoro task starts running when it is called and returns at its first suspension. The
        // working flag is therefore already set on the next line, before the event loop turns.
        QCoro::Task<> running = engines().setupEngine(); // suspended at its first wait
        QVERIFY(engines().isWorking());
        const QStringList before = m_lines;
        TestSupport::await(engines().reinstallEngine()); // returns at once, deletes nothing
        TestSupport::await(engines().setupEngine());
        QVERIFY(QFileInfo::exists(EngineManager::stagingWine()));
        QVERIFY(QFileInfo::exists(EngineManager::wineCXWine()));
        // The refused calls must not clear the flag on their way out; it belongs to the first
        // operation.
        QVERIFY(engines().isWorking());
        QCOMPARE(m_lines, before);

        // A task can be moved but not copied. Awaiting it lets the first set-up finish before the
        // test ends and its server goes away.
        TestSupport::await(std::move(running));
        QVERIFY(!engines().isWorking());
        QVERIFY(!engines().lastError());
    }

    // Places one marker in each engine and one in the D3DMetal stash. The first two must vanish
    // with the old engines, the third must survive.
    void reinstallReplacesBothEngines()
    {
        setup();
        writeFile(EngineManager::stagingBundle() + QStringLiteral("/Contents/old"), "old");
        writeFile(EngineManager::wineCXFolder() + QStringLiteral("/old"), "old");
        writeFile(EngineManager::d3dMetalStashDirectory() + QStringLiteral("/unixlibs/keep"), "stash");
        QList<bool> ready;
        const auto watchReady = connect(
            &engines(), &EngineManager::isEngineReadyChanged, this, [&] { ready.append(engines().isEngineReady()); });
        m_lines.clear();

        TestSupport::await(engines().reinstallEngine());
        disconnect(watchReady);

        // Exactly two changes: not ready once the old engines are removed, ready again only after
        // the new ones stand. A third entry would mean the state flickered in between.
        QCOMPARE(ready, (QList<bool> {false, true}));
        QCOMPARE(
            m_lines, (QStringList {kStagingLoading, kStagingUnpacking, kWineCXLoading, kWineCXUnpacking, QString()}));
        QVERIFY(!QFileInfo::exists(EngineManager::stagingBundle() + QStringLiteral("/Contents/old")));
        QVERIFY(!QFileInfo::exists(EngineManager::wineCXFolder() + QStringLiteral("/old")));
        QCOMPARE(
            readFile(EngineManager::d3dMetalStashDirectory() + QStringLiteral("/unixlibs/keep")), QByteArray("stash"));
        // The Steam engine is fetched again because its archive was deleted after the first
        // set-up.
        QCOMPARE(m_server->requestCount(kStagingPath), 2);
        QCOMPARE(m_server->requestCount(kWineCXPath), 1); // unpacked again from the kept archive
        QVERIFY(engines().isEngineReady());
        QVERIFY(!engines().lastError());
    }

    // The clean-up must not depend on a download taking place, hence the second row, where there
    // is nothing to fetch.
    void leftoversOfAKilledRunAreRemoved_data()
    {
        QTest::addColumn<bool>("installedBefore");
        QTest::newRow("by a set-up that fetches the engines") << false;
        QTest::newRow("by a set-up that finds both engines working") << true;
    }

    // What a run killed while unpacking or downloading leaves: a partial engine tree and a
    // half-written archive. What the set-up did not make stays.
    void leftoversOfAKilledRunAreRemoved()
    {
        // Plants leftovers and look-alikes, runs a set-up and then compares the complete contents
        // of the data root, so both a file left over and a file wrongly deleted are noticed.
        QFETCH(bool, installedBefore);
        if (installedBefore)
            setup();
        QVERIFY(QDir().mkpath(root()));
        // The leftover names follow two patterns: ".entpacken-" with eight hexadecimal digits in
        // either case, and an archive name followed by a dot and six random letters or digits.
        writeFile(root() + QStringLiteral("/.entpacken-1A2B3C4D/Wine Staging.app/Contents/Resources/wine/bin/wine"),
            QByteArray(4096, 'p'));
        writeFile(root() + QStringLiteral("/.entpacken-e5f6a7b8"), "a stale file of that name");
        writeFile(root() + QStringLiteral("/winecx.tar.gz.kQzTwa"), QByteArray(4096, 'z'));
        writeFile(root() + QStringLiteral("/wine-staging.tar.xz.Ab3dEf"), QByteArray(4096, 'x'));
        // The Steam engine's download of a run killed before it was unpacked.
        writeFile(root() + QStringLiteral("/wine-staging.tar.xz"), QByteArray(4096, 's'));
        // Near misses, each off in one point: no hexadecimal ending, nine digits instead of eight,
        // ten letters instead of six, and a proper six-letter ending on a file that is not an
        // engine archive.
        const QStringList kept {QStringLiteral(".entpacken-Notizen.txt"), QStringLiteral(".entpacken-1A2B3C4D5"),
            QStringLiteral("winecx.tar.gz.unreadable"), QStringLiteral("games.json.kQzTwa")};
        for (const QString& name : kept)
            writeFile(root() + QLatin1Char('/') + name, "not the set-up's");

        setup();

        QVERIFY(engines().isEngineReady());
        QVERIFY(!engines().lastError());
        // Takes away the four entries a finished set-up may leave; what remains must be just the
        // look-alikes. "wine-staging.tar.xz" is not taken away, so the comparison also fails if
        // the stale Steam archive is still there.
        QStringList left = QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.removeOne(QStringLiteral("Logs"));
        left.removeOne(QStringLiteral("Wine Staging.app"));
        left.removeOne(QStringLiteral("WineCX"));
        left.removeOne(QStringLiteral("winecx.tar.gz"));
        QStringList expected = kept;
        // Both lists are sorted because the comparison goes by position and the order of the
        // directory listing is of no interest here.
        expected.sort();
        left.sort();
        QCOMPARE(left, expected);
    }

    // With no place to put the data the set-up must end with an error rather than an exception or
    // a stuck working flag. The setting lasts until cleanup().
    void withoutDataRoot()
    {
        Paths::setApplicationSupportUnavailableForTesting(true);

        setup();

        QVERIFY(engines().lastError());
        // Compares the line with the stored error instead of a fixed text, so only the prefix and
        // the match are checked, not the wording.
        QCOMPARE(engines().statusMessage(), QStringLiteral("Fehler: ") + engines().lastError()->message);
        QVERIFY(!engines().isWorking());
        QCOMPARE(m_server->requests().size(), 0);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the output of moc has to be included here,
// after the declaration it refers to.
QUILLFERN_TEST_MAIN(TestEngineSetup)
#include "TestEngineSetup.moc"
