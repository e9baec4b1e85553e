/*
 * Checks how Rosetta is detected and installed, mostly with fake shell scripts registered in
 * SystemTools under the names of the real tools. The scripts report back through files in one
 * temporary directory, where the tests read how often a tool ran and with which arguments. The
 * installation is followed step by step: probe, silent installer, probe again, and only if that
 * still fails the administrator prompt and a last probe. init() clears the directory and registers
 * a fresh fake probe before each test, so counts start at zero. The last test drops the fakes and
 * uses the tools found on the machine.
 */
#include "engine/Rosetta.h"

#include "engine/ProcessRunner.h"
#include "engine/QuillfernError.h"
#include "platform/PlatformError.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"
#include "support/Await.h"
#include "support/BusyPool.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>

namespace {

// A file that cannot be opened reads as empty. runs() depends on this: a tool that never ran has
// no ".runs" file and counts as 0.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Both installation failures must carry exactly this text as their details, so a change of wording
// has to be made here as well.
const QString kDetails = QStringLiteral("Von Hand im Terminal:\n"
                                        "  softwareupdate --install-rosetta --agree-to-license\n"
                                        "\n"
                                        "Braucht eine Internetverbindung und ein Administratorkonto.");

} // namespace

// Rosetta's check and its installation, silent first, then with the administrator prompt. Fake
// tools share one marker file: "Rosetta works" exactly while it exists.
class TestRosetta : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString file(const QString& name) const { return m_dir.filePath(name); }
    QString marker() const { return file(QStringLiteral("rosetta-works")); }
    QString log() const { return file(QStringLiteral("rosetta.log")); }
    // How often a fake tool ran: each run appends one line to "<tool>.runs".
    int runs(const QString& tool) const { return readFile(file(tool + QStringLiteral(".runs"))).count('\n'); }

    // A fake tool that records its run and its arguments, prints `output`, makes Rosetta work when
    // `installs` and exits with `status`.
    void fake(const QString& tool, const QString& output, bool installs, int status)
    {
        // The run file is appended to and the arguments file is replaced, so the first counts all
        // runs and the second shows the last one, one argument per line. For output "silent",
        // installs true and status 0 the script ends with echo 'silent', a touch of the marker and
        // exit 0. The output stands in single quotes and must not contain one itself.
        const QString body = QStringLiteral("echo run >> '%1'\n"
                                            "printf '%s\\n' \"$@\" > '%2'\n"
                                            "echo '%3'\n"
                                            "%4"
                                            "exit %5\n")
                                 .arg(file(tool + QStringLiteral(".runs")), file(tool + QStringLiteral(".arguments")),
                                     output, installs ? QStringLiteral("touch '%1'\n").arg(marker()) : QString())
                                 .arg(status);
        SystemTools::setForTesting(tool, TestSupport::writeScript(file(tool), body));
    }

    void fakeProbe()
    {
        // The script's status is that of its last line: 0 only if both arguments are as expected
        // and the marker exists. A probe called with other arguments thus reads as "Rosetta does
        // not work". The run is recorded first, so failed probes count too.
        const QString body = QStringLiteral("echo run >> '%1'\n"
                                            "[ \"$1\" = -x86_64 ] && [ \"$2\" = /usr/bin/true ] && [ -e '%2' ]\n")
                                 .arg(file(QStringLiteral("arch.runs")), marker());
        SystemTools::setForTesting(
            QStringLiteral("arch"), TestSupport::writeScript(file(QStringLiteral("arch")), body));
    }

    // Hands the exception back as a value, or nullptr on success, so tests can first check that
    // there was one and then look at its type or content. The pointer keeps the exception alive
    // after the catch block.
    std::exception_ptr install()
    {
        try {
            TestSupport::await(Rosetta::install(log()));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

private slots:
    void init()
    {
        // Runs before each data row too. Without it the marker and the run counts of one row would
        // carry over into the next.
        QDir dir(m_dir.path());
        for (const QString& entry : dir.entryList(QDir::Files))
            dir.remove(entry);
        // Must come before fakeProbe(), as it would otherwise throw away the fake arch just
        // registered. The two installers are left to the tests that need them.
        SystemTools::resetForTesting();
        Rosetta::setRuntimeFileForTesting(std::nullopt);
        fakeProbe();
    }

    void cleanup()
    {
        SystemTools::resetForTesting();
        Rosetta::setRuntimeFileForTesting(std::nullopt);
    }

    void presentRunsOnlyTheProbe()
    {
        // Opening for writing creates the empty file, and the temporary QFile closes it at the end
        // of the statement; only its existence matters.
        QVERIFY(QFile(marker()).open(QIODevice::WriteOnly));
        // Both fakes would install successfully if they were called, so the zero counts below, and
        // not a failure, show that they were left alone.
        fake(QStringLiteral("softwareupdate"), QStringLiteral("silent"), true, 0);
        fake(QStringLiteral("osascript"), QStringLiteral("prompt"), true, 0);

        QVERIFY(!install());

        QCOMPARE(runs(QStringLiteral("arch")), 1);
        QCOMPARE(runs(QStringLiteral("softwareupdate")), 0);
        QCOMPARE(runs(QStringLiteral("osascript")), 0);
    }

    void installation_data()
    {
        QTest::addColumn<QString>("silent"); // "installs", "fails" or "missing"
        QTest::addColumn<QString>("prompt"); // "installs", "exit 0" or "exit 1"
        QTest::addColumn<bool>("promptRuns");
        QTest::addColumn<QString>("failure"); // empty: install returns normally

        QTest::newRow("silent install succeeds: no password dialog") << "installs"
                                                                     << "installs" << false << "";
        QTest::newRow("silent installer fails: the dialog installs") << "fails"
                                                                     << "installs" << true << "";
        // An installer that cannot be launched is treated like one that fails: the prompt still
        // follows. For the prompt itself a launch error is final, see
        // promptThatCannotStartFailsWithItsError().
        QTest::newRow("silent installer cannot start: the dialog all the same") << "missing"
                                                                                << "installs" << true << "";
        // This row and the next both leave Rosetta missing and differ only in the prompt's exit
        // status: 1 gives "could not be installed", 0 gives "installed but does not start" with
        // the advice to restart.
        QTest::newRow("dialog cancelled (exit 1)")
            << "fails"
            << "exit 1" << true
            << "Rosetta konnte nicht installiert werden. Ohne Rosetta laufen keine Windows-Programme.";
        QTest::newRow("dialog ends with 0 but Rosetta still missing")
            << "fails"
            << "exit 0" << true
            << "Rosetta wurde installiert, startet aber nicht. Ein Neustart des Macs behebt das meist.";
    }

    void installation()
    {
        QFETCH(QString, silent);
        QFETCH(QString, prompt);
        QFETCH(bool, promptRuns);
        QFETCH(QString, failure);
        // A path to a file that does not exist makes the launch itself fail, which is a different
        // case from a tool that runs and exits with 1.
        if (silent == QLatin1String("missing"))
            SystemTools::setForTesting(QStringLiteral("softwareupdate"), file(QStringLiteral("no-such-tool")));
        else
            fake(QStringLiteral("softwareupdate"), QStringLiteral("silent output"), silent == QLatin1String("installs"),
                silent == QLatin1String("installs") ? 0 : 1);
        fake(QStringLiteral("osascript"), QStringLiteral("prompt output"), prompt == QLatin1String("installs"),
            prompt == QLatin1String("exit 1") ? 1 : 0);

        const std::exception_ptr error = install();

        if (failure.isEmpty()) {
            QVERIFY(!error);
        } else {
            QVERIFY(error);
            // Turns the exception back into its fields, so that message, details and guide are
            // checked separately. The error must name no log.
            const QuillfernError e = QuillfernError::from(error);
            QCOMPARE(e.message, failure);
            QCOMPARE(e.details, kDetails);
            QVERIFY(!e.logName);
            QCOMPARE(e.guideID, QStringLiteral("rosetta"));
        }
        // A tool that could not start leaves neither a run file nor an arguments file to check.
        if (silent != QLatin1String("missing")) {
            QCOMPARE(runs(QStringLiteral("softwareupdate")), 1);
            QCOMPARE(readFile(file(QStringLiteral("softwareupdate.arguments"))),
                QByteArray("--install-rosetta\n--agree-to-license\n"));
        }
        // With "fails" and then "installs" the order is probe, silent installer, probe, prompt,
        // probe: one prompt and three probes. With "installs" at the first step it stops after the
        // second probe, with no prompt.
        QCOMPARE(runs(QStringLiteral("osascript")), promptRuns ? 1 : 0);
        if (promptRuns) {
            // The fake prints one argument per line, so the script text has to arrive as a single
            // argument after -e, followed by the newline that printf adds.
            QCOMPARE(QString::fromUtf8(readFile(file(QStringLiteral("osascript.arguments")))),
                QStringLiteral("-e\n") + Rosetta::promptScript() + QLatin1Char('\n'));
            // The log holds the last installer's output only.
            QCOMPARE(readFile(log()), QByteArray("prompt output\n"));
        } else {
            QCOMPARE(readFile(log()), QByteArray("silent output\n"));
        }
        // One probe before each installer and one after the last that ran.
        QCOMPARE(runs(QStringLiteral("arch")), promptRuns ? 3 : 2);
    }

    void promptThatCannotStartFailsWithItsError()
    {
        fake(QStringLiteral("softwareupdate"), QStringLiteral("silent"), false, 1);
        SystemTools::setForTesting(QStringLiteral("osascript"), file(QStringLiteral("no-such-tool")));

        const std::exception_ptr error = install();

        QVERIFY(error);
        try {
            // Rethrowing is the way to learn the type behind an exception_ptr. A QuillfernError
            // would land in the second handler, so the launch error must not be wrapped in the
            // usual installation message.
            std::rethrow_exception(error);
        } catch (const PlatformError&) {
            // passed on unchanged
        } catch (...) {
            QFAIL("expected the runner's launch error");
        }
    }

    void promptScriptIsTheAdministratorCall()
    {
        // Compares the whole text, including the sentence the user reads in the dialog. The two
        // options are the same ones that installation() expects from the silent call.
        QCOMPARE(Rosetta::promptScript(),
            QStringLiteral("do shell script \"/usr/sbin/softwareupdate --install-rosetta --agree-to-license\" "
                           "with administrator privileges with prompt \"Quillfern braucht Rosetta, damit "
                           "Windows-Programme auf diesem Mac laufen.\""));
    }

    void check_data()
    {
        QTest::addColumn<bool>("runtime");
        QTest::addColumn<bool>("probeSucceeds");
        QTest::addColumn<bool>("expected");
        QTest::newRow("runtime and a probe that runs") << true << true << true;
        QTest::newRow("runtime but the probe cannot run x86-64 code") << true << false << false;
        // The probe would succeed in this row, so the expected false can only come from the
        // missing runtime file.
        QTest::newRow("no runtime: not installed, nothing started") << false << true << false;
    }

    void check()
    {
        QFETCH(bool, runtime);
        QFETCH(bool, probeSucceeds);
        QFETCH(bool, expected);
        const QString runtimeFile = file(QStringLiteral("oah"));
        if (runtime)
            QVERIFY(QFile(runtimeFile).open(QIODevice::WriteOnly));
        // Set even when the file was not created, so that the answer depends on this path and not
        // on what the machine has installed.
        Rosetta::setRuntimeFileForTesting(runtimeFile);
        if (probeSucceeds)
            QVERIFY(QFile(marker()).open(QIODevice::WriteOnly));

        QCOMPARE(TestSupport::await(Rosetta::check()), expected);
        // The runtime file is looked at first. Without it the probe must not be started at all,
        // hence 0 runs.
        QCOMPARE(runs(QStringLiteral("arch")), runtime ? 1 : 0);
    }

    void probeTimeLimit_data()
    {
        QTest::addColumn<QString>("probe"); // body of the fake arch
        QTest::addColumn<double>("scale"); // Timing's test scale
        QTest::addColumn<double>("cutOffScale");
        QTest::addColumn<bool>("expected");
        // The fake would hang for 600 s, but the await below gives up after 60 s. The row passes
        // only if the probe's own limit, shortened by the cut-off scale of 0.01, ends it earlier
        // and the time-out becomes a plain false, not an exception.
        QTest::newRow("probe that hangs is cut off and reads as not installed")
            << "exec sleep 600" << 1.0 << 0.01 << false;
        // The general scale of 0.0001 would shrink a limit of whole minutes to a few milliseconds,
        // far less than the 0.3 s this probe takes. Expecting true shows that the limit follows
        // only the cut-off scale.
        QTest::newRow("slow probe is not cut off by the test scale") << "sleep 0.3" << 0.0001 << 1.0 << true;
    }

    void probeTimeLimit()
    {
        QFETCH(QString, probe);
        QFETCH(double, scale);
        QFETCH(double, cutOffScale);
        QFETCH(bool, expected);
        const QString runtimeFile = file(QStringLiteral("oah"));
        QVERIFY(QFile(runtimeFile).open(QIODevice::WriteOnly));
        Rosetta::setRuntimeFileForTesting(runtimeFile);
        // Replaces the fake from init(). This one ignores the marker and its arguments; its status
        // is that of sleep, so it reports success once the sleep is over.
        SystemTools::setForTesting(
            QStringLiteral("arch"), TestSupport::writeScript(file(QStringLiteral("arch")), probe));
        Timing::setScale(scale);
        Timing::setCutOffScale(cutOffScale);

        const bool installed = TestSupport::await(Rosetta::check(), std::chrono::seconds(60));
        // Both scales are put back before the comparison, because a failing QCOMPARE leaves the
        // function and init() of this class does not reset them.
        Timing::setScale(1.0);
        Timing::setCutOffScale(1.0);
        QCOMPARE(installed, expected);
    }

    // File walks and hashing fill the global thread pool; the probe must not wait behind them.
    void checkRunsWhileTheGlobalPoolIsBusy()
    {
        QVERIFY(QFile(marker()).open(QIODevice::WriteOnly));
        // Keeps the pool occupied until the end of the scope, so it has to be declared before the
        // check is awaited. The isBusy() test makes sure that the result was not won on an idle
        // pool.
        const TestSupport::BusyPool busy;
        QVERIFY(busy.isBusy());
        QVERIFY(TestSupport::await(Rosetta::check(), std::chrono::seconds(30)));
    }

    // The stand-ins of this machine, as the app finds them.
    void standInsOnThisMachine()
    {
        // Removes the fake arch that init() registered, so that the paths below are those of the
        // machine's own tools. The test therefore depends on the machine it runs on.
        SystemTools::resetForTesting();

        // x86-64 code runs here as it is: Rosetta counts as present and working.
        QVERIFY(Rosetta::isInstalled());
        QVERIFY(TestSupport::await(Rosetta::check()));
        QVERIFY(!install());

        const QString arch = SystemTools::path(QStringLiteral("arch"));
        // 3 is neither plain success nor the usual failure status 1, so getting it back shows that
        // arch ran the command and passed on its exit status.
        const QStringList exitThree {
            QStringLiteral("-x86_64"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exit 3")};
        QCOMPARE(TestSupport::await(ProcessRunner::run(arch, exitThree)), 3);

        // The administrator prompt runs the installer stand-in, which has nothing to install.
        const QString osascript = SystemTools::path(QStringLiteral("osascript"));
        const QStringList prompt {QStringLiteral("-e"), Rosetta::promptScript()};
        QCOMPARE(TestSupport::await(ProcessRunner::run(osascript, prompt, std::nullopt, log())), 0);
        // Exit status 0 alone could come from a tool that did nothing; the text in the log shows
        // that the installer was really reached through the prompt.
        QVERIFY2(readFile(log()).contains("nothing to install"), readFile(log()).constData());

        // Nothing but that installer is run with the rights the prompt asks for.
        const QStringList other {QStringLiteral("-e"),
            QStringLiteral("do shell script \"/bin/rm -rf /tmp/x\" with administrator privileges")};
        // Status 1 shows that the command was refused. The script has the same form as the
        // accepted one, so the refusal depends on which command it names.
        QCOMPARE(TestSupport::await(ProcessRunner::run(osascript, other, std::nullopt, log())), 1);
        // No shell command in it at all: a script that osascript cannot match must end with 1 as
        // well, not with a silent 0.
        const QStringList unparsable {QStringLiteral("-e"), QStringLiteral("display dialog \"hi\"")};
        QCOMPARE(TestSupport::await(ProcessRunner::run(osascript, unparsable)), 1);
    }
};

QUILLFERN_TEST_MAIN(TestRosetta)
#include "TestRosetta.moc"
