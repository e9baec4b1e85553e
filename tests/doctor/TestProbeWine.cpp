#include "doctor/Probe.h"

#include "engine/Rosetta.h"
#include "engine/WineProcessQuery.h"
#include "steam/SteamApp.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace WindowsPrograms = TestSupport::WindowsPrograms;

namespace {

const QString kSteamClient = QStringLiteral("C:\\Program Files (x86)\\Steam\\steam.exe");
const QString kWebHelper = QStringLiteral("C:\\Program Files (x86)\\Steam\\bin\\cef\\cef.win64\\steamwebhelper.exe");

} // namespace

// The process counts of the examination against Debian's real Wine: its server as it runs here
// (wineserver64, kept warm with --persistent=900), Windows processes with their own command lines,
// and the repair of a leftover server making its finding go away.
class TestProbeWine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void countsFollowTheWineProcessesOfThePlayPrefix();

private:
    Probe::Result collect() const
    {
        return Probe::collect(m_prefix->path(), m_empty->filePath(QStringLiteral("wine")),
            m_empty->filePath(QStringLiteral("wine/lib/external")), m_empty->path(),
            m_empty->filePath(QStringLiteral("Logs")), {}, {});
    }
    int helpers() const { return int(WineProcessQuery::idsNow(SteamApp::webHelperPattern, m_prefix->path()).size()); }

    std::unique_ptr<TestSupport::WinePrefix> m_prefix;
    std::unique_ptr<QTemporaryDir> m_empty; // engines, data root and logs: nothing there
};

void TestProbeWine::init()
{
    m_prefix = std::make_unique<TestSupport::WinePrefix>();
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->errorString()));
    m_empty = std::make_unique<QTemporaryDir>();
    QVERIFY(m_empty->isValid());
    // Only the processes matter here: no engine is started.
    Rosetta::setRuntimeFileForTesting(m_empty->filePath(QStringLiteral("keine-laufzeit")));
}

void TestProbeWine::cleanup()
{
    m_prefix.reset(); // ends its Wine processes
    m_empty.reset();
    Rosetta::setRuntimeFileForTesting(std::nullopt);
}

void TestProbeWine::countsFollowTheWineProcessesOfThePlayPrefix()
{
    QVERIFY(WindowsPrograms::install(WindowsPrograms::steam(), m_prefix->hostPath(kSteamClient)));
    QVERIFY(WindowsPrograms::install(WindowsPrograms::webHelper(), m_prefix->hostPath(kWebHelper)));
    // The helper outlives its client, as after a crash of the client.
    QVERIFY(WindowsPrograms::configure(
        m_prefix->hostPath(kWebHelper), {{QStringLiteral("linger"), QStringLiteral("600")}}));
    QVERIFY(WindowsPrograms::configure(
        m_prefix->hostPath(kSteamClient), {{QStringLiteral("window"), QStringLiteral("0")}}));

    // The server as the warm-up keeps it, with nothing running in it: a leftover.
    QProcess server;
    server.setProcessEnvironment(m_prefix->environment());
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(
        TestSupport::WinePrefix::wineserver(), {QStringLiteral("--persistent=900"), QStringLiteral("--foreground")});
    QVERIFY(server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(collect().orphanedWineserver, 30000);
    QCOMPARE(collect().steamProcessCount, 0);

    // The client with its helper: one client, no orphans.
    std::unique_ptr<QProcess> start = m_prefix->start(kSteamClient);
    QTRY_COMPARE_WITH_TIMEOUT(helpers(), 1, 60000);
    Probe::Result result = collect();
    QCOMPARE(result.steamProcessCount, 1);
    QCOMPARE(result.orphanedWebhelpers, 0);
    QVERIFY(!result.orphanedWineserver);

    // The client dies; its helper stays behind and keeps the server busy.
    const QSet<qint32> clients = WineProcessQuery::idsNow(SteamApp::clientPattern, m_prefix->path());
    QCOMPARE(clients.size(), 1);
    for (const qint32 pid : clients)
        QCOMPARE(::kill(pid, SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(collect().steamProcessCount, 0, 30000);
    result = collect();
    QCOMPARE(result.orphanedWebhelpers, 1);
    QVERIFY(!result.orphanedWineserver);

    // What the repair of a leftover server runs: `wineserver -k` in the play prefix. Afterwards
    // nothing is left to report.
    QProcess stop;
    stop.setProcessEnvironment(m_prefix->environment());
    stop.start(TestSupport::WinePrefix::wineserver(), {QStringLiteral("-k")});
    QVERIFY(stop.waitForFinished(30000));
    QVERIFY(server.waitForFinished(30000));
    QTRY_COMPARE_WITH_TIMEOUT(helpers(), 0, 30000);
    result = collect();
    QCOMPARE(result.steamProcessCount, 0);
    QCOMPARE(result.orphanedWebhelpers, 0);
    QVERIFY(!result.orphanedWineserver);
}

QUILLFERN_TEST_MAIN(TestProbeWine)
#include "TestProbeWine.moc"
