/*
 * Sets a symbol and a wrapping text side by side and passes later changes on to those two
 * children, which hold the values.
 */
#include "ui/design/IconLabel.h"

#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"

#include <QHBoxLayout>

// The symbol is sized in pixels. A font set in points reports a pixel size of -1 and is converted:
// 12 pt at 96 dpi gives 16.
IconLabel::IconLabel(const QString& symbol, const QString& text, const QFont& font, DesignColor color, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // A symbol stands beside text of the same pixel size.
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * logicalDpiY() / 72.0;
    m_symbol = new SymbolView(symbol, size, color, this);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    m_text = new TextLabel(text, font, color, TextLabel::Lines::wrap, this);
    row->addWidget(m_text, 1);
    setAccessibleName(text);
}

QString IconLabel::text() const
{
    return m_text->text();
}

void IconLabel::setText(const QString& text)
{
    m_text->setText(text);
    // The accessible name is a separate copy and has to change with the text.
    setAccessibleName(text);
}

QString IconLabel::symbol() const
{
    return m_symbol->symbolName();
}

void IconLabel::setSymbol(const QString& symbol)
{
    m_symbol->setSymbolName(symbol);
}
