/*
 * Starts real child processes through DetachedProcess::startLogged and judges them by the log file
 * they leave behind. A child writes in its own time, so the tests first wait with QTRY_VERIFY
 * until isRunning() turns false and only then read the log or look for files. The two failure
 * cases expect a PlatformError instead of a process. The tests share one temporary folder.
 */
#include "platform/DetachedProcess.h"

#include "platform/PlatformError.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

using namespace TestSupport;

// Starts that outlive the app, with their output in a log: real children, real files.
class TestDetachedProcess : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void loggedStartWritesBothChannelsIntoAnEmptiedLog();
    void environment_data();
    void environment();
    void logThatCannotBeMadeStartsNothing();
    void programThatCannotStartFails();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // One folder for the whole test object: init() checks it but does not empty it, so files from
    // earlier tests and data rows remain. Give each new test a log name of its own.
    QTemporaryDir m_dir;
};

void TestDetachedProcess::loggedStartWritesBothChannelsIntoAnEmptiedLog()
{
    const QString log = path(QStringLiteral("run.log"));
    // If the log were appended to instead of emptied, this line would head the text compared
    // below.
    writeFile(log, "an earlier run's output\n");
    QDir().mkpath(path(QStringLiteral("work")));

    const DetachedProcess process = DetachedProcess::startLogged(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2; pwd; echo out again")}, {}, log,
        path(QStringLiteral("work")));

    QTRY_VERIFY(!process.isRunning());
    // canonicalFilePath resolves links in the temporary folder's path, as pwd does when the shell
    // works out its folder itself.
    QCOMPARE(readText(log),
        QStringLiteral("out\nerr\n%1\nout again\n").arg(QFileInfo(path(QStringLiteral("work"))).canonicalFilePath()));
}

void TestDetachedProcess::environment_data()
{
    QTest::addColumn<DetachedProcess::Environment>("environment");
    QTest::addColumn<QString>("printed");

    QTest::newRow("exactly the given variables")
        << DetachedProcess::Environment {{QStringLiteral("A"), QStringLiteral("1")},
               {QStringLiteral("WINEPREFIX"), QStringLiteral("/p")}}
        << "A=1\nWINEPREFIX=/p\n";
    QTest::newRow("an empty map: none at all, not the app's") << DetachedProcess::Environment {} << "";
}

void TestDetachedProcess::environment()
{
    QFETCH(DetachedProcess::Environment, environment);
    QFETCH(QString, printed);
    // Set in the test's own environment: a child that inherited it would print it, and both rows
    // would fail.
    qputenv("QUILLFERN_TEST_INHERITED", "from the app");
    const QString log = path(QStringLiteral("env.log"));

    const DetachedProcess process = DetachedProcess::startLogged(QStringLiteral("/usr/bin/env"), {}, environment, log);

    QTRY_VERIFY(!process.isRunning());
    // env promises no order, so the lines are sorted before comparing. With an empty map there are
    // no lines, and the result must be "" rather than a lone line break.
    QStringList lines = readText(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    QCOMPARE(lines.join(QLatin1Char('\n')) + (lines.isEmpty() ? QString() : QStringLiteral("\n")), printed);
}

void TestDetachedProcess::logThatCannotBeMadeStartsNothing()
{
    const QString marker = path(QStringLiteral("started"));
    // The log's parent folders do not exist, so the log cannot be opened. The exception must come
    // before the child runs.
    QVERIFY_THROWS_EXCEPTION(PlatformError,
        DetachedProcess::startLogged(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("touch '%1'").arg(marker)}, {},
            path(QStringLiteral("missing/folder/run.log"))));
    // Had it started, the marker would be there by the time a second child has run to its end.
    const DetachedProcess witness
        = DetachedProcess::startLogged(QStringLiteral("/bin/true"), {}, {}, path(QStringLiteral("witness.log")));
    QTRY_VERIFY(!witness.isRunning());
    QVERIFY(!QFileInfo::exists(marker));
}

void TestDetachedProcess::programThatCannotStartFails()
{
    const QString log = path(QStringLiteral("missing.log"));
    try {
        DetachedProcess::startLogged(path(QStringLiteral("no-such-program")), {}, {}, log);
        QFAIL("a program that does not exist started");
    } catch (const PlatformError& error) {
        // The message has to name the program's full path.
        QVERIFY(error.text().contains(path(QStringLiteral("no-such-program"))));
    }
}

QUILLFERN_TEST_MAIN(TestDetachedProcess)

#include "TestDetachedProcess.moc"
