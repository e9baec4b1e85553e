/*
 * Starts small Windows programs through ProgramStart::runWindowsProgram under real Wine and checks
 * what came of it. place() puts a program into the prefix and returns its list entry; the test
 * awaits the start and then reads the evidence: the record of Wine starts, what the program noted
 * about itself, the activity texts, the log file or the thrown error. Engines, recording script
 * and prefix are set up once, in that order, and shared by the tests. Activities are cleared
 * before each row and the prefix's processes killed after it, so that rows do not influence one
 * another.
 */
#include "programs/ProgramStart.h"

#include "engine/EngineManager.h"
#include "engine/WindowsCommandLine.h"
#include "platform/Timing.h"
#include "prefix/BottleManager.h"
#include "programs/DotNetDetection.h"
#include "programs/ProgramPrefix.h"
#include "programs/RecordingWine.h"
#include "programs/RuntimePackage.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"
#include "support/TestPaths.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace TestSupport;
using Settings = QMap<QString, QString>;

namespace {

// The parent process id from /proc/<pid>/stat, 0 when it cannot be read.
qint64 parentOf(qint64 pid)
{
    const QByteArray stat = readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    // The process name stands in parentheses and may itself contain spaces or a ')', so only the
    // last ')' reliably ends it.
    const qsizetype close = stat.lastIndexOf(')');
    // Skips ") " and splits the rest: "17 (a b) S 4 ..." leaves "S 4 ...", where item 0 is the
    // state and item 1 the parent, 4. Empty content has no ')' and gives 0.
    return close < 0 ? 0 : stat.mid(close + 2).split(' ').value(1).toLongLong();
}

// A PE32+ image whose CLR runtime header is set: a .NET program to the probe. Never run.
QByteArray dotNetImage()
{
    // Starts from zeros, so only bytes that differ from zero are set below; the two zero bytes
    // that complete the PE signature are already there.
    QByteArray bytes(1024, '\0');
    // Writes the low byte first, as PE files store numbers: 128 becomes 80 00 00 00.
    const auto put32 = [&bytes](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // Offset 60 of the DOS header holds the position of the PE signature, here 128.
    put32(60, 128);
    bytes[128] = 'P';
    bytes[129] = 'E';
    // The optional header follows the 4-byte signature and the 20-byte file header, hence 128 +
    // 24. Its first two bytes, 0B 02, read as 0x020B and mean PE32+; the directory offset below
    // holds for that format only.
    bytes[128 + 24] = char(0x0B);
    bytes[128 + 25] = char(0x02);
    // In PE32+ the data directories begin 112 bytes into the optional header: 128 + 24 + 112 =
    // 264.
    const qsizetype directories = 128 + 24 + 112;
    // Entries take 8 bytes, address then size. Entry 14 describes the CLR header, so the address
    // goes to 264 + 112 = 376 and the size to 380.
    put32(directories + 14 * 8, 0x2008);
    put32(directories + 14 * 8 + 4, 0x48);
    return bytes;
}

} // namespace

// Starting programs of the program list with Debian's Wine in a copy of a booted prefix placed as
// the program prefix, through the game engine's bin/wine with a recording script in front.
class TestProgramStartWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startIsConfirmed_data();
    void startIsConfirmed();
    void failedStartIsExplained_data();
    void failedStartIsExplained();
    void wineGetsTheStoredPathAndTheSplitArguments();
    void workingFolder_data();
    void workingFolder();
    void missingProgramStartsNothing();
    void dotNetProgramGetsDotNetFirst();

private:
    // The fake program installed at `windowsPath` in the prefix with `settings`, as a list entry.
    WindowsProgram place(const QString& windowsPath, const QMap<QString, QString>& settings,
        const QString& name = QStringLiteral("Werkzeug"));
    // Filtered by the starter, so other uses of Wine do not disturb the counts compared before and
    // after a refused start.
    QList<RecordingWine::Start> programStarts() const
    {
        return RecordingWine::startsOf(m_record, ProgramProcess::starter());
    }

    QTemporaryDir m_dir;
    // File the recording script writes to. It is not emptied between tests, so tests look at the
    // last start or compare counts instead of expecting a fixed number.
    QString m_record;
    std::unique_ptr<WinePrefix> m_prefix;
    // Activity texts since init(), in the order they were reported.
    QStringList m_activities;
};

void TestProgramStartWine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The engines come before the recording script, which is placed in front of the engine's
    // bin/wine.
    QVERIFY(installEngines(EngineManager::requireQuillfernDirectory()));
    m_record = m_dir.filePath(QStringLiteral("wine-starts.txt"));
    QVERIFY(RecordingWine::install(m_record));
    m_prefix = std::make_unique<WinePrefix>(BottleManager::programHost());
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->errorString()));
    QCOMPARE(m_prefix->path(), BottleManager::programHost());
    // The signal only tells that something changed, so the text is read at that moment; by the end
    // of a start it has been withdrawn again.
    connect(&BottleManager::shared(), &BottleManager::activityChanged, this,
        [this] { m_activities.append(BottleManager::shared().activity()); });
}

void TestProgramStartWine::init()
{
    // A watch of 12 s: Wine on a busy machine may take seconds before a failing program ends.
    Timing::setScale(2.0);
    m_activities.clear();
}

void TestProgramStartWine::cleanup()
{
    // Besides freeing the prefix for the next row, this keeps results honest: a werkzeug.exe left
    // over from a "stay" row would look like a program running anew and could confirm a start that
    // failed.
    m_prefix->killAll();
}

void TestProgramStartWine::cleanupTestCase()
{
    m_prefix.reset();
}

WindowsProgram TestProgramStartWine::place(
    const QString& windowsPath, const QMap<QString, QString>& settings, const QString& name)
{
    const QString exe = m_prefix->hostPath(windowsPath);
    // Only warns, because QVERIFY returns without a value and cannot be used in a function that
    // returns one; the calling test then fails on its own checks.
    if (!WindowsPrograms::install(TestPaths::given("FAKE_PROGRAM_EXE"), exe) || !WindowsPrograms::configure(exe, settings))
        qWarning("the fake program could not be placed at %s", qPrintable(exe));
    // Several rows install to the same path. The notes of an earlier run lie beside the program,
    // as in werkzeug.exe.runs.txt, and would be counted again.
    QFile::remove(exe + QStringLiteral(".runs.txt"));
    return WindowsProgram::make(name, windowsPath, true);
}

void TestProgramStartWine::startIsConfirmed_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<int>("starts"); // how many processes of the program started

    QTest::newRow("stays up through the watch") << Settings {{"stay", "600"}} << 1;
    QTest::newRow("ends with 0") << Settings {{"exit", "0"}} << 1;
    // A launcher that starts itself anew and lets the first copy end with a code of its own.
    QTest::newRow("starts itself anew and ends with 1") << Settings {{"child", "1"}, {"exit", "1"}} << 2;
}

void TestProgramStartWine::startIsConfirmed()
{
    QFETCH(Settings, settings);
    QFETCH(int, starts);

    const QString windowsPath = QStringLiteral("C:\\Apps\\Werkzeug\\werkzeug.exe");
    const WindowsProgram program = place(windowsPath, settings);
    // A failed start throws out of await, so reaching the next line already means that it was
    // confirmed.
    await(ProgramStart::runWindowsProgram(program));

    // The copy that confirmed the start may write its command line a moment after it was seen.
    QTRY_COMPARE(WindowsPrograms::recordedCommandLines(m_prefix->hostPath(windowsPath)).size(), starts);
    QCOMPARE(m_activities.first(), QStringLiteral("Werkzeug wird gestartet…"));
    // Null, not just empty: the activity has to be withdrawn once the start is settled.
    QVERIFY(BottleManager::shared().activity().isNull());
    QVERIFY(QFileInfo::exists(EngineManager::logFile(ProgramStart::logName(program))));
}

void TestProgramStartWine::failedStartIsExplained_data()
{
    QTest::addColumn<QString>("program"); // empty: the fake program
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("stranger"); // command line of a host process that is no Wine process
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("detailsEnd");

    QTest::newRow("ends with 1") << QString() << Settings {{"exit", "1"}} << QString()
                                 << "Werkzeug ließ sich nicht starten."
                                 << "\nExitcode: 1";
    // Wine's own process ends with the low 8 bits of it (5); the start reports the whole code.
    QTest::newRow("ends with a code beyond 8 bits")
        << QString() << Settings {{"exit", "-1073741819"}} << QString() << "Werkzeug ließ sich nicht starten."
        << "\nExitcode: -1073741819";
    QTest::newRow("ends with 1 while a stranger has its name")
        << QString() << Settings {{"exit", "1"}} << "/opt/fremd/werkzeug.exe --bleibt"
        << "Werkzeug ließ sich nicht starten."
        << "\nExitcode: 1";
    // The settings stay empty because another executable, one that takes none, replaces the fake
    // program.
    QTest::newRow("needs a library the prefix lacks")
        << TestPaths::given("NEEDS_MISSING_EXE") << Settings() << QString()
        << "Werkzeug ließ sich nicht starten: werkzeug.exe braucht die Windows-Bibliothek quillfernmissing.dll, die "
           "in der Windows-Umgebung fehlt."
        << "\nExitcode: -1073741515";
}

void TestProgramStartWine::failedStartIsExplained()
{
    QFETCH(QString, program);
    QFETCH(Settings, settings);
    QFETCH(QString, stranger);
    QFETCH(QString, message);
    QFETCH(QString, detailsEnd);

    const QString windowsPath = QStringLiteral("C:\\Apps\\Werkzeug\\werkzeug.exe");
    WindowsProgram entry = place(windowsPath, settings);
    // Overwrites the fake program under the same path, which is why the expected message names
    // werkzeug.exe and not the file it was copied from.
    if (!program.isEmpty())
        QVERIFY(WindowsPrograms::install(program, m_prefix->hostPath(windowsPath)));
    // Has to outlive the start being judged, so it is held to the end of the row. It runs in
    // m_dir, outside the prefix.
    std::unique_ptr<QProcess> strangerProcess;
    if (!stranger.isEmpty())
        strangerProcess = startNamed(stranger, QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, m_dir.path());

    try {
        await(ProgramStart::runWindowsProgram(entry));
        // QFAIL returns from the test and throws nothing by default, so a wrongly confirmed start
        // does not end up in the handler below.
        QFAIL("the start was confirmed");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message, message);
        QVERIFY2(error.details && error.details->endsWith(detailsEnd), qPrintable(error.details.value_or(QString())));
        QCOMPARE(error.logName, std::optional<QString>(ProgramStart::logName(entry)));
        QCOMPARE(error.guideID, std::optional<QString>(QStringLiteral("installer-fehler")));
    }
    QVERIFY(BottleManager::shared().activity().isNull());
}

void TestProgramStartWine::wineGetsTheStoredPathAndTheSplitArguments()
{
    const QString windowsPath = QStringLiteral("C:\\Program Files\\Werkzeug\\werkzeug.exe");
    // Stays up so that the process can still be found under /proc when its parent is read below.
    WindowsProgram program = place(windowsPath, {{QStringLiteral("stay"), QStringLiteral("600")}});
    // The quotes group two words and then vanish, while the closing backslash belongs to the path
    // and must survive: three arguments come out of this text.
    program.arguments = QStringLiteral(R"(--modus "zwei Wörter" C:\Daten\)");
    const QStringList expected {
        windowsPath, QStringLiteral("--modus"), QStringLiteral("zwei Wörter"), QStringLiteral("C:\\Daten\\")};
    await(ProgramStart::runWindowsProgram(program));

    const QList<RecordingWine::Start> starts = programStarts();
    QVERIFY(!starts.isEmpty());
    // The last one, since starts of earlier tests may still be in the record.
    const RecordingWine::Start& start = starts.last();
    QCOMPARE(start.arguments, QStringList {ProgramProcess::starter()} + expected);
    QCOMPARE(start.wineDebug, QString::fromLatin1(ProgramPrefix::wineDebugChannels));
    // Started detached: the app is not the parent of the Wine process that runs the program.
    QVERIFY(parentOf(start.pid) != QCoreApplication::applicationPid());

    // What the program itself was given: its arguments as if Wine had started it directly, the
    // program environment without the starter's variable, and its own folder.
    const QString exe = m_prefix->hostPath(windowsPath);
    const QStringList commandLines = WindowsPrograms::recordedCommandLines(exe);
    QCOMPARE(commandLines.size(), 1);
    // Compared after splitting, because the same arguments can be quoted in more than one way on a
    // command line.
    QCOMPARE(WindowsCommandLine::arguments(commandLines.first()), expected);
    const QMap<QString, QString> environment = WindowsPrograms::recordedEnvironment(exe);
    QCOMPARE(environment.value(QStringLiteral("MVK_CONFIG_LOG_LEVEL")), QStringLiteral("1"));
    QCOMPARE(environment.value(QStringLiteral("WINEDEBUG")), QString::fromLatin1(ProgramPrefix::wineDebugChannels));
    QVERIFY(!environment.contains(QStringLiteral("QUILLFERN_EXIT_CODE_FILE")));
    QCOMPARE(WindowsPrograms::recordedWorkingDirectory(exe), QStringLiteral("C:\\Program Files\\Werkzeug"));

    const QString log = ProgramStart::logName(program);
    QVERIFY2(QRegularExpression(QStringLiteral("^program-[0-9A-F]{8}$")).match(log).hasMatch(), qPrintable(log));
    // "program-" has 8 characters, so mid(8) leaves the digits: an id beginning e621e1f8 gives
    // program-E621E1F8. The log can thus be found from the list entry alone.
    QCOMPARE(log.mid(8), program.id.toString(QUuid::WithoutBraces).toUpper().left(8));
    QVERIFY(QFileInfo::exists(EngineManager::logFile(log)));
}

void TestProgramStartWine::workingFolder_data()
{
    // Optional, because an entry without a folder and one with an empty folder are different
    // records, though both must fall back to the program's own folder.
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none: the program's folder") << std::optional<QString>() << "C:\\Apps\\Werkzeug";
    QTest::newRow("empty: the program's folder") << std::optional<QString>(QString()) << "C:\\Apps\\Werkzeug";
    QTest::newRow("a folder in the prefix") << std::optional<QString>("C:\\Daten") << "C:\\Daten";
    QTest::newRow("with forward slashes") << std::optional<QString>("c:/Daten") << "C:\\Daten";
}

void TestProgramStartWine::workingFolder()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, expected);

    // Two of the rows start the program in this folder, so it has to be there first.
    QVERIFY(QDir().mkpath(m_prefix->hostPath(QStringLiteral("C:\\Daten"))));
    const QString windowsPath = QStringLiteral("C:\\Apps\\Werkzeug\\werkzeug.exe");
    WindowsProgram program = place(windowsPath, {{QStringLiteral("exit"), QStringLiteral("0")}});
    program.workingDirectory = stored;
    await(ProgramStart::runWindowsProgram(program));
    // Upper case on both sides, as Windows paths ignore case and the row with "c:/Daten" may keep
    // its small drive letter.
    QCOMPARE(WindowsPrograms::recordedWorkingDirectory(m_prefix->hostPath(windowsPath)).toUpper(), expected.toUpper());
}

void TestProgramStartWine::missingProgramStartsNothing()
{
    // Made without place(), so the list entry points to a file that was never put into the prefix.
    const WindowsProgram program
        = WindowsProgram::make(QStringLiteral("Weg"), QStringLiteral("C:\\Apps\\Weg\\weg.exe"), true);
    const qsizetype startsBefore = programStarts().size();
    try {
        await(ProgramStart::runWindowsProgram(program));
        QFAIL("a missing program was started");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message,
            QStringLiteral("Weg ist nicht mehr da — die Datei wurde verschoben oder deinstalliert. „Neu durchsuchen“ "
                           "räumt die Liste auf."));
        QCOMPARE(error.details, std::optional<QString>(QStringLiteral("C:\\Apps\\Weg\\weg.exe")));
        // No process was started, so there is no log to point the user to; the details name the
        // stored path instead.
        QCOMPARE(error.logName, std::nullopt);
        QCOMPARE(error.guideID, std::optional<QString>(QStringLiteral("umgebung-kaputt")));
    }
    QCOMPARE(programStarts().size(), startsBefore);
    QVERIFY(!QFileInfo::exists(EngineManager::logFile(ProgramStart::logName(program))));
    QVERIFY(BottleManager::shared().activity().isNull());
}

void TestProgramStartWine::dotNetProgramGetsDotNetFirst()
{
    // The starting condition: with .NET Framework already in the prefix there would be nothing to
    // set up, and the program would be started at once.
    QVERIFY(!TestSupport::await(DotNetDetection::hasDotNetFramework(m_prefix->path())));
    const QString windowsPath = QStringLiteral("C:\\Apps\\Netz\\netz.exe");
    writeFile(m_prefix->hostPath(windowsPath), dotNetImage());
    // Nobody answers at the download address, so the set-up fails before any installer runs.
    const RuntimePackage::Source nowhere {QUrl(QStringLiteral("https://127.0.0.1:1/dotnet.exe")), QString(64, '0')};
    // Both sources are replaced, so neither package can be downloaded.
    RuntimePackage::setSourcesForTesting(nowhere, nowhere);
    const qsizetype startsBefore = programStarts().size();

    const WindowsProgram program = WindowsProgram::make(QStringLiteral("Netz"), windowsPath, true);
    try {
        await(ProgramStart::runWindowsProgram(program));
        QFAIL("the .NET program started without .NET Framework");
    } catch (const QuillfernError& error) {
        // The error has to come from the set-up; the wording of a failed program start would mean
        // that the program had been tried.
        QVERIFY2(!error.message.contains(QStringLiteral("ließ sich nicht starten")), qPrintable(error.message));
    }
    // The override applies beyond this test and is therefore withdrawn before the remaining
    // checks, which may leave the function early.
    RuntimePackage::setSourcesForTesting(std::nullopt, std::nullopt);

    // Shows that the set-up got as far as announcing the download, so the start was not refused
    // for some earlier reason.
    QVERIFY2(m_activities.contains(QStringLiteral(".NET Framework 4.0 wird von Microsoft geladen (%1 MB)…")
                                       .arg(RuntimePackage::dotNet40().megabytes)),
        qPrintable(m_activities.join(QLatin1Char('|'))));
    QCOMPARE(programStarts().size(), startsBefore);
    QVERIFY(BottleManager::shared().activity().isNull());
}

QUILLFERN_TEST_MAIN(TestProgramStartWine)
#include "TestProgramStartWine.moc"
