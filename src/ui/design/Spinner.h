#pragma once

#include <QWidget>

class RepeatingPhase;

// A small activity mark without a value: three quarters of a ring in the secondary text colour,
// turning once a second. With reduce motion on it stands still.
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
