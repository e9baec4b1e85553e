/*
 * Splits a command line in one forward pass over its grapheme clusters. The outer loop skips
 * separators and starts an argument; the inner loop measures the backslashes ahead, then lets the
 * character after them decide what they mean. Quote state lasts for one argument only.
 */
#include "engine/WindowsCommandLine.h"

#include <QTextBoundaryFinder>

namespace {

// The text as grapheme clusters.
QStringList characters(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        result.append(text.sliced(start, end - start));
        start = end;
    }
    return result;
}

bool isSeparator(const QString& c)
{
    return c == QLatin1String(" ") || c == QLatin1String("\t");
}

} // namespace

namespace WindowsCommandLine {

QStringList arguments(const QString& line)
{
    static const QString quote = QStringLiteral("\"");
    static const QString backslash = QStringLiteral("\\");

    const QStringList c = characters(line);
    const qsizetype n = c.size();
    QStringList result;
    qsizetype i = 0;
    while (true) {
        while (i < n && isSeparator(c[i]))
            ++i;
        if (i == n)
            break;

        QString argument;
        bool inQuotes = false;
        while (i < n) {
            if (!inQuotes && isSeparator(c[i]))
                break;
            qsizetype run = 0;
            while (i + run < n && c[i + run] == backslash)
                ++run;
            if (i + run == n) {
                argument += backslash.repeated(run);
                i = n;
                break;
            }
            if (c[i + run] == quote) {
                // Three backslashes and a quote give one backslash and a literal quote; two and a
                // quote give one backslash, and the quote opens or closes a group.
                argument += backslash.repeated(run / 2);
                if (run % 2 == 1) {
                    argument += quote;
                    i += run + 1;
                } else if (!inQuotes) {
                    inQuotes = true;
                    i += run + 1;
                } else if (i + run + 1 < n && c[i + run + 1] == quote) {
                    // Quoting stays on after the doubled quote, so "a""b c" is the single argument
                    // a"b c.
                    argument += quote;
                    i += run + 2;
                } else {
                    inQuotes = false;
                    i += run + 1;
                }
                continue;
            }
            argument += backslash.repeated(run);
            i += run;
            if (!inQuotes && isSeparator(c[i]))
                break;
            argument += c[i];
            ++i;
        }
        // Appended even when empty, which is how "" yields an argument.
        result.append(argument);
    }
    return result;
}

} // namespace WindowsCommandLine
