/*
 * Checks, row by row, how log text is cut into lines and how the last useful lines of a named log
 * are picked. A _data slot fills a table, and Qt Test runs the slot of the same name once for each
 * row. The tail rows go through a real file at the path EngineManager gives, so reading and
 * decoding the bytes are tested along with the filtering.
 */
#include "programs/LogLines.h"

#include "engine/EngineManager.h"
#include "support/Files.h"
#include "support/TestMain.h"

class TestLogLines : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void cleanLogTail_data();
    void cleanLogTail();
};

void TestLogLines::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("LF, CR LF and CR") << "a\nb\r\nc\rd" << QStringList {"a", "b", "c", "d"};
    QTest::newRow("vertical tab and form feed") << "a\vb\fc" << QStringList {"a", "b", "c"};
    QTest::newRow("U+0085, U+2028 and U+2029") << "a\u0085b\u2028c\u2029d" << QStringList {"a", "b", "c", "d"};
    QTest::newRow("empty lines are dropped") << "\n\na\r\n\r\n\nb\n" << QStringList {"a", "b"};
    QTest::newRow("blanks are no empty line") << " \n\t" << QStringList {" ", "\t"};
    QTest::newRow("empty text") << QString() << QStringList {};
}

void TestLogLines::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(LogLines::split(text), lines);
}

void TestLogLines::cleanLogTail_data()
{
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
    QTest::newRow("the last two of the kept lines")
        << std::optional<QByteArray>("a\nb\nfixme: c\nd\n\te\n") << 2 << "b\nd";
    QTest::newRow("no lines asked") << std::optional<QByteArray>("a\nb\n") << 0 << "";
    QTest::newRow("invalid UTF-8 costs only its own character")
        << std::optional<QByteArray>("err:one\nbad \xE4 byte\nerr:two\n") << 40 << "err:one\nbad \uFFFD byte\nerr:two";
    // The literals are split because a hex escape takes in all hex digits that follow, here the
    // "e" and the "d".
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

    const QString path = EngineManager::logFile(QStringLiteral("installer"));
    // Rows share this path, so the file of the row before has to go for a missing log to be
    // missing.
    QFile::remove(path);
    if (log)
        TestSupport::writeFile(path, *log);
    QCOMPARE(LogLines::cleanLogTail(QStringLiteral("installer"), lines), tail);
}

QUILLFERN_TEST_MAIN(TestLogLines)
#include "TestLogLines.moc"
