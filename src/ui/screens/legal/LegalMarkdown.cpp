/*
 * Parses a small subset of Markdown into blocks of styled runs and writes them into a text
 * document. render splits the text at blank lines, joins the lines of a block into one string and
 * takes it either as a heading or as inline text, which InlineParser breaks into runs. fill and
 * plainText both consume the resulting blocks. Markup that is not closed or not recognised stays
 * in the text as written, so parsing has no failure case.
 */
#include "ui/screens/legal/LegalMarkdown.h"

#include "ui/design/Typography.h"

#include <QTextCursor>
#include <QTextDocument>

namespace LegalMarkdown {

namespace {

// Spaces, tabs and the other Unicode space separators.
bool isSpace(QChar c)
{
    // A tab belongs to the control characters and not to the space separators, so it needs its own
    // test.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// U+2028 counts as a break on input, while joinLines uses the same character on output for a
// forced line break inside a block.
bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\v') || c == QLatin1Char('\f') || c == QLatin1Char('\r')
        || c == QChar(0x0085) || c == QChar(0x2028) || c == QChar(0x2029);
}

// The predicate decides what is stripped, so one function serves both spaces alone and spaces with
// breaks. If everything is stripped, begin meets end and the result is empty.
QString trimmed(const QString& text, bool (*strip)(QChar))
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(text[begin]))
        ++begin;
    while (end > begin && strip(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool isSpaceOrBreak(QChar c)
{
    return isSpace(c) || isLineBreak(c);
}

// The lines of a block; CR LF counts as one break, empty lines are dropped.
QStringList linesOf(const QString& block)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < block.size(); ++i) {
        const QChar c = block[i];
        if (!isLineBreak(c)) {
            current += c;
            continue;
        }
        // Skipping the LF keeps the pair together as one break.
        if (c == QLatin1Char('\r') && i + 1 < block.size() && block[i + 1] == QLatin1Char('\n'))
            ++i;
        if (!current.isEmpty())
            lines.append(current);
        current.clear();
    }
    // The last line usually has no break after it and would be lost without this.
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

// Two spaces at the end of a line force a break; otherwise lines are joined by a space. "a  " and
// "b" give "a", a line separator and "b". The test reads the untrimmed previous line, because
// trimming removes the very spaces it looks for.
QString joinLines(const QStringList& lines)
{
    QString joined;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += lines[i - 1].endsWith(QStringLiteral("  ")) ? QChar(QChar::LineSeparator) : QLatin1Char(' ');
        joined += trimmed(lines[i], isSpace);
    }
    return joined;
}

bool isAsciiPunctuation(QChar c)
{
    return QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").contains(c);
}

// A recursive scanner over index ranges of one string. parseRange walks from left to right, and
// for a link label or emphasised text it calls itself on the inner range with the adjusted style.
// The helpers look ahead for closing marks and do not move the scan position.
class InlineParser
{
public:
    explicit InlineParser(const QString& text)
        : m_text(text)
    {
    }

    QList<Run> parse() { return parseRange(0, m_text.size(), Run {}); }

private:
    // Appends text in the given style, merging with the previous run of the same style.
    static void append(QList<Run>& runs, const QString& text, const Run& style)
    {
        // Dropping empty text here means that no run in the result is empty.
        if (text.isEmpty())
            return;
        if (!runs.isEmpty()) {
            Run& last = runs.last();
            // The comparison has to cover all style fields; one left out would let differently
            // styled text melt into a single run.
            if (last.bold == style.bold && last.italic == style.italic && last.strikethrough == style.strikethrough
                && last.code == style.code) {
                last.text += text;
                return;
            }
        }
        Run run = style;
        run.text = text;
        runs.append(run);
    }

    static void append(QList<Run>& runs, const QList<Run>& more)
    {
        for (const Run& run : more)
            append(runs, run.text, run);
    }

    // Counting stops at `end`, so a nested range does not take in delimiters that belong to the
    // text around it.
    qsizetype runLength(qsizetype at, QChar c, qsizetype end) const
    {
        qsizetype n = 0;
        while (at + n < end && m_text[at + n] == c)
            ++n;
        return n;
    }

    // The end of a code span that opened with `ticks` backticks at `from`, or -1.
    qsizetype codeClose(qsizetype from, qsizetype ticks, qsizetype end) const
    {
        for (qsizetype i = from; i < end;) {
            if (m_text[i] == QLatin1Char('`')) {
                const qsizetype n = runLength(i, QLatin1Char('`'), end);
                // The lengths must match exactly. A shorter or longer run is content and is
                // skipped whole, which lets a span opened with two backticks contain a single one.
                if (n == ticks)
                    return i;
                i += n;
            } else {
                ++i;
            }
        }
        return -1;
    }

    // The closing delimiter run of `length` characters `c` for an opener ending at `from`: not
    // preceded by a space, and for underscores not followed by a letter or digit. -1 when none.
    qsizetype emphasisClose(qsizetype from, QChar c, qsizetype length, qsizetype end) const
    {
        for (qsizetype i = from; i < end; ++i) {
            const QChar here = m_text[i];
            // An escaped character cannot close anything, so it is skipped together with its
            // backslash.
            if (here == QLatin1Char('\\')) {
                ++i;
                continue;
            }
            if (here == QLatin1Char('`')) {
                const qsizetype ticks = runLength(i, here, end);
                const qsizetype close = codeClose(i + ticks, ticks, end);
                // A delimiter inside a code span is plain text, so the search jumps over the whole
                // span. The index stops one short because the loop adds one: a close at 5 with 2
                // ticks gives 6, and the search goes on at 7.
                if (close >= 0)
                    i = close + ticks - 1;
                else
                    i += ticks - 1;
                continue;
            }
            if (here != c)
                continue;
            const qsizetype n = runLength(i, c, end);
            // The run must have exactly the opener's length. In "*a **b** c*" the double stars are
            // passed over and the last single star closes. Requiring i > from rules out empty
            // emphasis.
            if (n == length && i > from && !m_text[i - 1].isSpace()) {
                const bool intraword = i + n < end && m_text[i + n].isLetterOrNumber();
                if (c != QLatin1Char('_') || !intraword)
                    return i;
            }
            i += n - 1;
        }
        return -1;
    }

    // For "[label](address)" starting at `open`: the label's end and the whole link's end.
    bool link(qsizetype open, qsizetype end, qsizetype* labelEnd, qsizetype* linkEnd, QString* address) const
    {
        int depth = 0;
        qsizetype i = open + 1;
        for (; i < end; ++i) {
            const QChar c = m_text[i];
            if (c == QLatin1Char('\\')) {
                ++i;
            } else if (c == QLatin1Char('[')) {
                ++depth;
            } else if (c == QLatin1Char(']')) {
                // Nested brackets are counted so that the label ends at its own bracket: in "[a
                // [b] c](x)" the first "]" brings the depth back from 1 to 0 and the second one
                // ends the label.
                if (depth == 0)
                    break;
                --depth;
            }
        }
        if (i >= end || i + 1 >= end || m_text[i + 1] != QLatin1Char('('))
            return false;
        const qsizetype close = m_text.indexOf(QLatin1Char(')'), i + 2);
        if (close < 0 || close >= end)
            return false;
        const QString target = m_text.mid(i + 2, close - i - 2).trimmed();
        // A target with a space or line break in it is not accepted as an address, and the bracket
        // then stays ordinary text.
        if (target.contains(QLatin1Char(' ')) || target.contains(QChar(QChar::LineSeparator)))
            return false;
        *labelEnd = i;
        *linkEnd = close + 1;
        *address = target;
        // The results are written only on success. For "[a](b)" opening at 0, the label ends at 2
        // and the link at 6, one past the closing parenthesis.
        return true;
    }

    QList<Run> parseRange(qsizetype begin, qsizetype end, const Run& style)
    {
        QList<Run> runs;
        QString pending;
        // Plain characters collect in `pending` and must be flushed before a run from another
        // source is appended, or the text would come out in the wrong order.
        auto flush = [&] {
            append(runs, pending, style);
            pending.clear();
        };
        for (qsizetype i = begin; i < end;) {
            const QChar c = m_text[i];
            // Only punctuation can be escaped; before any other character the backslash itself is
            // kept.
            if (c == QLatin1Char('\\') && i + 1 < end && isAsciiPunctuation(m_text[i + 1])) {
                pending += m_text[i + 1];
                i += 2;
                continue;
            }
            if (c == QLatin1Char('`')) {
                const qsizetype ticks = runLength(i, c, end);
                const qsizetype close = codeClose(i + ticks, ticks, end);
                if (close < 0) {
                    // The whole unclosed run is taken as text, so the scan does not try again with
                    // fewer backticks.
                    pending += m_text.mid(i, ticks);
                    i += ticks;
                    continue;
                }
                QString code = m_text.mid(i + ticks, close - i - ticks);
                // One space on either side is padding that allows code to begin or end with a
                // backtick: "`` `a` ``" yields "`a`". Code made of spaces alone is left as it is.
                if (code.size() >= 2 && code.startsWith(QLatin1Char(' ')) && code.endsWith(QLatin1Char(' '))
                    && !code.trimmed().isEmpty())
                    code = code.mid(1, code.size() - 2);
                flush();
                Run codeStyle = style;
                codeStyle.code = true;
                append(runs, code, codeStyle);
                i = close + ticks;
                continue;
            }
            if (c == QLatin1Char('[')) {
                qsizetype labelEnd = 0;
                qsizetype linkEnd = 0;
                QString address;
                if (link(i, end, &labelEnd, &linkEnd, &address)) {
                    flush();
                    const QList<Run> label = parseRange(i + 1, labelEnd, style);
                    append(runs, label);
                    QString shown;
                    for (const Run& run : label)
                        shown += run.text;
                    // The address stays readable, but nothing can be opened from it.
                    if (!address.isEmpty() && address != shown)
                        append(runs, QStringLiteral(" (") + address + QLatin1Char(')'), style);
                    i = linkEnd;
                    continue;
                }
            }
            if (c == QLatin1Char('<')) {
                const qsizetype close = m_text.indexOf(QLatin1Char('>'), i + 1);
                if (close > i + 1 && close < end) {
                    const QString inner = m_text.mid(i + 1, close - i - 1);
                    const bool autolink
                        = (inner.startsWith(QStringLiteral("http://")) || inner.startsWith(QStringLiteral("https://"))
                              || inner.startsWith(QStringLiteral("mailto:")))
                        && !inner.contains(QLatin1Char(' '));
                    if (autolink) {
                        // The angle brackets go, and so do the seven characters of "mailto:",
                        // which leaves the bare mail address.
                        pending += inner.startsWith(QStringLiteral("mailto:")) ? inner.mid(7) : inner;
                        i = close + 1;
                        continue;
                    }
                }
            }
            if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~')) {
                const qsizetype n = runLength(i, c, end);
                const bool tilde = c == QLatin1Char('~');
                // Two marks mean bold and one means italic, while a strikethrough needs exactly
                // two tildes. For "**a**" the length is 2, the close is found at 3, the inner
                // range is 2 to 3 and the scan goes on at 5.
                const qsizetype length = tilde ? 2 : std::min<qsizetype>(n, 2);
                const bool opensWord = i + length < end && !m_text[i + length].isSpace();
                // An underscore after a letter or digit does not open emphasis, so names such as
                // "snake_case_name" stay intact. The start of a nested range counts as the start
                // of a word.
                const bool intraword = c == QLatin1Char('_') && i > begin && m_text[i - 1].isLetterOrNumber();
                if ((!tilde || n == 2) && opensWord && !intraword) {
                    const qsizetype close = emphasisClose(i + length, c, length, end);
                    if (close >= 0) {
                        flush();
                        Run inner = style;
                        if (tilde)
                            inner.strikethrough = true;
                        else if (length == 2)
                            inner.bold = true;
                        else
                            inner.italic = true;
                        // The inner range is parsed with the combined style, so bold text inside
                        // italic text carries both flags.
                        append(runs, parseRange(i + length, close, inner));
                        i = close + length;
                        continue;
                    }
                }
                pending += m_text.mid(i, n);
                i += n;
                continue;
            }
            pending += c;
            ++i;
        }
        flush();
        return runs;
    }

    // A reference and not a copy: the string must outlive the parser, as it does in parseInline.
    const QString& m_text;
};

} // namespace

QString Block::text() const
{
    QString all;
    for (const Run& run : runs)
        all += run.text;
    return all;
}

QList<Run> parseInline(const QString& text)
{
    return InlineParser(text).parse();
}

QList<Block> render(const QString& markdown)
{
    QList<Block> blocks;
    // Three or more line feeds leave a stray break or an empty piece behind; trimming removes the
    // one and the check below drops the other.
    for (const QString& raw : markdown.split(QStringLiteral("\n\n"))) {
        const QString block = trimmed(raw, isSpaceOrBreak);
        if (block.isEmpty())
            continue;
        const QString joined = joinLines(linesOf(block));
        Block out;
        // The whole block becomes the heading, because its lines are already joined: "## A"
        // followed by "B" gives level 2 and the text "A B". No space is required after the marks.
        if (joined.startsWith(QLatin1Char('#'))) {
            qsizetype level = 0;
            while (level < joined.size() && joined[level] == QLatin1Char('#'))
                ++level;
            out.headingLevel = int(level);
            const QString heading = trimmed(joined.mid(level), isSpace);
            // Heading text skips the inline parser, so marks inside it stay visible. A block of
            // marks alone is kept without runs.
            if (!heading.isEmpty())
                out.runs.append(Run {heading});
        } else {
            out.runs = parseInline(joined);
        }
        blocks.append(out);
    }
    return blocks;
}

// Ends a block with the same two line feeds as fill, so both give the text the same structure.
QString plainText(const QList<Block>& blocks)
{
    QString text;
    for (const Block& block : blocks)
        text += block.text() + QStringLiteral("\n\n");
    return text;
}

void fill(QTextDocument* document, const QList<Block>& blocks)
{
    // Clearing first lets a document be filled again without keeping its earlier content.
    document->clear();
    QTextCursor cursor(document);
    const QFont body = Typography::font(TextStyle::body);
    for (const Block& block : blocks) {
        QFont base = body;
        if (block.headingLevel == 1)
            base = Typography::system(Typography::face(TextStyle::title2).size, QFont::Bold);
        else if (block.headingLevel >= 2)
            base = Typography::system(Typography::face(TextStyle::headline).size, QFont::DemiBold);
        // Run styles are laid over the block's base font, so a run changes only what it sets
        // itself. Code replaces the base with a monospaced font one size smaller than the body.
        for (const Run& run : block.runs) {
            QFont font = run.code ? Typography::monospaced(Typography::face(TextStyle::body).size - 1) : base;
            if (run.bold)
                font.setWeight(QFont::Bold);
            if (run.italic)
                font.setItalic(true);
            if (run.strikethrough)
                font.setStrikeOut(true);
            QTextCharFormat format;
            format.setFont(font);
            cursor.insertText(run.text, format);
        }
        QTextCharFormat blank;
        // The gap gets the body font explicitly, so the empty line after a heading does not take
        // on the heading's larger size.
        blank.setFont(body);
        cursor.insertText(QStringLiteral("\n\n"), blank);
    }
}

} // namespace LegalMarkdown
