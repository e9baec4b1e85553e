#pragma once

#include "ui/design/DesignSystem.h"

#include <QWidget>

class QPainter;

// The rim light of raised panels and pictures: a 1-pixel inside border whose gradient catches
// light on the top edge in the dark appearance and darkens towards the bottom edge in the light
// one.
namespace Depth {

void paintRim(QPainter& painter, const QRectF& rect, double radius, double strength, Scheme scheme);

// The rim as an overlay widget over another (the artwork view, banners): it follows its parent's
// size, lets every click through and repaints with the appearance.
class RimShape : public QWidget
{
    Q_OBJECT

public:
    RimShape(double radius, double strength, QWidget* parent);

    double radius() const { return m_radius; }
    double strength() const { return m_strength; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    double m_strength;
};

} // namespace Depth
