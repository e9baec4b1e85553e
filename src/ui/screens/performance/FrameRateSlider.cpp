/*
 * Lets the user pick a frame cap by dragging or with the arrow keys and shows at once whether it
 * suits the display. Input on the track arrives in userMoved() or userStepped(), is snapped to a
 * nearby even rate, stored in m_value, shown by follow() and then announced by valueChanged(). The
 * track and the scale keep no copy of the rate: they read it from the slider whenever they paint.
 * Knob, mouse and scale share the same range() and kInset, so a change to either must keep all
 * three in step.
 */
#include "ui/screens/performance/FrameRateSlider.h"

#include "planning/FrameGovernor.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/Motion.h"
#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The knob's centre stays this far inside either end of the track, and a column of the scale is
// this wide: a rung's column is centred where the knob stands at that rung.
constexpr double kInset = 7;
constexpr double kKnob = 16;

QFont numberFont()
{
    return Typography::system(27, QFont::Medium);
}

QFont unitFont()
{
    return Typography::system(12, QFont::Medium);
}

QFont rungFont(bool selected)
{
    return Typography::system(8.5, selected ? QFont::DemiBold : QFont::Normal);
}

// Where along a track of `width` the knob's centre stands at `position`.
double knobCentre(double position, const FrameRateSlider::Range& range, double width)
{
    const double span = range.upper - range.lower;
    // On a track 110 wide with a range of 24 to 120, position 72 gives (72 - 24) / 96 = 0.5 and a
    // centre at 7 + 0.5 * 96 = 55. Positions outside the range rest at the nearer end.
    const double fraction = span > 0 ? std::clamp((position - range.lower) / span, 0.0, 1.0) : 0.0;
    return kInset + fraction * std::max(width - 2 * kInset, 0.0);
}

} // namespace

// The rate in large digits of equal width with "Bilder/s" on its baseline. A new rate rolls up
// into place (at once with reduce motion on).
class RollingNumber final : public QWidget
{
public:
    // The roll starts at 1, its finished state, and m_previous is empty, so the first number
    // stands still.
    RollingNumber(int value, QWidget* parent)
        : QWidget(parent)
        , m_text(QString::number(value))
        , m_roll(new AnimatedValue(this, 1))
    {
        setFixedHeight(int(std::ceil(QFontMetricsF(numberFont()).height())));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(m_roll, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    }

    QString text() const { return m_text; }

    void setValue(int value)
    {
        const QString text = QString::number(value);
        // The slider's constructor ends in follow(), which passes the same number again; returning
        // here keeps it from rolling in on first display.
        if (text == m_text)
            return;
        // If a roll is still running, the number that was arriving becomes the one that leaves,
        // and the older one disappears.
        m_previous = m_text;
        m_text = text;
        // The animation has to be put back to 0 first; it rests at 1 after the last roll and would
        // otherwise have no way to go.
        m_roll->setImmediately(0);
        m_roll->animateTo(1, Motion::quick);
        update();
    }

    QSize sizeHint() const override
    {
        // Room for three digits whatever the current number is, so the hint does not change
        // between 60 and 120. The 6 is the gap paintEvent() leaves before the unit.
        const double width = Typography::tabularWidth(numberFont(), QStringLiteral("000"))
            + QFontMetricsF(unitFont()).horizontalAdvance(QStringLiteral(" Bilder/s")) + 6;
        return {int(std::ceil(width)), height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setClipRect(rect());
        const QFont font = numberFont();
        painter.setFont(font);
        const QColor primary = Foreground::primary.in(this);
        const double p = std::clamp(m_roll->value(), 0.0, 1.0);
        // The old number leaves upwards while the new one comes from below, each over half the
        // height. At a height of 32 and p = 0.25 the old one is 4 px up at opacity 0.75, the new
        // one 12 px down at 0.25.
        const double travel = height() * 0.5;
        // Measured from the new text, so the unit takes its final place at the start of the roll.
        const double width = Typography::tabularWidth(font, m_text);
        const QRectF box(0, 0, width, height());
        painter.setPen(primary);
        if (p < 1 && !m_previous.isEmpty()) {
            painter.setOpacity(1 - p);
            Typography::drawTabular(
                painter, box.translated(0, -travel * p), Qt::AlignLeft | Qt::AlignVCenter, m_previous);
        }
        painter.setOpacity(p);
        Typography::drawTabular(painter, box.translated(0, travel * (1 - p)), Qt::AlignLeft | Qt::AlignVCenter, m_text);
        painter.setOpacity(1);

        // The unit on the number's baseline, 6 px after it.
        const QFontMetricsF metrics(font);
        // The line is centred vertically, so its top is half the spare height and the baseline
        // lies one ascent below that.
        const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        painter.setFont(unitFont());
        painter.setPen(Foreground::secondary.in(this));
        painter.drawText(QPointF(width + 6, baseline), QStringLiteral("Bilder/s"));
    }

private:
    QString m_text;
    // The number rolling out; empty until the first change.
    QString m_previous;
    AnimatedValue* m_roll;
};

// The slider itself: a thin track, filled in the accent up to a round knob. Pressing or dragging
// anywhere on it moves the knob there in whole rates; the arrow keys move it to the next rate it
// can stand on.
class FrameRateTrack final : public QWidget
{
public:
    explicit FrameRateTrack(FrameRateSlider* slider)
        : QWidget(slider)
        , m_slider(slider)
    {
        setObjectName(QStringLiteral("frameRateTrack"));
        // 20 px: the knob with 2 px above and below it.
        setFixedHeight(int(kKnob) + 4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Bildrate"));
    }

    double centre(double position) const
    {
        return knobCentre(position, FrameRateSlider::range(m_slider->hz()), width());
    }

    // The whole rate under `x`.
    double position(double x) const
    {
        const FrameRateSlider::Range range = FrameRateSlider::range(m_slider->hz());
        // The reverse of knobCentre(): on a track 110 wide with a range of 24 to 120, x = 55 gives
        // (55 - 7) / 96 = 0.5 and the rate 72. The lower bound of 1 prevents a division by zero on
        // a very narrow track, and the clamp keeps a drag past either end at that end.
        const double usable = std::max(width() - 2 * kInset, 1.0);
        const double fraction = std::clamp((x - kInset) / usable, 0.0, 1.0);
        return std::round(range.lower + fraction * (range.upper - range.lower));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double middle = height() / 2.0;
        // Reaches 2 px beyond the outermost knob centres. With a height of 4 the rounded ends have
        // a radius of 2, so they curve around exactly those centres.
        const QRectF track(kInset - 2, middle - 2, width() - 2 * kInset + 4, 4);
        painter.fillPath(Shapes::capsule(track), Palette::lineStrong.in(this));
        // A value outside the range still has its knob drawn at the nearer end, although the large
        // number shows the value itself.
        const double x = centre(m_slider->value());
        painter.fillPath(Shapes::capsule(QRectF(track.left(), track.top(), x - track.left(), 4)),
            isEnabled() ? Palette::accent.in(this) : Palette::lineStrong.in(this));

        const QRectF knob(x - kKnob / 2, middle - kKnob / 2, kKnob, kKnob);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawEllipse(knob.translated(0, 0.8));
        painter.setBrush(QColor(Qt::white));
        painter.setPen(QPen(Palette::lineStrong.in(this), 1));
        // Drawn half a pixel inside, so the 1 px outline stays within the knob's 16 px.
        painter.drawEllipse(knob.adjusted(0.5, 0.5, -0.5, -0.5));
        if (hasFocus() && m_keyboardFocus) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Palette::accent.in(this), 2));
            painter.drawEllipse(knob.adjusted(-2, -2, 2, 2));
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        m_dragging = true;
        // The press itself already sets the rate, without waiting for a movement.
        m_slider->userMoved(position(event->position().x()));
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging)
            m_slider->userMoved(position(event->position().x()));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_dragging && event->button() == Qt::LeftButton) {
            // The release counts as a last movement; if the rate is unchanged, userMoved() does
            // nothing.
            m_slider->userMoved(position(event->position().x()));
            m_dragging = false;
        }
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Up:
            m_slider->userStepped(+1);
            return;
        case Qt::Key_Left:
        case Qt::Key_Down:
            m_slider->userStepped(-1);
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    void focusInEvent(QFocusEvent* event) override
    {
        // Remembers how the focus arrived: the ring is drawn after Tab or Shift+Tab, not after a
        // click, although the arrow keys work in both cases.
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QWidget::focusInEvent(event);
        update();
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        m_keyboardFocus = false;
        QWidget::focusOutEvent(event);
        update();
    }

private:
    FrameRateSlider* m_slider;
    bool m_dragging = false;
    bool m_keyboardFocus = false;
};

// The even rates under the slider: a short tick and the rate for each, the chosen one in the
// accent. A label is never cut: the columns stay inside the scale.
class HarmonicScale final : public QWidget
{
public:
    explicit HarmonicScale(FrameRateSlider* slider)
        : QWidget(slider)
        , m_slider(slider)
    {
        setObjectName(QStringLiteral("harmonicScale"));
        setFixedHeight(19);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        for (const auto& [rung, offset] : FrameRateSlider::scaleOffsets(m_slider->hz(), width())) {
            const bool selected = rung == m_slider->value();
            // scaleOffsets() gives the start of a column 2 * kInset wide, so its middle is kInset
            // further on, where knobCentre() puts the knob for that rung.
            const double centre = offset + kInset;
            painter.fillRect(
                QRectF(centre - 0.5, 0, 1, 5), selected ? Palette::accent.in(this) : Palette::lineStrong.in(this));
            const QFont font = rungFont(selected);
            painter.setFont(font);
            painter.setPen(selected ? Palette::accent.in(this) : Foreground::tertiary.in(this));
            const QString label = QString::number(rung);
            // Centred under its tick, but moved inwards where it would stick out of the scale.
            const double labelWidth = Typography::tabularWidth(font, label) + 2;
            // For a label 20 wide centred at 103 in a scale of 110, the left edge moves from 93 to
            // 90. The inner max keeps the upper bound from falling below 0, which std::clamp does
            // not allow.
            const double left = std::clamp(centre - labelWidth / 2, 0.0, std::max(width() - labelWidth, 0.0));
            Typography::drawTabular(
                painter, QRectF(left, 7, labelWidth, 12), Qt::AlignHCenter | Qt::AlignVCenter, label);
        }
    }

private:
    FrameRateSlider* m_slider;
};

FrameRateSlider::FrameRateSlider(int value, std::optional<int> hz, QWidget* parent)
    : QWidget(parent)
    , m_value(value)
    , m_hz(hz)
{
    setObjectName(QStringLiteral("frameRateSlider"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    m_number = new RollingNumber(value, this);
    header->addWidget(m_number, 1);
    m_harmonySymbol = new SymbolView(QString(), 11, Palette::ok, this);
    header->addWidget(m_harmonySymbol, 0, Qt::AlignVCenter);
    m_harmony = new TextLabel(QString(), Typography::system(Typography::face(TextStyle::caption).size, QFont::Medium),
        Palette::ok, TextLabel::Lines::one, this);
    m_harmony->setObjectName(QStringLiteral("harmony"));
    header->addWidget(m_harmony, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_track = new FrameRateTrack(this);
    column->addWidget(m_track);
    m_scale = new HarmonicScale(this);
    column->addWidget(m_scale);

    m_hint = new TextLabel(
        QString(), Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, this);
    m_hint->setObjectName(QStringLiteral("neighbourHint"));
    column->addWidget(m_hint);
    // Has to come last, because it writes to the number, symbol, labels, track and scale created
    // above.
    follow();
}

void FrameRateSlider::setValue(int value)
{
    // The early return and the missing signal let a slot of valueChanged() pass the value back
    // here without starting a loop.
    if (value == m_value)
        return;
    m_value = value;
    follow();
}

bool FrameRateSlider::isHarmonic(int value, std::optional<int> hz)
{
    // Both numbers are checked before the remainder is taken, so 0 never becomes a divisor. At 120
    // Hz, 40 is even (remainder 0) and 50 is not (remainder 20); with an unknown rate nothing is
    // even.
    return value > 0 && hz && *hz > 0 && *hz % value == 0;
}

FrameRateSlider::Range FrameRateSlider::range(std::optional<int> hz)
{
    const QList<int> ladder = FrameGovernor::harmonicLadder(hz);
    const int base = hz.value_or(120);
    if (!ladder.isEmpty())
        return {24, double(std::max({60, base, *std::max_element(ladder.begin(), ladder.end())}))};
    // Without even rates, 50 Hz gives 120 and 165 Hz gives 165. In both branches the upper end is
    // at least 60, so the span above 24 is never zero.
    return {24, double(base <= 120 ? 120 : std::max(60, base))};
}

QString FrameRateSlider::neighbourHint(int value, std::optional<int> hz)
{
    const FrameGovernor::Neighbours neighbours = FrameGovernor::neighbours(value, hz);
    QStringList rungs;
    if (neighbours.below)
        rungs.append(QString::number(*neighbours.below));
    if (neighbours.above)
        rungs.append(QString::number(*neighbours.above));
    if (rungs.isEmpty())
        return {};
    return QStringLiteral("Gleichmäßig wäre ") + rungs.join(QStringLiteral(" oder ")) + QStringLiteral(".");
}

int FrameRateSlider::snapped(double position, std::optional<int> hz)
{
    // Rounding comes before the comparison: with 60 as an even rate, 57.6 becomes 58, lies 2 away
    // and snaps to 60, while 57.4 becomes 57 and stays.
    const int whole = int(std::lround(position));
    for (const int rung : FrameGovernor::harmonicLadder(hz))
        if (std::abs(rung - whole) <= 2)
            return rung;
    return whole;
}

QString FrameRateSlider::harmonyText() const
{
    return m_harmony->text();
}

QString FrameRateSlider::hintText() const
{
    // isHidden() reflects what follow() decided even while the window itself is not shown yet;
    // isVisible() would be false then.
    return m_hint->isHidden() ? QString() : m_hint->text();
}

QPoint FrameRateSlider::trackPoint(double position) const
{
    return QPoint(int(std::lround(knobCentre(position, range(m_hz), m_track->width()))), m_track->height() / 2);
}

QList<std::pair<int, double>> FrameRateSlider::scaleOffsets(std::optional<int> hz, double width)
{
    const Range bounds = range(hz);
    const double span = bounds.upper - bounds.lower;
    const double usable = width - 2 * kInset;
    QList<std::pair<int, double>> offsets;
    for (const int rung : FrameGovernor::harmonicLadder(hz)) {
        const double offset = span > 0 ? (rung - bounds.lower) / span * usable : 0;
        // The result is relative to the first column, without kInset; rungs outside the range are
        // held at the ends.
        offsets.append({rung, std::clamp(offset, 0.0, std::max(usable, 0.0))});
    }
    return offsets;
}

void FrameRateSlider::userMoved(double position)
{
    const int value = snapped(position, m_hz);
    if (value == m_value)
        return;
    // Stored and shown before the signal goes out, so a slot that reads value() gets the new rate.
    // Dragging within one rate or one snapping zone emits nothing.
    m_value = value;
    follow();
    emit valueChanged(value);
}

void FrameRateSlider::userStepped(int direction)
{
    // A step of one rate can snap back onto the rate it left; the next rate the knob can stand on
    // is the first one further on that does not.
    const Range bounds = range(m_hz);
    // From 60, if that is an even rate with no other close above, a step up tries 61 and 62, which
    // snap back to 60, then takes 63. From 57, the first try of 58 already leads to 60. If the
    // range ends before a rate is found, nothing changes.
    for (double position = m_value + direction; position >= bounds.lower && position <= bounds.upper;
         position += direction) {
        const int value = snapped(position, m_hz);
        if (direction > 0 ? value > m_value : value < m_value) {
            userMoved(value);
            return;
        }
    }
}

void FrameRateSlider::follow()
{
    // The header declares m_number as a plain QWidget because RollingNumber is local to this
    // source; the cast holds as long as the constructor creates that type.
    static_cast<RollingNumber*>(m_number)->setValue(m_value);
    const bool even = isHarmonic(m_value, m_hz);
    m_harmonySymbol->setSymbolName(
        even ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.circle"));
    m_harmonySymbol->setColor(even ? Palette::ok : Palette::warn);
    m_harmony->setText(even ? QStringLiteral("läuft gleichmäßig") : QStringLiteral("läuft ungleichmäßig"));
    m_harmony->setColor(even ? Palette::ok : Palette::warn);
    const QString hint = neighbourHint(m_value, m_hz);
    m_hint->setText(hint);
    // The neighbours are looked up for even rates too, so the visibility also depends on the rate
    // being uneven.
    m_hint->setVisible(!even && !hint.isEmpty());
    m_track->update();
    m_scale->update();
}
