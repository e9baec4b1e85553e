#pragma once

#include "ui/design/Palette.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QWidget>

class AnimatedValue;

// Labelled horizontal bars that compare a few values, top to bottom in the given order: the label
// (58 px, trailing), a bar whose length is the row's value relative to the largest value of all
// rows (at least 6 px, so even 0 shows), and the display text (74 px). Highlighted rows, the ones
// the comparison is about, have semibold primary texts and a gradient bar. Changed values glide to
// their new lengths (at once with reduce motion on).
class ComparisonBars : public QWidget
{
    Q_OBJECT

public:
    struct Row {
        QString id;
        QString label;
        double value = 0;
        QString display;
        bool highlighted = false;
    };

    ComparisonBars(QList<Row> rows, DesignColor color, QWidget* parent = nullptr);

    void setRows(QList<Row> rows);
    QList<Row> rows() const { return m_rows; }

    // The largest value of all rows but at least 0.001; 1 when there are no rows. Values that are
    // not numbers count as 0.
    static double maximum(const QList<Row>& rows);
    // A bar's width on a track `trackWidth` wide.
    static double barWidth(double value, double maximum, double trackWidth);

    // The track and the bar of row `index`, as drawn now.
    QRectF trackRect(int index) const;
    QRectF barRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double rowHeight() const;
    double shownFraction(int index) const;

    QList<Row> m_rows;
    DesignColor m_color;
    // Per row id, the bar's length as a share of the track, animated between values.
    QHash<QString, AnimatedValue*> m_fractions;
};
