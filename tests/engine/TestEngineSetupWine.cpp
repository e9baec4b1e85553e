/*
 * Installs both engines from full-size archives and starts them, once from a local server and once
 * from the addresses built into the application. Both tests share setupFromEmptyDataRoot(), which
 * runs the set-up and checks lines, files and engines; they differ only in the sources configured
 * before it. init() guarantees the empty data root that the shared part relies on, and cleanup()
 * takes the sources back so that the next test sees the built-in ones.
 */
#include "engine/EngineManager.h"

#include "engine/EngineDownload.h"
#include "engine/QuillfernError.h"
#include "remote/RemoteConfig.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/PrivateHome.h"
#include "support/TestMain.h"
#include "support/TestServer.h"

#include <QCoro/QCoroFuture>
#include <QTest>

using TestSupport::TestServer;

namespace {

const QString kStagingPath = QStringLiteral("/releases/wine-staging.tar.xz");
const QString kWineCXPath = QStringLiteral("/releases/winecx.tar.gz");

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The complete engine set-up from an empty data root with the engine archives the build makes
// from Debian's Wine, pinned to the SHA-256 the build recorded for them.
class TestEngineSetupWine : public QObject
{
    Q_OBJECT

private:
    EngineManager& engines() { return EngineManager::shared(); }

    // Waits for an empty job placed behind the work queued so far, so nothing old is still writing
    // when the data root is reset.
    void settleEngineWork()
    {
        auto settled = [](QFuture<std::exception_ptr> job) -> QCoro::Task<> { co_await job; };
        TestSupport::await(settled(engines().engineFileWork([] {})));
    }

    // Expects an empty data root and the sources already chosen. A failed check returns from here
    // only, so the calling test still runs its own checks.
    void setupFromEmptyDataRoot()
    {
        QStringList lines;
        const auto watch = connect(
            &engines(), &EngineManager::statusMessageChanged, this, [&] { lines.append(engines().statusMessage()); });
        TestSupport::await(engines().setupEngine());
        // The watch holds a reference to the local list and must be gone before a failed check can
        // leave the function.
        disconnect(watch);

        QVERIFY2(!engines().lastError(),
            engines().lastError() ? qPrintable(engines().lastError()->message + QStringLiteral(" / ")
                + engines().lastError()->details.value_or(QString()))
                                  : "");
        QCOMPARE(lines,
            (QStringList {QStringLiteral("Steam-Engine wird geladen (~180 MB)…"),
                QStringLiteral("Steam-Engine wird entpackt…"), QStringLiteral("Spiele-Engine wird geladen (~140 MB)…"),
                QStringLiteral("Spiele-Engine wird entpackt…"), QString()}));
        QVERIFY(engines().isEngineReady());
        QVERIFY(!engines().isWorking());
        const QString root = EngineManager::requireQuillfernDirectory();
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/wine-staging.tar.xz")));
        QCOMPARE(readFile(root + QStringLiteral("/winecx.tar.gz")), readFile(TestSupport::wineCXArchive()));
        QVERIFY(TestSupport::await(EngineManager::runs(EngineManager::stagingWine())));
        QVERIFY(TestSupport::await(EngineManager::runs(EngineManager::wineCXWine())));
    }

private slots:
    // Empties the data root before the refresh, because the refresh reads the state from disk.
    void init()
    {
        settleEngineWork();
        TestSupport::PrivateHome::reset();
        RemoteConfig::shared().reloadForTesting();
        engines().setStatusMessageForTesting({});
        engines().setLastErrorForTesting(std::nullopt);
        engines().refreshStatus();
        // The precondition of both tests: if an engine were still found, the set-up would skip its
        // download and the expected lines would not come.
        QVERIFY(!engines().isEngineReady());
    }

    void cleanup()
    {
        settleEngineWork();
        EngineDownload::setFallbacksForTesting(std::nullopt, std::nullopt);
    }

    // Only the addresses are replaced. The checksums come from the built-in sources, so a served
    // file that differs from the recorded one would be refused.
    void fromALocalServer()
    {
        TestServer server;
        TestServer::Reply staging;
        staging.filePath = TestSupport::stagingArchive();
        server.setReply(kStagingPath, staging);
        TestServer::Reply wineCX;
        wineCX.filePath = TestSupport::wineCXArchive();
        server.setReply(kWineCXPath, wineCX);
        // Served from elsewhere, still checked against what the build recorded.
        EngineDownload::setFallbacksForTesting(
            EngineDownload::Source {server.url(kStagingPath), EngineDownload::stagingFallbackURL().sha256},
            EngineDownload::Source {server.url(kWineCXPath), EngineDownload::wineCXFallbackURL().sha256});

        setupFromEmptyDataRoot();

        // One request each: no retry was needed and nothing was fetched twice.
        QCOMPARE(server.requestCount(kStagingPath), 1);
        QCOMPARE(server.requestCount(kWineCXPath), 1);
    }

    void fromTheBuiltInSourcesWithoutNetwork()
    {
        // The build names its own archives as file:// addresses, pinned to their SHA-256.
        QVERIFY(EngineDownload::stagingFallbackURL().sha256);
        // Without a recorded checksum the run below would succeed without proving that the
        // archives are the recorded ones.
        QVERIFY(EngineDownload::wineCXFallbackURL().sha256);
        // No sources are set here, so the set-up falls back on the built-in ones.
        setupFromEmptyDataRoot();
    }
};

QUILLFERN_TEST_MAIN(TestEngineSetupWine)
#include "TestEngineSetupWine.moc"
