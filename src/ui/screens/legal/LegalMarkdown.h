#pragma once

#include <QList>
#include <QString>

class QTextDocument;

// The renderer of the legal texts: a small subset of Markdown turned into styled text by our own
// rules, never into markup. The file's text cannot add anything but bold, italic, struck-through
// and code type; a link shows its text and its address as plain text, nothing opens from it.
//
// Blocks are separated by two line feeds in a row. Each block is trimmed; an empty one adds
// nothing. Its lines (split at every kind of line break, empty lines dropped) are trimmed of
// spaces and joined with one space, or with a line break where the earlier line ended in two
// spaces. A block whose joined text starts with "#" is a heading of as many levels as it has
// leading number signs, its text shown literally; any other block is a paragraph of inline
// Markdown. Every block is followed by a blank line.
namespace LegalMarkdown {

struct Run {
    QString text; // may hold line breaks (U+2028) from a two-space line end
    bool bold = false;
    bool italic = false;
    bool strikethrough = false;
    bool code = false;

    bool operator==(const Run&) const = default;
};

struct Block {
    // 0 for a paragraph, else the heading's level (1 and up).
    int headingLevel = 0;
    QList<Run> runs;

    QString text() const;
    bool operator==(const Block&) const = default;
};

QList<Block> render(const QString& markdown);

// Inline Markdown of one paragraph; delimiters without a partner stay as they are.
QList<Run> parseInline(const QString& text);

// The blocks as plain text, each followed by a blank line: what the reader sees, without styles.
QString plainText(const QList<Block>& blocks);

// Fills `document` with the blocks: paragraphs in the body style, level-1 headings in the title-2
// style in bold, deeper ones in the headline style in semibold.
void fill(QTextDocument* document, const QList<Block>& blocks);

} // namespace LegalMarkdown
