/*
 * Checks OutsideFile's readers against real file system entries built in a temporary folder. A
 * data row names a kind of entry, the test creates that kind at a fixed path, calls the reader and
 * compares the answer. An std::optional without a value is how a reader says that it did not read,
 * which stays distinct from an empty text or a size of 0. Line splitting is tested on plain
 * strings, with no file involved.
 */
#include "platform/OutsideFile.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The QFile closes when it goes out of scope, so the bytes are flushed before a reader opens the
// same path. A QVERIFY2 that fails records the failure and leaves this helper only, not the test
// that called it.
void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(contents);
}

} // namespace

// The one reader of files the app does not own: what stands at the path decides whether it is read
// at all, and a budget decides how much.
class TestOutsideFile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each data row, not once per test function.
    void init() { TestSupport::PrivateHome::reset(); }

    void readsOnlyRegularFilesWithinBudget_data();
    void readsOnlyRegularFilesWithinBudget();
    void splitLines_data();
    void splitLines();
    void wholeTextAndSize_data();
    void wholeTextAndSize();
};

void TestOutsideFile::readsOnlyRegularFilesWithinBudget_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("lines");

    // The test asks for two lines of a file holding eins, an empty line, zwei and drei: the last
    // two come back in file order, and the CR that ends zwei's line is stripped with its line
    // feed.
    QTest::newRow("a regular file gives its last lines")
        << "regular" << true << QStringList {QStringLiteral("zwei"), QStringLiteral("drei")};
    // The open would wait for a writer that never comes; the test would hang without O_NONBLOCK.
    QTest::newRow("a named pipe is not read and does not block") << "fifo" << false << QStringList();
    // The link's target is a regular file with text in it, so only a refusal of the link itself
    // can leave this row without a result.
    QTest::newRow("a link is not followed") << "link" << false << QStringList();
    QTest::newRow("a folder is not read") << "folder" << false << QStringList();
    QTest::newRow("a missing file is not read") << "missing" << false << QStringList();
    // Four GiB (sparse): only the budget at its end is read, and the cut first line is dropped.
    QTest::newRow("a huge file is read from its end within the budget")
        << "huge" << true << QStringList {QStringLiteral("vorletzte Zeile"), QStringLiteral("letzte Zeile")};
    // The bad byte costs one character, not the line. wholeText is stricter and gives no text for
    // such a file.
    QTest::newRow("invalid UTF-8 becomes a replacement character")
        << "invalid" << true << QStringList {QStringLiteral("gut"), QStringLiteral("kaputt \uFFFD hier")};
}

// The kind "missing" has no branch here: nothing is created at the path.
void TestOutsideFile::readsOnlyRegularFilesWithinBudget()
{
    QFETCH(QString, kind);
    QFETCH(bool, read);
    QFETCH(QStringList, lines);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wine.log"));
    const QString secret = dir.filePath(QStringLiteral("geheim.txt"));
    writeFile(secret, "eins\nzwei\ndrei\n");
    constexpr qint64 budget = 4096;
    if (kind == QLatin1String("regular"))
        writeFile(path, "eins\n\nzwei\r\ndrei\n");
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(secret, path));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("wine.log")));
    else if (kind == QLatin1String("huge")) {
        // The resize sets the length without writing data, and the seek moves to the new end. The
        // write then adds 4096 x and 30 bytes holding the two lines, so the last 4096 bytes are
        // 4066 x and those 30: the reader's window starts inside the x line.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4LL makes the product 64 bits wide; 4294967296 does not fit a 32-bit int.
        QVERIFY(file.resize(4LL * 1024 * 1024 * 1024));
        QVERIFY(file.seek(file.size()));
        file.write(QByteArray(budget, 'x') + "\nvorletzte Zeile\nletzte Zeile\n");
    } else if (kind == QLatin1String("invalid"))
        writeFile(path, "gut\nkaputt \xff hier\n");

    const std::optional<QStringList> got = OutsideFile::lastLines(path, 2, budget);
    QCOMPARE(got.has_value(), read);
    // The comparison above ends the test on a mismatch, so a value is present whenever this branch
    // is taken.
    if (read)
        QCOMPARE(*got, lines);

    // head must accept and refuse exactly the same kinds as lastLines.
    const std::optional<OutsideFile::Bytes> head = OutsideFile::head(path, budget);
    QCOMPARE(head.has_value(), read);
    if (head) {
        QVERIFY(head->bytes.size() <= budget);
        // The huge file is the one kind longer than 4096 bytes, so it alone has to be reported as
        // cut.
        QCOMPARE(head->cutShort, kind == QLatin1String("huge"));
    }
}

void TestOutsideFile::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("LF, CR LF and CR") << "a\nb\r\nc\rd" << QStringList {"a", "b", "c", "d"};
    QTest::newRow("vertical tab and form feed") << "a\vb\fc" << QStringList {"a", "b", "c"};
    QTest::newRow("U+0085, U+2028 and U+2029") << "a\u0085b\u2028c\u2029d" << QStringList {"a", "b", "c", "d"};
    QTest::newRow("empty lines are dropped") << "\n\na\r\n\r\n\nb\n" << QStringList {"a", "b"};
    // A line is empty only at length zero; white space is kept and not trimmed.
    QTest::newRow("blanks are no empty line") << " \n\t" << QStringList {" ", "\t"};
    QTest::newRow("empty text") << QString() << QStringList {};
}

void TestOutsideFile::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(OutsideFile::splitLines(text), lines);
}

// The whole-file reader of parsed files (manifests, system.reg) and the size of a file, with the
// link rule each caller passes.
void TestOutsideFile::wholeTextAndSize_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("followLinks");
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<std::optional<qint64>>("size");

    // Qt Test matches each cell to its column by exact type. A bare std::nullopt, or
    // std::optional(0), which holds an int, would not fit, hence these typed constants and the
    // spelled-out qint64.
    const std::optional<QString> none;
    const std::optional<qint64> noSize;
    QTest::newRow("a missing file: no text, no size") << "missing" << true << none << noSize;
    QTest::newRow("an empty file: the empty text, 0 bytes")
        << "empty" << true << std::optional(QString()) << std::optional<qint64>(0);
    // 15 bytes: 10 for the quoted word, 1 for its line feed and 2 for each brace line.
    QTest::newRow("a regular file: its text, its size")
        << "regular" << false << std::optional(QStringLiteral("\"AppState\"\n{\n}\n")) << std::optional<qint64>(15);
    // The mark takes 3 bytes and the word 4.
    QTest::newRow("a byte order mark is dropped from the text, not from the size")
        << "bom" << false << std::optional(QStringLiteral("Wine")) << std::optional<qint64>(7);
    QTest::newRow("invalid UTF-8 gives no text: a parsed file is not guessed at")
        << "invalid" << false << none << std::optional<qint64>(9);
    // The open would wait for a writer that never comes; the test would hang if it blocked.
    QTest::newRow("a named pipe is not read and does not block") << "fifo" << true << none << noSize;
    QTest::newRow("a folder is not read") << "folder" << true << none << noSize;
    // The 5 bytes are the target's, not the length of the link's own path.
    QTest::newRow("a link is followed where the caller asks for it")
        << "link" << true << std::optional(QStringLiteral("eins\n")) << std::optional<qint64>(5);
    QTest::newRow("a link is refused otherwise") << "link" << false << none << noSize;
    QTest::newRow("a link that leads nowhere") << "dangling" << true << none << noSize;
    QTest::newRow("exactly the budget is read whole")
        << "budget" << false << std::optional(QString(64, u'x')) << std::optional<qint64>(64);
    QTest::newRow("one byte over the budget gives no text, but its size")
        << "over" << false << none << std::optional<qint64>(65);
}

void TestOutsideFile::wholeTextAndSize()
{
    QFETCH(QString, kind);
    QFETCH(bool, followLinks);
    QFETCH(std::optional<QString>, text);
    QFETCH(std::optional<qint64>, size);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("appmanifest_10.acf"));
    const QString target = dir.filePath(QStringLiteral("ziel.txt"));
    writeFile(target, "eins\n");
    // The rows "budget" and "over" spell out 64 and 65 by hand, so they have to change together
    // with this value.
    constexpr qint64 budget = 64;
    if (kind == QLatin1String("empty"))
        writeFile(path, QByteArray());
    else if (kind == QLatin1String("regular"))
        writeFile(path, "\"AppState\"\n{\n}\n");
    else if (kind == QLatin1String("bom"))
        writeFile(path, "\xEF\xBB\xBFWine");
    else if (kind == QLatin1String("invalid"))
        writeFile(path, "kaputt \xff\n");
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("appmanifest_10.acf")));
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(target, path));
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("fehlt.txt")), path));
    else if (kind == QLatin1String("budget"))
        writeFile(path, QByteArray(budget, 'x'));
    else if (kind == QLatin1String("over"))
        writeFile(path, QByteArray(budget + 1, 'x'));

    const OutsideFile::Links links = followLinks ? OutsideFile::Links::follow : OutsideFile::Links::refuse;
    const std::optional<QString> read = OutsideFile::wholeText(path, budget, links);
    // This tells an empty file, a value with empty text, from no text at all, and it makes the
    // dereference below valid.
    QCOMPARE(read.has_value(), text.has_value());
    if (text)
        QCOMPARE(*read, *text);
    QCOMPARE(OutsideFile::size(path, links), size);
}

// Q_OBJECT stands in a .cpp here, so the code moc generates for the class has to be included in
// this same file.
QUILLFERN_TEST_MAIN(TestOutsideFile)
#include "TestOutsideFile.moc"
