#include "ActivityLog.h"
#include "steam/SteamApp.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/Defaults.h"
#include "platform/PlatformError.h"
#include "platform/Timing.h"
#include "platform/WineProfile.h"
#include "steam/SteamBootstrapLog.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QRegularExpression>

#include <csignal>

using namespace TestSupport;

namespace {

const QString fatalLine = QStringLiteral("Error: Failed to determine download location for universe");
const QString notInTime
    = QStringLiteral("Steam hat sich nicht rechtzeitig geöffnet. Versuch es erneut oder nutze „Steam neu aufsetzen“.");
const QString downloadAborted = QStringLiteral(
    "Steam hat seinen Update-Download abgebrochen. Die geladenen Dateien bleiben für einen erneuten Start erhalten.");
const QString noWindow = QStringLiteral(
    "Steam läuft, aber sein Fenster ist nicht erschienen. Versuch „Steam neu aufsetzen“ in Quillfern.");
const QString clientGone = QStringLiteral("Steam wurde unerwartet beendet, bevor die Oberfläche geladen war.");
const QString repairText = QStringLiteral("Steam wird für macOS angepasst…");
const QString resumeText = QStringLiteral("Steam setzt das heruntergeladene Update fort…");

QString dataRoot()
{
    return EngineManager::requireQuillfernDirectory();
}

QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Shell lines of a start script.
// Becomes the client: a process whose command line is the client's, in the Steam folder.
QString becomeClient()
{
    return QStringLiteral("exec bash -c 'exec -a \"$0\" sleep 600' %1\n")
        .arg(quoted(SteamApp::steamExeWin + QStringLiteral(" -no-cef-sandbox")));
}
// The same, but the client does not end on the terminate signal.
QString becomeStubbornClient()
{
    return QStringLiteral("exec bash -c 'trap \"\" TERM; exec -a \"$0\" sleep 600' %1\n")
        .arg(quoted(SteamApp::steamExeWin + QStringLiteral(" -no-cef-sandbox")));
}
// A client that is up for a second and then ends.
QString becomeShortClient()
{
    return QStringLiteral("exec bash -c 'exec -a \"$0\" sleep 1' %1\n")
        .arg(quoted(SteamApp::steamExeWin + QStringLiteral(" -no-cef-sandbox")));
}
QString writeFatalLine()
{
    return QStringLiteral("mkdir -p %1; printf '[2024-05-01 10:00:00] %2\\n' >> %3\n")
        .arg(quoted(SteamApp::steamFolder() + QStringLiteral("/logs")), fatalLine, quoted(SteamApp::bootstrapLog()));
}
// Keeps the bootstrap log growing, a line every 0.1 s, for as long as the client that the start
// becomes runs ($$ is the start's process, which the client replaces).
QString keepLogGrowing()
{
    return QStringLiteral("mkdir -p %1; (while kill -0 $$ 2>/dev/null; do echo 'Downloading update' >> %2; sleep 0.1; "
                          "done) >/dev/null 2>&1 &\n")
        .arg(quoted(SteamApp::steamFolder() + QStringLiteral("/logs")), quoted(SteamApp::bootstrapLog()));
}

} // namespace

// Starting the client and watching for its window, against a game engine whose `wine` is a script
// that records every run and, for a start of the client, runs the shell lines the test wrote for
// that start: it writes Steam's bootstrap log and becomes a process that shows itself as the client
// in the Steam folder. No window ever shows here (see TestSteamStartWine for the real client), so
// every watch ends with one of its errors; which one, and what happens then, is what these tests
// look at.
class TestSteamStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fatalDownloadError_data();
    void fatalDownloadError();
    void watchOutcome_data();
    void watchOutcome();
    void concurrentCallsShareOneStartAndItsError();
    void starterRepair_data();
    void starterRepair();
    void logThatCannotBeMadeStartsNothing();

private:
    // The shell lines the fake `wine` runs at the first, second, … start of the client.
    void onStarts(const QStringList& scripts);
    // The fake wine's client starts, oldest first, each as its arguments joined by "|".
    QStringList clientStarts() const;
    // A process in the Steam folder whose command line shows `shownName`; with `stubborn` it
    // ignores the terminate signal.
    QProcess* startInSteamFolder(const QString& shownName, bool stubborn = false);

    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestSteamStart::initTestCase()
{
    // Without a display no window is ever on screen, whatever runs on the developer's desktop.
    qunsetenv("DISPLAY");
}

void TestSteamStart::init()
{
    PrivateHome::reset();
    Timing::setScale(1);
    QDir().mkpath(EngineManager::wineCXWineDirectory() + QStringLiteral("/bin"));
    writeScript(EngineManager::wineCXWine(),
        QStringLiteral("root='%1'\n"
                       "{ for a in \"$@\"; do printf '%s|' \"$a\"; done; printf '\\n'; } >> \"$root/wine-runs.txt\"\n"
                       "case \"$1\" in\n"
                       "--version|reg) exit 0 ;;\n"
                       "esac\n"
                       "if [ \"$1\" = %2 ] && [ \"$2\" != -shutdown ]; then\n"
                       "  n=$(( $(cat \"$root/starts\" 2>/dev/null || echo 0) + 1 )); echo $n > \"$root/starts\"\n"
                       "  [ -f \"$root/start$n.sh\" ] && . \"$root/start$n.sh\"\n"
                       "fi\n"
                       "exit 0\n")
            .arg(dataRoot(), quoted(SteamApp::steamExeWin)));
    writeScript(EngineManager::wineCXWineserver(), QStringLiteral("exit 0\n"));
    writeFile(SteamApp::playPrefix() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    QVERIFY(QDir().mkpath(SteamApp::playPrefix() + QStringLiteral("/drive_c/users/") + WineProfile::userName()));
    writeFile(SteamApp::steamExe(), "MZ client");
    // The play prefix is prepared once per run of the app, at full time limits.
    await(BottleManager::shared().ensurePlayHost());
    QFile::remove(dataRoot() + QStringLiteral("/wine-runs.txt"));
}

void TestSteamStart::cleanup()
{
    for (const auto& process : m_processes) {
        process->kill();
        process->waitForFinished();
    }
    m_processes.clear();
    // The clients the start left running, by their handles (they outlive the app by design).
    SteamApp& steam = SteamApp::shared();
    for (const DetachedProcess& client : steam.runningProcesses())
        client.sendSignal(SIGKILL);
    steam.forgetRunningProcessesForTesting();
    steam.setActivity(QString());
    Timing::setScale(1);
}

void TestSteamStart::onStarts(const QStringList& scripts)
{
    for (qsizetype i = 0; i < scripts.size(); ++i)
        writeFile(dataRoot() + QStringLiteral("/start%1.sh").arg(i + 1), scripts[i].toUtf8());
}

QStringList TestSteamStart::clientStarts() const
{
    QStringList runs = readText(dataRoot() + QStringLiteral("/wine-runs.txt")).split(QLatin1Char('\n'));
    runs.removeIf([](const QString& run) { return !run.startsWith(SteamApp::steamExeWin + QLatin1Char('|')); });
    return runs;
}

QProcess* TestSteamStart::startInSteamFolder(const QString& shownName, bool stubborn)
{
    QDir().mkpath(SteamApp::steamFolder());
    if (stubborn)
        m_processes.push_back(startNamed(shownName, QStringLiteral("/bin/bash"),
            {QStringLiteral("-c"), QStringLiteral("trap '' TERM; while :; do sleep 1; done")},
            SteamApp::steamFolder()));
    else
        m_processes.push_back(
            startNamed(shownName, QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, SteamApp::steamFolder()));
    return m_processes.back().get();
}

void TestSteamStart::fatalDownloadError_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<bool>("found");

    const QByteArray before = "[2024-05-01 10:00:00] Checking for available updates...\n";
    const QByteArray line = "[2024-05-01 10:00:01] " + fatalLine.toUtf8() + "\n";
    QTest::newRow("after the offset") << before + line << qint64(before.size()) << true;
    QTest::newRow("at or before the offset: an earlier start's")
        << before + line << qint64(before.size() + line.size()) << false;
    QTest::newRow("cut by the offset") << before + line << qint64(before.size() + 30) << false;
    QTest::newRow("a log shorter than the offset is read whole") << line << qint64(line.size() + 1) << true;
    QTest::newRow("a negative offset counts as the beginning") << line << qint64(-5) << true;
    QTest::newRow("invalid UTF-8 around it") << QByteArray("\xff\xfe ") + line + "\xc3" << qint64(0) << true;
    QTest::newRow("another error") << before + "Error: Failed to load steamui.dll\n" << qint64(0) << false;
    QTest::newRow("an empty log") << QByteArray() << qint64(0) << false;
}

void TestSteamStart::fatalDownloadError()
{
    QFETCH(QByteArray, log);
    QFETCH(qint64, offset);
    QFETCH(bool, found);
    QCOMPARE(SteamBootstrapLog::hasFatalDownloadError(log, offset), found);
}

void TestSteamStart::watchOutcome_data()
{
    QTest::addColumn<QStringList>("starts"); // shell lines of each client start
    QTest::addColumn<bool>("fatalBefore"); // the fatal line is in the log before the start
    QTest::addColumn<QString>("running"); // "", "client" or "helper": runs before the start
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logName"); // empty: none
    QTest::addColumn<QString>("details"); // empty: none

    QTest::newRow("a fatal line after the offset repeats the start once; the error is the repeat's")
        << QStringList {QStringLiteral("echo first start\n") + writeFatalLine() + becomeClient(),
               QStringLiteral("echo second start\n") + becomeClient()}
        << false << "" << 0.02 << notInTime << "steamapp-retry"
        << "second start";
    QTest::newRow("a fatal line before the offset is an earlier start's: no repeat, no abort")
        << QStringList {QStringLiteral("echo first start\n")} << true << "" << 0.02 << notInTime << "steamapp"
        << "first start";
    // The rows that end on the fatal line end as soon as it is read: a larger scale costs them
    // nothing and leaves a loaded machine the time to write it before the stall limit.
    // The details come from the running client's own log, not from the short process that handed
    // the command line over ("activated" in "steamapp-activate").
    QTest::newRow("a client that already ran is activated, never repeated")
        << QStringList {QStringLiteral("echo activated\n") + writeFatalLine()} << false << "client" << 0.1
        << downloadAborted << ""
        << "client running";
    QTest::newRow("a running web helper is no reason to repeat")
        << QStringList {writeFatalLine() + becomeClient()} << false << "helper" << 0.02 << noWindow << "steamapp"
        << "";
    QTest::newRow("a client that outlives the terminate signal keeps the first error")
        << QStringList {QStringLiteral("echo first start\n") + writeFatalLine() + becomeStubbornClient()} << false << ""
        << 0.1 << downloadAborted << ""
        << "first start";
    QTest::newRow("a client seen and then gone while the log stands still")
        << QStringList {becomeShortClient()} << false << "" << 0.15 << clientGone << "steamapp"
        << "";
    QTest::newRow("a log that keeps growing still ends after 20 minutes")
        << QStringList {keepLogGrowing() + becomeClient()} << false << "" << 0.005 << notInTime << "steamapp"
        << "";
}

void TestSteamStart::watchOutcome()
{
    QFETCH(QStringList, starts);
    QFETCH(bool, fatalBefore);
    QFETCH(QString, running);
    QFETCH(double, scale);
    QFETCH(QString, message);
    QFETCH(QString, logName);
    QFETCH(QString, details);
    onStarts(starts);
    if (fatalBefore)
        writeFile(SteamApp::bootstrapLog(), ("[2024-04-30 09:00:00] " + fatalLine + "\n").toUtf8());
    QProcess* client = nullptr;
    if (running == QLatin1String("client")) {
        client = startInSteamFolder(SteamApp::steamExeWin + QStringLiteral(" -silent"));
        // What the client wrote when a start of ours began it.
        writeFile(EngineManager::logFile(QStringLiteral("steamapp")), "client running\n");
    }
    else if (running == QLatin1String("helper"))
        startInSteamFolder(
            QStringLiteral("C:\\Program Files (x86)\\Steam\\bin\\cef\\cef.win64\\steamwebhelper.exe -type=renderer"));
    Defaults::shared().setString(SteamApp::graphicsSignatureKey, QStringLiteral("vorher"));
    Timing::setScale(scale);
    ActivityLog activity(SteamApp::shared());

    try {
        await(SteamApp::shared().launch());
        QFAIL("a start without a window succeeded");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message, message);
        QCOMPARE(error.logName, logName.isEmpty() ? std::nullopt : std::optional<QString>(logName));
        QCOMPARE(error.details, details.isEmpty() ? std::nullopt : std::optional<QString>(details));
        QCOMPARE(error.guideID,
            message == downloadAborted ? std::optional<QString>(QStringLiteral("steam-login")) : std::nullopt);
    }

    const bool repeated = starts.size() > 1;
    QCOMPARE(clientStarts().size(), repeated ? 2 : 1);
    const QString firstLog = client ? QStringLiteral("steamapp-activate") : QStringLiteral("steamapp");
    QVERIFY(QFileInfo::exists(EngineManager::logFile(firstLog)));
    if (client)
        QCOMPARE(readText(EngineManager::logFile(firstLog)), QStringLiteral("activated\n"));
    QCOMPARE(QFileInfo::exists(EngineManager::logFile(QStringLiteral("steamapp-retry"))), repeated);
    // Activating a running client leaves the signature of its environment alone.
    const std::optional<QString> signature = Defaults::shared().string(SteamApp::graphicsSignatureKey);
    if (client)
        QCOMPARE(signature, std::optional<QString>(QStringLiteral("vorher")));
    else
        QCOMPARE(signature, std::optional<QString>(SteamApp::graphicsSignature(SteamApp::shared().environment())));
    // The repeat is tried only for a fresh start that gave up its download with no helper left.
    const bool repeatTried = message == downloadAborted ? !client : repeated;
    QCOMPARE(activity.texts.contains(resumeText), repeatTried);
    if (!client)
        QCOMPARE(activity.texts.value(0), QStringLiteral("Steam wird gestartet…"));
    // Updates are shown only after 11 seconds of the watch; the status line ends cleared.
    for (const QString& text : activity.texts) {
        static const QRegularExpression update(QStringLiteral("^Steam aktualisiert sich beim ersten Start\\. Der "
                                                              "Download läuft weiter · (\\d+)s$"));
        const QRegularExpressionMatch match = update.match(text);
        if (match.hasMatch())
            QVERIFY2(match.captured(1).toInt() > 11, qPrintable(text));
    }
    QVERIFY(activity.texts.isEmpty() || activity.texts.last().isNull());
    QVERIFY(SteamApp::shared().activity().isNull());
}

void TestSteamStart::concurrentCallsShareOneStartAndItsError()
{
    onStarts({QStringLiteral("echo only start\n"), QStringLiteral("echo next start\n")});
    Timing::setScale(0.02);
    SteamApp& steam = SteamApp::shared();

    QCoro::Task<> first = steam.launch();
    QCoro::Task<> second = steam.launch();
    QStringList messages;
    for (QCoro::Task<>* task : {&first, &second}) {
        try {
            await(std::move(*task));
        } catch (const QuillfernError& error) {
            messages.append(error.message);
        }
    }
    QCOMPARE(messages, (QStringList {notInTime, notInTime}));
    QCOMPARE(clientStarts().size(), 1);
    QVERIFY(steam.activity().isNull());

    // The failed start is over: the next call makes a new one.
    try {
        await(steam.launch());
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message, notInTime);
        QCOMPARE(error.details, std::optional<QString>(QStringLiteral("next start")));
    }
    QCOMPARE(clientStarts().size(), 2);
}

void TestSteamStart::starterRepair_data()
{
    QTest::addColumn<QString>("helper"); // the web helper's command line
    QTest::addColumn<bool>("stubborn"); // it ignores the terminate signal
    QTest::addColumn<bool>("repaired");
    QTest::addColumn<QString>("message");

    const QString exe = QStringLiteral("C:\\Program Files (x86)\\Steam\\bin\\cef\\cef.win64\\steamwebhelper.exe");
    QTest::newRow("a helper without the in-process GPU is ended once")
        << exe + QStringLiteral(" -lang=english -nocrashdialog --disable-gpu") << false << true << notInTime;
    QTest::newRow("a helper that stays without it is not repaired twice")
        << exe + QStringLiteral(" -lang=english -nocrashdialog --disable-gpu") << true << true << noWindow;
    QTest::newRow("a helper with the in-process GPU is left alone")
        << exe + QStringLiteral(" -nocrashdialog --in-process-gpu --disable-gpu-sandbox") << false << false << noWindow;
    QTest::newRow("a process of the helper's without -nocrashdialog is left alone")
        << exe + QStringLiteral(" --type=renderer") << false << false << noWindow;
}

void TestSteamStart::starterRepair()
{
    QFETCH(QString, helper);
    QFETCH(bool, stubborn);
    QFETCH(bool, repaired);
    QFETCH(QString, message);
    onStarts({becomeClient()});
    QProcess* process = startInSteamFolder(helper, stubborn);
    Timing::setScale(0.02);
    ActivityLog activity(SteamApp::shared());

    try {
        await(SteamApp::shared().launch());
        QFAIL("a start without a window succeeded");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message, message);
    }
    QCOMPARE(activity.texts.count(repairText), repaired ? 1 : 0);
    // Repaired means ended: Steam starts its helper anew, through the starter.
    QCOMPARE(process->state() == QProcess::NotRunning, repaired && !stubborn);
    QCOMPARE(clientStarts().size(), 1);
}

void TestSteamStart::logThatCannotBeMadeStartsNothing()
{
    // A folder where the log belongs cannot be opened as a file.
    QVERIFY(QDir().mkpath(EngineManager::logFile(QStringLiteral("steamapp"))));
    ActivityLog activity(SteamApp::shared());

    QVERIFY_THROWS_EXCEPTION(PlatformError, await(SteamApp::shared().launch()));
    QCOMPARE(clientStarts().size(), 0);
    QVERIFY(SteamApp::shared().runningProcesses().isEmpty());
    QCOMPARE(activity.texts, (QStringList {QStringLiteral("Steam wird gestartet…"), QString()}));
}

QUILLFERN_TEST_MAIN(TestSteamStart)

#include "TestSteamStart.moc"
