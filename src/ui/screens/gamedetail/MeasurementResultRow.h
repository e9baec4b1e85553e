#pragma once

#include "planning/PlayMeasurement.h"

#include <QRectF>
#include <QWidget>

class AnimatedValue;

// One measured configuration of a game, as the measurement section lists it: its label (primary
// and with an "aktiv" badge when it is the configuration the game starts with now, secondary
// otherwise) and its median frame rate on one baseline, a bar whose length is the median against
// the best median of the list, and a line with the number of sessions and the slowest fifth.
// A new median glides the bar to its new length (at once with reduce motion on).
class MeasurementResultRow : public QWidget
{
    Q_OBJECT

public:
    MeasurementResultRow(const ConfigurationResult& result, double peak, bool active, QWidget* parent = nullptr);

    void setResult(const ConfigurationResult& result, double peak, bool active);

    const ConfigurationResult& result() const { return m_result; }
    bool isActive() const { return m_active; }
    // "58", the median as the row shows it.
    QString medianText() const;
    // "2 Sitzungen · schlechtestes Fünftel 48 B/s".
    QString sessionsText() const;

    // The bar's share of its track for a median against the peak: below 1 as it is, else 1. A
    // peak of 0 or less (nothing ran faster than standing still) gives no share at all.
    static double fraction(double median, double peak);
    // The track across the row and the filled part over it, as drawn now; the fill is never
    // shorter than 3 px, so a median of 0 still shows.
    QRectF trackRect() const;
    QRectF fillRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double headlineHeight() const;

    ConfigurationResult m_result;
    bool m_active;
    AnimatedValue* m_fraction;
};
