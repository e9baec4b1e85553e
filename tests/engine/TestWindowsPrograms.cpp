#include "support/Await.h"
#include "support/TestMain.h"

#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include "engine/ProcessRunner.h"
#include "engine/WineProcessQuery.h"

#include <QCoro/QCoroTask>

using namespace TestSupport;

namespace {

const QString steamFolder = QStringLiteral("C:\\Program Files (x86)\\Steam");
const QString steamExe = QStringLiteral("C:\\Program Files (x86)\\Steam\\steam.exe");
// After C++ unescaping, the expression still has its backslashes, brackets and dot escaped, so
// they match literally. The caret rejects text that merely holds the path further on, and the open
// end lets arguments follow.
const QString clientPattern = QStringLiteral("^C:\\\\Program Files \\(x86\\)\\\\Steam\\\\steam\\.exe");

// Returns only when the started program has ended, so a client that is meant to stay up goes
// through prefix.start instead.
int runWine(const WinePrefix& prefix, const QStringList& arguments)
{
    return TestSupport::await(
        ProcessRunner::run(WinePrefix::wine(), arguments, prefix.environmentMap(), std::nullopt, std::nullopt, 120.0));
}

// Returns a set of ids rather than a yes or no, so a test can demand that exactly one known
// process matches and no second one.
QSet<qint32> processes(const QString& pattern, const WinePrefix& prefix)
{
    return TestSupport::await(WineProcessQuery::ids(pattern, prefix.path()));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes, which peMagic then turns into 0 through its
    // size check.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString readText(const QString& path)
{
    QFile file(path);
    // A log that does not exist yet reads as empty text, so the retrying checks can poll for it
    // before the client has written anything.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Offset 60 holds the PE header's place; the optional header's magic follows 24 bytes later.
quint16 peMagic(const QString& path)
{
    const QByteArray bytes = readAll(path);
    // The four bytes at 60 to 63 are read next, so anything shorter than 64 bytes is turned away
    // first.
    if (bytes.size() < 64 || !bytes.startsWith("MZ"))
        return 0;
    // The offset is little-endian: bytes 80 00 00 00 (hex) give 128. The quint8 casts stop bytes
    // from 0x80 up from being sign-extended, and the quint32 cast keeps the top byte's shift out
    // of an int's sign bit.
    const quint32 header
        = quint8(bytes[60]) | quint8(bytes[61]) << 8 | quint8(bytes[62]) << 16 | quint32(quint8(bytes[63])) << 24;
    // An offset past the end makes mid return fewer than four bytes, so the comparison fails and
    // the result is 0. The length 4 is spelled out because the signature itself contains zero
    // bytes.
    if (bytes.mid(header, 4) != QByteArray("PE\0\0", 4))
        return 0;
    // The 24 bytes are the 4-byte signature and the 20-byte file header. The magic is
    // little-endian too: 0B 02 becomes 0x20B.
    return quint8(bytes[header + 24]) | quint8(bytes[header + 25]) << 8;
}

// Takes the names from objdump's text. If the tool cannot be started, there is no output and the
// list is empty, which fails the caller's comparison.
QStringList importedLibraries(const QString& path)
{
    QProcess objdump;
    objdump.start(QStringLiteral("x86_64-w64-mingw32-objdump"), {QStringLiteral("-p"), path});
    objdump.waitForFinished();
    QStringList names;
    for (const QString& line : QString::fromUtf8(objdump.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // The label is 10 characters long, hence at + 10 below: "DLL Name: KERNEL32.dll" becomes
        // "kernel32.dll".
        const qsizetype at = line.indexOf(QLatin1String("DLL Name: "));
        if (at >= 0)
            names.append(line.mid(at + 10).trimmed().toLower());
    }
    // Sorting makes the result independent of the order in which the imports stand in the file.
    names.sort();
    return names;
}

} // namespace

// The fake Windows programs behave under Debian's Wine as the tests of later work expect.
class TestWindowsPrograms : public QObject
{
    Q_OBJECT

private slots:
    void steamSetupLaysDownTheClient();
    // Qt Test does not run a slot ending in _data as a test. It calls it to fill the table, then
    // runs the slot of the same name without the ending once per row.
    void steamSetupFailures_data();
    void steamSetupFailures();
    void steamClientStartsLogsOnAndObeysLaterStarts();
    void steamClientCanAbortItsDownload();
    void gameStaysUpOrExits_data();
    void gameStaysUpOrExits();
    void runtimeInstallerRecordsArgumentsAndExitsAsTold();
    void peFixturesHaveTheirImports_data();
    void peFixturesHaveTheirImports();
};

void TestWindowsPrograms::steamSetupLaysDownTheClient()
{
    WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    const QString setup = prefix.hostPath(QStringLiteral("C:\\SteamSetup.exe"));
    QVERIFY(WindowsPrograms::install(WindowsPrograms::steamSetup(), setup));

    // The /S matters: without it the installer ends with 1 and installs nothing, as a row of
    // steamSetupFailures expects.
    QCOMPARE(runWine(prefix, {QStringLiteral("C:\\SteamSetup.exe"), QStringLiteral("/S")}), 0);

    const QString steam = prefix.hostPath(steamFolder);
    QCOMPARE(readAll(steam + "/steam.exe"), readAll(WindowsPrograms::steam()));
    QCOMPARE(readAll(steam + "/bin/cef/cef.win64/steamwebhelper.exe"), readAll(WindowsPrograms::webHelper()));
    QVERIFY(QFileInfo::exists(steam + QStringLiteral("/package/steam_client_win32.installed")));
    QVERIFY(QFileInfo(steam + QStringLiteral("/logs")).isDir());
    // The records are looked up by the program's host path, yet they hold the Windows command
    // line, with the program in quotes even though its path has no blank.
    QCOMPARE(WindowsPrograms::recordedCommandLines(setup), QStringList {QStringLiteral("\"C:\\SteamSetup.exe\" /S")});
}

void TestWindowsPrograms::steamSetupFailures_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");

    // A row's settings are a single "key=value" text or empty, where empty means that the program
    // is not configured at all.
    QTest::newRow("a chosen exit code installs nothing")
        << QStringLiteral("exit=2") << QStringList {QStringLiteral("/S")} << 2;
    QTest::newRow("install=0 succeeds without installing")
        << QStringLiteral("install=0") << QStringList {QStringLiteral("/S")} << 0;
    QTest::newRow("without /S nothing is installed") << QString() << QStringList {} << 1;
}

void TestWindowsPrograms::steamSetupFailures()
{
    QFETCH(QString, settings);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    const QString setup = prefix.hostPath(QStringLiteral("C:\\SteamSetup.exe"));
    QVERIFY(WindowsPrograms::install(WindowsPrograms::steamSetup(), setup));
    // Splits at the first equals sign: "exit=2" gives the key "exit" and the value "2". A value
    // with further equals signs would stay whole.
    if (!settings.isEmpty())
        QVERIFY(WindowsPrograms::configure(setup, {{settings.section('=', 0, 0), settings.section('=', 1)}}));

    QCOMPARE(runWine(prefix, QStringList {QStringLiteral("C:\\SteamSetup.exe")} + arguments), status);
    // Holds for each row, including install=0, where a status of 0 alone would look like a
    // finished installation.
    QVERIFY(!QFileInfo::exists(prefix.hostPath(steamExe)));
}

void TestWindowsPrograms::steamClientStartsLogsOnAndObeysLaterStarts()
{
    WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    const QString steam = prefix.hostPath(steamFolder);
    const QString client = steam + QStringLiteral("/steam.exe");
    const QString helper = steam + QStringLiteral("/bin/cef/cef.win64/steamwebhelper.exe");
    QVERIFY(WindowsPrograms::install(WindowsPrograms::steam(), client));
    QVERIFY(WindowsPrograms::install(WindowsPrograms::webHelper(), helper));
    QVERIFY(WindowsPrograms::configure(client, {{QStringLiteral("login_delay"), QStringLiteral("0.5")}}));

    // Does not wait for the client, which has to keep running for the checks below. The host
    // folder passed last is expected back as a Windows path in the recorded working directory.
    auto started
        = prefix.start(steamExe, {QStringLiteral("-no-cef-sandbox"), QStringLiteral("-cef-disable-gpu")}, steam);
    QTRY_VERIFY_WITH_TIMEOUT(
        readText(steam + QStringLiteral("/logs/connection_log.txt")).contains(QStringLiteral("Logged On")), 60000);
    QVERIFY(readText(steam + QStringLiteral("/logs/bootstrap_log.txt")).contains(QStringLiteral("Update complete")));
    // The client must be the very process that was started, and the only match: a launcher that
    // left the program to another process would fail here.
    QCOMPARE(processes(clientPattern, prefix), QSet<qint32> {qint32(started->processId())});
    // Retried, because the helper is a separate process that need not be up at the moment the log
    // shows the logon.
    QTRY_COMPARE_WITH_TIMEOUT(processes(QStringLiteral("steamwebhelper"), prefix).size(), 1, 30000);

    const QStringList helperRuns = WindowsPrograms::recordedCommandLines(helper);
    QCOMPARE(helperRuns.size(), 1);
    QVERIFY(helperRuns.first().contains(QStringLiteral(" -nocrashdialog")));
    QVERIFY(helperRuns.first().contains(QStringLiteral(" -steampid=")));
    // The client was given -cef-disable-gpu and has to pass it on in this other form. The leading
    // blank makes sure that the text starts an argument.
    QVERIFY(helperRuns.first().contains(QStringLiteral(" --disable-gpu")));
    QCOMPARE(WindowsPrograms::recordedWorkingDirectory(client), steamFolder);

    // Later starts hand their command line to the running client and return at once.
    QCOMPARE(runWine(prefix, {steamExe, QStringLiteral("-applaunch"), QStringLiteral("440")}), 0);
    // The exact text, not just a match, shows that one launch was logged, and by its number alone.
    QCOMPARE(readText(steam + QStringLiteral("/logs/applaunch_log.txt")), QStringLiteral("440\n"));
    QCOMPARE(runWine(prefix, {steamExe, QStringLiteral("-shutdown")}), 0);
    // The handing-over start returns before the running client has ended, so its end is polled
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(processes(clientPattern, prefix).isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(processes(QStringLiteral("steamwebhelper"), prefix).isEmpty(), 30000);
    // The first start, -applaunch and -shutdown make three: a start that only hands over is
    // recorded as well.
    QCOMPARE(WindowsPrograms::recordedCommandLines(client).size(), 3);

    // With no client running, "-shutdown" starts nothing.
    QCOMPARE(runWine(prefix, {steamExe, QStringLiteral("-shutdown")}), 0);
    QVERIFY(processes(clientPattern, prefix).isEmpty());
}

void TestWindowsPrograms::steamClientCanAbortItsDownload()
{
    WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    const QString steam = prefix.hostPath(steamFolder);
    const QString client = steam + QStringLiteral("/steam.exe");
    const QString helper = steam + QStringLiteral("/bin/cef/cef.win64/steamwebhelper.exe");
    QVERIFY(WindowsPrograms::install(WindowsPrograms::steam(), client));
    QVERIFY(WindowsPrograms::install(WindowsPrograms::webHelper(), helper));
    // With "once" the first start fails its download and the second one gets through, which lets
    // the same prefix show both outcomes.
    QVERIFY(WindowsPrograms::configure(client,
        {{QStringLiteral("fatal_download"), QStringLiteral("once")},
            {QStringLiteral("login_delay"), QStringLiteral("0")}}));

    auto first = prefix.start(steamExe, {}, steam);
    const QString bootstrap = steam + QStringLiteral("/logs/bootstrap_log.txt");
    QTRY_VERIFY_WITH_TIMEOUT(
        readText(bootstrap).contains(QStringLiteral("Error: Failed to determine download location for universe")),
        60000);
    // The failed client does not exit by itself. It remains as a process that has neither logged
    // on nor started its helper.
    QTRY_COMPARE_WITH_TIMEOUT(processes(clientPattern, prefix), QSet<qint32> {qint32(first->processId())}, 30000);
    QVERIFY(!readText(steam + QStringLiteral("/logs/connection_log.txt")).contains(QStringLiteral("Logged On")));
    QVERIFY(WindowsPrograms::recordedCommandLines(helper).isEmpty());

    // Ended from outside, as the app does before it starts the client once more.
    first->terminate();
    // The wait has to come before the second start, which would otherwise hand its command line to
    // the old client and return.
    QVERIFY(first->waitForFinished(30000));
    auto second = prefix.start(steamExe, {}, steam);
    QTRY_VERIFY_WITH_TIMEOUT(
        readText(steam + QStringLiteral("/logs/connection_log.txt")).contains(QStringLiteral("Logged On")), 60000);
    // Counted over both runs: the first failure is still in the log and the second start has added
    // none.
    QCOMPARE(readText(bootstrap).count(QStringLiteral("Failed to determine download location")), 1);
    // The second client would stay up, so it is ended here and waited for before its process
    // object and the prefix go out of scope.
    prefix.killAll();
    QVERIFY(second->waitForFinished(30000));
}

void TestWindowsPrograms::gameStaysUpOrExits_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("status");

    QTest::newRow("an exit code argument ends it at once")
        << QStringList {QStringLiteral("--exit=3")} << QString() << 3;
    QTest::newRow("an exit code setting ends it at once") << QStringList {} << QStringLiteral("exit=5") << 5;
    QTest::newRow("a stay time with an exit code ends it later with that code")
        << QStringList {QStringLiteral("--stay=0.5"), QStringLiteral("--exit=4")} << QString() << 4;
    // Both sources name a code, and the 6 from the command line has to beat the 5 from the
    // settings.
    QTest::newRow("arguments win over settings")
        << QStringList {QStringLiteral("--exit=6")} << QStringLiteral("exit=5") << 6;
}

void TestWindowsPrograms::gameStaysUpOrExits()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, settings);
    QFETCH(int, status);
    WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    const QString game = prefix.hostPath(QStringLiteral("C:\\Games\\Spiel\\Spiel.exe"));
    QVERIFY(WindowsPrograms::install(WindowsPrograms::game(), game));
    if (!settings.isEmpty())
        QVERIFY(WindowsPrograms::configure(game, {{settings.section('=', 0, 0), settings.section('=', 1)}}));

    // A local copy of the environment takes the extra variable, so only this run sees it. That is
    // why the test drives a QProcess itself instead of calling runWine.
    QProcessEnvironment env = prefix.environment();
    env.insert(QStringLiteral("SteamAppId"), QStringLiteral("440"));
    QProcess process;
    process.setProgram(WinePrefix::wine());
    process.setArguments(QStringList {game} + arguments);
    process.setProcessEnvironment(env);
    process.start();
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), status);
    // Read from what the game recorded, which proves that the variable passed through Wine into
    // the Windows program.
    QCOMPARE(WindowsPrograms::recordedEnvironment(game).value(QStringLiteral("SteamAppId")), QStringLiteral("440"));
}

void TestWindowsPrograms::runtimeInstallerRecordsArgumentsAndExitsAsTold()
{
    WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    const QString installer = prefix.hostPath(QStringLiteral("C:\\Games\\Spiel\\_CommonRedist\\VC_redist.x64.exe"));
    QVERIFY(WindowsPrograms::install(WindowsPrograms::runtimeInstaller(), installer));
    QVERIFY(WindowsPrograms::configure(installer, {{QStringLiteral("exit"), QStringLiteral("1638")}}));

    // A Unix exit status keeps the low 8 bits of the Windows exit code: 1638 arrives as 102.
    QCOMPARE(runWine(prefix,
                 {installer, QStringLiteral("/install"), QStringLiteral("/quiet"), QStringLiteral("/norestart")}),
        1638 % 256);
    const QStringList runs = WindowsPrograms::recordedCommandLines(installer);
    QCOMPARE(runs.size(), 1);
    // Only the tail is compared, because the program was started by its host path and the test
    // leaves open how the front part is spelled.
    QVERIFY2(runs.first().endsWith(QStringLiteral("\\_CommonRedist\\VC_redist.x64.exe\" /install /quiet /norestart")),
        qPrintable(runs.first()));
}

void TestWindowsPrograms::peFixturesHaveTheirImports_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("magic");
    QTest::addColumn<QStringList>("graphics");

    QTest::newRow("PE32+ importing d3d11, dxgi and d3d12")
        << WindowsPrograms::pe64Graphics() << 0x20B << QStringList {"d3d11.dll", "d3d12.dll", "dxgi.dll"};
    QTest::newRow("PE32 importing d3d9 and opengl32")
        << WindowsPrograms::pe32Graphics() << 0x10B << QStringList {"d3d9.dll", "opengl32.dll"};
}

void TestWindowsPrograms::peFixturesHaveTheirImports()
{
    QFETCH(QString, path);
    QFETCH(int, magic);
    QFETCH(QStringList, graphics);

    // A damaged or missing file yields 0 here, which matches neither row.
    QCOMPARE(int(peMagic(path)), magic);
    // Both files must import these two libraries besides the graphics ones. Appending breaks the
    // order, hence the new sort: d3d9, opengl32, kernel32, msvcrt becomes d3d9, kernel32, msvcrt,
    // opengl32. An additional import fails the comparison too.
    QStringList expected = graphics + QStringList {"kernel32.dll", "msvcrt.dll"};
    expected.sort();
    QCOMPARE(importedLibraries(path), expected);
}

QUILLFERN_TEST_MAIN(TestWindowsPrograms)
#include "TestWindowsPrograms.moc"
