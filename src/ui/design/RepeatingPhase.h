#pragma once

#include "ui/design/Motion.h"

#include <QObject>
#include <QPointer>

class QVariantAnimation;
class QWidget;

// A phase from 0 to 1 that repeats forever, for pulsing rings, progress sweeps and moving marks.
// It runs only while its widget is on screen and wanted (setWanted); it is started when the widget
// comes on screen or becomes wanted, and only if reduce motion is off at that moment. Each start
// begins again at 0. While the widget's window is minimised or not exposed (the window system
// reports it covered) the phase holds still and costs nothing; it goes on when the window shows
// again. The phase follows the design's timing curve; with `reverses`, every other
// pass runs back from 1 to 0.
class RepeatingPhase : public QObject
{
    Q_OBJECT

public:
    RepeatingPhase(QWidget* owner, double secondsPerPass, Motion::Animation::Kind curve, bool reverses = false);

    // The eased phase the owner draws.
    double phase() const { return m_phase; }
    bool isRunning() const;

    void setWanted(bool wanted);
    bool isWanted() const { return m_wanted; }
    // Starts again from 0 when the conditions allow (a state that re-enters its animated form).
    void restart();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stop();
    // Holds the phase while the window is out of sight and lets it go on when it shows again.
    void followWindow();
    void watchWindow();

    QPointer<QWidget> m_owner;
    Motion::Animation m_pass;
    bool m_reverses;
    bool m_wanted = true;
    double m_phase = 0;
    QVariantAnimation* m_clock;
    QPointer<QObject> m_watchedTop;
    QPointer<QObject> m_watchedHandle;
};
