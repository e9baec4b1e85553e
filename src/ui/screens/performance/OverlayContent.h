#pragma once

#include "planning/Bottleneck.h"
#include "planning/PerformanceMonitor.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class Sparkline;
class TextLabel;

// What the floating overlay panel shows: the mark and the verdict on what limits the game, the GPU
// load of the last minute as a filled line, and four figures (GPU load, watts, busy cores, GPU
// memory). Always dark, on a translucent black rounded plate, whatever the window's appearance.
// It follows the play-session monitor: every published sample redraws it.
//
// Dragging it by its background moves its window (through the window system where it can, so
// that it also works where a window cannot place itself).
class OverlayContent : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize panelSize {236, 130};

    explicit OverlayContent(QWidget* parent = nullptr);

    // "GPU am Limit", "CPU am Limit", "Ausgeglichen", "Reserven frei"; empty without a verdict.
    static QString verdict(std::optional<Bottleneck> bottleneck);
    // The four figures of a sample, in order: "87 %", "31", "1.5", "2.0 GB". A figure the machine
    // does not report (no GPU statistics, no power reading) reads "–".
    static QStringList figures(const PerformanceMonitor::Sample& sample);
    // The sample's power draw; none when the machine reported no power (a reading of 0).
    static std::optional<double> measuredWatts(const PerformanceMonitor::Sample& sample);

    TextLabel* verdictLabel() const { return m_verdict; }
    QList<TextLabel*> figureLabels() const { return m_figures; }
    Sparkline* sparkline() const { return m_sparkline; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow();

    TextLabel* m_verdict;
    Sparkline* m_sparkline;
    QList<TextLabel*> m_figures;
    // Where the pointer grabbed the window, while it is moved by hand.
    std::optional<QPoint> m_grab;
};
