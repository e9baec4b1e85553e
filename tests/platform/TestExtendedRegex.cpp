/*
 * Tests ExtendedRegex::escape by handing its result to the C library's POSIX regex functions and
 * seeing what it matches. Each data row pairs a text with a lookalike that the unescaped text
 * would match as a pattern. The test first proves that the lookalike is a real trap, then that
 * escaping closes it.
 */
#include "support/TestMain.h"

#include "platform/ExtendedRegex.h"

#include <regex.h>

namespace {

// Whether the POSIX extended regular expression `pattern` (as pgrep compiles it) matches `text`.
// -1 when the pattern does not compile.
int matches(const QString& pattern, const QString& text)
{
    regex_t compiled;
    // REG_NOSUB asks only for yes or no, so regexec gets no match slots. After a failed regcomp
    // there is nothing to free. A result of -1 differs from both 0 and 1, so a pattern that does
    // not compile fails every comparison.
    if (regcomp(&compiled, pattern.toUtf8().constData(), REG_EXTENDED | REG_NOSUB) != 0)
        return -1;
    const int result = regexec(&compiled, text.toUtf8().constData(), 0, nullptr, 0) == 0 ? 1 : 0;
    regfree(&compiled);
    return result;
}

} // namespace

class TestExtendedRegex : public QObject
{
    Q_OBJECT

private slots:
    void escapedTextMatchesOnlyItself_data();
    void escapedTextMatchesOnlyItself();
    void ordinaryCharactersStayAsTheyAre();
};

void TestExtendedRegex::escapedTextMatchesOnlyItself_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lookalike"); // what the raw text as a pattern also matches

    QTest::newRow("a dot matches only a dot") << QStringLiteral("game.exe") << QStringLiteral("gameXexe");
    // Unescaped, the parentheses only group and the brackets stand for one character, here the v.
    QTest::newRow("parentheses and brackets are literal")
        << QStringLiteral("Game (x64) [v1.2].exe") << QStringLiteral("Game x64 v.exe");
    // Unescaped, a+ takes "aa", b* takes "b", c? takes "c" and the dot takes "X".
    QTest::newRow("repetition marks are literal") << QStringLiteral("a+b*c?.exe") << QStringLiteral("aabcXexe");
    QTest::newRow("braces are literal") << QStringLiteral("x{2}.exe") << QStringLiteral("xx.exe");
    QTest::newRow("anchors and alternation are literal") << QStringLiteral("^a|b$") << QStringLiteral("b");
    // The GNU regex reads \S as any character but white space and \s as white space, hence the gap
    // before "team" in the lookalike.
    QTest::newRow("backslashes of Windows paths are literal") << QStringLiteral(
        "C:\\Program Files (x86)\\Steam\\steam.exe") << QStringLiteral("C:Program Files x86Steam team.exe");
}

void TestExtendedRegex::escapedTextMatchesOnlyItself()
{
    QFETCH(QString, text);
    QFETCH(QString, lookalike);

    // The raw text as a pattern matches its lookalike; the escaped one matches only the text.
    QCOMPARE(matches(QStringLiteral("^") + text + QStringLiteral("$"), lookalike), 1);
    const QString pattern = ExtendedRegex::escape(text);
    QCOMPARE(matches(pattern, text), 1);
    QCOMPARE(matches(QStringLiteral("^") + pattern + QStringLiteral("$"), text), 1);
    QCOMPARE(matches(QStringLiteral("^") + pattern + QStringLiteral("$"), lookalike), 0);
    // The text is also found inside a longer one, so escape must add no anchors.
    QCOMPARE(matches(pattern, QStringLiteral("vor ") + text + QStringLiteral(" nach")), 1);
}

void TestExtendedRegex::ordinaryCharactersStayAsTheyAre()
{
    QCOMPARE(ExtendedRegex::escape(QStringLiteral("Spiel-Übung_1 2,3/4")), QStringLiteral("Spiel-Übung_1 2,3/4"));
    // Each special character gains one backslash: the dot becomes \. and the backslash is doubled.
    QCOMPARE(ExtendedRegex::escape(QStringLiteral("a.b\\c")), QStringLiteral("a\\.b\\\\c"));
}

QUILLFERN_TEST_MAIN(TestExtendedRegex)
#include "TestExtendedRegex.moc"
