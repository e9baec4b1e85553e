/*
 * Checks how process numbers are parsed from text and how processes are found by command line. The
 * parsing tests work on fixed strings. The search tests start real children with names that are
 * unique to the run, wait until /proc shows them in the needed state, and only then ask
 * ProcessSearch, since a search made earlier could miss them. A replaced tool path is process-wide
 * state and is reset after each row.
 */
#include "platform/ProcessSearch.h"
#include "platform/SystemTools.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

// The one reader of pgrep's answers: what counts as a process number, and the real pgrep finding
// a real child by its command line.
class TestProcessSearch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { SystemTools::resetForTesting(); }

    void idsIn_data();
    void idsIn();
    void decimalId_data();
    void decimalId();
    void findsAChildByItsCommandLine_data();
    void findsAChildByItsCommandLine();
    void toolThatCannotStartFindsNothing();
    void anEndedProcessNotYetCollectedIsNotFound();
};

void TestProcessSearch::idsIn_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QList<qint32>>("ids");
    QTest::newRow("pgrep's order") << "4711\n815\n" << QList<qint32> {4711, 815};
    QTest::newRow("blanks, signs and empty lines") << "  12 \n\n+13\n-14\n" << QList<qint32> {12, 13, -14};
    // A line has to be a number as a whole: neither the 12 of "12a" nor the parts of "1 2" are
    // taken.
    QTest::newRow("not whole numbers") << "12a\n0x1F\n1 2\n\n" << QList<qint32> {};
    // Lines outside the 32-bit range are dropped, not wrapped. The lower limit is written as a
    // subtraction because 2147483648 does not fit an int, so a minus sign in front of it would
    // apply to a wider type.
    QTest::newRow("beyond 32 bits") << "2147483647\n2147483648\n-2147483648\n-2147483649\n"
                                    << QList<qint32> {2147483647, -2147483647 - 1};
    QTest::newRow("every line-break character separates") << "7\r\n8\r9\v10\u202811" << QList<qint32> {7, 8, 9, 10, 11};
    QTest::newRow("digits of another script are no number") << "\u0661\u0662\n12" << QList<qint32> {12};
}

void TestProcessSearch::idsIn()
{
    QFETCH(QString, output);
    QFETCH(QList<qint32>, ids);
    QCOMPARE(ProcessSearch::idsIn(output), ids);
}

void TestProcessSearch::decimalId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint32>>("id");
    QTest::newRow("digits") << "4711" << std::optional<qint32>(4711);
    QTest::newRow("a sign") << "-14" << std::optional<qint32>(-14);
    QTest::newRow("a sign alone") << "+" << std::optional<qint32>();
    // Stricter than idsIn, which accepts blanks around a number.
    QTest::newRow("blanks are not taken here") << " 12" << std::optional<qint32>();
    QTest::newRow("the smallest 32-bit number") << "-2147483648" << std::optional<qint32>(-2147483647 - 1);
    QTest::newRow("one past the largest") << "2147483648" << std::optional<qint32>();
    QTest::newRow("empty") << "" << std::optional<qint32>();
}

void TestProcessSearch::decimalId()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint32>, id);
    QCOMPARE(ProcessSearch::decimalId(text), id);
}

void TestProcessSearch::findsAChildByItsCommandLine_data()
{
    QTest::addColumn<QString>("pattern"); // %1 is the child's unique name
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<bool>("found");
    // The child is shown as "run-", the unique name and "-upper", so the name matches from the
    // middle of the command line.
    QTest::newRow("its name") << "%1" << false << true;
    QTest::newRow("another spelling, case kept") << "%1-UPPER" << false << false;
    QTest::newRow("another spelling, case ignored") << "%1-UPPER" << true << true;
    // The hyphen of "run-" stands before the unique name, so "-%1" does occur in the command line.
    // It is found only if pgrep takes it as a pattern and not as an option.
    QTest::newRow("a pattern that begins like an option") << "-%1" << false << true;
}

void TestProcessSearch::findsAChildByItsCommandLine()
{
    QFETCH(QString, pattern);
    QFETCH(bool, ignoreCase);
    QFETCH(bool, found);
    // Twelve hex digits of a fresh UUID keep other processes, and other runs of this test, from
    // matching.
    const QString unique = QStringLiteral("search-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString shown = QStringLiteral("run-") + unique + QStringLiteral("-upper");
    const auto child = TestSupport::startNamed(shown, QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    // The starter has replaced itself with the named program.
    QTRY_VERIFY(TestSupport::readBytes(QStringLiteral("/proc/%1/cmdline").arg(child->processId()))
                    .startsWith(shown.toUtf8() + '\0'));
    const QList<qint32> ids = ProcessSearch::ids(pattern.arg(unique), std::chrono::seconds(30),
        ignoreCase ? ProcessSearch::LetterCase::ignored : ProcessSearch::LetterCase::exact);
    // Looks for this child's number only, so another process in the list does not matter.
    QCOMPARE(ids.contains(qint32(child->processId())), found);
    child->kill();
    child->waitForFinished();
}

// The pattern "." matches any command line, so an empty list can come only from the tool that did
// not start.
void TestProcessSearch::toolThatCannotStartFindsNothing()
{
    QTemporaryDir dir;
    SystemTools::setForTesting(QStringLiteral("pgrep"), dir.filePath(QStringLiteral("missing-pgrep")));
    QCOMPARE(ProcessSearch::ids(QStringLiteral("."), std::chrono::seconds(30)), QList<qint32>());
}

namespace {

// The state letter of every process whose name (as the kernel keeps it, 15 characters) is `name`.
QList<char> statesOf(const QString& name)
{
    QList<char> states;
    // /proc also has folders that belong to no process; text without both parentheses is passed
    // over.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray line = TestSupport::readBytes(QStringLiteral("/proc/%1/stat").arg(entry));
        // The name stands in parentheses and may contain parentheses itself, hence the first
        // opening and the last closing one. In "815 (zmb) Z 1" they are at 4 and 8, and the state
        // letter follows one blank later, at 10.
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open || close + 2 >= line.size())
            continue;
        if (line.mid(open + 1, close - open - 1) == name.left(15).toUtf8())
            states.append(line.at(close + 2));
    }
    return states;
}

} // namespace

void TestProcessSearch::anEndedProcessNotYetCollectedIsNotFound()
{
    // A program that ends at once under a parent that never collects it: it stays behind as a
    // zombie, and pgrep still lists it by its name. Wine's processes are left so when their parent
    // goes first and the system's first process is slow to collect them.
    QTemporaryDir dir;
    // 13 characters, within the 15 the kernel keeps, so the process name is not cut.
    const QString name = QStringLiteral("zmb") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString program = dir.filePath(name);
    // A copy under its own name gives the process that name; running /bin/sleep itself would show
    // as "sleep".
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    QProcess parent;
    // The program's path arrives as $0 and runs in the background with a duration of 0. exec then
    // turns the shell into a sleep that never waits for children, and whose command line no longer
    // contains the path.
    parent.start(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("\"$0\" 0 & exec /bin/sleep 60"), program});
    QVERIFY(parent.waitForStarted());
    QTRY_COMPARE(statesOf(name), QList<char> {'Z'});
    QCOMPARE(ProcessSearch::ids(name, std::chrono::seconds(30)), QList<qint32>());

    // The same name, running, is found.
    QProcess running;
    running.start(program, {QStringLiteral("60")});
    QVERIFY(running.waitForStarted());
    // The parent is still alive here, so the zombie exists beside the running process, and the
    // list must hold the running one alone.
    QTRY_COMPARE(ProcessSearch::ids(name, std::chrono::seconds(30)), QList<qint32> {qint32(running.processId())});
    running.kill();
    running.waitForFinished();
    parent.kill();
    parent.waitForFinished();
}

QUILLFERN_TEST_MAIN(TestProcessSearch)
#include "TestProcessSearch.moc"
