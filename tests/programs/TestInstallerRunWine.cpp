/*
 * Exercises whole installer runs: starting the set-up, judging its exit code, applying a remedy
 * and repeating, and reporting a failure. The tests configure a fake set-up program, await the run
 * and compare its outcome or error with the recorded starts and the status lines shown meanwhile.
 * Engines, the recording of Wine starts and the prefix are set up once and shared, so the order
 * matters: the last test leaves .NET in the prefix. Time limits are shortened through the global
 * time scale, which is put back around each test.
 */
#include "programs/InstallerRun.h"

#include "engine/EngineManager.h"
#include "engine/ProcessRunner.h"
#include "engine/QuillfernError.h"
#include "engine/WineProcessQuery.h"
#include "platform/Timing.h"
#include "prefix/BottleManager.h"
#include "programs/DotNetDetection.h"
#include "programs/ProgramPrefix.h"
#include "programs/ProgramProcess.h"
#include "programs/ProgramStart.h"
#include "programs/RecordingWine.h"
#include "programs/RuntimePackage.h"
#include "remote/HttpsFixture.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/Files.h"
#include "support/TestMain.h"
#include "support/TestPaths.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

using namespace TestSupport;
using InstallerRun::Outcome;

// Lets Outcome be a column type in the table of ending codes.
Q_DECLARE_METATYPE(InstallerRun::Outcome)

// Installer runs with Debian's Wine in a copy of a booted prefix placed as the program prefix: fake
// set-ups that end with the codes real ones end with, a real package through Wine's msiexec, and
// the .NET set-up with the fake runtime installer standing in for the vendor's (served over HTTPS).
class TestInstallerRunWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void endingCodes_data();
    void endingCodes();
    void failureWithoutRemedyEndsAfterOneRun_data();
    void failureWithoutRemedyEndsAfterOneRun();
    void otherInstallationIsWaitedForOnce();
    void packageGoesThroughMsiexec();
    void hangingInstallerEndsWithWhatItStarted();
    // Sets .NET Framework up in the prefix: last.
    void bothRemediesGiveThreeRuns();

private:
    // The fake program as "<Downloads>/setup.exe" with `settings`; returns its path.
    QString placeSetup(const QMap<QString, QString>& settings);
    // The status lines of the installer run, in order, with the cleared line as "".
    QStringList statusLines() const;

    QTemporaryDir m_dir;
    // The file in which the starts of Wine are recorded. It is not emptied between tests, so they
    // look at the last entry.
    QString m_record;
    // Created in initTestCase and released in cleanupTestCase; the tests in between share its
    // state.
    std::unique_ptr<WinePrefix> m_prefix;
    // The activity texts announced since the current test began, in order; a null string stands
    // for a cleared activity.
    QStringList m_activities;
};

void TestInstallerRunWine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(installEngines(EngineManager::requireQuillfernDirectory()));
    m_record = m_dir.filePath(QStringLiteral("wine-starts.txt"));
    QVERIFY(RecordingWine::install(m_record));
    m_prefix = std::make_unique<WinePrefix>(BottleManager::programHost());
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->errorString()));
    // Collects the texts as they change, because after a run only the cleared activity could still
    // be read. Passing this as context ends the connection together with the test object.
    connect(&BottleManager::shared(), &BottleManager::activityChanged, this,
        [this] { m_activities.append(BottleManager::shared().activity()); });
}

void TestInstallerRunWine::init()
{
    Timing::setScale(1.0);
    m_activities.clear();
}

// Runs after a failed test too, which may have left early with a changed time scale and programs
// still running in the prefix.
void TestInstallerRunWine::cleanup()
{
    Timing::setScale(1.0);
    m_prefix->killAll();
}

void TestInstallerRunWine::cleanupTestCase()
{
    m_prefix.reset();
}

QString TestInstallerRunWine::placeSetup(const QMap<QString, QString>& settings)
{
    const QString setup = m_dir.filePath(QStringLiteral("Downloads/setup.exe"));
    // A function that returns a value cannot use QVERIFY, which leaves by a plain return, so a
    // failure is only logged here.
    if (!WindowsPrograms::install(TestPaths::given("FAKE_PROGRAM_EXE"), setup)
        || !WindowsPrograms::configure(setup, settings))
        qWarning("the fake set-up could not be placed");
    // The tests share one path, so the record of earlier runs has to go; otherwise the counts of
    // command lines would include them.
    QFile::remove(setup + QStringLiteral(".runs.txt"));
    return setup;
}

QStringList TestInstallerRunWine::statusLines() const
{
    QStringList lines;
    for (const QString& line : m_activities) {
        // Keeps the lines about setup.exe, the notice that begins with "Eine" and the cleared
        // line, and drops other activity such as that of preparing the prefix. The test is for
        // null, not for empty, because null is what marks a cleared activity.
        if (line.isNull() || line.startsWith(QStringLiteral("setup.exe ")) || line.startsWith(QStringLiteral("Eine ")))
            lines.append(line.isNull() ? QString(QLatin1String("")) : line);
    }
    return lines;
}

void TestInstallerRunWine::endingCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<Outcome>("outcome");

    // The codes stay text because they go into the fake program's settings as they are.
    QTest::newRow("0") << "0" << Outcome::installed;
    // Wine's own process ends with their low bytes (194, 105, 66); the run sees the whole codes.
    QTest::newRow("3010: restart needed") << "3010" << Outcome::installed;
    QTest::newRow("1641: restart started") << "1641" << Outcome::installed;
    // 1602 counts as an outcome of its own and not as an error, so nothing is thrown.
    QTest::newRow("1602: cancelled by the user") << "1602" << Outcome::cancelled;
}

void TestInstallerRunWine::endingCodes()
{
    QFETCH(QString, code);
    QFETCH(Outcome, outcome);

    const QString setup = placeSetup({{QStringLiteral("exit"), code}});
    QCOMPARE(await(InstallerRun::runInstaller(setup, {QStringLiteral("/S")})), outcome);

    // One recorded command line shows that the run was not repeated, even for the codes that ask
    // for a restart.
    QCOMPARE(WindowsPrograms::recordedCommandLines(setup).size(), 1);
    // Only starts that went through the starter program are of interest; the last of them belongs
    // to this run.
    const QList<RecordingWine::Start> starts = RecordingWine::startsOf(m_record, ProgramProcess::starter());
    QVERIFY(!starts.isEmpty());
    QCOMPARE(starts.last().arguments, (QStringList {ProgramProcess::starter(), setup, QStringLiteral("/S")}));
    // The set-up must start in its own folder, where installers commonly expect their accompanying
    // files.
    QCOMPARE(starts.last().workingDirectory, QFileInfo(setup).absolutePath());
    QCOMPARE(starts.last().wineDebug, QString::fromLatin1(ProgramPrefix::wineDebugChannels));
    // The closing empty entry shows that the status was cleared at the end.
    QCOMPARE(statusLines(), (QStringList {"setup.exe wird geprüft…", "setup.exe wird ausgeführt…", ""}));
}

void TestInstallerRunWine::failureWithoutRemedyEndsAfterOneRun_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("1") << "1"
                       << "Das Installationsprogramm wurde mit Fehlercode 1 beendet — das Setup meldet einen "
                          "allgemeinen Fehler oder wurde abgebrochen.";
    // 1603 ends Wine's process with 67, which has a meaning of its own; the run keeps the two apart.
    QTest::newRow("1603") << "1603"
                          << "Das Installationsprogramm wurde mit Fehlercode 1603 beendet — der Windows Installer "
                             "hat einen schweren Fehler gemeldet.";
}

void TestInstallerRunWine::failureWithoutRemedyEndsAfterOneRun()
{
    QFETCH(QString, code);
    QFETCH(QString, message);

    const QString setup = placeSetup({{QStringLiteral("exit"), code}});
    try {
        await(InstallerRun::runInstaller(setup, {}));
        // Reached only if the run returns normally; a failed installer has to surface as a
        // QuillfernError.
        QFAIL("the failed installer counted as success");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message, message);
        // The details must end with the kind and the full code. They must not list earlier
        // attempts, because no remedy applied and none was tried.
        QVERIFY2(error.details && error.details->endsWith(QStringLiteral("Setup-Typ: unbekannt · Exitcode ") + code)
                && !error.details->contains(QStringLiteral("Bereits versucht")),
            qPrintable(error.details.value_or(QString())));
        QCOMPARE(error.logName, std::optional<QString>(QStringLiteral("installer")));
        QCOMPARE(error.guideID, std::optional<QString>(QStringLiteral("installer-fehler")));
    }
    QCOMPARE(WindowsPrograms::recordedCommandLines(setup).size(), 1);
    // The status must be cleared when the run ends by an exception, too.
    QVERIFY(BottleManager::shared().activity().isNull());
}

void TestInstallerRunWine::otherInstallationIsWaitedForOnce()
{
    // 1618 is the Windows Installer's code for another installation in progress. The setting holds
    // for each run, so the repetition is blocked as well.
    const QString setup = placeSetup({{QStringLiteral("exit"), QStringLiteral("1618")}});
    // The 15 s wait takes 3 s.
    Timing::setScale(0.2);
    try {
        await(InstallerRun::runInstaller(setup, {}));
        QFAIL("the blocked installer counted as success");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message,
            QStringLiteral("Eine andere Installation lief noch und hat den Windows Installer blockiert."));
        // The remedy already tried is named before the kind and the code.
        QCOMPARE(error.details.value_or(QString()),
            QStringLiteral("Bereits versucht: gewartet und wiederholt\n\nSetup-Typ: unbekannt · Exitcode 1618"));
        QCOMPARE(error.guideID, std::optional<QString>(QStringLiteral("installer-fehler")));
    }
    // The first run and one repetition: a second 1618 must end the run with an error instead of
    // starting another wait.
    QCOMPARE(WindowsPrograms::recordedCommandLines(setup).size(), 2);
    QCOMPARE(statusLines(),
        (QStringList {"setup.exe wird geprüft…", "setup.exe wird ausgeführt…",
            "Eine andere Installation läuft noch — kurz warten…", "setup.exe wird ausgeführt…", ""}));
}

void TestInstallerRunWine::packageGoesThroughMsiexec()
{
    // The letter case of the extension does not matter; the path holds a blank.
    const QString package = m_dir.filePath(QStringLiteral("Meine Downloads/Probe.MSI"));
    QVERIFY(QDir().mkpath(QFileInfo(package).absolutePath()));
    // QFile::copy does not overwrite, so a file left at the target would make it fail.
    QFile::remove(package);
    QVERIFY(QFile::copy(TestPaths::given("PROBE_PACKAGE_PLAIN"), package));
    const QString msiLog = ProgramPrefix::tempDirectory(m_prefix->path()) + QStringLiteral("/quillfern-msi.log");
    // Removed beforehand, so that a log found afterwards must come from this run.
    QFile::remove(msiLog);

    // Without a screen the package is installed without its dialogs.
    QCOMPARE(await(InstallerRun::runInstaller(package, {QStringLiteral("/qn")})), Outcome::installed);

    // Wine shows the host's root folder as drive Z:, so "/a/Meine Downloads/Probe.MSI" becomes
    // "Z:\a\Meine Downloads\Probe.MSI". The blank needs no quotes, since the path is passed as one
    // argument.
    QString packagePath = QStringLiteral("Z:") + package;
    packagePath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The caller's own arguments come last, behind the log options that the run adds.
    const QStringList expected {ProgramProcess::starter(), QStringLiteral("msiexec"), QStringLiteral("/i"), packagePath,
        QStringLiteral("/l*v"), ProgramPrefix::windowsTempDirectory() + QStringLiteral("\\quillfern-msi.log"),
        QStringLiteral("/qn")};
    const QList<RecordingWine::Start> starts = RecordingWine::startsOf(m_record, ProgramProcess::starter());
    QVERIFY(!starts.isEmpty());
    QCOMPARE(starts.last().arguments, expected);
    // The verbose log lies where the diagnosis looks for setup logs, and the package's file arrived.
    QVERIFY(QFileInfo(msiLog).size() > 0);
    // Which of the two folders is used depends on whether the package and the prefix are 32-bit or
    // 64-bit, so either is accepted.
    QVERIFY(QFileInfo::exists(m_prefix->hostPath(QStringLiteral("C:\\Program Files (x86)\\Probe\\readme.txt")))
        || QFileInfo::exists(m_prefix->hostPath(QStringLiteral("C:\\Program Files\\Probe\\readme.txt"))));
}

void TestInstallerRunWine::hangingInstallerEndsWithWhatItStarted()
{
    // An installer that starts a second stage and then hangs.
    const QString setup
        = placeSetup({{QStringLiteral("stay"), QStringLiteral("600")}, {QStringLiteral("child"), QStringLiteral("1")}});
    // The limit of the run becomes 15 s. (The prefix preparation would not get along with this
    // scale, so the single run is called here.)
    Timing::setScale(15.0 / InstallerRun::timeLimit);
    try {
        // Goes past the preparation and the remedies, so the timeout reaches the test as it was
        // thrown.
        await(InstallerRun::runInstallerOnce(setup, {}));
        QFAIL("the hanging installer was not stopped");
    } catch (const ProcessRunner::Timeout& timeout) {
        // The exception names the unscaled limit, although the wait itself took about 15 s.
        QCOMPARE(timeout.seconds, InstallerRun::timeLimit);
    }
    // Put back before the checks below, so that they do not run with shortened times.
    Timing::setScale(1.0);
    // One line comes from the installer and one from the second stage it started, which proves
    // that there was a child to be ended.
    QCOMPARE(WindowsPrograms::recordedCommandLines(setup).size(), 2);
    const QString pattern = ProgramStart::runningPattern(QStringLiteral("setup.exe"));
    // Processes may take a moment to disappear after the timeout, so the query is repeated for up
    // to 30 s until neither stage is found.
    QTRY_VERIFY_WITH_TIMEOUT(await(WineProcessQuery::ids(pattern, m_prefix->path())).isEmpty(), 30000);
}

void TestInstallerRunWine::bothRemediesGiveThreeRuns()
{
    HttpsFixture https;
    QVERIFY(https.start());
    const QByteArray installer = readBytes(WindowsPrograms::runtimeInstaller());
    QVERIFY(!installer.isEmpty());
    // Both addresses serve the same bytes, so one digest fits both sources.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
    RuntimePackage::setSourcesForTesting(
        RuntimePackage::Source {https.server().url(QStringLiteral("/dotnet40.exe")), digest},
        RuntimePackage::Source {https.server().url(QStringLiteral("/dotnet48.exe")), digest});
    https.server().setReply(QStringLiteral("/dotnet40.exe"), HttpsFixture::reply(200, installer));
    https.server().setReply(QStringLiteral("/dotnet48.exe"), HttpsFixture::reply(200, installer));
    const QString downloads = EngineManager::requireQuillfernDirectory() + QStringLiteral("/Downloads");
    QVERIFY(QDir().mkpath(downloads));
    // The settings belong to the file names under which the two installers are stored. The same
    // program can therefore act as two different set-ups, and the settings must be in place before
    // the run starts it.
    QVERIFY(WindowsPrograms::configure(downloads + QStringLiteral("/dotNetFx40_Full_x86_x64.exe"),
        {{QStringLiteral("mscoree"), QStringLiteral("1")}}));
    QVERIFY(WindowsPrograms::configure(downloads + QStringLiteral("/ndp48-x86-x64-allos-enu.exe"),
        {{QStringLiteral("dotnet_release"), QStringLiteral("528049")}}));
    // The first remedy makes sense only while .NET is absent. This is why no earlier test may set
    // it up.
    QVERIFY(!TestSupport::await(DotNetDetection::hasDotNetFramework(m_prefix->path())));

    // First Wine says .NET is missing, then another installation blocks, then it fails on its own.
    const QString setup = placeSetup({{QStringLiteral("say1"),
                                          QStringLiteral("0024:err:mscoree:CLRRuntimeInfo_GetRuntimeHost Wine Mono is "
                                                         "not installed")},
        {QStringLiteral("exit1"), QStringLiteral("1")}, {QStringLiteral("exit2"), QStringLiteral("1618")},
        {QStringLiteral("exit3"), QStringLiteral("1")}});
    // Run 1 ends with 1 after the Mono message, so .NET is set up. Run 2 ends with 1618, so the
    // run waits, here for the full 15 s because the scale is 1.0. Run 3 ends with 1 and without
    // the message, so no remedy is left and the error is thrown.
    try {
        await(InstallerRun::runInstaller(setup, {}));
        QFAIL("the failing installer counted as success");
    } catch (const QuillfernError& error) {
        // The error describes the last run, not the two that were remedied.
        QCOMPARE(error.message,
            QStringLiteral("Das Installationsprogramm wurde mit Fehlercode 1 beendet — das Setup meldet einen "
                           "allgemeinen Fehler oder wurde abgebrochen."));
        // The remedies are listed in the order in which they were applied.
        QVERIFY2(error.details
                && error.details->startsWith(
                    QStringLiteral("Bereits versucht: .NET Framework eingerichtet, gewartet und wiederholt\n\n"))
                && error.details->endsWith(QStringLiteral("Setup-Typ: unbekannt · Exitcode 1")),
            qPrintable(error.details.value_or(QString())));
        QCOMPARE(error.logName, std::optional<QString>(QStringLiteral("installer")));
    }
    // The sources are global, while the HTTPS server ends with this function, so its addresses
    // must not stay set.
    RuntimePackage::setSourcesForTesting(std::nullopt, std::nullopt);
    QCOMPARE(WindowsPrograms::recordedCommandLines(setup).size(), 3);
    // The .NET set-up stays in the prefix even though the installer itself failed in the end.
    QVERIFY(TestSupport::await(DotNetDetection::hasDotNetFramework(m_prefix->path())));
    QVERIFY(BottleManager::shared().activity().isNull());
}

QUILLFERN_TEST_MAIN(TestInstallerRunWine)
#include "TestInstallerRunWine.moc"
