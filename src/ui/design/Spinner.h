#pragma once

#include <QWidget>

class RepeatingPhase;

// A small progress indicator without a value: an arc that turns once a second on a faint ring.
// With reduce motion on, the arc stands still.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    explicit Spinner(double size, QWidget* parent = nullptr);

    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    RepeatingPhase* m_turn;
};
