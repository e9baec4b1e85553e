#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class SymbolView;
class TextLabel;

// The user's own frame cap: the chosen rate in large digits, whether it runs evenly on the display
// (the refresh rate is a whole multiple of it, so every frame stays up for the same number of
// refreshes), a slider from 24 frames per second up, the display's even rates as a scale under it,
// and a hint to the nearest even rates while the chosen one is not even.
//
// A rate the user drags to within 2 of an even rate snaps onto it (the lowest such rate first). The
// slider holds no state of its own: it shows the value it is given and reports what the user moved
// it to through valueChanged; the arrow keys move it to the next rate it can stand on.
class FrameRateSlider : public QWidget
{
    Q_OBJECT

public:
    struct Range {
        double lower = 24;
        double upper = 120;
        bool operator==(const Range&) const = default;
    };

    // `hz` is the display's refresh rate the even rates come from; none when it is not known.
    FrameRateSlider(int value, std::optional<int> hz, QWidget* parent = nullptr);

    int value() const { return m_value; }
    // Shows another value; reports nothing.
    void setValue(int value);
    std::optional<int> hz() const { return m_hz; }

    // The value is above 0 and divides a known refresh rate.
    static bool isHarmonic(int value, std::optional<int> hz);
    // From 24 to the largest of 60, the refresh rate (120 when unknown) and the highest even rate;
    // with no even rate at all, 120 unless the refresh rate is higher.
    static Range range(std::optional<int> hz);
    // "Gleichmäßig wäre 40 oder 60.", naming the nearest even rates below and above that exist;
    // empty when there is none.
    static QString neighbourHint(int value, std::optional<int> hz);
    // What a move of the slider to `position` sets: the position rounded to a whole rate, or the
    // first even rate (ascending) within 2 of it.
    static int snapped(double position, std::optional<int> hz);

    // The texts as shown, for tests.
    QString harmonyText() const;
    // Empty while it is hidden.
    QString hintText() const;
    // The slider's control and where in it (in its coordinates) the knob stands at `position`.
    QWidget* track() const { return m_track; }
    QPoint trackPoint(double position) const;
    // The scale's rungs and where each one's column starts, for a scale `width` wide.
    static QList<std::pair<int, double>> scaleOffsets(std::optional<int> hz, double width);

signals:
    // The user moved the slider; the new value follows the snapping rule.
    void valueChanged(int value);

private:
    friend class FrameRateTrack;
    void userMoved(double position);
    void userStepped(int direction);
    void follow();

    int m_value;
    std::optional<int> m_hz;
    QWidget* m_number;
    SymbolView* m_harmonySymbol;
    TextLabel* m_harmony;
    QWidget* m_track;
    QWidget* m_scale;
    TextLabel* m_hint;
};
