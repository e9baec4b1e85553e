#pragma once

#include "ui/design/Palette.h"

#include <QWidget>

// A 1-pixel rule that separates two parts of a panel: horizontal (as wide as it is given) or
// vertical (as tall as it is given), in a design colour that follows the appearance.
class Hairline : public QWidget
{
    Q_OBJECT

public:
    explicit Hairline(Qt::Orientation orientation = Qt::Horizontal, DesignColor color = Palette::lineStrong,
        QWidget* parent = nullptr);

    DesignColor color() const { return m_color; }

    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DesignColor m_color;
};
