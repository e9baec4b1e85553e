#pragma once

#include <QRectF>
#include <QWidget>

// Why an overlay can keep the screen black: the box in which the game draws a picture, an
// octagonal stop sign labelled "Overlay" in the bad colour, and the dark box of the screen that
// stays black.
class BlackScreenDrawing : public QWidget
{
    Q_OBJECT

public:
    explicit BlackScreenDrawing(QWidget* parent = nullptr);

    struct Geometry {
        QRectF gameScreen; // the picture area of the left box
        QRectF stop; // the stop sign with its two texts, at its natural width
        QRectF screenScreen; // the picture area of the right box
    };
    Geometry geometry(const QSizeF& size) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
