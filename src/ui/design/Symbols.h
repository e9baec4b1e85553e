#pragma once

#include "ui/design/Palette.h"

#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;

// Symbols are drawn from the Material Icons font by ligature name. The screens name them with the
// symbol names of the design ("gamecontroller", "xmark.octagon.fill", "cpu"); one table maps each
// to its Material glyph. A name outside the table draws a neutral glyph; a name is only ever a key
// of that table, never a file or a path.
namespace Symbols {

const QString& fontFamily();
// Where Debian's package of the font keeps its plain TrueType file.
const QString& trueTypeFile();

bool isKnown(const QString& symbol);
// The Material ligature for a symbol name; the neutral glyph's for an unknown one.
QString materialName(const QString& symbol);
// Every symbol name of the table.
QStringList knownSymbols();

// A symbol is set as if it were text of `size` pixels: its glyph box is a little larger than
// the text size, as a symbol next to text of that size is.
double boxSize(double size);
QFont font(double size);

// Draws the symbol centred in `box`.
void draw(QPainter& painter, const QRectF& box, const QString& symbol, double size, const QColor& color);

} // namespace Symbols

// A symbol as a widget of its own. It keeps the design's symbol name, so tests can ask which
// symbol is shown.
class SymbolView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString symbolName READ symbolName WRITE setSymbolName)

public:
    SymbolView(const QString& symbol, double size, DesignColor color, QWidget* parent = nullptr);

    QString symbolName() const { return m_symbol; }
    void setSymbolName(const QString& symbol);
    void setColor(DesignColor color);
    DesignColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    double m_size;
    DesignColor m_color;
};
