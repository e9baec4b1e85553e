#pragma once

#include <QWidget>

class RepeatingPhase;

// A faint light band, a little over half as wide as the content, that sweeps across it from left
// to right every 1.5 s: the sign of a placeholder that is still loading. The band lies over the
// content and lets every click through. Whether it runs is decided when it is applied: inactive,
// or with reduce motion on at that moment, there is no band at all.
class Shimmer : public QWidget
{
    Q_OBJECT

public:
    // The band's position in widths: -1 at the start of a pass, 1 at its end.
    double x() const;
    bool isSweeping() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit Shimmer(QWidget* target);
    friend Shimmer* shimmering(QWidget* target, bool active);

    RepeatingPhase* m_pass;
};

// Applies the shimmer to `target` (replacing an earlier one) and returns it; returns nullptr and
// leaves the content unchanged when `active` is false or reduce motion is on.
Shimmer* shimmering(QWidget* target, bool active);
