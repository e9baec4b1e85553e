#pragma once

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

// A row that centres one widget horizontally: as wide as the widget may be (its maximum width),
// never wider than the row. Use it instead of an alignment flag in a vertical layout for wrapping
// text: a vertical box asks an aligned item for its height at the box's full width and then gives
// it less, so wrapped lines would be cut off.
inline QHBoxLayout* centred(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(widget, 100);
    row->addStretch(1);
    return row;
}

// A column of at most `maxWidth` pixels, centred in `content` inside `margins`; returns the column's
// layout, whose widget (parentWidget()) the column's children belong to.
inline QVBoxLayout* centredColumn(QWidget* content, int maxWidth, QMargins margins, int spacing)
{
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(margins);
    auto* holder = new QWidget(content);
    holder->setMaximumWidth(maxWidth);
    centring->addStretch(0);
    centring->addWidget(holder, 1);
    centring->addStretch(0);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}
