/*
 * Checks how running processes are tied to a Wine prefix: pgrep picks candidates by command line,
 * lsof lists their open files, and a process counts when a file lies in the prefix or in its Wine
 * server's folder. The tests climb in layers: the parser on literal lsof text, then queries
 * against real or scripted tools, then real Wine games in two prefixes. Scripted tools and time
 * scales are process-wide settings, so cleanup must put them back after every case, or later tests
 * would query the fakes. The tests with real processes use unique names, because pgrep searches
 * the whole machine.
 */
#include "support/TestMain.h"

#include "support/Await.h"
#include "support/BusyPool.h"
#include "support/Processes.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include "engine/WineProcessQuery.h"
#include "platform/ExtendedRegex.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>

using Ids = QSet<qint32>;

namespace {

// Blocks on the asynchronous query with the default wait of await, so that a test can compare the
// set directly. It is also evaluated again on every round of the QTRY macros below, each time with
// a fresh query.
Ids query(const QString& pattern, const QString& prefix)
{
    return TestSupport::await(WineProcessQuery::ids(pattern, prefix));
}

QString readText(const QString& path)
{
    // An unreadable or absent file gives empty text, so a fake tool that never wrote its arguments
    // shows up as a failed comparison.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The command line of a running process as the kernel shows it (arguments joined by spaces).
QString commandLine(qint64 pid)
{
    // A process that has already ended has no such entry and gives an empty string, which lets
    // callers poll without a special case.
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // The kernel ends every argument with a NUL byte, so the last one leaves a trailing space that
    // the trimming below removes.
    bytes.replace('\0', ' ');
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace

class TestWineProcessQuery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void idsIn_data();
    void idsIn();
    void idsInServerFolder_data();
    void idsInServerFolder();

    void idsMatching_data();
    void idsMatching();
    void patternBeginningWithDashIsNoOption();
    void noCandidatesStartNoLsof();
    void candidatesGoToLsofInPgrepOrder();
    void toolCutOff_data();
    void toolCutOff();
    void toolThatCannotStartCountsAsEmpty();
    void queryRunsWhileTheGlobalPoolIsBusy();

    void wineGameIsFoundInItsOwnPrefixOnly();
    void wineGameStartedByHostPathIsFoundInItsOwnPrefixOnly();

private:
    QString probeName() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test runs this before every data row, not just every function, so no row sees the folders,
// links or scripts of another.
void TestWineProcessQuery::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Runs after failed cases too, which is why the tests restore nothing themselves. The tool
// overrides go before the folder, since they point at scripts inside it.
void TestWineProcessQuery::cleanup()
{
    SystemTools::resetForTesting();
    Timing::setScale(1.0);
    Timing::setCutOffScale(1.0);
    m_dir.reset();
}

// Used unescaped as a pattern, the parentheses would form a group and the brackets a character
// set, so the name would not match itself; callers pass it through ExtendedRegex::escape first.
QString TestWineProcessQuery::probeName() const
{
    // Unique per run, with characters that mean something in a regular expression.
    return QStringLiteral("quillfern-probe (x64) [%1].exe").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void TestWineProcessQuery::idsIn_data()
{
    // The text follows lsof's field output: the first character of a line names the field, p for a
    // process id, f for a descriptor, n for a file name, and name lines belong to the last p line
    // before them.
    QTest::addColumn<QString>("output");
    QTest::addColumn<Ids>("expected");

    // Process 101 becomes current, /home lies outside the prefix, and the steam.exe line then adds
    // 101.
    QTest::newRow("a file inside the prefix is reported") << QStringLiteral(
        "p101\nfcwd\nn/home\nf4\nn/data/Bottles/SteamGames/drive_c/Program Files (x86)/Steam/steam.exe\n")
                                                          << Ids {101};
    // A plain text prefix test would accept this; the character after the prefix must be a slash
    // or the end of the name.
    QTest::newRow("a sibling folder that merely begins with the prefix name is not")
        << QStringLiteral("p102\nn/data/Bottles/SteamGames-incomplete/drive_c/x.exe\n") << Ids {};
    QTest::newRow("a name equal to the prefix itself counts")
        << QStringLiteral("p103\nfcwd\nn/data/Bottles/SteamGames\n") << Ids {103};
    QTest::newRow("a name with a trailing slash below the prefix counts")
        << QStringLiteral("p104\nn/data/Bottles/SteamGames/\n") << Ids {104};
    QTest::newRow("name lines before any process line are ignored")
        << QStringLiteral("n/data/Bottles/SteamGames/x\np105\nn/elsewhere\n") << Ids {};
    // The bad line must also clear 106. If it were merely skipped, the following name would be
    // credited to 106 and the result would be {106}.
    QTest::newRow("name lines after a process line that does not parse are ignored")
        << QStringLiteral("p106\nn/elsewhere\np1x6\nn/data/Bottles/SteamGames/x\n") << Ids {};
    QTest::newRow("an empty process line leaves no current process")
        << QStringLiteral("p107\np\nn/data/Bottles/SteamGames/x\n") << Ids {};
    // 4294967297 is 2^32 + 1, so a number cut down to 32 bits would wrongly report process 1.
    QTest::newRow("a process number beyond 32 bits does not parse")
        << QStringLiteral("p4294967297\nn/data/Bottles/SteamGames/x\n") << Ids {};
    // Process 2 has two matching names but appears once in the set; 1 and 3 must not inherit its
    // match.
    QTest::newRow("each process is judged by its own name lines") << QStringLiteral(
        "p1\nn/a\np2\nn/data/Bottles/SteamGames/y\nn/data/Bottles/SteamGames/z\np3\nn/data/Bottles/SteamGamesX\n")
                                                                  << Ids {2};
    // Breaks are, in order, CR LF, CR, VT, U+2028, FF and U+0085. If the CR after "a" did not end
    // the line, p8 would be part of a file name and 8 would be lost.
    QTest::newRow("every line-break character separates lines")
        << QStringLiteral("p7\r\nn/data/Bottles/SteamGames/a\rp8\vn/data/Bottles/SteamGames/b\u2028p9\fn/x\u0085")
        << Ids {7, 8};
    QTest::newRow("the path is compared exactly, letter case included")
        << QStringLiteral("p11\nn/data/bottles/steamgames/x\n") << Ids {};
    // The f line carries a path inside the prefix, yet only n lines may be compared; the one name
    // here is /tmp.
    QTest::newRow("other fields are ignored")
        << QStringLiteral("p12\nf/data/Bottles/SteamGames/x\ntREG\nn/tmp\n") << Ids {};
    QTest::newRow("empty output gives nothing") << QString() << Ids {};
}

void TestWineProcessQuery::idsIn()
{
    QFETCH(QString, output);
    QFETCH(Ids, expected);
    QCOMPARE(WineProcessQuery::idsIn(output, QStringLiteral("/data/Bottles/SteamGames")), expected);
}

void TestWineProcessQuery::idsInServerFolder_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("serverFolder");
    QTest::addColumn<Ids>("expected");

    // Wine names a server's folder after the device and inode of its prefix in hexadecimal, so the
    // name alone tells prefixes apart wherever the folder lies. The rows use two different parents
    // for that reason.
    const QString server = QStringLiteral("server-fe00-a747da");
    QTest::newRow("shared memory of the prefix's server is reported")
        << QStringLiteral("p21\nfcwd\nn/home/spiele\nfDEL\nn/run/user/1000/wine/server-fe00-a747da/tmpmap-7a9be9bf\n")
        << server << Ids {21};
    QTest::newRow("the server's folder itself counts")
        << QStringLiteral("p22\nn/tmp/.wine-0/server-fe00-a747da\n") << server << Ids {22};
    QTest::newRow("another prefix's server does not count")
        << QStringLiteral("p23\nn/tmp/.wine-0/server-fe00-a747db/tmpmap-1\n") << server << Ids {};
    // One more digit is another inode, so the folder name has to match as a whole path component,
    // not as a beginning.
    QTest::newRow("a folder that merely begins with the server's name does not count")
        << QStringLiteral("p24\nn/tmp/.wine-0/server-fe00-a747da0/tmpmap-1\n") << server << Ids {};
    // The mirror case: the name stands at the end of a longer component and must not match there
    // either.
    QTest::newRow("a file named like the folder does not count")
        << QStringLiteral("p25\nn/tmp/notes-server-fe00-a747da\n") << server << Ids {};
    QTest::newRow("without a server folder only the prefix counts")
        << QStringLiteral("p26\nn/tmp/.wine-0/server-fe00-a747da/tmpmap-1\np27\nn/data/Bottles/SteamGames/x\n")
        << QString() << Ids {27};
}

void TestWineProcessQuery::idsInServerFolder()
{
    QFETCH(QString, output);
    QFETCH(QString, serverFolder);
    QFETCH(Ids, expected);
    QCOMPARE(WineProcessQuery::idsIn(output, QStringLiteral("/data/Bottles/SteamGames"), serverFolder), expected);
}

// These rows run against real pgrep and lsof; the process is tied to a prefix by nothing but its
// working folder.
void TestWineProcessQuery::idsMatching_data()
{
    QTest::addColumn<QString>("workingFolder"); // where the process holds its working folder
    QTest::addColumn<QString>("asked"); // the prefix folder handed to the query
    QTest::addColumn<bool>("found");

    QTest::newRow("a process holding a folder inside the prefix is found")
        << QStringLiteral("SteamGames/drive_c") << QStringLiteral("SteamGames") << true;
    QTest::newRow("a process in a sibling folder beginning with the prefix name is not")
        << QStringLiteral("SteamGames-incomplete/drive_c") << QStringLiteral("SteamGames") << false;
    // The kernel reports open files under their resolved path, so a query comparing the link's own
    // path would find nothing.
    QTest::newRow("a prefix reached through a symbolic link matches")
        << QStringLiteral("SteamGames/drive_c") << QStringLiteral("Verknüpfung") << true;
    // With no name given, QDir::filePath returns the base folder itself, so the process sits just
    // above the prefix.
    QTest::newRow("a process with no file inside the prefix is not found")
        << QString() << QStringLiteral("SteamGames") << false;
}

void TestWineProcessQuery::idsMatching()
{
    QFETCH(QString, workingFolder);
    QFETCH(QString, asked);
    QFETCH(bool, found);

    QDir base(m_dir->path());
    // All folders and the link are made for every row, so the sibling exists even where the row
    // does not ask about it.
    QVERIFY(base.mkpath(QStringLiteral("SteamGames/drive_c")));
    QVERIFY(base.mkpath(QStringLiteral("SteamGames-incomplete/drive_c")));
    QVERIFY(QFile::link(base.filePath(QStringLiteral("SteamGames")), base.filePath(QStringLiteral("Verknüpfung"))));

    const QString name = probeName();
    auto process = TestSupport::startNamed(
        name, QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, base.filePath(workingFolder));
    QVERIFY(process->processId() > 0);

    // The whole set is compared, so a stray extra process fails the row just as a missed one does.
    const Ids expected = found ? Ids {qint32(process->processId())} : Ids {};
    QCOMPARE(query(ExtendedRegex::escape(name), base.filePath(asked)), expected);
    process->kill();
    QVERIFY(process->waitForFinished());
}

void TestWineProcessQuery::patternBeginningWithDashIsNoOption()
{
    // Given straight after pgrep's options, text beginning with a dash would be read as more
    // options; the "--" before the pattern, whose presence noCandidatesStartNoLsof checks, ends
    // option parsing.
    const QString name = QStringLiteral("-quillfern-probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto process = TestSupport::startNamed(name, QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, m_dir->path());
    QVERIFY(process->processId() > 0);

    QCOMPARE(query(ExtendedRegex::escape(name), m_dir->path()), Ids {qint32(process->processId())});
    process->kill();
    QVERIFY(process->waitForFinished());
}

void TestWineProcessQuery::noCandidatesStartNoLsof()
{
    // Each fake leaves a trace in a file: pgrep its arguments, lsof the mere fact that it ran.
    // Exit status 1 is how pgrep says that nothing matched.
    const QString pgrepArguments = m_dir->filePath(QStringLiteral("pgrep-arguments"));
    const QString lsofStarted = m_dir->filePath(QStringLiteral("lsof-started"));
    SystemTools::setForTesting(QStringLiteral("pgrep"),
        TestSupport::writeScript(m_dir->filePath(QStringLiteral("pgrep")),
            QStringLiteral("echo \"$@\" > '%1'\nexit 1\n").arg(pgrepArguments)));
    SystemTools::setForTesting(QStringLiteral("lsof"),
        TestSupport::writeScript(
            m_dir->filePath(QStringLiteral("lsof")), QStringLiteral("touch '%1'\n").arg(lsofStarted)));

    QCOMPARE(query(QStringLiteral("Spiel\\.exe"), m_dir->path()), Ids {});
    // Matching on the full command line needs -f; without it pgrep compares only the short process
    // name.
    QCOMPARE(readText(pgrepArguments), QStringLiteral("-f -- Spiel\\.exe\n"));
    QVERIFY(!QFileInfo::exists(lsofStarted));
}

void TestWineProcessQuery::candidatesGoToLsofInPgrepOrder()
{
    const QString lsofArguments = m_dir->filePath(QStringLiteral("lsof-arguments"));
    const QString prefix = m_dir->filePath(QStringLiteral("SteamGames"));
    QVERIFY(QDir().mkpath(prefix));
    // Lines that are no 32-bit decimal number are skipped.
    SystemTools::setForTesting(QStringLiteral("pgrep"),
        TestSupport::writeScript(m_dir->filePath(QStringLiteral("pgrep")),
            QStringLiteral("printf '4242\\nkein-prozess\\n\\n17\\r\\n99999999999\\n'\n")));
    // The fake places 17 inside the prefix and 4242 elsewhere, so the answer also shows that being
    // a candidate is not enough.
    SystemTools::setForTesting(QStringLiteral("lsof"),
        TestSupport::writeScript(m_dir->filePath(QStringLiteral("lsof")),
            QStringLiteral("echo \"$@\" > '%1'\nprintf 'p17\\nn%2/drive_c/x.exe\\np4242\\nn/anderswo\\n'\n")
                .arg(lsofArguments, prefix)));

    QCOMPARE(query(QStringLiteral("x"), prefix), Ids {17});
    // From the five lines only 4242 and 17 remain, the latter despite its carriage return, in the
    // order printed rather than sorted. The -a makes lsof combine its selections with "and", and
    // -Fpn limits the output to process and name fields.
    QCOMPARE(readText(lsofArguments), QStringLiteral("-a -p 4242,17 -Fpn\n"));
}

void TestWineProcessQuery::toolCutOff_data()
{
    QTest::addColumn<QString>("tool"); // the tool that is slow
    QTest::addColumn<QString>("delay"); // what it does before it answers
    QTest::addColumn<double>("scale"); // Timing's test scale
    QTest::addColumn<double>("cutOffScale");
    QTest::addColumn<Ids>("expected");

    // exec turns the script itself into the sleep, so ending that one process leaves no child
    // sleeping on, and the answer after it is never printed.
    QTest::newRow("a stalled pgrep counts as empty") << "pgrep"
                                                     << "exec sleep 600" << 1.0 << 0.01 << Ids {};
    QTest::newRow("a stalled lsof counts as empty") << "lsof"
                                                    << "exec sleep 600" << 1.0 << 0.01 << Ids {};
    // At this scale a cut-off that followed it would end after 1 ms.
    QTest::newRow("a slow pgrep is not cut off by the test scale") << "pgrep"
                                                                   << "sleep 0.3" << 0.0001 << 1.0 << Ids {1};
    QTest::newRow("a slow lsof is not cut off by the test scale") << "lsof"
                                                                  << "sleep 0.3" << 0.0001 << 1.0 << Ids {1};
}

void TestWineProcessQuery::toolCutOff()
{
    QFETCH(QString, tool);
    QFETCH(QString, delay);
    QFETCH(double, scale);
    QFETCH(double, cutOffScale);
    QFETCH(Ids, expected);
    const QString prefix = m_dir->path();
    // The entries pair up by index with the tools below. Together they make process 1 hold the
    // prefix folder, so the result is {1} when both answer and empty when either is cut off.
    const QString answers[] = {QStringLiteral("echo 1\n"), QStringLiteral("printf 'p1\\nn%1\\n'\n").arg(prefix)};
    const QString tools[] = {QStringLiteral("pgrep"), QStringLiteral("lsof")};
    for (int i = 0; i < 2; ++i) {
        // Both tools are always replaced, but only the one named by the row is delayed, which pins
        // the result on that tool.
        const QString body = (tools[i] == tool ? delay + QLatin1Char('\n') : QString()) + answers[i];
        SystemTools::setForTesting(tools[i], TestSupport::writeScript(m_dir->filePath(tools[i]), body));
    }
    Timing::setScale(scale);
    Timing::setCutOffScale(cutOffScale);
    QCOMPARE(query(QStringLiteral("x"), prefix), expected);
}

void TestWineProcessQuery::queryRunsWhileTheGlobalPoolIsBusy()
{
    // File walks and hashing fill the global thread pool; the tools must not wait behind them.
    const QString prefix = m_dir->path();
    SystemTools::setForTesting(QStringLiteral("pgrep"),
        TestSupport::writeScript(m_dir->filePath(QStringLiteral("pgrep")), QStringLiteral("echo 1\n")));
    SystemTools::setForTesting(QStringLiteral("lsof"),
        TestSupport::writeScript(
            m_dir->filePath(QStringLiteral("lsof")), QStringLiteral("printf 'p1\\nn%1\\n'\n").arg(prefix)));
    // Has to stay alive until the query has ended, as a named local does; a temporary would be
    // gone before the query starts.
    const TestSupport::BusyPool busy;
    // Without a pool that is really full, the query would pass without proving anything.
    QVERIFY(busy.isBusy());
    // Awaited directly rather than through query() to set its own limit of 30 seconds for a query
    // stuck behind the pool.
    QCOMPARE(TestSupport::await(WineProcessQuery::ids(QStringLiteral("x"), prefix), std::chrono::seconds(30)), Ids {1});
}

void TestWineProcessQuery::toolThatCannotStartCountsAsEmpty()
{
    // The folder is never created, so starting the tool fails. The pattern "." and the prefix "/"
    // would match practically any process, so an empty answer also shows that no other pgrep was
    // used in its place.
    SystemTools::setForTesting(QStringLiteral("pgrep"), m_dir->filePath(QStringLiteral("fehlt/pgrep")));
    QCOMPARE(query(QStringLiteral("."), QStringLiteral("/")), Ids {});
}

void TestWineProcessQuery::wineGameIsFoundInItsOwnPrefixOnly()
{
    using namespace TestSupport;
    QDir bottles(m_dir->path());
    WinePrefix prefix(bottles.filePath(QStringLiteral("SteamGames")));
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    // The sibling's name begins with the prefix's name, and both run the same program under the
    // same Windows path, so the command lines are equal and only the open files can separate the
    // two games.
    WinePrefix sibling(bottles.filePath(QStringLiteral("SteamGames-incomplete")));
    QVERIFY2(sibling.isValid(), qPrintable(sibling.errorString()));
    const QString link = bottles.filePath(QStringLiteral("Verknüpfung"));
    QVERIFY(QFile::link(prefix.path(), link));

    const QString name = probeName();
    const QString windowsPath = QStringLiteral("C:\\Games\\") + name;
    QVERIFY(WindowsPrograms::install(WindowsPrograms::game(), prefix.hostPath(windowsPath)));
    QVERIFY(WindowsPrograms::install(WindowsPrograms::game(), sibling.hostPath(windowsPath)));
    auto game = prefix.start(windowsPath, {QStringLiteral("--stay=300")});
    auto other = sibling.start(windowsPath, {QStringLiteral("--stay=300")});
    const Ids gameId {qint32(game->processId())};
    const Ids otherId {qint32(other->processId())};

    const QString pattern = ExtendedRegex::escape(name);
    // Polled because Wine needs time to start. The result must be exactly the id that QProcess
    // reports, so the started process has to be the game itself and no helper may match the name.
    QTRY_COMPARE_WITH_TIMEOUT(query(pattern, prefix.path()), gameId, 120000);
    QTRY_COMPARE_WITH_TIMEOUT(query(pattern, sibling.path()), otherId, 120000);
    // One query is enough here, since the game has already been found through the real path.
    QCOMPARE(query(pattern, link), gameId);

    // Wine shows a Windows process's own command line, so a pattern anchored on its Windows path
    // (as the Steam client's is) finds it.
    // The loader counts as the prefix's from its first contact with the server, before it has
    // taken over the program's command line.
    QTRY_COMPARE_WITH_TIMEOUT(commandLine(game->processId()), windowsPath + QStringLiteral(" --stay=300"), 60000);
    QCOMPARE(query(QStringLiteral("^") + ExtendedRegex::escape(windowsPath), prefix.path()), gameId);

    // Both games would stay for 300 seconds, far beyond the waits below, so they are ended first.
    prefix.killAll();
    sibling.killAll();
    QVERIFY(game->waitForFinished(30000));
    QVERIFY(other->waitForFinished(30000));
}

// As the launch starts a game directly: by its host path, from a library outside the prefix (here
// the sibling prefix's), with the app's own working folder. Such a process holds no file in the
// prefix; it belongs to it through the prefix's Wine server.
void TestWineProcessQuery::wineGameStartedByHostPathIsFoundInItsOwnPrefixOnly()
{
    using namespace TestSupport;
    QDir bottles(m_dir->path());
    WinePrefix prefix(bottles.filePath(QStringLiteral("SteamGames")));
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    WinePrefix sibling(bottles.filePath(QStringLiteral("Main")));
    QVERIFY2(sibling.isValid(), qPrintable(sibling.errorString()));

    const QString name = probeName();
    // Lying in the sibling's drive, the program file speaks for the wrong prefix, so only the
    // server connection can tie the process to the one that runs it.
    const QString game = sibling.path() + QStringLiteral("/drive_c/Program Files (x86)/Steam/steamapps/common/Spiel/")
        + name;
    QVERIFY(WindowsPrograms::install(WindowsPrograms::game(), game));
    // The game inherits this working folder. If it lay inside the prefix, the process would be
    // found by that alone and the server folder would go untested.
    QVERIFY(!QDir::currentPath().startsWith(prefix.path()));
    auto played = prefix.start(game, {QStringLiteral("--stay=300")});
    const QString pattern = ExtendedRegex::escape(name);
    QTRY_COMPARE_WITH_TIMEOUT(query(pattern, prefix.path()), Ids {qint32(played->processId())}, 120000);
    // Linux Wine shows it under its host path and leaves its working folder where it was started.
    QTRY_COMPARE_WITH_TIMEOUT(commandLine(played->processId()), game + QStringLiteral(" --stay=300"), 60000);
    // Confirms on the running process that its working folder is still the test's own, so the
    // match above did not come from there.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(played->processId())).symLinkTarget(), QDir::currentPath());

    // The same program started in the other prefix is never taken for the play prefix's (that
    // prefix also counts ours: its library holds the file that ours has open).
    auto other = sibling.start(game, {QStringLiteral("--stay=300")});
    // Asks for membership, not equality: the sibling's answer may hold both games, as both have
    // its file open.
    QTRY_VERIFY_WITH_TIMEOUT(query(pattern, sibling.path()).contains(qint32(other->processId())), 120000);
    // Here the set must be exact, and it is checked only once the other game is known to be
    // running; earlier, its absence would prove nothing.
    QCOMPARE(query(pattern, prefix.path()), Ids {qint32(played->processId())});

    prefix.killAll();
    sibling.killAll();
    QVERIFY(played->waitForFinished(30000));
    QVERIFY(other->waitForFinished(30000));
}

QUILLFERN_TEST_MAIN(TestWineProcessQuery)
#include "TestWineProcessQuery.moc"
