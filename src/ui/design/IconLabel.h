#pragma once

#include "ui/design/Palette.h"

#include <QFont>
#include <QWidget>

class SymbolView;
class TextLabel;

// A label: a symbol before a text, both in one font and colour; the text wraps under itself while
// the symbol stays beside its first line.
class IconLabel : public QWidget
{
    Q_OBJECT

public:
    IconLabel(
        const QString& symbol, const QString& text, const QFont& font, DesignColor color, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString symbol() const;
    void setSymbol(const QString& symbol);

    SymbolView* symbolView() const { return m_symbol; }
    TextLabel* textLabel() const { return m_text; }

private:
    SymbolView* m_symbol;
    TextLabel* m_text;
};
