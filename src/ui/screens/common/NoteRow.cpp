/*
 * Lays out a remark as a narrow symbol beside a wrapping MarkdownText. The kind picks symbol and
 * colours once, in the constructor; afterwards only the text changes, through setText. m_text
 * keeps the string with its marks, while shownText asks the label for the stripped one.
 */
#include "ui/screens/common/NoteRow.h"

#include "ui/design/Symbols.h"
#include "ui/design/Typography.h"
#include "ui/screens/common/MarkdownText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

DesignColor symbolColor(NoteRow::Kind kind)
{
    switch (kind) {
    case NoteRow::Kind::win:
        return Palette::ok;
    case NoteRow::Kind::info:
        return Foreground::secondary;
    case NoteRow::Kind::warning:
        return Palette::warn;
    }
    // Reached only by a value outside the listed kinds; leaving out a default label lets the
    // compiler warn when a new kind is not handled above.
    return Foreground::secondary;
}

} // namespace

NoteRow::NoteRow(Kind kind, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_text(text)
{
    setObjectName(QStringLiteral("noteRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);

    auto* symbolColumn = new QVBoxLayout;
    symbolColumn->setContentsMargins(0, 1, 0, 0); // 1.5 above, as near as whole pixels go
    symbolColumn->setSpacing(0);
    auto* symbolView = new SymbolView(symbol(kind), 11.5, symbolColor(kind), this);
    symbolView->setObjectName(QStringLiteral("noteSymbol"));
    symbolView->setFixedWidth(14);
    symbolColumn->addWidget(symbolView, 0, Qt::AlignHCenter);
    // The stretch takes the spare height, which holds the symbol at the top when the text wraps.
    symbolColumn->addStretch(1);
    row->addLayout(symbolColumn);

    // Information is quiet in text and symbol alike; the other kinds keep primary text and colour
    // the symbol only.
    m_label = new MarkdownText(text, Typography::font(TextStyle::caption),
        kind == Kind::info ? Foreground::secondary : Foreground::primary, this);
    m_label->setObjectName(QStringLiteral("noteText"));
    row->addWidget(m_label, 1);
}

void NoteRow::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_label->setMarkdown(text);
}

QString NoteRow::shownText() const
{
    return m_label->plainText();
}

QString NoteRow::symbol(Kind kind)
{
    switch (kind) {
    case Kind::win:
        return QStringLiteral("arrow.up.forward.circle.fill");
    case Kind::info:
        return QStringLiteral("info.circle");
    case Kind::warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    }
    return QStringLiteral("info.circle");
}
