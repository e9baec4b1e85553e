#pragma once

#include <QWidget>

// A hairline across the width (or height) it is given, in the separator colour at `opacity`.
class Divider : public QWidget
{
    Q_OBJECT

public:
    explicit Divider(double opacity = 1.0, Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    double lineOpacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity;
    Qt::Orientation m_orientation;
};
