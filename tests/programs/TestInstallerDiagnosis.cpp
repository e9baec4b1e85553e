/*
 * Checks how InstallerDiagnosis turns a failed installer run into a message, evidence lines, a
 * remedy and a guide. The central table, rules_data, gives each row an exit status, a Wine log and
 * files for a Temp folder; rules writes the files, calls examine and compares the four results.
 * Several rules can match one input, so many rows pin down which rule wins or how many lines it
 * quotes. The remaining tests call the helpers recentSetupLogs, decode, firstMatch and meaning
 * directly. m_temp and m_since are renewed by init before each row, so no files carry over.
 */
#include "programs/InstallerDiagnosis.h"

#include "support/Files.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <sys/stat.h>

using Remedy = InstallerDiagnosis::Remedy;
using Files = QMap<QString, QByteArray>;

namespace {

const QString dotNetMessage = QStringLiteral("Das Programm braucht Microsoft .NET Framework, und das fehlte noch.");
const QString setupTriedDotNet = QStringLiteral(
    "Das Setup hat versucht, .NET Framework selbst zu installieren (Protokoll in %TEMP%) — dieser Weg funktioniert "
    "unter Wine nicht.");

// Writes the low byte of each UTF-16 unit first, after the mark FF FE. The euro sign, U+20AC,
// becomes AC 20.
QByteArray utf16WithBom(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Gives QCOMPARE a text it can print when a row fails. Whatever is not installDotNet comes out as
// waitForOtherInstall, so a further Remedy value would need its own branch.
QString remedyName(const std::optional<Remedy>& remedy)
{
    if (!remedy)
        return QStringLiteral("none");
    return *remedy == Remedy::installDotNet ? QStringLiteral("installDotNet") : QStringLiteral("waitForOtherInstall");
}

// Call it after the file has been written, since writing sets the time to now. A failing QVERIFY
// marks the test as failed but returns from this helper only; the caller goes on.
void setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    // setFileTime needs an open file, and ReadWrite opens it without cutting off the contents just
    // written.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

} // namespace

// A slot whose name ends in _data fills the table for the slot named before the suffix, which
// QtTest then runs once per row.
class TestInstallerDiagnosis : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rules_data();
    void rules();
    void recentSetupLogsFilters();
    void unlistableFolderGivesNoLogs();
    void decode_data();
    void decode();
    void firstMatch_data();
    void firstMatch();
    void meaning_data();
    void meaning();

private:
    // Writes the files into a fresh Temp folder: `recent` after `m_since`, `old` one second before.
    void writeTemp(const Files& recent, const Files& old = {})
    {
        for (auto it = recent.cbegin(); it != recent.cend(); ++it) {
            TestSupport::writeFile(m_temp->filePath(it.key()), it.value());
            setModified(m_temp->filePath(it.key()), m_since.addSecs(10));
        }
        for (auto it = old.cbegin(); it != old.cend(); ++it) {
            TestSupport::writeFile(m_temp->filePath(it.key()), it.value());
            setModified(m_temp->filePath(it.key()), m_since.addSecs(-1));
        }
    }

    // Held by pointer so that init can replace it; destroying the previous QTemporaryDir deletes
    // its folder.
    std::unique_ptr<QTemporaryDir> m_temp;
    QDateTime m_since;
};

void TestInstallerDiagnosis::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    // An hour back, so that m_since plus ten seconds still lies in the past, and anything a test
    // creates without setting its time counts as recent.
    m_since = QDateTime::currentDateTimeUtc().addSecs(-3600);
}

void TestInstallerDiagnosis::rules_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("wineLog");
    QTest::addColumn<Files>("recent");
    QTest::addColumn<Files>("old");
    QTest::addColumn<bool>("needsDotNet");
    QTest::addColumn<bool>("hasDotNet");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("evidence");
    QTest::addColumn<QString>("remedy");
    QTest::addColumn<QString>("guide");

    const QString mscoreeLine = QStringLiteral("0024:err:mscoree:LoadLibraryShim error reading registry key for "
                                               "installroot: mscoree.dll not found");
    // With .NET present, neither the probe's need nor the mscoree line leads to the .NET message.
    // The status rule answers instead and still quotes the line as an err: line.
    QTest::newRow(".NET present: mscoree lines leave it to a later rule")
        << 1 << mscoreeLine << Files {} << Files {} << true << true
        << "Das Installationsprogramm wurde mit Fehlercode 1 beendet — das Setup meldet einen allgemeinen Fehler "
           "oder wurde abgebrochen."
        << QStringList {mscoreeLine} << "none"
        << "installer-fehler";
    // Both the .NET rule and the 1618 rule fit this input, so the row fixes their order. The later
    // 1618 row has .NET present and gets the other answer.
    QTest::newRow("1618 while .NET is needed and missing: .NET wins")
        << 1618 << QString() << Files {} << Files {} << true << false << dotNetMessage << QStringList {}
        << "installDotNet"
        << "windows-dotnet";
    // The file name alone triggers the rule, as the probe asks for no .NET and the Wine log is
    // empty. The log's own text, "failed", is not quoted. The name starts with a dot, so a listing
    // that leaves out hidden files would miss it.
    QTest::newRow("HTML log of the setup's own .NET attempt with an empty Wine log")
        << 1603 << QString() << Files {{".NET Framework 4.8 Setup_20240101.html", "<html><b>failed</b></html>"}}
        << Files {} << false << false << dotNetMessage << QStringList {setupTriedDotNet} << "installDotNet"
        << "windows-dotnet";
    // Five of the six lines match; "fixed" does not. The cap of four drops "CLRRuntimeInfo fifth",
    // and the sentence about the setup's own attempt is added on top of the four, which makes five
    // entries.
    QTest::newRow("the first four .NET lines, then the sentence")
        << 1
        << "err:mscoree:a not found\nfixed\nWine Mono is not installed\nCLRRuntimeInfo_GetRuntimeHost x\n"
           "b mscoree c not found\nCLRRuntimeInfo fifth"
        << Files {{".NET Framework Setup.log", "x"}} << Files {} << false << false << dotNetMessage
        << QStringList {"err:mscoree:a not found", "Wine Mono is not installed", "CLRRuntimeInfo_GetRuntimeHost x",
               "b mscoree c not found", setupTriedDotNet}
        << "installDotNet"
        << "windows-dotnet";
    // Same file name as in the row above, but dated one second before m_since, so status 2
    // decides.
    QTest::newRow("an old .NET setup log does not count")
        << 2 << QString() << Files {} << Files {{".NET Framework Setup.log", "x"}} << false << false
        << "Das Installationsprogramm wurde mit Fehlercode 2 beendet — das Setup wurde vorzeitig beendet."
        << QStringList {} << "none"
        << "installer-fehler";
    // The evidence stays empty although the log has an err: line, which the general status rule
    // would have quoted.
    QTest::newRow("1618 another installation") << 1618 << "err:msi:x" << Files {} << Files {} << false << true
                                               << "Eine andere Installation lief noch und hat den Windows Installer "
                                                  "blockiert."
                                               << QStringList {} << "waitForOtherInstall"
                                               << "installer-fehler";

    // The raw string keeps the doubled backslashes inside the quoted path. The message shows just
    // the last part of that path, app.exe.
    const QString importLine = QStringLiteral(
        R"(0104:err:module:import_dll Library MSVCP140.dll (which is needed by L"C:\\Program Files\\App\\app.exe") not found)");
    QString manyImports = importLine;
    // Adds six lines to importLine, seven in all, so the cap of six cuts off dep6.dll. The
    // unrelated err:other line in front is skipped and takes no place in the count.
    for (int i = 1; i <= 6; ++i)
        manyImports += QStringLiteral("\n0104:err:module:import_dll Loading library dep%1.dll failed").arg(i);
    QTest::newRow("missing MSVCP140.dll, evidence capped at six")
        << -1073741515 << "err:other\n" + manyImports << Files {} << Files {} << false << true
        << "app.exe braucht die Windows-Bibliothek MSVCP140.dll, die in der Windows-Umgebung fehlt."
        << QStringList {importLine, "0104:err:module:import_dll Loading library dep1.dll failed",
               "0104:err:module:import_dll Loading library dep2.dll failed",
               "0104:err:module:import_dll Loading library dep3.dll failed",
               "0104:err:module:import_dll Loading library dep4.dll failed",
               "0104:err:module:import_dll Loading library dep5.dll failed"}
        << "none"
        << "installer-fehler";
    // Cutting this path at its backslashes leaves no file name, so the message falls back to all
    // four backslashes. The line is used for the message but not quoted as evidence.
    QTest::newRow("module path of backslashes alone is used whole")
        << 53 << R"(Library a.dll (which is needed by L"\\\\") not found)" << Files {} << Files {} << false << true
        << R"(\\\\ braucht die Windows-Bibliothek a.dll, die in der Windows-Umgebung fehlt.)" << QStringList {}
        << "none"
        << "installer-fehler";

    // Failed loads of winebus and winebth are left out by the driver rule, so status 5 supplies
    // the message and the two lines return as plain err: evidence.
    QTest::newRow("Wine's own bus drivers are no setup driver")
        << 5 << "err:ntoskrnl:ZwLoadDriver failed winebus\nerr:ntoskrnl:ZwLoadDriver winebth x" << Files {} << Files {}
        << false << true << "Das Installationsprogramm wurde mit Fehlercode 5 beendet — der Zugriff wurde verweigert."
        << QStringList {"err:ntoskrnl:ZwLoadDriver failed winebus", "err:ntoskrnl:ZwLoadDriver winebth x"} << "none"
        << "installer-fehler";
    // winebus is passed over without using up a place: a.sys to d.sys fill the four places and
    // e.sys is dropped. The driver rule also wins over status 1603.
    QTest::newRow("kernel driver")
        << 1603
        << "ZwLoadDriver winebus\nZwLoadDriver a.sys\nZwLoadDriver b.sys\nZwLoadDriver c.sys\nZwLoadDriver "
           "d.sys\nZwLoadDriver e.sys"
        << Files {} << Files {} << false << true
        << "Das Setup will einen Windows-Kerneltreiber einrichten. Treiber laufen auf dem Mac nicht — auch nicht mit "
           "Wine."
        << QStringList {"ZwLoadDriver a.sys", "ZwLoadDriver b.sys", "ZwLoadDriver c.sys", "ZwLoadDriver d.sys"}
        << "none"
        << "windows-treiber";

    // Three of these lines are expected as evidence: the one with "error code 1603", the one with
    // "Return value 3", and "Some ERROR here", whose capitals do not matter. "terrors" must not
    // match, because there the word is only part of a longer one.
    const QString msiLog = QStringLiteral("=== Verbose logging started ===\r\nAction start: InstallFinalize.\r\n"
                                          "CustomAction Foo returned actual error code 1603\r\n"
                                          "Action ended: InstallFinalize. Return value 3.\r\n"
                                          "Some ERROR here\r\nterrors everywhere\r\n");
    // The action name in the message comes from the Wine log, the evidence from the MSI log. That
    // log must be decoded from UTF-16 first, and its upper-case extension has to be accepted.
    // notes.dat also contains "error" but is ignored for its extension.
    QTest::newRow("failed Windows Installer action with a UTF-16LE MSI log")
        << 1603 << R"(0110:err:msi:ITERATE_Actions Execution halted, action L"InstallFinalize" returned 1603)"
        << Files {{"MSI1a2b3.LOG", utf16WithBom(msiLog)}, {"notes.dat", "error in another file type"}} << Files {}
        << false << true << "Der Installationsschritt „InstallFinalize“ ist gescheitert (Windows Installer, Code 1603)."
        << QStringList {"CustomAction Foo returned actual error code 1603",
               "Action ended: InstallFinalize. Return value 3.", "Some ERROR here"}
        << "none"
        << "installer-fehler";

    // The crash line is put first, followed by the first three err:seh lines. The crash line is
    // itself one of those three, so it appears twice and err:seh:three is dropped.
    QTest::newRow("crash line with err:seh shows twice")
        << -1073741819
        << "err:seh:x Unhandled exception code c0000005\nerr:seh:one\nerr:other\nerr:seh:two\nerr:seh:three" << Files {}
        << Files {} << false << true << "Das Installationsprogramm ist abgestürzt."
        << QStringList {"err:seh:x Unhandled exception code c0000005", "err:seh:x Unhandled exception code c0000005",
               "err:seh:one", "err:seh:two"}
        << "none"
        << "installer-fehler";
    // Status 1 says nothing of a crash here; the log line alone decides. It has no err:seh in it,
    // so it is quoted once.
    QTest::newRow("page fault") << 1 << "wine: Unhandled page fault on read access" << Files {} << Files {} << false
                                << true << "Das Installationsprogramm ist abgestürzt."
                                << QStringList {"wine: Unhandled page fault on read access"} << "none"
                                << "installer-fehler";

    QTest::newRow("status 42 with nothing else")
        << 42 << QString() << Files {} << Files {} << false << true
        << "Das Installationsprogramm wurde mit Fehlercode 42 beendet — dafür gibt es keine bekannte Bedeutung, die "
           "Belege stehen darunter."
        << QStringList {} << "none"
        << "installer-fehler";
    QString twenty;
    QStringList lastEight;
    for (int i = 1; i <= 20; ++i) {
        // U+2028 is a line separator and has to split the text like a newline; otherwise "noise
        // 13" would be part of the evidence line.
        twenty += QStringLiteral("0024:err:x:line %1\u2028noise %1\r\n").arg(i);
        // Twenty err: lines with room for eight leave 13 to 20. The noise lines between them do
        // not count.
        if (i > 12)
            lastEight.append(QStringLiteral("0024:err:x:line %1").arg(i));
    }
    // The cast gives -1073741515, the number shown in the message. The row with MSVCP140.dll has
    // the same status, but there the log names the library and that rule goes first.
    QTest::newRow("twenty err: lines keep the last eight")
        << int(0xC0000135) << twenty << Files {} << Files {} << false << true
        << "Das Installationsprogramm wurde mit Fehlercode -1073741515 beendet — eine Windows-Bibliothek wurde nicht "
           "gefunden."
        << lastEight << "none"
        << "installer-fehler";
}

void TestInstallerDiagnosis::rules()
{
    QFETCH(int, status);
    QFETCH(QString, wineLog);
    // The alias Files is needed here: the comma in QMap<QString, QByteArray> would split the
    // macro's arguments.
    QFETCH(Files, recent);
    QFETCH(Files, old);
    QFETCH(bool, needsDotNet);
    QFETCH(bool, hasDotNet);
    QFETCH(QString, message);
    QFETCH(QStringList, evidence);
    QFETCH(QString, remedy);
    QFETCH(QString, guide);

    writeTemp(recent, old);
    // Only the .NET need is set; the other inputs reach examine as separate arguments. m_since has
    // to be the value writeTemp used to date the files.
    InstallerProbe probe;
    probe.needsDotNetFramework = needsDotNet;
    const InstallerDiagnosis diagnosis
        = InstallerDiagnosis::examine(status, wineLog, m_temp->path(), m_since, probe, hasDotNet);
    QCOMPARE(diagnosis.message, message);
    QCOMPARE(diagnosis.evidence, evidence);
    QCOMPARE(remedyName(diagnosis.remedy), remedy);
    // The optional wrapper means that each row expects a guide; a diagnosis without one fails.
    QCOMPARE(diagnosis.guideID, std::optional(guide));
}

void TestInstallerDiagnosis::recentSetupLogsFilters()
{
    // The limit is exclusive: a file of 8388607 bytes is read, one of 8388608 is left out.
    const qint64 limit = 8 * 1024 * 1024;
    writeTemp({{"setup.log", "plain"}, {".hidden.TXT", "hidden"},
                  {"Report.HTM", "<html><body><p class=\"x\">Fehler</p>\n<br/>ok</body></html>"},
                  {"just-below.log", QByteArray(limit - 1, 'a')}, {"exactly-8-mib.log", QByteArray(limit, 'a')},
                  {"data.xml", "other extension"}, {"noextension", "none"}},
        {{"old.log", "a second too old"}});
    // The folder and the pipe have a fitting extension and a recent time, so only their type can
    // exclude them. Opening a pipe that has no writer would block the reader and hang the test.
    QVERIFY(QDir(m_temp->path()).mkdir(QStringLiteral("folder.log")));
    QCOMPARE(::mkfifo(QFile::encodeName(m_temp->filePath(QStringLiteral("pipe.log"))).constData(), 0600), 0);

    // The map sorts by name, so the comparison does not depend on the order in which the folder is
    // listed. Upper case sorts before lower case, which puts Report.HTM ahead of just-below.log.
    QMap<QString, QString> found;
    for (const auto& log : InstallerDiagnosis::recentSetupLogs(m_temp->path(), m_since))
        found.insert(log.name, log.text);
    QCOMPARE(found.keys(), (QStringList {".hidden.TXT", "Report.HTM", "just-below.log", "setup.log"}));
    // Each tag becomes one space: three before "Fehler", one after it, one for the br after the
    // kept newline, and two at the end.
    QCOMPARE(found.value(QStringLiteral("Report.HTM")), QStringLiteral("   Fehler \n ok  "));
    QCOMPARE(found.value(QStringLiteral("just-below.log")).size(), limit - 1);
}

void TestInstallerDiagnosis::unlistableFolderGivesNoLogs()
{
    // A folder that does not exist yields an empty list, not an error.
    QVERIFY(InstallerDiagnosis::recentSetupLogs(m_temp->filePath(QStringLiteral("missing")), m_since).isEmpty());
}

void TestInstallerDiagnosis::decode_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");

    QTest::newRow("UTF-16LE with byte-order mark") << utf16WithBom(QStringLiteral("Grüße €")) << "Grüße €";
    // Without a mark, the zero second byte gives UTF-16 away. The length is passed because the
    // constructor would otherwise stop at the first zero byte.
    QTest::newRow("UTF-16LE without mark, zero second byte") << QByteArray("M\0S\0I\0 \0l\0", 10) << "MSI l";
    // The second byte is zero here too, but the data is too short for the guess, so the zeros stay
    // in the text as characters.
    QTest::newRow("four bytes are too few for UTF-16") << QByteArray("a\0b\0", 4) << QString::fromUtf8("a\0b\0", 4);
    QTest::newRow("odd length falls back to UTF-8") << QByteArray("a\0b\0c", 5) << QString::fromUtf8("a\0b\0c", 5);
    // The bytes 00 D8 form the unit D800, the first half of a pair, and "b" is no second half. The
    // data is then read as UTF-8, mark included. The literals are split because a hex escape takes
    // in following hex digits: "\xD8b" would be one escape.
    QTest::newRow("unpaired surrogate falls back to UTF-8") << QByteArray("\xFF\xFE"
                                                                          "a\0\x00\xD8"
                                                                          "b\0",
        8)
                                                            << QString::fromUtf8("\xFF\xFE"
                                                                                 "a\0\x00\xD8"
                                                                                 "b\0",
                                                                   8);
    QTest::newRow("UTF-8") << QByteArray("Grüße") << "Grüße";
    // C3 announces a two-byte character, but "(" cannot continue it. Only C3 is replaced by
    // U+FFFD; the bracket survives.
    QTest::newRow("invalid UTF-8 is repaired") << QByteArray("ab\xC3(cd") << "ab\uFFFD(cd";
}

void TestInstallerDiagnosis::decode()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QCOMPARE(InstallerDiagnosis::decode(data), text);
}

void TestInstallerDiagnosis::firstMatch_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<std::optional<QStringList>>("captures");

    // The result holds the captured groups without the whole match. The second match in the same
    // line, v=2, is ignored as well as the later line.
    QTest::newRow("first matching line wins")
        << "v=(\\d+)" << QStringList {"none", "v=1 v=2", "v=3"} << std::optional(QStringList {"1"});
    // Leaving the group out shifts the rest: "b" is group 2 of the pattern but sits at index 0, so
    // callers cannot index by group number when a group is optional.
    QTest::newRow("a group that took no part is left out")
        << "(a)?(b)(c)" << QStringList {"xbc"} << std::optional(QStringList {"b", "c"});
    QTest::newRow("no match") << "zzz" << QStringList {"abc"} << std::optional<QStringList>();
    // The line equals the pattern, so a plain text comparison would match; the result still has to
    // be nullopt, as for no match.
    QTest::newRow("pattern that does not compile") << "(" << QStringList {"("} << std::optional<QStringList>();
}

void TestInstallerDiagnosis::firstMatch()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, lines);
    QFETCH(std::optional<QStringList>, captures);
    QCOMPARE(InstallerDiagnosis::firstMatch(pattern, lines), captures);
}

void TestInstallerDiagnosis::meaning_data()
{
    // The phrases have no full stop because examine sets them into its sentence after the status,
    // as the rows of rules_data show.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("phrase");

    QTest::newRow("67") << 67
                        << "eine Voraussetzung des Setups fehlt (InstallShield bricht so ab, wenn eine mitgelieferte "
                           "Laufzeit nicht installiert werden konnte)";
    QTest::newRow("1619") << 1619 << "das Paket ließ sich nicht öffnen — vermutlich ist der Download unvollständig";
    // The constant is too large for int; the cast turns it into -1073741819, the form in which the
    // crash row of rules_data passes it.
    QTest::newRow("0xC0000005") << int(0xC0000005) << "das Setup ist wegen eines Speicherzugriffsfehlers abgestürzt";
    QTest::newRow("0xC0000409") << int(0xC0000409) << "das Setup hat sich aus Sicherheitsgründen selbst beendet";
    // 1618 gets its own message from an earlier rule in examine, so here it shares the phrase for
    // unknown codes.
    QTest::newRow("1618 has no row") << 1618 << "dafür gibt es keine bekannte Bedeutung, die Belege stehen darunter";
    QTest::newRow("0") << 0 << "dafür gibt es keine bekannte Bedeutung, die Belege stehen darunter";
}

void TestInstallerDiagnosis::meaning()
{
    QFETCH(int, status);
    QFETCH(QString, phrase);
    QCOMPARE(InstallerDiagnosis::meaning(status), phrase);
}

QUILLFERN_TEST_MAIN(TestInstallerDiagnosis)
#include "TestInstallerDiagnosis.moc"
