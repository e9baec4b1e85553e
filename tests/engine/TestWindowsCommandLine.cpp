/*
 * Checks how WindowsCommandLine splits one command line into arguments under the Windows rules for
 * blanks, quotes and backslashes. Each row gives a line and the exact list expected from it, and a
 * single comparison covers them all. Most lines are raw string literals, so their backslashes and
 * quotes stand as the parser receives them.
 */
#include "support/TestMain.h"

#include "engine/WindowsCommandLine.h"

class TestWindowsCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
};

void TestWindowsCommandLine::arguments_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");

    // The cases told in words where the rules are given.
    QTest::newRow("a space separates two arguments") << QStringLiteral("a b") << QStringList {"a", "b"};
    QTest::newRow("a quoted path with spaces is one argument")
        << QStringLiteral(R"("C:\Program Files\x")") << QStringList {R"(C:\Program Files\x)"};
    // Before a quote, each pair of backslashes gives one, and an odd one left over makes the quote
    // literal: three give one backslash plus the quote.
    QTest::newRow("three backslashes and a quote give one backslash and a literal quote")
        << QStringLiteral(R"(a\\\"b)") << QStringList {R"(a\"b)"};
    // The first quote opens, the doubled one inside stands for a single character, and the last
    // one closes.
    QTest::newRow("two quotes inside quotes give one literal quote")
        << QStringLiteral(R"("a""b")") << QStringList {R"(a"b)"};
    QTest::newRow("an unterminated quote runs to the end of the line")
        << QStringLiteral(R"("ab)") << QStringList {"ab"};

    // Blanks.
    QTest::newRow("an empty line gives no arguments") << QString() << QStringList {};
    QTest::newRow("an all-blank line gives no arguments") << QStringLiteral(" \t  \t") << QStringList {};
    QTest::newRow("leading, trailing and repeated blanks give no empty arguments")
        << QStringLiteral(" \t a \t\t b  ") << QStringList {"a", "b"};
    // The quotes mark an argument as begun even though they add no characters to it.
    QTest::newRow("only a quoted empty pair gives an empty argument")
        << QStringLiteral(R"(a "" b)") << QStringList {"a", "", "b"};
    QTest::newRow("a quoted empty pair at the end gives an empty argument")
        << QStringLiteral(R"(a "")") << QStringList {"a", ""};
    QTest::newRow("blanks inside quotes belong to the argument")
        << QStringLiteral("\"a\tb  c\"") << QStringList {"a\tb  c"};
    // Space and tab separate arguments; carriage return and line feed do not.
    QTest::newRow("line breaks belong to arguments") << QStringLiteral("a\nb c\r\n") << QStringList {"a\nb", "c\r\n"};

    // Backslashes.
    QTest::newRow("backslashes not before a quote pass unchanged") << QStringLiteral(
        R"(C:\Games\x.exe \\server\share\)") << QStringList {R"(C:\Games\x.exe)", R"(\\server\share\)"};
    // An even run leaves no backslash over for the quote, so it opens quoting and the blank after
    // b stays in the argument.
    QTest::newRow("two backslashes before a quote give one backslash and toggle quoting")
        << QStringLiteral(R"(a\\"b c")") << QStringList {R"(a\b c)"};
    QTest::newRow("four backslashes before a quote give two")
        << QStringLiteral(R"(a\\\\"b")") << QStringList {R"(a\\b)"};
    QTest::newRow("an odd run inside quotes keeps the quote literal")
        << QStringLiteral(R"("a\"b c")") << QStringList {R"(a"b c)"};
    QTest::newRow("two backslashes before the closing quote give one backslash")
        << QStringLiteral(R"("C:\Program Files\\" next)") << QStringList {R"(C:\Program Files\)", "next"};
    // Halving applies just to a run that meets a quote; at the end of the line all three stay.
    QTest::newRow("a line ending in backslashes keeps all of them")
        << QStringLiteral(R"(a dir\\\)") << QStringList {"a", R"(dir\\\)"};
    QTest::newRow("trailing backslashes inside an open quote are kept")
        << QStringLiteral(R"("a b\\)") << QStringList {R"(a b\\)"};

    // Quotes.
    QTest::newRow("quotes in the middle join with their neighbours")
        << QStringLiteral(R"(a"b c"d e)") << QStringList {"ab cd", "e"};
    // The doubled quote is literal and does not close, so the line ends while still inside quotes.
    QTest::newRow("a doubled quote as the last characters inside quotes gives a literal quote")
        << QStringLiteral(R"("a"")") << QStringList {R"(a")"};
    // The mark U+0301 joins the character before it, so the quote no longer counts as one. Quoting
    // does not open, and the later blank splits the line.
    QTest::newRow("a quote carrying a combining mark is an ordinary character")
        << QStringLiteral("\"\u0301a b") << QStringList {QStringLiteral("\"\u0301a"), "b"};
    QTest::newRow("a space carrying a combining mark does not separate")
        << QStringLiteral("a \u0301b") << QStringList {QStringLiteral("a \u0301b")};
    QTest::newRow("non-ASCII text passes unchanged") << QStringLiteral("-sprache=Deutsch \"Spielstand Über\"")
                                                     << QStringList {"-sprache=Deutsch", "Spielstand Über"};
}

void TestWindowsCommandLine::arguments()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    QCOMPARE(WindowsCommandLine::arguments(line), expected);
}

QUILLFERN_TEST_MAIN(TestWindowsCommandLine)
#include "TestWindowsCommandLine.moc"
