#pragma once

#include "ui/design/Palette.h"

#include <QStringList>
#include <QWidget>

// A plain text that wraps onto as many lines as it needs, with extra space between its lines,
// aligned left or centred. Never interprets markup. A hyphen that stands for a word part left out
// ("Windows-Programme und -Spiele") stays with the word it begins: no line ends on it.
class LeadingText : public QWidget
{
    Q_OBJECT

public:
    LeadingText(const QString& text, const QFont& font, DesignColor color, double extraLineSpacing,
        Qt::Alignment alignment = Qt::AlignLeft, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The text's lines as they are drawn at `width`.
    QStringList linesAt(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out at `width`; returns the height and, when asked, draws it and collects
    // the lines.
    double layOut(double width, QPainter* painter, QStringList* lines = nullptr) const;

    QString m_text;
    QFont m_font;
    DesignColor m_color;
    double m_extra;
    Qt::Alignment m_alignment;
};
