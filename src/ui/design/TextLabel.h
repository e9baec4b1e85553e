#pragma once

#include "ui/design/Palette.h"

#include <QLabel>

// Text of the design: always plain text (never rich text, whatever it contains), in a font of the
// typography table and a design colour that follows the appearance. Either it wraps onto as many
// lines as it needs, or it stays on one line and is cut with an ellipsis.
class TextLabel : public QLabel
{
    Q_OBJECT

public:
    enum class Lines { wrap, one };

    TextLabel(const QString& text, const QFont& font, DesignColor color, Lines lines = Lines::wrap,
        QWidget* parent = nullptr);

    // A tooltip that shows `text` as it is: Qt draws a tooltip that looks like markup as rich text,
    // so such a text is escaped into a paragraph that keeps its line breaks.
    static QString plainToolTip(const QString& text);

    void setColor(DesignColor color);
    DesignColor color() const { return m_color; }
    Lines lines() const { return m_lines; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColor();

    DesignColor m_color;
    Lines m_lines;
};
