#include "programs/WineTools.h"

#include "engine/EngineManager.h"
#include "engine/ProcessRunner.h"
#include "prefix/BottleManager.h"
#include "programs/RecordingWine.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/Files.h"
#include "support/TestMain.h"
#include "support/WinePrefix.h"

#include <QTemporaryDir>

using namespace TestSupport;

// Wine's uninstaller and file manager for the program prefix, opened through the game engine's
// bin/wine with a recording script in front.
class TestWineToolsWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void toolsGetTheirOwnArguments_data();
    void toolsGetTheirOwnArguments();
    void freshSystemGetsItsPrefixFirst();

private:
    // Ends the Wine processes of the program prefix and waits for its server.
    void endPrefix();
    // Ends the prefix until none of the recorded tool starts runs any more; empty when they all
    // ended, else the ones still running.
    QString endStarts();

    QTemporaryDir m_dir;
    QString m_record;
};

void TestWineToolsWine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(installEngines(EngineManager::requireQuillfernDirectory()));
    m_record = m_dir.filePath(QStringLiteral("wine-starts.txt"));
    QVERIFY(RecordingWine::install(m_record));
}

void TestWineToolsWine::cleanup()
{
    const QString running = endStarts();
    QVERIFY2(running.isEmpty(), qPrintable(running));
    // Ended starts are forgotten, so a later process that reuses one of their ids is left alone.
    QFile::remove(m_record);
}

QString TestWineToolsWine::endStarts()
{
    return RecordingWine::endAll(m_record, [this] { endPrefix(); });
}

void TestWineToolsWine::endPrefix()
{
    const QString prefix = BottleManager::programHost();
    if (!QFileInfo::exists(prefix))
        return;
    const QStringList kill {QStringLiteral("-k")};
    const std::optional<ProcessRunner::Environment> environment = BottleManager::baseEnvironment(prefix);
    try {
        await(
            ProcessRunner::run(EngineManager::wineCXWineserver(), kill, environment, std::nullopt, std::nullopt, 60.0));
    } catch (...) {
    }
}

void TestWineToolsWine::toolsGetTheirOwnArguments_data()
{
    QTest::addColumn<bool>("explorer");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("log");

    QTest::newRow("uninstaller") << false << QStringList {"uninstaller"} << "uninstaller";
    // A virtual desktop named "Quillfern" of 1280 × 800 pixels on drive C ("C", ":", "\").
    QTest::newRow("file manager") << true << QStringList {"explorer", "/desktop=Quillfern,1280x800", "C:\\"}
                                  << "explorer";
}

void TestWineToolsWine::toolsGetTheirOwnArguments()
{
    QFETCH(bool, explorer);
    QFETCH(QStringList, arguments);
    QFETCH(QString, log);

    WinePrefix prefix(BottleManager::programHost());
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    EngineManager::logsDirectory();
    writeFile(EngineManager::logFile(log), "Ausgabe des vorigen Starts\n");

    await(explorer ? WineTools::openWindowsExplorer() : WineTools::openUninstaller());

    // The tool was started, not awaited: its start is written down a moment later.
    QTRY_VERIFY(!RecordingWine::startsOf(m_record, arguments.first()).isEmpty());
    const QList<RecordingWine::Start> starts = RecordingWine::startsOf(m_record, arguments.first());
    QCOMPARE(starts.last().arguments, arguments);
    // The prefix's environment as it is: Wine stays quiet.
    QCOMPARE(starts.last().wineDebug, QStringLiteral("-all"));
    QVERIFY(!readText(EngineManager::logFile(log)).contains(QStringLiteral("vorigen Starts")));
    const QString running = endStarts();
    QVERIFY2(running.isEmpty(), qPrintable(running));
}

void TestWineToolsWine::freshSystemGetsItsPrefixFirst()
{
    const QString prefix = BottleManager::programHost();
    QDir(prefix).removeRecursively();
    QFile::remove(m_record);

    await(WineTools::openUninstaller());

    QVERIFY(QFileInfo::exists(prefix + QStringLiteral("/system.reg")));
    QTRY_VERIFY(!RecordingWine::startsOf(m_record, QStringLiteral("uninstaller")).isEmpty());
    const QList<RecordingWine::Start> starts = RecordingWine::starts(m_record);
    qsizetype boot = -1;
    qsizetype tool = -1;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        if (starts[i].arguments == QStringList {QStringLiteral("wineboot"), QStringLiteral("-u")} && boot < 0)
            boot = i;
        if (starts[i].arguments == QStringList {QStringLiteral("uninstaller")})
            tool = i;
    }
    QVERIFY2(boot >= 0 && tool > boot, qPrintable(TestSupport::readText(m_record)));
}

QUILLFERN_TEST_MAIN(TestWineToolsWine)
#include "TestWineToolsWine.moc"
