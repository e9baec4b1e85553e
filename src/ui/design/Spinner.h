#pragma once

#include "ui/design/Palette.h"

#include <QWidget>

class RepeatingPhase;

// A small activity mark without a value: three quarters of a ring in the secondary text colour
// (or a colour of the caller's, as on a filled button), turning once a second. With reduce motion
// on it stands still.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    explicit Spinner(double size, QWidget* parent = nullptr);

    bool isAnimating() const;
    void setColor(DesignColor color);
    DesignColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    DesignColor m_color = Foreground::secondary;
    RepeatingPhase* m_turn;
};
