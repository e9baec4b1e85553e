/*
 * Runs MainWindow's installer, program start and Wine tool actions against real Wine processes.
 * The tests share one prefix at BottleManager::programHost() and one record file, into which
 * RecordingWine notes the starts. A test calls an action, checks that the window is busy at once,
 * waits until busy() is empty, then looks at the alert, the page, the program library or the
 * recorded starts. Because the library and the navigation are shared singletons, cleanup() first
 * ends the Wine processes and then resets the state before the next data row begins.
 */
#include "app/MainWindow.h"

#include "AppFixture.h"
#include "engine/EngineManager.h"
#include "prefix/BottleManager.h"
#include "programs/ProgramLibrary.h"
#include "programs/RecordingWine.h"
#include "support/Engines.h"
#include "support/Files.h"
#include "support/TestMain.h"
#include "support/TestPaths.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace TestSupport;

// The main window's program actions with the real models and Debian's Wine, in a copy of a booted
// prefix placed as the program prefix: an installer that installs or that the user cancels, a
// program whose start is confirmed, and Wine's own tools.
class TestMainWindowWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void onlyAnInstallationShowsTheProgramsPage_data();
    void onlyAnInstallationShowsTheProgramsPage();
    void aConfirmedStartCountsAsUse();
    void wineToolsOpenThroughTheRunner_data();
    void wineToolsOpenThroughTheRunner();

private:
    QTemporaryDir m_dir;
    QString m_record;
    std::unique_ptr<WinePrefix> m_prefix;
};

// The order counts: the engines are unpacked before refreshStatus() looks for them, and the
// recorder is in place before the prefix is made. A failed check here keeps the test functions
// from running at all.
void TestMainWindowWine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(installEngines(EngineManager::requireQuillfernDirectory()));
    EngineManager::shared().refreshStatus();
    m_record = m_dir.filePath(QStringLiteral("wine-starts.txt"));
    QVERIFY(RecordingWine::install(m_record));
    m_prefix = std::make_unique<WinePrefix>(BottleManager::programHost());
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->errorString()));
}

void TestMainWindowWine::init()
{
    Navigation::shared().resetForTesting();
    // The tests begin on the library page, so that a switch to the programs page can be told from
    // no switch.
    Navigation::shared().setScreen(Screen::library);
    // A start watch of 12 s: Wine on a busy machine may take a while.
    Timing::setScale(2.0);
}

// Runs after every data row, also after a failed one. A process that survives endAll() makes the
// check return early, and the record that names the starts is then kept.
void TestMainWindowWine::cleanup()
{
    const QString running = RecordingWine::endAll(m_record, [this] { m_prefix->kill(); });
    QVERIFY2(running.isEmpty(), qPrintable(running));
    // Ended starts are forgotten, so a later process that reuses one of their ids is left alone.
    QFile::remove(m_record);
    // The processes end before the shared objects are reset, so that no late exit reports into a
    // state that belongs to the next row.
    m_prefix->killAll();
    ModelWiring::resetForTesting();
    ViewTable::resetForTesting();
    // Objects given to deleteLater() would otherwise wait for an event loop and could still react
    // during the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A library scan may outlive the window that caused it; its end is awaited here so that its
    // signals don't count in the next row.
    QTRY_VERIFY(!ProgramLibrary::shared().isScanning());
}

void TestMainWindowWine::cleanupTestCase()
{
    // The prefix is released while the application object still exists, not later with the test
    // object.
    m_prefix.reset();
}

// The code is what the fake setup exits with. 3010 is not zero and still counts as installed, so
// the outcome can't be judged by comparing the exit code with zero alone.
void TestMainWindowWine::onlyAnInstallationShowsTheProgramsPage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("installed");
    QTest::newRow("0: installed") << QStringLiteral("0") << true;
    QTest::newRow("3010: installed, asks for a restart") << QStringLiteral("3010") << true;
    QTest::newRow("1602: cancelled by the user") << QStringLiteral("1602") << false;
}

void TestMainWindowWine::onlyAnInstallationShowsTheProgramsPage()
{
    QFETCH(QString, code);
    QFETCH(bool, installed);
    const QString setup = m_dir.filePath(QStringLiteral("Downloads/SETUP.EXE"));
    QVERIFY(WindowsPrograms::install(TestPaths::given("FAKE_PROGRAM_EXE"), setup));
    QVERIFY(WindowsPrograms::configure(setup, {{QStringLiteral("exit"), code}}));
    // The three rows use the same setup path. A list of runs left by an earlier row would make the
    // count of one below fail.
    QFile::remove(setup + QStringLiteral(".runs.txt"));
    QSignalSpy scans(&ProgramLibrary::shared(), &ProgramLibrary::isScanningChanged);

    MainWindow window;
    window.runInstaller(setup);
    // runInstaller() returns at once with the busy key set; the setup itself runs on while the
    // event loop turns.
    QCOMPARE(window.busy(), std::optional(QStringLiteral("installer")));
    QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 300000);
    QVERIFY2(!window.alert(), qPrintable(window.alert() ? window.alert()->message : QString()));
    QCOMPARE(WindowsPrograms::recordedCommandLines(setup).size(), 1);
    // One scan changes isScanning twice, to true and back to false, hence two signals after an
    // installation. A cancelled setup starts no scan and leaves the page as it was, and it raises
    // no alert either.
    QCOMPARE(scans.size(), installed ? 2 : 0);
    QCOMPARE(Navigation::shared().screen(), installed ? Screen::programs : Screen::library);
}

// The fake program stays for 600 s but busy() has to clear within 120 s, so the action ends with
// the confirmed start and not with the program's exit. The program is still running afterwards and
// is ended by cleanup().
void TestMainWindowWine::aConfirmedStartCountsAsUse()
{
    const QString windowsPath = QStringLiteral("C:\\Apps\\Werkzeug\\werkzeug.exe");
    const QString exe = m_prefix->hostPath(windowsPath);
    QVERIFY(WindowsPrograms::install(TestPaths::given("FAKE_PROGRAM_EXE"), exe));
    QVERIFY(WindowsPrograms::configure(exe, {{QStringLiteral("stay"), QStringLiteral("600")}}));
    ProgramLibrary::shared().add(WindowsProgram::make(QStringLiteral("Werkzeug"), windowsPath, false));
    // The entry is looked up again by its path to get the copy the library holds, whose id is
    // needed to find it after the start.
    std::optional<WindowsProgram> program;
    for (const WindowsProgram& p : ProgramLibrary::shared().programs()) {
        if (p.windowsPath == windowsPath)
            program = p;
    }
    QVERIFY(program && !program->lastUsedAt);

    MainWindow window;
    window.launchProgram(*program);
    QCOMPARE(window.statusText(), QStringLiteral("Werkzeug wird gestartet…"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 120000);
    QVERIFY2(!window.alert(), qPrintable(window.alert() ? window.alert()->message : QString()));
    // The local program is a copy from before the start, so the time of use has to be read from
    // the library.
    for (const WindowsProgram& p : ProgramLibrary::shared().programs()) {
        if (p.id == program->id)
            QVERIFY(p.lastUsedAt.has_value());
    }
}

// The key chooses the action and is also the busy key expected from it; the tool is the name
// searched for in the recorded starts.
void TestMainWindowWine::wineToolsOpenThroughTheRunner_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("tool");
    QTest::newRow("uninstaller") << QStringLiteral("uninstaller")
                                 << QStringLiteral("Software-Verwaltung wird geöffnet…")
                                 << QStringLiteral("uninstaller");
    QTest::newRow("file manager") << QStringLiteral("explorer") << QStringLiteral("Dateimanager wird geöffnet…")
                                  << QStringLiteral("explorer");
}

void TestMainWindowWine::wineToolsOpenThroughTheRunner()
{
    QFETCH(QString, key);
    QFETCH(QString, status);
    QFETCH(QString, tool);
    QFile::remove(m_record);
    MainWindow window;
    if (key == QStringLiteral("uninstaller"))
        window.openUninstaller();
    else
        window.openExplorer();
    QCOMPARE(window.busy(), std::optional(key));
    QCOMPARE(window.statusText(), status);
    QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), 120000);
    QVERIFY2(!window.alert(), qPrintable(window.alert() ? window.alert()->message : QString()));
    // The record is polled, as the tool's entry may appear a little after the action has ended.
    QTRY_VERIFY(!RecordingWine::startsOf(m_record, tool).isEmpty());
}

QUILLFERN_TEST_MAIN(TestMainWindowWine)

#include "TestMainWindowWine.moc"
