/*
 * Runs the starter under Wine and checks what reaches the real helper and what comes back: the
 * command line, an inherited handle and the exit code. Each test row builds a fresh folder with
 * makeHelperFolder, has launch run the starter there through a separate launcher program, and then
 * looks at the files left in that folder. The Wine prefix, its environment and one running server
 * are shared by all rows, so initTestCase has to set them up first and cleanupTestCase ends them.
 */
#include "support/TestMain.h"
#include "support/TestPaths.h"
#include "support/WinePrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

const QString kWine = TestSupport::WinePrefix::wine();
const QString kWineServer = TestSupport::WinePrefix::wineserver();
// The leading space lets this be appended straight to a command line.
const QString kSwitches = QStringLiteral(" --in-process-gpu --disable-gpu-sandbox");
const QString kInheritedText = QStringLiteral("written through the inherited handle");
constexpr int kRunWaitMs = 60'000;

// Wine maps the Unix root to drive Z: in every new prefix.
QString windowsPath(const QString& unixPath)
{
    // Needs an absolute path: "/tmp/a" becomes "Z:\tmp\a". replace() works in place, hence the
    // copy of the parameter.
    return QStringLiteral("Z:") + QString(unixPath).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// The launcher's argument form: "x" and the UTF-16 code units in hex, untouched by Wine's quoting.
QString hexUnits(const QString& text)
{
    // "Ab" becomes "x00410062". Four digits for each unit, with leading zeros, keep the units
    // apart without a separator, and the "x" keeps the argument from being empty when the text is.
    QString result = QStringLiteral("x");
    for (QChar unit : text)
        result += QStringLiteral("%1").arg(unit.unicode(), 4, 16, QLatin1Char('0'));
    return result;
}

// The exit code is the starter's, read from the launcher's output, and not that of the Wine
// process. The diagnostics are filled on success too.
struct LaunchResult {
    std::optional<quint32> exitCode; // absent when the launcher could not start the starter
    QString diagnostics;
};

} // namespace

class TestHelperStubWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void passesCommandLineAndExitCode_data();
    void passesCommandLineAndExitCode();
    void missingRealHelperEndsWithOne();
    void realHelperPathMustFitItsBuffer_data();
    void realHelperPathMustFitItsBuffer();

private:
    bool runWine(const QString& program, const QStringList& arguments, int waitMs, QString* output = nullptr);
    // A fresh folder holding the starter as steamwebhelper.exe and, unless told otherwise, the
    // fake helper as steamwebhelper-real.exe.
    QString makeHelperFolder(const QString& subPath = {}, bool withRealHelper = true);
    LaunchResult launch(const QString& folder, const QString& commandLine);
    static QString recordedCommandLine(const QString& folder);

    QTemporaryDir m_work;
    std::unique_ptr<TestSupport::WinePrefix> m_prefix;
    QProcessEnvironment m_environment;
    // Number of the latest helper folder. makeHelperFolder raises it before use, so the next
    // folder gets m_folders + 1, which the path length test relies on.
    int m_folders = 0;
};

// Returns true only when the program ended normally with code 0. The output, if asked for, is the
// standard output with any error output behind a "[stderr]" line, or one message when the program
// did not start or finish in time.
bool TestHelperStubWine::runWine(const QString& program, const QStringList& arguments, int waitMs, QString* output)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.setWorkingDirectory(m_work.path());
    process.start(program, arguments);
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        process.waitForFinished();
        if (output)
            *output = QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
        return false;
    }
    if (output) {
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        if (!errors.isEmpty())
            *output += QStringLiteral("\n[stderr]\n") + errors;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void TestHelperStubWine::initTestCase()
{
    QVERIFY(m_work.isValid());
    QVERIFY2(QFileInfo(kWine).isExecutable(), "Debian's wine64 is missing (scripts/install-deps)");
    // The first missing program ends initTestCase with its path as the message, and no test runs.
    for (const char* built : {"HELPERSTUB_PATH", "FAKE_WEBHELPER_PATH", "EXACT_LAUNCHER_PATH"})
        QVERIFY2(QFileInfo::exists(TestPaths::given(built)), qPrintable(TestPaths::given(built)));

    // A copy of the test run's booted prefix: headless, and nothing in it asks for Mono or Gecko.
    m_prefix = std::make_unique<TestSupport::WinePrefix>();
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->errorString()));
    m_environment = m_prefix->environment();
    // Wine starts the server program named here, so later runs use the same program as the server
    // started below.
    m_environment.insert(QStringLiteral("WINESERVER"), kWineServer);

    // One server for the whole run, so that each start does not pay for a new one.
    QProcess server;
    server.setProcessEnvironment(m_environment);
    // The server lives on in the background after this start returns. A pipe to it would stay open
    // just as long, so its output goes to the null device.
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    // With -p the server stays after its last client has gone, until it is ended explicitly.
    server.start(kWineServer, {QStringLiteral("-p")});
    QVERIFY(server.waitForFinished(kRunWaitMs));
}

void TestHelperStubWine::cleanupTestCase()
{
    // Ends the prefix's server and its processes, then removes the copy.
    m_prefix.reset();
}

QString TestHelperStubWine::makeHelperFolder(const QString& subPath, bool withRealHelper)
{
    // The number is used up even if a later step fails, so no folder is used twice. That matters
    // because QFile::copy does not overwrite. An empty return value means failure.
    QString folder = m_work.filePath(QStringLiteral("helpers/%1").arg(++m_folders));
    if (!subPath.isEmpty())
        folder += QLatin1Char('/') + subPath;
    if (!QDir().mkpath(folder))
        return {};
    if (!QFile::copy(TestPaths::given("HELPERSTUB_PATH"), folder + QStringLiteral("/steamwebhelper.exe")))
        return {};
    if (withRealHelper
        && !QFile::copy(TestPaths::given("FAKE_WEBHELPER_PATH"), folder + QStringLiteral("/steamwebhelper-real.exe")))
        return {};
    return folder;
}

// The starter's path and the command line travel as separate arguments, so a test can give a
// command line whose first token is not the path.
LaunchResult TestHelperStubWine::launch(const QString& folder, const QString& commandLine)
{
    const QString starter = windowsPath(folder + QStringLiteral("/steamwebhelper.exe"));
    LaunchResult result;
    // The return value is not needed: what counts is whether the launcher printed an "exit-code"
    // line. The code comes as text because a Unix exit status keeps only 8 bits, which would turn
    // 3221225477 into 5.
    runWine(kWine, {TestPaths::given("EXACT_LAUNCHER_PATH"), hexUnits(starter), hexUnits(commandLine)}, kRunWaitMs,
        &result.diagnostics);
    for (const QString& line : result.diagnostics.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("exit-code "))) {
            bool ok = false;
            // Skips the 10 characters of "exit-code " and trims the carriage return of a Windows
            // line ending. A number that does not fit 32 bits leaves exitCode absent.
            const quint32 code = line.mid(10).trimmed().toUInt(&ok);
            if (ok)
                result.exitCode = code;
        }
    }
    return result;
}

// The file holds bare UTF-16 units, two bytes each. A missing file and an empty one both give an
// empty text, so tests that expect no helper look for the file itself.
QString TestHelperStubWine::recordedCommandLine(const QString& folder)
{
    QFile record(folder + QStringLiteral("/commandline.txt"));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = record.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

void TestHelperStubWine::passesCommandLineAndExitCode_data()
{
    // "<starter>" and "<real>" stand for the Windows paths of the starter and of the real helper.
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QString>("helperCommandLine");
    QTest::addColumn<quint32>("exitCode");

    // Without a --type= argument the switches are added at the end; the rows that have one expect
    // none.
    QTest::newRow("main process gets the in-process GPU switches")
        << "\"<starter>\" -nocrashdialog -lang=de_DE"
        << "\"<real>\" -nocrashdialog -lang=de_DE" + kSwitches << quint32(0);
    QTest::newRow("renderer passes unchanged and its exit code comes back")
        << "\"<starter>\" --type=renderer --exit-code=7 --lang=de"
        << "\"<real>\" --type=renderer --exit-code=7 --lang=de" << quint32(7);
    QTest::newRow("unquoted caller name is replaced by the quoted real path")
        << "steamwebhelper -nocrashdialog --exit-code=42"
        << "\"<real>\" -nocrashdialog --exit-code=42" + kSwitches << quint32(42);
    // The second switch, --disable-gpu-sandbox, is not added on its own either.
    QTest::newRow("existing in-process switch gets nothing added")
        << "\"<starter>\" --in-process-gpu --exit-code=3"
        << "\"<real>\" --in-process-gpu --exit-code=3" << quint32(3);
    // The quoted first token runs to the end of the text and is replaced as a whole. The helper
    // never sees --exit-code=9 and ends with 0.
    QTest::newRow("unclosed quote passes no argument on") << "\"<starter> --exit-code=9 -nocrashdialog"
                                                          << "\"<real>\"" + kSwitches << quint32(0);
    // A space ends an unquoted first token, a tab does not. So --exit-code=9 is dropped with the
    // name and the code is 0.
    QTest::newRow("tab keeps the next argument in the first token")
        << "steamwebhelper\t--exit-code=9 -nocrashdialog"
        << "\"<real>\" -nocrashdialog" + kSwitches << quint32(0);
    // 3221225477 is 0xC0000005, above the signed 32-bit range, so a narrower or signed conversion
    // on the way would show.
    QTest::newRow("full 32-bit exit code passes whole")
        << "\"<starter>\" --type=gpu-process --exit-code=3221225477"
        << "\"<real>\" --type=gpu-process --exit-code=3221225477" << quint32(3221225477u);
}

void TestHelperStubWine::passesCommandLineAndExitCode()
{
    QFETCH(QString, commandLine);
    QFETCH(QString, helperCommandLine);
    QFETCH(quint32, exitCode);

    const QString folder = makeHelperFolder();
    QVERIFY(!folder.isEmpty());
    const QString starter = windowsPath(folder + QStringLiteral("/steamwebhelper.exe"));
    const QString real = windowsPath(folder + QStringLiteral("/steamwebhelper-real.exe"));

    // The folder is known only now, so the placeholders are filled in here. QFETCH made a copy for
    // this row, which replace() may change.
    const LaunchResult result = launch(folder, commandLine.replace(QStringLiteral("<starter>"), starter));
    QVERIFY2(result.exitCode, qPrintable(result.diagnostics));
    QCOMPARE(*result.exitCode, exitCode);
    QCOMPARE(recordedCommandLine(folder), helperCommandLine.replace(QStringLiteral("<real>"), real));

    // The helper wrote through a handle that only the starter's inheritance can have given it.
    QFile inherited(folder + QStringLiteral("/inherited.txt"));
    QVERIFY(inherited.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(inherited.readAll()), kInheritedText);
}

void TestHelperStubWine::missingRealHelperEndsWithOne()
{
    const QString folder = makeHelperFolder({}, false);
    QVERIFY(!folder.isEmpty());
    // A real helper one folder up must not be taken instead.
    QVERIFY(QFile::copy(
        TestPaths::given("FAKE_WEBHELPER_PATH"), QFileInfo(folder).path() + QStringLiteral("/steamwebhelper-real.exe")));

    // Had a helper run, the code would be 5; the expected 1 must come from the starter itself.
    const LaunchResult result = launch(folder, QStringLiteral("steamwebhelper --exit-code=5"));
    QVERIFY2(result.exitCode, qPrintable(result.diagnostics));
    QCOMPARE(*result.exitCode, quint32(1));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/commandline.txt")));
    QVERIFY(!QFile::exists(QFileInfo(folder).path() + QStringLiteral("/commandline.txt")));
}

void TestHelperStubWine::realHelperPathMustFitItsBuffer_data()
{
    QTest::addColumn<int>("realPathLength");
    QTest::addColumn<quint32>("exitCode");

    // 260 units hold 259 characters and the terminator.
    QTest::newRow("259 characters start the helper") << 259 << quint32(5);
    // Code 5 can only come from the helper, which gets it as an argument; 1 is the starter's own
    // answer.
    QTest::newRow("260 characters end with 1, nothing started") << 260 << quint32(1);
}

void TestHelperStubWine::realHelperPathMustFitItsBuffer()
{
    QFETCH(int, realPathLength);
    QFETCH(quint32, exitCode);

    // Pad the folder with path components until the real helper's Windows path has the length.
    const QString base = m_work.filePath(QStringLiteral("helpers/%1").arg(m_folders + 1));
    // The number of characters still missing. Each added folder uses up its own length plus one
    // slash.
    int remaining = realPathLength - int(windowsPath(base + QStringLiteral("/steamwebhelper-real.exe")).size());
    // The smallest addition is a slash and one letter.
    QVERIFY2(remaining >= 2, "temporary folder path too long for this test");
    QString padding;
    while (remaining > 0) {
        // 200 stays below the usual limit of 255 bytes for one file name.
        int length = qMin(remaining - 1, 200);
        // A rest of 1 would have room for the slash but not for a letter. With 202 missing, 200
        // letters would leave 1, so 199 are taken; the remaining 2 then become a slash and one
        // letter.
        if (remaining - 1 - length == 1)
            --length;
        if (!padding.isEmpty())
            padding += QLatin1Char('/');
        padding += QString(length, QLatin1Char('p'));
        remaining -= length + 1;
    }
    // Uses the number that base was built with, so no other helper folder may be made in between.
    const QString folder = makeHelperFolder(padding);
    QVERIFY(!folder.isEmpty());
    // Confirms the length before the run; one character more or less would test the other side of
    // the limit.
    QCOMPARE(windowsPath(folder + QStringLiteral("/steamwebhelper-real.exe")).size(), realPathLength);

    const LaunchResult result = launch(folder, QStringLiteral("steamwebhelper --type=utility --exit-code=5"));
    QVERIFY2(result.exitCode, qPrintable(result.diagnostics));
    QCOMPARE(*result.exitCode, exitCode);
    // The record must exist exactly when the helper was meant to start, and in this table code 1
    // marks the row where it was not.
    QCOMPARE(QFile::exists(folder + QStringLiteral("/commandline.txt")), exitCode != 1);
}

QUILLFERN_TEST_MAIN(TestHelperStubWine)
#include "TestHelperStubWine.moc"
