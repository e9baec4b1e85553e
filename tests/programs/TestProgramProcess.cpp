/*
 * Starts shell scripts through a fake Wine and checks where their output goes, which exit code
 * comes back and what is left behind in the prefix. initTestCase writes the fake and a tiny
 * starter file once, and the tests then share one temporary folder and one prefix, so files left
 * by one test are visible to the next. Detached starts are polled until the process has ended
 * before log and exit code are read, while awaited runs deliver the code or throw. init points the
 * resources folder back to the good one before each test and data row, because one failure row
 * redirects it.
 */
#include "programs/ProgramProcess.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/Timing.h"
#include "programs/FakeWine.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>

using namespace TestSupport;
using Environment = ProgramProcess::Environment;

namespace {

// The script stays a single list element, so its spaces, quotes and redirections are left for sh
// to interpret.
QStringList shell(const QString& script)
{
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script};
}

// The parent process id from /proc/<pid>/stat, 0 when it cannot be read.
qint64 parentOf(qint64 pid)
{
    const QByteArray stat = readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    // The process name stands in parentheses and may itself contain spaces or ')', so the fields
    // are counted from the last one. For "42 (sh) S 7 ..." the text from close + 2 is "S 7 ...",
    // and the piece at index 1 is the parent, 7.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    return stat.mid(close + 2).split(' ').value(1).toLongLong();
}

// Lists whatever files lie in the prefix's temp folder without looking at their names, so the
// counts hold only while nothing else writes there. A folder that does not exist gives an empty
// list as well.
QStringList exitCodeFiles(const QString& prefix)
{
    return QDir(prefix + QStringLiteral("/drive_c/windows/temp")).entryList(QDir::Files);
}

} // namespace

// The detached start and the awaited run behind the starter, with a shell script in Wine's place
// that speaks the starter's protocol (FakeWine.h).
class TestProgramProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void logIsEmptiedAndTakesBothChannels();
    void exitCodeIsTheReportedOne_data();
    void exitCodeIsTheReportedOne();
    void workingFolderOnlyWhenItExists_data();
    void workingFolderOnlyWhenItExists();
    void startedProgramIsNoChildOfTheApp();
    void laterReportFindsNoFile();
    void failedStartsStartNothing_data();
    void failedStartsStartNothing();
    void awaitedRunPrefersTheReport_data();
    void awaitedRunPrefersTheReport();
    void timeLimitEndsTheRunAndTakesTheProgramAlong();

private:
    Environment environment(const QMap<QString, QString>& extra = {}) const;
    QString log(const QString& name) const { return EngineManager::logFile(name); }

    QTemporaryDir m_dir;
    QString m_wine;
    QString m_prefix;
    QString m_resources;
};

void TestProgramProcess::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_wine = writeScript(m_dir.filePath(QStringLiteral("wine")), fakeStarterWine);
    m_prefix = m_dir.filePath(QStringLiteral("Programs"));
    // The resources' starter is all the fake needs to find in its place.
    m_resources = m_dir.filePath(QStringLiteral("resources"));
    writeFile(m_resources + QStringLiteral("/quillfernstart.exe"), "MZ");
    Paths::setResourcesDirectoryForTesting(m_resources);
}

// Qt Test calls this before each data row too, which undoes the redirected resources folder of the
// "starter" row once its temporary folder is gone.
void TestProgramProcess::init()
{
    Timing::setScale(1.0);
    Paths::setResourcesDirectoryForTesting(m_resources);
}

// Drops the override, since the folder it names is deleted together with m_dir.
void TestProgramProcess::cleanupTestCase()
{
    Paths::setResourcesDirectoryForTesting(std::nullopt);
}

Environment TestProgramProcess::environment(const QMap<QString, QString>& extra) const
{
    Environment result {
        {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}, {QStringLiteral("WINEPREFIX"), m_prefix}};
    // The extras go in last, so one of them replaces a base entry of the same name.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

// The exact comparison covers two things: the old line must be gone, and "zwei" from the error
// channel must stand between the two lines of standard output, in the order written.
void TestProgramProcess::logIsEmptiedAndTakesBothChannels()
{
    writeFile(log(QStringLiteral("program-AB12CD34")), "output of an earlier start\n");
    const QStringList command = shell(QStringLiteral("echo eins; echo zwei >&2; echo drei"));
    const auto process = ProgramProcess::start(
        m_wine, m_prefix, command, environment(), QStringLiteral("program-AB12CD34"), std::nullopt);
    QCOMPARE(process->arguments(), command);
    // Log and exit code are complete only after the process has ended, so both are read after this
    // wait.
    QTRY_VERIFY(!process->isRunning());
    QCOMPARE(readText(log(QStringLiteral("program-AB12CD34"))), QStringLiteral("eins\nzwei\ndrei\n"));
    QCOMPARE(process->exitCode(), std::optional<qint32>(0));
}

void TestProgramProcess::exitCodeIsTheReportedOne_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("report");
    QTest::addColumn<std::optional<qint32>>("expected");

    QTest::newRow("a status the host keeps whole") << "exit 3" << QString() << std::optional<qint32>(3);
    // Wine's process ends with 3010's low byte; the starter reports the whole code.
    QTest::newRow("the whole code beside its low byte") << "exit 194"
                                                        << "3010" << std::optional<qint32>(3010);
    // As 32 bits, -1073741515 is 0xC0000135, whose low byte 0x35 is the 53 the script exits with.
    QTest::newRow("a negative status code") << "exit 53"
                                            << "-1073741515" << std::optional<qint32>(-1073741515);
    // $$ is the shell's own process id, so it kills itself. The result has to be empty, which
    // callers can tell apart from an exit code of 0.
    QTest::newRow("no report from a killed starter") << "kill -9 $$"
                                                     << "none" << std::optional<qint32>();
}

void TestProgramProcess::exitCodeIsTheReportedOne()
{
    QFETCH(QString, script);
    QFETCH(QString, report);
    QFETCH(std::optional<qint32>, expected);

    QMap<QString, QString> extra;
    // An empty report leaves FAKE_REPORT unset, which differs from the explicit "none".
    if (!report.isEmpty())
        extra.insert(QStringLiteral("FAKE_REPORT"), report);
    const auto process = ProgramProcess::start(
        m_wine, m_prefix, shell(script), environment(extra), QStringLiteral("program-report"), std::nullopt);
    QTRY_VERIFY(!process->isRunning());
    QCOMPARE(process->exitCode(), expected);
}

void TestProgramProcess::workingFolderOnlyWhenItExists_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("an existing folder") << true;
    QTest::newRow("a folder that is not there") << false;
}

void TestProgramProcess::workingFolderOnlyWhenItExists()
{
    QFETCH(bool, exists);
    const QString folder = m_dir.filePath(QStringLiteral("Arbeitsordner mit Leerzeichen"));
    // Both rows use the same path below the shared m_dir, so the folder made for the first row
    // must go before the second one runs.
    QDir(folder).removeRecursively();
    if (exists)
        QVERIFY(QDir().mkpath(folder));

    const auto process = ProgramProcess::start(
        m_wine, m_prefix, shell(QStringLiteral("pwd -P")), environment(), QStringLiteral("program-folder"), folder);
    QTRY_VERIFY(!process->isRunning());
    // A missing folder does not fail the start: the program then runs in the test's own current
    // folder. Canonical paths are compared because pwd -P prints the path with links resolved.
    const QString expected = exists ? QDir(folder).canonicalPath() : QDir::current().canonicalPath();
    QCOMPARE(readText(log(QStringLiteral("program-folder"))).trimmed(), expected);
}

void TestProgramProcess::startedProgramIsNoChildOfTheApp()
{
    const auto process = ProgramProcess::start(m_wine, m_prefix, shell(QStringLiteral("exec sleep 600")), environment(),
        QStringLiteral("program-stays"), std::nullopt);
    QVERIFY(process->isRunning());
    QVERIFY(process->processId() > 0);
    // Started so that it outlives the app: the app is not its parent and never waits for it.
    QTRY_VERIFY(parentOf(process->processId()) != 0);
    // parentOf returns 0 when it could read nothing, and 0 would pass this check too. The wait
    // above rules that out first.
    QVERIFY(parentOf(process->processId()) != QCoreApplication::applicationPid());
    QVERIFY(!process->exitCode());

    // Nothing else ends the detached sleep, which would otherwise go on for ten minutes after the
    // test.
    QCOMPARE(::kill(pid_t(process->processId()), SIGTERM), 0);
    QTRY_VERIFY(!process->isRunning());
}

// The script waits for a flag file, so the test decides when it ends: after the process object is
// gone. Destroying the object has to remove the exit code file, and the report that follows must
// not create it again.
void TestProgramProcess::laterReportFindsNoFile()
{
    const QString flag = m_dir.filePath(QStringLiteral("ende"));
    const QString script = QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; exit 7").arg(flag);
    auto process = ProgramProcess::start(
        m_wine, m_prefix, shell(script), environment(), QStringLiteral("program-late"), std::nullopt);
    QCOMPARE(exitCodeFiles(m_prefix).size(), 1);
    // The process id is taken over before reset(), because afterwards there is no object left to
    // ask whether the program still runs.
    const DetachedProcess watched = DetachedProcess::adopt(process->processId());
    process.reset();
    QVERIFY(exitCodeFiles(m_prefix).isEmpty());

    writeFile(flag, "");
    QTRY_VERIFY(!watched.isRunning());
    QVERIFY(exitCodeFiles(m_prefix).isEmpty());
    QFile::remove(flag);
}

void TestProgramProcess::failedStartsStartNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("Wine is missing") << "wine";
    QTest::newRow("the log cannot be written") << "log";
    QTest::newRow("the starter is missing") << "starter";
}

// Each row breaks one precondition of an otherwise valid start. A missing Wine or a blocked log
// must surface as PlatformError, a missing starter as QuillfernError, and the checks inside the
// handlers tie each type to its rows.
void TestProgramProcess::failedStartsStartNothing()
{
    QFETCH(QString, failure);
    QString wine = m_wine;
    QString logName = QStringLiteral("program-failed");
    QTemporaryDir emptyResources;
    if (failure == QLatin1String("wine"))
        wine = m_dir.filePath(QStringLiteral("fehlt/wine"));
    if (failure == QLatin1String("log")) {
        // A folder in the log's place cannot be opened as a file.
        QVERIFY(QDir().mkpath(log(QStringLiteral("program-blocked"))));
        logName = QStringLiteral("program-blocked");
    }
    if (failure == QLatin1String("starter"))
        Paths::setResourcesDirectoryForTesting(emptyResources.path());

    const QStringList command = shell(QStringLiteral("exit 0"));
    // Compared with the list after the failure, so the check holds even if an earlier test left
    // files here.
    const QStringList before = exitCodeFiles(m_prefix);
    try {
        ProgramProcess::start(wine, m_prefix, command, environment(), logName, std::nullopt);
        QFAIL("the start did not fail");
    } catch (const PlatformError& error) {
        QVERIFY(failure != QLatin1String("starter"));
        QVERIFY(!error.text().isEmpty());
    } catch (const QuillfernError& error) {
        QCOMPARE(failure, QStringLiteral("starter"));
        QVERIFY2(error.message.startsWith(QStringLiteral("Ein Teil von Quillfern fehlt")), qPrintable(error.message));
    }
    QCOMPARE(exitCodeFiles(m_prefix), before);
    if (failure == QLatin1String("wine")) {
        // The log was emptied before the launch failed, as for every start.
        QVERIFY(QFileInfo(log(logName)).isFile());
        QCOMPARE(QFileInfo(log(logName)).size(), 0);
    }
}

void TestProgramProcess::awaitedRunPrefersTheReport_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<qint32>("expected");
    QTest::newRow("the whole code") << "3010" << 3010;
    QTest::newRow("no report: Wine's own status") << "none" << 194;
}

// Unlike a detached start, the awaited run yields a plain number: the reported code if there is
// one, else the status of the process itself.
void TestProgramProcess::awaitedRunPrefersTheReport()
{
    QFETCH(QString, report);
    QFETCH(qint32, expected);
    const qint32 code = await(ProgramProcess::run(m_wine, m_prefix, shell(QStringLiteral("echo läuft; exit 194")),
        environment({{QStringLiteral("FAKE_REPORT"), report}}), QStringLiteral("installer"), m_dir.path(),
        std::nullopt));
    QCOMPARE(code, expected);
    QCOMPARE(readText(log(QStringLiteral("installer"))), QStringLiteral("läuft\n"));
    QVERIFY(exitCodeFiles(m_prefix).isEmpty());
}

void TestProgramProcess::timeLimitEndsTheRunAndTakesTheProgramAlong()
{
    const QString seen = m_dir.filePath(QStringLiteral("stop.txt"));
    // arg() replaces the lowest-numbered marker, so %1 becomes the file now and %2 stays open for
    // the command each run adds later. The %s for printf has no digit and is left alone.
    const QString script = QStringLiteral("printf '%s' \"$QUILLFERN_STOP_WITH_STARTER\" > '%1'; %2").arg(seen);

    // Without a limit the starter is not asked to take the program down with it.
    QCOMPARE(await(ProgramProcess::run(m_wine, m_prefix, shell(script.arg(QStringLiteral("exit 0"))), environment(),
                 QStringLiteral("installer"), std::nullopt, std::nullopt)),
        0);
    QCOMPARE(readText(seen), QString());

    try {
        // The script would sleep for 600 seconds, so within this test only the limit of half a
        // second can end the wait.
        await(ProgramProcess::run(m_wine, m_prefix, shell(script.arg(QStringLiteral("exec sleep 600"))), environment(),
            QStringLiteral("installer"), std::nullopt, 0.5));
        QFAIL("the run outlived its limit");
    } catch (const ProcessRunner::Timeout& timeout) {
        QCOMPARE(timeout.seconds, 0.5);
    }
    // The second run overwrote the empty text of the first, so "1" shows that setting a limit also
    // sets the variable.
    QCOMPARE(readText(seen), QStringLiteral("1"));
    QVERIFY(exitCodeFiles(m_prefix).isEmpty());
}

// The Q_OBJECT class is defined in a source file, so its generated meta-object code has to be
// included after it.
QUILLFERN_TEST_MAIN(TestProgramProcess)
#include "TestProgramProcess.moc"
