#pragma once

#include <QWidget>

// A faint light band, a little over half as wide as the content, that sweeps across it from left
// to right every 1.5 s: the sign of a placeholder that is still loading. The band lies over the
// content and lets every click through. Whether it runs is decided when it is applied: inactive,
// or with reduce motion on at that moment, there is no band at all.
//
// A library page can hold dozens of loading placeholders at once, so every band follows one clock
// shared by all of them, at a modest frame rate, and each frame repaints only the strip the band
// left and entered. The clock stands still while no band is on screen in a window that shows:
// bands of hidden widgets, of a minimised window or of one the window system reports covered
// neither move nor cost anything.
class Shimmer : public QWidget
{
    Q_OBJECT

public:
    // The band's position in widths: -1 at the start of a pass, 1 at its end.
    double x() const { return m_x; }
    // The band moves: the shimmer is on screen in a window that shows.
    bool isSweeping() const;

    // Frames per second of the shared clock.
    static constexpr int framesPerSecond = 20;
    // The shared clock runs: some band is on screen in a window that shows.
    static bool clockRuns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    explicit Shimmer(QWidget* target);
    ~Shimmer() override;
    friend Shimmer* shimmering(QWidget* target, bool active);
    friend class ShimmerClock;

    // The strip the band covers at position `x`, in the shimmer's coordinates.
    QRect band(double x) const;
    // One frame of the shared clock: `seconds` on its monotonic time.
    void advance(double seconds);
    // On screen in a window that shows.
    bool isLive() const;

    double m_x = -1.0;
    // The clock's time when this band's sweep began; negative until its first frame.
    double m_start = -1.0;
};

// Applies the shimmer to `target` (replacing an earlier one) and returns it; returns nullptr and
// leaves the content unchanged when `active` is false or reduce motion is on.
Shimmer* shimmering(QWidget* target, bool active);
