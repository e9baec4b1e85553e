/*
 * Runs real child processes through ProcessRunner and checks their status, log, environment,
 * working directory, captured output and time limits. Most tests go through runToEnd, which awaits
 * the coroutine and turns its ending into an Outcome, so that a status, a time-out or a launch
 * error can be compared as a plain value. The time scale and the count of sent kills outlive a
 * single test, so init() resets the scale and tests compare the count with a value read at their
 * start. The last test drives a separate probe program, because two of its rows expect the process
 * to die.
 */
#include "engine/ProcessRunner.h"
#include "platform/PlatformError.h"
#include "platform/Timing.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"
#include "support/TestPaths.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <csignal>
#include <optional>

using ProcessRunner::Environment;

namespace {

// At most one field is set, and which one tells how the run ended. The optionals keep status 0
// apart from "no status".
struct Outcome {
    std::optional<int> status;
    std::optional<QString> timeout;
    std::optional<QString> launchError;
};

// Blocks until the run has ended. Passing {} for a parameter means "not given", which matters for
// the environment: {} lets the child inherit the app's variables, while Environment{} starts it
// with none. Exceptions other than the two caught here go on to the caller.
Outcome runToEnd(const QString& program, const QStringList& arguments, std::optional<Environment> environment = {},
                 std::optional<QString> log = {}, std::optional<QString> workingDirectory = {},
                 std::optional<double> timeout = {})
{
    Outcome outcome;
    try {
        // The assignment happens only if the await returns; when it throws, status stays empty,
        // and the tests rely on that.
        outcome.status
            = TestSupport::await(ProcessRunner::run(program, arguments, environment, log, workingDirectory, timeout));
    } catch (const ProcessRunner::Timeout& t) {
        outcome.timeout = t.description();
    } catch (const PlatformError& e) {
        outcome.launchError = e.text();
    }
    return outcome;
}

} // namespace

// Qt Test calls the private slots in the order of their declaration, and init() before each row of
// a data-driven test. A slot ending in _data supplies the rows of the slot with the same name.
class TestProcessRunner : public QObject
{
    Q_OBJECT

private slots:
    // Reset here and not at the end of the tests that change it, because a failing QCOMPARE or
    // QVERIFY returns from the test early and would skip the restoring line.
    void init() { Timing::setScale(1.0); }

    void statusAndLog_data();
    void statusAndLog();
    void logIsEmptiedBeforeEachRun();
    void withoutLogNothingIsWritten();
    void missingExecutableThrowsAndLeavesEmptyLog();
    void logInMissingFolderStartsNothing();
    void environmentIsReplacedNotMerged_data();
    void environmentIsReplacedNotMerged();
    void workingDirectoryAndInheritedInput();
    void outputCollectsAllOfStandardOutputOnly();
    void outputOfAHungChildTimesOut();

    void timeoutDescription_data();
    void timeoutDescription();
    void childIgnoringTermIsKilledTwoSecondsLater();
    void childEndingOnTermIsNotKilled();
    void childEndingBeforeLimitKeepsItsStatus();
    void zeroLimitFiresAtOnce();
    void endingAsTheLimitFiresResumesExactlyOnce();
    void limitNeverEndsTheWaitEarly_data();
    void limitNeverEndsTheWaitEarly();

    void awaitingNeedsAnEventLoop_data();
    void awaitingNeedsAnEventLoop();

private:
    // One directory for the whole run, deleted with the test object. Files from earlier tests and
    // rows stay in it, so a new test should pick its own file names or expect old content.
    QTemporaryDir m_dir;
};

void TestProcessRunner::statusAndLog_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("log");

    // The order out, err, more holds only if both streams append to the same log as they are
    // written; two separately buffered streams could swap or overwrite lines.
    QTest::newRow("status 3 with both streams in one log") << "echo out; echo err >&2; echo more; exit 3" << 3
                                                         << "out\nerr\nmore\n";
    QTest::newRow("status 0") << "printf done" << 0 << "done";
    // $$ is the shell's own process number, so the shell dies from signal 9 and never reaches an
    // exit. The runner reports the signal number as the status, with no mark that sets it apart
    // from an ordinary exit code.
    QTest::newRow("signal gives its number") << "echo before; kill -9 $$" << 9 << "before\n";
}

void TestProcessRunner::statusAndLog()
{
    QFETCH(QString, script);
    QFETCH(int, status);
    QFETCH(QString, log);

    const QString logPath = m_dir.filePath(QStringLiteral("run.log"));
    const Outcome outcome = runToEnd(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, {}, logPath);
    // Compared as an optional, so a launch error or a time-out fails here too: an empty status
    // never equals a set one.
    QCOMPARE(outcome.status, std::optional<int>(status));
    QCOMPARE(TestSupport::readText(logPath), log);
}

void TestProcessRunner::logIsEmptiedBeforeEachRun()
{
    const QString logPath = m_dir.filePath(QStringLiteral("entpacken.log"));
    // The first text is the longer one on purpose: 27 bytes against 7. If the second run wrote
    // over the old log without emptying it, 20 bytes of the first would remain behind "second"; if
    // it appended, the log would hold 34.
    runToEnd(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo first run with a long line")},
             {}, logPath);
    QCOMPARE(TestSupport::readText(logPath), QStringLiteral("first run with a long line\n"));
    runToEnd(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo second")}, {}, logPath);
    QCOMPARE(TestSupport::readText(logPath), QStringLiteral("second\n"));
}

void TestProcessRunner::withoutLogNothingIsWritten()
{
    // A new, empty directory, so any file found in it afterwards was made during the run. Hidden
    // files are listed as well, so a dot file would also be noticed.
    QTemporaryDir cwd;
    const Outcome outcome = runToEnd(QStringLiteral("/bin/sh"),
                                     {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; exit 0")}, {}, {},
                                     cwd.path());
    QCOMPARE(outcome.status, std::optional<int>(0));
    QVERIFY(QDir(cwd.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

void TestProcessRunner::missingExecutableThrowsAndLeavesEmptyLog()
{
    const QString logPath = m_dir.filePath(QStringLiteral("missing.log"));
    // The log gets old text first. Size 0 at the end then shows that the run emptied it although
    // no child ever started.
    QFile old(logPath);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("stale text");
    old.close();

    const Outcome outcome = runToEnd(m_dir.filePath(QStringLiteral("does-not-exist")), {}, {}, logPath);
    QVERIFY(!outcome.status);
    QVERIFY(outcome.launchError);
    QVERIFY(!outcome.launchError->isEmpty());
    QVERIFY(QFile::exists(logPath));
    QCOMPARE(QFileInfo(logPath).size(), 0);

    // A file that exists but may not be executed fails the same way.
    const QString notExecutable = m_dir.filePath(QStringLiteral("plain.txt"));
    // QFile creates the file without execute permission, so the launch fails on the permission and
    // not on a missing file.
    QFile plain(notExecutable);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(runToEnd(notExecutable, {}).launchError);
}

void TestProcessRunner::logInMissingFolderStartsNothing()
{
    // touch would create this file if it ran, so its absence shows that the log is opened before
    // the child is started.
    const QString marker = m_dir.filePath(QStringLiteral("started"));
    bool threw = false;
    try {
        TestSupport::await(ProcessRunner::run(QStringLiteral("/usr/bin/touch"), {marker}, std::nullopt,
                                          m_dir.filePath(QStringLiteral("no/such/folder/x.log"))));
    } catch (const PlatformError&) {
        threw = true;
    }
    QVERIFY(threw);
    QVERIFY(!QFile::exists(marker));
}

void TestProcessRunner::environmentIsReplacedNotMerged_data()
{
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<QString>("expected");

    QTest::newRow("only the given variables") << Environment{{"ONLY", "1"}, {"WINEDEBUG", "-all"}}
                                              << "ONLY=1\nWINEDEBUG=-all\n";
    // An optional that holds an empty map, not an empty optional. The two must stay distinct: this
    // one clears the environment, the other inherits it.
    QTest::newRow("an empty map means no variables") << Environment{} << "";
}

void TestProcessRunner::environmentIsReplacedNotMerged()
{
    QFETCH(Environment, environment);
    QFETCH(QString, expected);

    // Set in the test process itself. If the runner merged the environments, this variable would
    // show up as an extra line and break the exact comparison below.
    qputenv("QUILLFERN_FROM_APP", "present");
    const QString logPath = m_dir.filePath(QStringLiteral("env.log"));
    const Outcome outcome = runToEnd(QStringLiteral("/usr/bin/env"), {}, environment, logPath);
    QCOMPARE(outcome.status, std::optional<int>(0));
    // env prints variables in no promised order, so the lines are sorted before comparing.
    // Skipping empty parts drops the piece after the last newline; the comparison puts that
    // newline back, except for an empty list, which has to give "" and not a lone newline.
    QStringList lines = TestSupport::readText(logPath).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    QCOMPARE(lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), expected);

    // Without an environment the child inherits the app's.
    runToEnd(QStringLiteral("/usr/bin/env"), {}, std::nullopt, logPath);
    QVERIFY(TestSupport::readText(logPath).contains(QStringLiteral("QUILLFERN_FROM_APP=present")));
}

void TestProcessRunner::workingDirectoryAndInheritedInput()
{
    QTemporaryDir cwd;
    const QString logPath = m_dir.filePath(QStringLiteral("cwd.log"));
    // pwd -P prints the path with symbolic links resolved, hence the canonical path in the
    // comparison. /proc/self is the readlink process, which got its input from the shell, which in
    // turn got it from the runner.
    runToEnd(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("pwd -P; readlink /proc/self/fd/0")}, {},
             logPath, cwd.path());
    const QStringList lines = TestSupport::readText(logPath).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QFileInfo(cwd.path()).canonicalFilePath());
    // Standard input is the app's own, not a pipe of the runner.
    QCOMPARE(lines.value(1), QFile::symLinkTarget(QStringLiteral("/proc/self/fd/0")));
}

// The child writes 1048576 bytes, sixteen times the usual 64 KiB of a Linux pipe, so it can only
// finish if the runner reads while it runs. The word on standard error must be missing from the
// result, and status 3 must survive next to the data.
void TestProcessRunner::outputCollectsAllOfStandardOutputOnly()
{
    // More than a pipe holds, written right before the exit: all of it must arrive.
    const QStringList arguments{QStringLiteral("-c"),
                                QStringLiteral("echo err >&2; head -c 1048576 /dev/zero | tr '\\0' a; exit 3")};
    const ProcessRunner::Output output = TestSupport::await(ProcessRunner::output(QStringLiteral("/bin/sh"), arguments));
    QCOMPARE(output.status, 3);
    QCOMPARE(output.standardOutput, QByteArray(1048576, 'a'));
}

void TestProcessRunner::outputOfAHungChildTimesOut()
{
    // exec turns the shell into sleep, so the process the runner stops is the one that hangs, and
    // no grandchild is left holding the output pipe. The text already printed does not turn the
    // time-out into a result.
    const QStringList arguments{QStringLiteral("-c"), QStringLiteral("echo partial; exec sleep 600")};
    QVERIFY_THROWS_EXCEPTION(ProcessRunner::Timeout,
                             TestSupport::await(ProcessRunner::output(QStringLiteral("/bin/sh"), arguments, {}, 0.2)));
}

void TestProcessRunner::timeoutDescription_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole seconds") << "/usr/lib/wine/wineserver" << 15.0
                                   << "wineserver hat nach 15 Sekunden nicht geantwortet.";
    // 2.5 tells cutting from rounding up: cut it gives 2, rounded half up it would give 3. The
    // next row goes further, 0.99 becoming 0.
    QTest::newRow("fraction is cut, not rounded") << "/x/wine" << 2.5 << "wine hat nach 2 Sekunden nicht geantwortet.";
    QTest::newRow("almost one") << "/x/wine" << 0.99 << "wine hat nach 0 Sekunden nicht geantwortet.";
}

void TestProcessRunner::timeoutDescription()
{
    QFETCH(QString, program);
    QFETCH(double, seconds);
    QFETCH(QString, expected);

    const ProcessRunner::Timeout timeout(QFileInfo(program).fileName(), seconds);
    QCOMPARE(timeout.description(), expected);
    QCOMPARE(QString::fromUtf8(timeout.what()), expected);
    // Only the text is cut to whole seconds; the field keeps the exact value, such as 2.5.
    QCOMPARE(timeout.seconds, seconds);
}

void TestProcessRunner::childIgnoringTermIsKilledTwoSecondsLater()
{
    // limit 2 s -> 1 s, kill 2 s later -> 1 s: wide enough that the look at half the kill's delay
    // comes first however loaded the machine is (both are timers of the same event loop).
    Timing::setScale(0.5);
    const QString pidFile = m_dir.filePath(QStringLiteral("stubborn.pid"));
    // The script writes its process number before it loops, so the test can look the process up. A
    // shell runs a trap only once the current command has ended, so the short 0.02 s sleeps let
    // "term" reach the log soon after the signal.
    const QString script = TestSupport::writeScript(
        m_dir.filePath(QStringLiteral("stubborn.sh")),
        QStringLiteral("echo $$ > '%1'\ntrap 'echo term' TERM\nwhile :; do sleep 0.02; done\n").arg(pidFile));
    const int killsBefore = ProcessRunner::killsSentForTesting();

    const Outcome outcome = runToEnd(script, {}, {}, m_dir.filePath(QStringLiteral("stubborn.log")), {}, 2.0);
    // The text names the limit as passed, 2 seconds, although the scale of 0.5 made the real wait
    // 1 second.
    QCOMPARE(outcome.timeout, std::optional<QString>(QStringLiteral("stubborn.sh hat nach 2 Sekunden nicht geantwortet.")));
    const qint64 pid = TestSupport::readText(pidFile).trimmed().toLongLong();
    QVERIFY(pid > 0);
    // Resumed at the time-out, before the kill: the child still runs, and a second after the polite
    // stop it has still not been forced.
    QVERIFY(TestSupport::isRunning(pid));
    // Scaled as well: 1.0 becomes 0.5 s, while the kill is due 1 s after the time-out.
    TestSupport::await(Timing::sleep(1.0));
    QVERIFY(TestSupport::isRunning(pid));
    QCOMPARE(ProcessRunner::killsSentForTesting(), killsBefore);
    // The kill comes from a timer of this thread's event loop. The QTRY macros keep that loop
    // running while they wait; a blocking sleep would hold the kill back.
    QTRY_COMPARE_WITH_TIMEOUT(ProcessRunner::killsSentForTesting(), killsBefore + 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::isRunning(pid), 5000);
    // A forced kill cannot be trapped, so this line in the log proves that the polite signal came
    // first.
    QVERIFY(TestSupport::readText(m_dir.filePath(QStringLiteral("stubborn.log"))).contains(QStringLiteral("term")));
}

void TestProcessRunner::childEndingOnTermIsNotKilled()
{
    // With this scale the limit of 1.0 is 50 ms, a kill would follow 100 ms later, and the final
    // sleep of 4.0 lasts 200 ms, so it covers the whole delay.
    Timing::setScale(0.05);
    const QString pidFile = m_dir.filePath(QStringLiteral("polite.pid"));
    // exec keeps the process number written before it, and sleep has no handler for the polite
    // signal, so it ends at once.
    const QString script = TestSupport::writeScript(m_dir.filePath(QStringLiteral("polite.sh")),
                                                    QStringLiteral("echo $$ > '%1'\nexec sleep 30\n").arg(pidFile));
    const int killsBefore = ProcessRunner::killsSentForTesting();

    const Outcome outcome = runToEnd(script, {}, {}, {}, {}, 1.0);
    QVERIFY(outcome.timeout);
    const qint64 pid = TestSupport::readText(pidFile).trimmed().toLongLong();
    QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::isRunning(pid), 5000);
    TestSupport::await(Timing::sleep(4.0)); // well past the moment a kill would be sent
    QCOMPARE(ProcessRunner::killsSentForTesting(), killsBefore);
}

void TestProcessRunner::childEndingBeforeLimitKeepsItsStatus()
{
    const int killsBefore = ProcessRunner::killsSentForTesting();
    const Outcome outcome
        = runToEnd(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 7")}, {}, {}, {}, 30.0);
    QCOMPARE(outcome.status, std::optional<int>(7));
    // Lets the event loop run a little longer, so that a kill set off by the child's normal end
    // would be counted.
    TestSupport::await(Timing::sleep(0.1));
    QCOMPARE(ProcessRunner::killsSentForTesting(), killsBefore);
}

void TestProcessRunner::zeroLimitFiresAtOnce()
{
    // 0.0 is a real limit that has passed at once; only an empty optional means no limit.
    const Outcome outcome = runToEnd(QStringLiteral("/bin/sleep"), {QStringLiteral("5")}, {}, {}, {}, 0.0);
    QCOMPARE(outcome.timeout, std::optional<QString>(QStringLiteral("sleep hat nach 0 Sekunden nicht geantwortet.")));
}

void TestProcessRunner::endingAsTheLimitFiresResumesExactlyOnce()
{
    // The child ends at about the moment its 10 ms limit passes. Whichever comes first decides;
    // a second resumption would crash the coroutine, a lost one would hang this loop.
    int statuses = 0;
    int timeouts = 0;
    for (int i = 0; i < 150; ++i) {
        const Outcome outcome = runToEnd(QStringLiteral("/bin/sleep"), {QStringLiteral("0.01")}, {}, {}, {}, 0.01);
        // On two bools, != is an exclusive or: a status or a time-out, but not both. A launch
        // error, which sets neither, fails here too.
        QVERIFY(outcome.status.has_value() != outcome.timeout.has_value());
        if (outcome.status) {
            // sleep ends by itself with 0. A status of 15 would mean that the runner's own stop
            // signal was reported as the child's result.
            QCOMPARE(*outcome.status, 0);
            ++statuses;
        } else {
            ++timeouts;
        }
    }
    // How the rounds divide depends on the machine and is not checked, only that every round was
    // counted once.
    QCOMPARE(statuses + timeouts, 150);
}

void TestProcessRunner::limitNeverEndsTheWaitEarly_data()
{
    QTest::addColumn<double>("limit");
    QTest::newRow("0.05 s") << 0.05;
    QTest::newRow("0.4 s") << 0.4;
    QTest::newRow("0.75 s") << 0.75;
}

void TestProcessRunner::limitNeverEndsTheWaitEarly()
{
    QFETCH(double, limit);
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = runToEnd(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, {}, {}, {}, limit);
        // Nanoseconds, so that a wait just short of the limit is noticed: for 0.05 s the bound is
        // 50000000, and 49.9 ms would fail. The clock starts before the launch and only the lower
        // bound is checked, so a slow machine cannot break the test.
        const qint64 elapsed = clock.nsecsElapsed();
        QVERIFY(outcome.timeout);
        QVERIFY2(elapsed >= qint64(limit * 1e9),
            qPrintable(QStringLiteral("run %1 ended after %2 ms").arg(run).arg(double(elapsed) / 1e6)));
    }
}

void TestProcessRunner::awaitingNeedsAnEventLoop_data()
{
    QTest::addColumn<QString>("thread"); // "pool": a thread-pool worker; "thread": a thread running its loop
    QTest::addColumn<QString>("awaited"); // "run" or "signal"
    QTest::addColumn<bool>("stops");
    QTest::addColumn<QString>("output"); // on standard error when it stops, else on standard output

    // The text must name the awaited call, so the two stopping rows expect different messages.
    QTest::newRow("run on a pool worker stops at once with a message")
        << "pool"
        << "run" << true << "ProcessRunner::run: awaited on a thread without a running event loop";
    QTest::newRow("signal on a pool worker stops at once with a message")
        << "pool"
        << "signal" << true << "SignalAwaiter: awaited on a thread without a running event loop";
    QTest::newRow("run on a thread with its own loop completes there") << "thread"
                                                                       << "run" << false << "status 5\n";
    QTest::newRow("signal on a thread with its own loop completes there") << "thread"
                                                                          << "signal" << false << "signal\n";
}

void TestProcessRunner::awaitingNeedsAnEventLoop()
{
    QFETCH(QString, thread);
    QFETCH(QString, awaited);
    QFETCH(bool, stops);
    QFETCH(QString, output);

    QProcess probe;
    probe.start(TestPaths::given("EVENT_LOOP_PROBE"), {thread, awaited});
    // False if the probe could not start or is still running after a minute, so a hang fails here
    // and not in the checks below.
    QVERIFY(probe.waitForFinished(60000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    if (stops) {
        // Stopped by the check, not a silent hang and not a return.
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        // The message may stand among other text on standard error, so contains() is enough.
        // Standard output must be empty: anything there would mean that the probe went on past the
        // await.
        QVERIFY2(err.contains(output), qPrintable(err));
        QVERIFY2(out.isEmpty(), qPrintable(out));
    } else {
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(out, output);
    }
}

// The .moc file is included because the Q_OBJECT class is defined in this .cpp file and not in a
// header.
QUILLFERN_TEST_MAIN(TestProcessRunner)
#include "TestProcessRunner.moc"
