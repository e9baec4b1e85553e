/*
 * Checks the text of the problem report and the mail draft that goes with it. Each test writes
 * logs with chosen ages into a throwaway home, calls Feedback and compares the end of the report
 * or the whole of it, with the diagnosis made afresh by DiagnosisReport as the expected middle
 * part. Covered are the choice and trimming of log excerpts, the hiding of personal paths, and
 * logs that are pipes, links or huge. The last test records clipboard and opened addresses in a
 * RecordingWorkspace instead of touching the desktop.
 */
#include "doctor/Feedback.h"

#include "doctor/DiagnosisReport.h"
#include "engine/EngineManager.h"
#include "remote/AppInfo.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/RecordingWorkspace.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

#include <sys/stat.h>

namespace {

// The folder must be obtainable: the optional is dereferenced unchecked.
QString logsFolder()
{
    return *EngineManager::logsDirectory();
}

// A log in the Logs folder, last changed `minutesAgo` minutes ago.
void writeLog(const QString& fileName, const QByteArray& text, int minutesAgo)
{
    // The age is set explicitly, so the order of the logs depends neither on the order nor on the
    // speed of writing.
    const QString path = logsFolder() + QLatin1Char('/') + fileName;
    TestSupport::writeFile(path, text);
    QFile file(path);
    // setFileTime needs an open file. ReadWrite keeps the text just written, whereas WriteOnly
    // alone would truncate it.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime));
}

// Lines "<prefix> 1" … "<prefix> <count>" with an empty line (LF or CR LF) after every third.
QByteArray numberedLines(const QByteArray& prefix, int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i) {
        text += prefix + ' ' + QByteArray::number(i) + '\n';
        if (i % 3 == 0)
            text += (i % 2 ? "\n" : "\r\n");
    }
    return text;
}

// The report without its first three lines (the head with its minute), which may differ between
// two reports made a moment apart.
QString withoutHead(const QString& report)
{
    // Fields count from 0, so this starts at the fourth line. That line is empty, which is why the
    // expected texts begin with a line break before the diagnosis.
    return report.section(QLatin1Char('\n'), 3);
}

// The diagnosis report as the problem report carries it.
QString diagnosis()
{
    // Made anew for each comparison, so it has to come out the same as the one inside the report
    // just built. A plain replacement is enough here; the stricter rules for the home's neighbours
    // are tested on the logs.
    return DiagnosisReport::report().replace(QDir::homePath(), QStringLiteral("~"));
}

} // namespace

// A fixed version and a private home keep the expected texts independent of the machine and of the
// test before.
class TestFeedback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reportWithoutLogsEndsWithTheDiagnosis_data();
    void reportWithoutLogsEndsWithTheDiagnosis();
    void excerptsComeFromTheThreeNewestLogs();
    void excerptsKeepTheLastThirtyLinesThatSaySomething();
    void logsThatSayNothingAreLeftOutOneByOne();
    void homeFolderIsWrittenAsTilde();
    void personalPathsAreHidden_data();
    void personalPathsAreHidden();
    void logsThatAreNotFilesAreSkippedWithoutWaiting();
    void aHugeLogIsReadFromItsEnd();
    void composePutsTheReportOnTheClipboardAndOpensAMailDraft_data();
    void composePutsTheReportOnTheClipboardAndOpensAMailDraft();
};

void TestFeedback::init()
{
    TestSupport::PrivateHome::reset();
    // These two values return in the draft's subject as "1.4 (212)".
    AppInfo::setBundleForTesting(AppInfo::BundleFacts {QStringLiteral("1.4"), QStringLiteral("212")});
}

void TestFeedback::cleanup()
{
    // Drops the override, which would otherwise stay in force for the whole process.
    AppInfo::setBundleForTesting(std::nullopt);
}

void TestFeedback::reportWithoutLogsEndsWithTheDiagnosis_data()
{
    // With false, the test puts a plain file in the folder's place.
    QTest::addColumn<bool>("withLogsFolder");
    // A QString column cannot hold "absent", and an empty text is a case of its own, so a marker
    // stands for the missing argument.
    QTest::addColumn<QString>("extra"); // "<none>" for absent
    QTest::addColumn<QString>("tail"); // what follows the diagnosis report

    QTest::newRow("no logs, no extra") << true << "<none>"
                                       << "";
    QTest::newRow("no logs folder at all") << false << "<none>"
                                           << "";
    QTest::newRow("an empty extra text adds nothing") << true << ""
                                                      << "";
    // The two leading line breaks end the diagnosis and leave one blank line before the heading.
    QTest::newRow("the extra text under its heading")
        << true << "Steam ließ sich nicht starten.\nZweite Zeile"
        << "\n\nZusätzliche Angaben\n-------------------\nSteam ließ sich nicht starten.\nZweite Zeile";
}

void TestFeedback::reportWithoutLogsEndsWithTheDiagnosis()
{
    QFETCH(bool, withLogsFolder);
    QFETCH(QString, extra);
    QFETCH(QString, tail);

    // Only the logs' kinds that are not logs: an upper-case extension and a rotated log.
    writeLog(QStringLiteral("steam.LOG"), "nicht gemeint\n", 1);
    writeLog(QStringLiteral("steam.log.1"), "nicht gemeint\n", 1);
    if (!withLogsFolder) {
        // A file where the folder should be: the folder cannot be listed.
        const QString folder = logsFolder();
        QVERIFY(QDir(folder).removeRecursively());
        TestSupport::writeFile(folder, "kein Ordner");
    }

    // The marker leads to the call without an argument, which tests the parameter's default as
    // well.
    const QString report = extra == QLatin1String("<none>") ? Feedback::fullReport() : Feedback::fullReport(extra);
    const QStringList head = report.split(QLatin1Char('\n')).mid(0, 4);
    QCOMPARE(head.at(0), QStringLiteral("Quillfern-Bericht"));
    QCOMPARE(head.at(1), QStringLiteral("================="));
    QVERIFY2(head.at(2).startsWith(QStringLiteral("Erstellt: ")), qPrintable(head.at(2)));
    QCOMPARE(head.at(3), QString());
    // Equality instead of contains(): any log section or stray line after the diagnosis would fail
    // here.
    QCOMPARE(withoutHead(report), QStringLiteral("\n") + diagnosis() + tail);
}

void TestFeedback::excerptsComeFromTheThreeNewestLogs()
{
    // Written in an order that is neither by age nor by name, so the expected order can come only
    // from the modification times.
    writeLog(QStringLiteral("oldest.log"), "zu alt\n", 40);
    writeLog(QStringLiteral("game-570.log"), "Spiel läuft\n", 3);
    writeLog(QStringLiteral("steam.log"), "Steam gestartet\nAnmeldung ok\n", 1);
    writeLog(QStringLiteral("wineserver.log"), "bereit\n", 20);
    // This file and the rotated one are newer than the real logs. If they counted, they would push
    // game-570.log and wineserver.log out of the three places.
    writeLog(QStringLiteral("newest.LOG"), "falsche Endung\n", 0);
    writeLog(QStringLiteral("steam.log.1"), "rotiert\n", 0);

    const QString report = Feedback::fullReport();
    // Newest first, one blank line between excerpts, and no line break after the last.
    QCOMPARE(withoutHead(report),
        QStringLiteral("\n") + diagnosis()
            + QStringLiteral("\n\nLetzte Protokolle\n-----------------\n"
                             "--- steam.log ---\nSteam gestartet\nAnmeldung ok\n\n"
                             "--- game-570.log ---\nSpiel läuft\n\n"
                             "--- wineserver.log ---\nbereit"));
}

void TestFeedback::excerptsKeepTheLastThirtyLinesThatSaySomething()
{
    // 100 numbered lines with blank and white-space lines among them.
    writeLog(QStringLiteral("installer.log"), numberedLines("Zeile", 100), 1);

    QStringList expected;
    for (int i = 71; i <= 100; ++i)
        expected << QStringLiteral("Zeile %1").arg(i);
    const QString report = Feedback::fullReport();
    QVERIFY2(report.endsWith(QStringLiteral("--- installer.log ---\n") + expected.join(QLatin1Char('\n'))),
        qPrintable(report.right(400)));
}

void TestFeedback::logsThatSayNothingAreLeftOutOneByOne()
{
    // The CR goes and U+2028 counts as a line break, so two written lines become three. The
    // leading blanks of "eins" are dropped, the two after it stay.
    writeLog(QStringLiteral("a.log"), "  eins  \r\nzwei\u2028drei\n", 1);
    // Second newest, so it uses up one of the three places although it adds no excerpt and no
    // heading.
    writeLog(QStringLiteral("blank.log"), " \n\t\n\r\n  \n", 2);
    // The literal is split because a hex escape takes in every hex digit that follows: the "e"
    // would become part of \xdf.
    writeLog(QStringLiteral("latin1.log"),
        "Gr\xfc\xdf"
        "e\n",
        3); // not UTF-8: each bad byte becomes U+FFFD
    writeLog(QStringLiteral("b.log"), "vier\n", 4);
    // The fourth and fifth newest are never read, even though one of the three newest yields nothing.
    writeLog(QStringLiteral("c.log"), "zu alt\n", 5);

    const QString report = Feedback::fullReport();
    QVERIFY2(report.endsWith(QStringLiteral("\n\nLetzte Protokolle\n-----------------\n"
                                            "--- a.log ---\neins  \nzwei\ndrei\n\n"
                                            "--- latin1.log ---\nGr\uFFFD\uFFFDe")),
        qPrintable(report.right(300)));

    // With only blank logs there is nothing to excerpt: no log section.
    QVERIFY(QFile::remove(logsFolder() + QStringLiteral("/a.log")));
    QVERIFY(QFile::remove(logsFolder() + QStringLiteral("/b.log")));
    QVERIFY(QFile::remove(logsFolder() + QStringLiteral("/c.log")));
    QVERIFY(QFile::remove(logsFolder() + QStringLiteral("/latin1.log")));
    // blank.log is the one log left, and the heading of the log section has to vanish with it.
    QCOMPARE(withoutHead(Feedback::fullReport()), QStringLiteral("\n") + diagnosis());
}

void TestFeedback::homeFolderIsWrittenAsTilde()
{
    const QString home = QDir::homePath();
    // Three spellings of the same folder: with slashes, with backslashes, and with the doubled
    // backslashes that Wine prints inside L"…" strings.
    QString windowsHome = home;
    windowsHome.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString doubledHome = home;
    doubledHome.replace(QLatin1Char('/'), QStringLiteral("\\\\"));
    // The first five lines name the home and have to be shortened. In the last two it is only part
    // of another path: once the folder's name goes on with "bel", once the path begins earlier, at
    // /mnt.
    const QString log = QStringList {
        home + QStringLiteral("/.local/share/Quillfern/Bottles/SteamGames konnte nicht gelesen werden"),
        QStringLiteral("err:module:import_dll Library x.dll (which is needed by L\"Z:") + doubledHome
            + QStringLiteral("\\\\spiel\\\\game.exe\") not found"),
        QStringLiteral("Arbeitsordner Z:") + windowsHome + QStringLiteral("\\Spiele"),
        QStringLiteral("cd '") + home + QStringLiteral("'"),
        QStringLiteral("HOME=") + home,
        QStringLiteral("anderer Nutzer: ") + home + QStringLiteral("bel/datei"),
        QStringLiteral("eingehängt: /mnt") + home + QStringLiteral("/datei"),
    }.join(QLatin1Char('\n'));
    writeLog(QStringLiteral("steam.log"), log.toUtf8(), 1);

    const QString report
        = Feedback::fullReport(QStringLiteral("Pfad: ") + home + QStringLiteral("/Downloads/setup.exe"));
    // Wine's drive Z: stands for the root folder, so "Z:" disappears together with the home. What
    // follows keeps its own kind of separator, single or doubled.
    QVERIFY2(report.contains(
                 QStringLiteral(
                     "--- steam.log ---\n"
                     "~/.local/share/Quillfern/Bottles/SteamGames konnte nicht gelesen werden\n"
                     "err:module:import_dll Library x.dll (which is needed by L\"~\\\\spiel\\\\game.exe\") not found\n"
                     "Arbeitsordner ~\\Spiele\n"
                     "cd '~'\n"
                     "HOME=~\n"
                     "anderer Nutzer: ")
                 + home + QStringLiteral("bel/datei\neingehängt: /mnt") + home + QStringLiteral("/datei")),
        qPrintable(report));
    // The diagnosis rows and the extra text too.
    QVERIFY(report.contains(QStringLiteral("\nDatenordner              ~/.local/share/Quillfern\n")));
    QVERIFY(report.contains(QStringLiteral("\nProtokolle               ~/.local/share/Quillfern/Logs")));
    QVERIFY(report.contains(QStringLiteral("\nPfad: ~/Downloads/setup.exe")));
    // Only the two lines that name another folder keep the home's text.
    QCOMPARE(report.count(home), 2);
}

void TestFeedback::personalPathsAreHidden_data()
{
    // "HOME" stands for the home folder's path, "ana" for a login name as Wine writes it.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");

    // A dot after the home does not settle the matter: at the end of the line it closes a sentence
    // and the home is replaced, but in the ".alt" row it belongs to another folder's name.
    QTest::newRow("home at the end of a sentence") << "Fehler in HOME." << "Fehler in ~.";
    QTest::newRow("home before a pipe") << "HOME|/tmp" << "~|/tmp";
    QTest::newRow("home in square brackets") << "[HOME]" << "[~]";
    QTest::newRow("home in angle brackets") << "<HOME>" << "<~>";
    QTest::newRow("home in braces") << "{HOME/x}" << "{~/x}";
    QTest::newRow("another folder beside the home stays") << "HOME.alt/datei" << "HOME.alt/datei";
    QTest::newRow("Wine user folder with slashes")
        << "C:/users/ana/AppData/Local/Temp/setup.log" << "C:/users/<Benutzer>/AppData/Local/Temp/setup.log";
    QTest::newRow("Wine user folder with backslashes") << "C:\\users\\ana\\Documents" << "C:\\users\\<Benutzer>\\Documents";
    // Drive letter and "Users" are matched in any case but written back as they were; just the
    // login name gives way to the placeholder.
    QTest::newRow("Wine user folder, doubled backslashes, other case")
        << "L\"c:\\\\Users\\\\ana\\\\Desktop\\\\x.exe\"" << "L\"c:\\\\Users\\\\<Benutzer>\\\\Desktop\\\\x.exe\"";
    QTest::newRow("Wine user folder at the end") << "Profil: C:\\users\\ana" << "Profil: C:\\users\\<Benutzer>";
    // Public is the same on every installation and names no person.
    QTest::newRow("Wine's shared folder stays") << "C:\\users\\Public\\Desktop" << "C:\\users\\Public\\Desktop";
}

void TestFeedback::personalPathsAreHidden()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    const QString home = QDir::homePath();
    // Filled in here because Qt Test calls the _data slot before init(), which resets the home.
    // QFETCH gives local copies, so the rows stay unchanged.
    line.replace(QStringLiteral("HOME"), home);
    shown.replace(QStringLiteral("HOME"), home);
    writeLog(QStringLiteral("wine.log"), line.toUtf8() + '\n', 1);

    const QString report = Feedback::fullReport();
    // The log has this one line, so the report must end with it. The comparison also shows that
    // the text around the path is untouched.
    QVERIFY2(report.endsWith(QStringLiteral("--- wine.log ---\n") + shown), qPrintable(report.right(200)));
}

void TestFeedback::logsThatAreNotFilesAreSkippedWithoutWaiting()
{
    // A pipe named like the newest log would keep a blocking open waiting for a writer forever; a
    // link would bring another folder's file into the report.
    const QString pipe = logsFolder() + QStringLiteral("/wine-stuck.log");
    // mkfifo creates no parent folders, so the Logs folder has to exist before any log was
    // written. Mode 0600 lets this user open the pipe, so an open would wait rather than be
    // refused.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString secret = QDir::homePath() + QStringLiteral("/geheim.txt");
    TestSupport::writeFile(secret, "Kennwort\n");
    // The link's own name ends in .log, so the name alone does not rule it out.
    QVERIFY(QFile::link(secret, logsFolder() + QStringLiteral("/verweis.log")));
    writeLog(QStringLiteral("steam.log"), "echt\n", 10);

    const QString report = Feedback::fullReport();
    QVERIFY2(report.endsWith(QStringLiteral("Letzte Protokolle\n-----------------\n--- steam.log ---\necht")),
        qPrintable(report.right(200)));
    // Looks at the whole report, as the line above checks no more than its end.
    QVERIFY(!report.contains(QStringLiteral("Kennwort")));
}

void TestFeedback::aHugeLogIsReadFromItsEnd()
{
    // 400 MB (sparse) before the last lines: only the end is read, not the whole log.
    writeLog(QStringLiteral("game-1.log"), {}, 1);
    const QString path = logsFolder() + QStringLiteral("/game-1.log");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(400LL * 1000 * 1000));
    // resize() does not move the position, so without the seek the lines would land at the start
    // of the file.
    QVERIFY(file.seek(file.size()));
    // No line break separates the hole from "Zeile 1", so that line begins with 400 million NUL
    // bytes. It lies outside the excerpt: of 40 numbered lines the last 30 begin at 11.
    file.write(numberedLines("Zeile", 40));
    // Closing flushes QFile's buffer; before that the report might miss the lines.
    file.close();

    QStringList expected;
    for (int i = 11; i <= 40; ++i)
        expected << QStringLiteral("Zeile %1").arg(i);
    const QString report = Feedback::fullReport();
    QVERIFY2(report.endsWith(QStringLiteral("--- game-1.log ---\n") + expected.join(QLatin1Char('\n'))),
        qPrintable(report.right(400)));
}

void TestFeedback::composePutsTheReportOnTheClipboardAndOpensAMailDraft_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("extra"); // "<none>" for absent
    QTest::addColumn<bool>("measuredFirst"); // the caches walked off the main thread, as the window does

    QTest::newRow("the report commands") << "Problem"
                                         << "<none>" << false;
    QTest::newRow("the error sheet with the alert's message")
        << "Fehler"
        << "Die Windows-Engine startet nicht. Bitte die Einrichtung reparieren." << false;
    // In an address, & starts a new item, = parts name from value and # begins the fragment. Left
    // as they are, they would cut the subject short.
    QTest::newRow("characters that would split the address") << "A&B=C+D #1?"
                                                             << "<none>" << false;
    QTest::newRow("the window's report command, caches measured first") << "Problem"
                                                                        << "<none>" << true;
    QTest::newRow("the window's error sheet, caches measured first")
        << "Fehler"
        << "Die Windows-Engine startet nicht. Bitte die Einrichtung reparieren." << true;
}

void TestFeedback::composePutsTheReportOnTheClipboardAndOpensAMailDraft()
{
    QFETCH(QString, subject);
    QFETCH(QString, extra);
    QFETCH(bool, measuredFirst);
    // Keeps "no extra text" apart from an empty one, which compose() and fullReport() take as an
    // optional.
    const std::optional<QString> given
        = extra == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(extra);
    writeLog(QStringLiteral("steam.log"), "Steam gestartet\n", 1);

    TestSupport::RecordingWorkspace workspace;
    // An earlier entry, so that the test can tell adding a text from having an empty clipboard.
    workspace.clipboard << QStringLiteral("was vorher dort lag");
    // composeMeasured() is asynchronous and has to be awaited before the workspace is looked at;
    // compose() has done its work on return. Both must lead to the same result.
    if (measuredFirst)
        TestSupport::await(Feedback::composeMeasured(subject, given));
    else
        Feedback::compose(subject, given);

    // The clipboard holds the report, replacing what was there.
    QCOMPARE(workspace.clipboard.size(), 2);
    // Compared without the head, because the minute may change between the two reports.
    QCOMPARE(withoutHead(workspace.clipboard.last()), withoutHead(Feedback::fullReport(given)));
    if (given)
        QVERIFY(
            workspace.clipboard.last().contains(QStringLiteral("Zusätzliche Angaben\n-------------------\n") + extra));

    QCOMPARE(workspace.openedUrls.size(), 1);
    const QUrl draft = workspace.openedUrls.first();
    QCOMPARE(draft.scheme(), QStringLiteral("mailto"));
    // In a mailto address the recipient is the path, and subject and body are query items.
    QCOMPARE(draft.path(), AppInfo::supportMailAddress());
    const QUrlQuery query(draft);
    // Exactly subject and body. With the subject "A&B=C+D #1?", an unescaped & would produce a
    // third item named B.
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
        QStringLiteral("Quillfern 1.4 (212) – ") + subject);
    // The body is the same in every row: it carries neither the report nor the extra text, but
    // asks the user to paste the report from the clipboard.
    QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
        QStringLiteral("Was ist passiert?\n"
                       "(Bitte hier beschreiben — je genauer, desto eher lässt sich das nachstellen.)\n"
                       "\n"
                       "\n"
                       "Was hast du davor getan?\n"
                       "\n"
                       "\n"
                       "---\n"
                       "Der technische Bericht liegt in deiner Zwischenablage.\n"
                       "Bitte hier einfügen (Strg+V) — er enthält keine persönlichen Daten,\n"
                       "sondern Chip, macOS-Fassung, Zustand der Umgebung und die letzten\n"
                       "Protokollzeilen."));
}

QUILLFERN_TEST_MAIN(TestFeedback)
#include "TestFeedback.moc"
