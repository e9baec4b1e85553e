#pragma once

#include <QWidget>

// A progress bar with a value: an accent capsule over a hairline track, 4 px high, filled to the
// fraction (0 to 1) of its width.
class ProgressLine : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressLine(QWidget* parent = nullptr);

    double fraction() const { return m_fraction; }
    // Kept within 0 and 1.
    void setFraction(double fraction);

    QSize sizeHint() const override { return {200, 4}; }
    QSize minimumSizeHint() const override { return {0, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction = 0;
};
