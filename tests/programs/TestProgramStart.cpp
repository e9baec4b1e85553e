/*
 * Checks how a program start is confirmed or explained, without Wine. The set-up writes a shell
 * script and a resources folder into a temporary directory, and each test row begins with the time
 * scale and resources path set afresh. Confirmation tests launch the script through
 * ProgramProcess::start and hand the running process to ProgramStart::confirmStart, which either
 * returns or throws a QuillfernError. The explanation test needs no process: it writes a log file
 * and asks ProgramStart::startFailure to build the error from that log and an exit status.
 */
#include "programs/ProgramStart.h"

#include "engine/EngineManager.h"
#include "platform/Paths.h"
#include "platform/Timing.h"
#include "prefix/BottleManager.h"
#include "programs/FakeWine.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>

using namespace TestSupport;

// Confirming a start and explaining a failed one, with a shell script in Wine's place (FakeWine.h)
// and host processes standing in for the Wine processes of the program prefix: the process query
// takes a process for one of the prefix when it holds a file there, here its working folder.
class TestProgramStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void confirmStart_data();
    void confirmStart();
    void endedProgramIsNotWatchedToTheEnd();
    void startFailureExplains_data();
    void startFailureExplains();

private:
    QTemporaryDir m_dir;
    // Path of the script, written once and used by each start in this class.
    QString m_wine;
    QString m_resources;
};

void TestProgramStart::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_wine = writeScript(m_dir.filePath(QStringLiteral("wine")), fakeStarterWine);
    m_resources = m_dir.filePath(QStringLiteral("resources"));
    // Two bytes are no runnable Windows image; the file only has to exist under this name, as the
    // script takes Wine's place.
    writeFile(m_resources + QStringLiteral("/quillfernstart.exe"), "MZ");
}

void TestProgramStart::init()
{
    // Twelve looks of half a second each take 3 s here: time enough for a shell to end.
    Timing::setScale(0.5);
    Paths::setResourcesDirectoryForTesting(m_resources);
}

void TestProgramStart::cleanupTestCase()
{
    // Withdraws the override made in init(), whose folder goes away together with m_dir.
    Paths::setResourcesDirectoryForTesting(std::nullopt);
}

void TestProgramStart::confirmStart_data()
{
    QTest::addColumn<QString>("program"); // the first argument, as Wine gets it
    QTest::addColumn<QString>("command"); // what the started program does
    QTest::addColumn<QString>("other"); // the command line of another process, or empty
    QTest::addColumn<bool>("otherInPrefix"); // that process holds a file in the program prefix
    QTest::addColumn<bool>("started");

    // The upper-case extension is deliberate: the row with a lower-case command line must still
    // match it, so names are compared without regard to case.
    const QString exe = QStringLiteral("C:\\Apps\\Werkzeug\\Werkzeug.EXE");
    QTest::newRow("still running after the watch") << exe << "exec sleep 600" << QString() << false << true;
    QTest::newRow("ended with 0") << exe << "exit 0" << QString() << false << true;
    QTest::newRow("ended with 1 and nothing of its name runs") << exe << "exit 1" << QString() << false << false;
    QTest::newRow("ended with 1 while it runs anew in the prefix")
        << exe << "exit 1"
        << "c:\\apps\\werkzeug\\werkzeug.exe --again" << true << true;
    // Same file name, but the process works in m_dir, outside the prefix, so it must not turn exit
    // code 1 into a confirmed start.
    QTest::newRow("ended with 1 while a stranger has its name") << exe << "exit 1"
                                                                << "/opt/fremd/werkzeug.exe" << false << false;
    // This one does work in the prefix, and its name ends in "Werkzeug.exe". Comparing only the
    // end of the command line would confirm the start by mistake; the whole file name has to
    // match.
    QTest::newRow("a name that is part of another name") << exe << "exit 1"
                                                         << "C:\\Apps\\MeinWerkzeug.exe" << true << false;
    QTest::newRow("no .exe, so nobody is asked") << "C:\\Apps\\start.bat"
                                                 << "exit 1"
                                                 << "C:\\Apps\\start.bat" << true << false;
}

void TestProgramStart::confirmStart()
{
    QFETCH(QString, program);
    QFETCH(QString, command);
    QFETCH(QString, other);
    QFETCH(bool, otherInPrefix);
    QFETCH(bool, started);

    const QString prefix = BottleManager::programHost();
    const QString inPrefix = prefix + QStringLiteral("/drive_c/Apps");
    // The folder has to exist before a process can have it as its working folder.
    QVERIFY(QDir().mkpath(inPrefix));
    // Declared outside the block so that the other process lives through the confirmation;
    // destroying the QProcess at the end of the row kills it.
    std::unique_ptr<QProcess> otherProcess;
    if (!other.isEmpty()) {
        otherProcess = startNamed(
            other, QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, otherInPrefix ? inPrefix : m_dir.path());
        QVERIFY(otherProcess->state() == QProcess::Running);
    }

    // FAKE_COMMAND carries the row's command to the script, which is how one script can play each
    // kind of program.
    const ProgramProcess::Environment environment {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
        {QStringLiteral("WINEPREFIX"), prefix}, {QStringLiteral("FAKE_COMMAND"), command}};
    const auto process = ProgramProcess::start(m_wine, prefix, {program, QStringLiteral("--flag")}, environment,
        QStringLiteral("program-0A1B2C3D"), std::nullopt);
    // Both outcomes go through one block: returning is right only for rows with started set,
    // throwing only for the others.
    try {
        await(ProgramStart::confirmStart(*process, QStringLiteral("Werkzeug"), QStringLiteral("program-0A1B2C3D")));
        QVERIFY2(started, "the start was confirmed");
    } catch (const QuillfernError& error) {
        QVERIFY2(!started, qPrintable(error.message));
        QCOMPARE(error.message, QStringLiteral("Werkzeug ließ sich nicht starten."));
        // Only the end is compared, because log lines may come before it. The leading line break
        // demands that the exit code stands on a line of its own.
        QVERIFY2(error.details && error.details->endsWith(QStringLiteral("\nExitcode: 1")),
            qPrintable(error.details.value_or(QString())));
        QCOMPARE(error.logName, std::optional<QString>(QStringLiteral("program-0A1B2C3D")));
        QCOMPARE(error.guideID, std::optional<QString>(QStringLiteral("installer-fehler")));
    }
    // Matters for the row that outlives the watch: its sleep would otherwise go on for 600 s.
    if (process->isRunning())
        ::kill(pid_t(process->processId()), SIGTERM);
}

void TestProgramStart::endedProgramIsNotWatchedToTheEnd()
{
    // Looks 2 s apart, 24 s for all twelve: once the program has ended, no look waits any more.
    Timing::setScale(4.0);
    const QString prefix = BottleManager::programHost();
    const ProgramProcess::Environment environment {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
        {QStringLiteral("WINEPREFIX"), prefix}, {QStringLiteral("FAKE_COMMAND"), QStringLiteral("exit 0")}};
    const auto process = ProgramProcess::start(m_wine, prefix, {QStringLiteral("C:\\Apps\\kurz.exe")}, environment,
        QStringLiteral("program-11223344"), std::nullopt);
    // The limit of 12 s is half the full watch of 24 s, so a confirmation that sat through the
    // remaining looks would miss it.
    await(ProgramStart::confirmStart(*process, QStringLiteral("Kurz"), QStringLiteral("program-11223344")),
        std::chrono::seconds(12));
}

void TestProgramStart::startFailureExplains_data()
{
    QTest::addColumn<QString>("log");
    // Signed, as the exit code is reported: the log's status c0000135 is -1073741515 in 32 bits.
    QTest::addColumn<qint32>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details");

    QTest::newRow("a missing library, found in the log")
        << "0024:err:module:import_dll Library quillfernmissing.dll (which is needed by "
           "L\"C:\\\\Apps\\\\needsmissing.exe\") not found\n"
           "0024:err:module:loader_init Importing dlls for L\"C:\\\\Apps\\\\needsmissing.exe\" failed, status "
           "c0000135\n"
        << qint32(-1073741515)
        << "Werkzeug ließ sich nicht starten: needsmissing.exe braucht die Windows-Bibliothek "
           "quillfernmissing.dll, die in der Windows-Umgebung fehlt."
        << "0024:err:module:import_dll Library quillfernmissing.dll (which is needed by "
           "L\"C:\\\\Apps\\\\needsmissing.exe\") not found\n"
           "Exitcode: -1073741515";
    // Nothing but the exit code to go by: the log says more than the code's meaning.
    QTest::newRow("only the exit code, so the log's tail")
        << "Fenster wird geöffnet\n0030:fixme:ver:GetCurrentPackageId stub\n\nVerbindung abgelehnt\n"
        << qint32(1) << "Werkzeug ließ sich nicht starten."
        << "Fenster wird geöffnet\nVerbindung abgelehnt\nExitcode: 1";
}

void TestProgramStart::startFailureExplains()
{
    QFETCH(QString, log);
    QFETCH(qint32, status);
    QFETCH(QString, message);
    QFETCH(QString, details);

    EngineManager::logsDirectory();
    writeFile(EngineManager::logFile(QStringLiteral("program-5E6F7A8B")), log.toUtf8());
    const QuillfernError error
        = ProgramStart::startFailure(QStringLiteral("Werkzeug"), QStringLiteral("program-5E6F7A8B"), status, false);
    // Here the whole details text is compared, since the test wrote the log itself and knows each
    // line in it.
    QCOMPARE(error.message, message);
    QCOMPARE(error.details, std::optional<QString>(details));
    QCOMPARE(error.logName, std::optional<QString>(QStringLiteral("program-5E6F7A8B")));
    QCOMPARE(error.guideID, std::optional<QString>(QStringLiteral("installer-fehler")));
}

QUILLFERN_TEST_MAIN(TestProgramStart)
#include "TestProgramStart.moc"
