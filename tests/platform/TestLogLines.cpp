/*
 * Checks the two ways LogLines reads the end of a log. tail() tells a log that cannot be read,
 * which gives no value, from an empty one, which gives an empty text; cleanLogTail() returns plain
 * text and filters out noise lines first. Each row prepares what stands at the log's path and then
 * asks for it by its bare name. The rows of a test share one path, so it is cleared before each is
 * set up.
 */
#include "platform/LogLines.h"
#include "platform/Paths.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <sys/stat.h>

class TestLogLines : public QObject
{
    Q_OBJECT

private slots:
    void tail_data();
    void tail();
    void cleanLogTail_data();
    void cleanLogTail();
};

namespace {

// The readers are given only the name; this builds the path where they look. It needs
// logsDirectory() to have a value.
QString logPath(const QString& name)
{
    return *Paths::logsDirectory() + QLatin1Char('/') + name + QStringLiteral(".log");
}

} // namespace

// The tail a failure shows, as the launch and the Steam client read it: what stands at the log's
// place decides whether there is one.
void TestLogLines::tail_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("lines");
    QTest::addColumn<std::optional<QString>>("tail");

    QTest::newRow("a missing log gives none") << "missing" << 40 << std::optional<QString>();
    QTest::newRow("an empty log gives the empty text") << "empty" << 40 << std::optional(QString());
    // Without the empty lines "a", " b " and "c" remain, and the last two are " b " and "c".
    // Trimming the joined text takes the space before b but leaves the one after it, which is no
    // longer at an end.
    QTest::newRow("empty lines never count, only the ends are trimmed")
        << "lines" << 2 << std::optional(QStringLiteral("b \nc"));
    // The open would wait for a writer that never comes; the test would hang if it blocked.
    QTest::newRow("a named pipe is no log and does not block") << "fifo" << 40 << std::optional<QString>();
    QTest::newRow("a link in the log's place is not followed") << "link" << 40 << std::optional<QString>();
    // Four GiB (sparse): only the end is read, and the line cut by the budget is dropped.
    QTest::newRow("a huge log gives its last lines")
        << "huge" << 2 << std::optional(QStringLiteral("vorletzte Zeile\nletzte Zeile"));
}

void TestLogLines::tail()
{
    QFETCH(QString, kind);
    QFETCH(int, lines);
    QFETCH(std::optional<QString>, tail);

    QTemporaryDir elsewhere;
    const QString path = logPath(QStringLiteral("game-5"));
    // Whatever an earlier row left has to go first: mkfifo fails on an existing path, and writing
    // would follow a leftover link.
    QFile::remove(path);
    if (kind == QLatin1String("empty"))
        TestSupport::writeFile(path, QByteArray());
    else if (kind == QLatin1String("lines"))
        TestSupport::writeFile(path, "a\n\n b \n\nc");
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("link")) {
        const QString secret = elsewhere.filePath(QStringLiteral("geheim.txt"));
        TestSupport::writeFile(secret, "geheim\n");
        TestSupport::makeLink(secret, path);
    } else if (kind == QLatin1String("huge")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Growing the file writes no data, so it takes hardly any disk space where sparse files
        // are supported. The first text written after it joins the zero bytes into one enormous
        // line.
        QVERIFY(file.resize(4LL * 1024 * 1024 * 1024));
        QVERIFY(file.seek(file.size()));
        file.write("Anfang der Zeile\nvorletzte Zeile\nletzte Zeile\n");
    }

    const std::optional<QString> read = LogLines::tail(QStringLiteral("game-5"), lines);
    // Removed before the comparisons, because a failing one leaves the test at once and the pipe
    // or the huge file would stay behind.
    QFile::remove(path);
    QCOMPARE(read.has_value(), tail.has_value());
    if (tail)
        QCOMPARE(*read, *tail);
}

void TestLogLines::cleanLogTail_data()
{
    // No value means that no file is made. Unlike in tail(), a missing log then gives an empty
    // text.
    QTest::addColumn<std::optional<QByteArray>>("log");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("tail");

    QTest::newRow("missing log") << std::optional<QByteArray>() << 40 << "";
    QTest::newRow("three lines with 40 asked")
        << std::optional<QByteArray>("one\ntwo\nthree\n") << 40 << "one\ntwo\nthree";
    QTest::newRow("MoltenVK, continuation and fixme lines are dropped")
        << std::optional<QByteArray>("[mvk-info] MoltenVK 1.2\nkept [mvk-info]\n\tat frame 2\nkept\twith tab\n"
                                     "0024:fixme:ntdll:NtQuerySystemInformation\nsee fixme: here\n[MVK-upper]\n")
        << 40 << "kept [mvk-info]\nkept\twith tab\n[MVK-upper]";
    // Filtering comes before counting: a, b and d remain, and the last two are b and d. Counting
    // first would leave only d.
    QTest::newRow("the last two of the kept lines")
        << std::optional<QByteArray>("a\nb\nfixme: c\nd\n\te\n") << 2 << "b\nd";
    QTest::newRow("no lines asked") << std::optional<QByteArray>("a\nb\n") << 0 << "";
    // The lone byte becomes one replacement character, and the space after it is kept.
    QTest::newRow("invalid UTF-8 costs only its own character")
        << std::optional<QByteArray>("err:one\nbad \xE4 byte\nerr:two\n") << 40 << "err:one\nbad \uFFFD byte\nerr:two";
    // The literal is split because e and d are hex digits and would otherwise be read into the
    // escape before them. The bytes E2 80 A8 are U+2028, the line separator, which ends a line
    // just as \r\n does.
    QTest::newRow("UTF-8 umlauts and other line breaks") << std::optional<QByteArray>("Gr\xC3\xBC\xC3\x9F"
                                                                                      "e\r\nzwei\xE2\x80\xA8"
                                                                                      "drei")
                                                         << 40 << "Grüße\nzwei\ndrei";
}

void TestLogLines::cleanLogTail()
{
    QFETCH(std::optional<QByteArray>, log);
    QFETCH(int, lines);
    QFETCH(QString, tail);

    const QString path = logPath(QStringLiteral("installer"));
    QFile::remove(path);
    if (log)
        TestSupport::writeFile(path, *log);
    QCOMPARE(LogLines::cleanLogTail(QStringLiteral("installer"), lines), tail);
}

QUILLFERN_TEST_MAIN(TestLogLines)
#include "TestLogLines.moc"
