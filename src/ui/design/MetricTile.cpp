/*
 * Paints a rounded card that stacks a title, a value line, a sparkline and a footnote in one
 * column, and passes later changes on to the child concerned. The value line is a private widget
 * that keeps the old and the new text and blends them by a single progress number, which goes back
 * to 0 when the text changes and then runs to 1. Each repaint works out the whole line from those
 * two texts and that number. The tile holds the line as a plain QWidget, because its type is local
 * to this code, and casts back to reach it.
 */
#include "ui/design/MetricTile.h"

#include "ui/design/AnimatedValue.h"
#include "ui/design/Shapes.h"
#include "ui/design/Sparkline.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// Made on the first call rather than during static initialisation, when no application object
// exists yet for fonts to rely on.
const Typography::KeptFont& valueFont()
{
    static const Typography::KeptFont font(21, QFont::Medium);
    return font;
}

const Typography::KeptFont& unitFont()
{
    static const Typography::KeptFont font(11, QFont::Medium);
    return font;
}

// The value and its unit on one baseline. A new value rolls in: each character that changed
// (counted from the right, where numbers change most) moves up out of view while its successor
// comes up from below.
class ValueLine final : public QWidget
{
public:
    ValueLine(const QString& value, std::optional<QString> unit, QWidget* parent)
        : QWidget(parent)
        , m_value(value)
        , m_unit(std::move(unit))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Rounded up because painting is clipped to the widget: a font height of 24.2 gives 25,
        // where cutting the fraction would lose the lowest pixels.
        setFixedHeight(int(std::ceil(valueFont().metrics().height())));
        // Starts at 1, so the first value stands at once instead of rolling in from an empty text.
        m_roll = new AnimatedValue(this, 1.0);
    }

    QString value() const { return m_value; }
    double transition() const { return m_roll->value(); }

    void setValue(const QString& value)
    {
        // Setting the same text again must not restart a roll that is under way.
        if (value == m_value)
            return;
        // The old text is saved before it is overwritten, and the progress drops to 0 before it is
        // sent to 1, or there would be no distance to run. A change in mid-roll takes the
        // unfinished text as the old one.
        m_previous = m_value;
        m_value = value;
        m_roll->setImmediately(0.0);
        m_roll->animateTo(1.0, Motion::smooth);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont& font = valueFont().font();
        const double baseline = valueFont().metrics().ascent();
        const double p = m_roll->value();
        painter.setClipRect(rect());
        painter.setFont(font);
        const QColor primary = Foreground::primary.in(this);

        const double valueWidth = Typography::tabularWidth(font, m_value);
        const qsizetype n = m_value.size();
        // Lines the texts up at their right ends. From "99" to "100" the shift is -1, so the
        // leading 1 has no predecessor and each 0 replaces a 9. From "100" to "99" it is 1, so the
        // old leading 1 is not visited and vanishes at once.
        const qsizetype shift = m_previous.size() - n;
        double x = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const QString now(m_value.at(i));
            // Cells take the width of the new character, so the line has its final layout from the
            // first frame of the roll.
            const double w = Typography::tabularWidth(font, now);
            const qsizetype j = i + shift; // the character at the same place from the right before
            const QString before = j >= 0 && j < m_previous.size() ? QString(m_previous.at(j)) : QString();
            const QRectF cell(x, 0, w, height());
            if (p >= 1.0 || before == now) {
                painter.setPen(primary);
                Typography::drawTabular(painter, cell, Qt::AlignLeft | Qt::AlignVCenter, now);
            } else {
                // With a height of 25 the travel is 15 pixels: at p = 0.25 the old character is
                // 3.75 up at opacity 0.75, the new one 11.25 below its place at 0.25.
                const double travel = height() * 0.6;
                painter.setOpacity(1.0 - p);
                painter.setPen(primary);
                if (!before.isEmpty())
                    Typography::drawTabular(
                        painter, cell.translated(0, -travel * p), Qt::AlignLeft | Qt::AlignVCenter, before);
                painter.setOpacity(p);
                Typography::drawTabular(
                    painter, cell.translated(0, travel * (1.0 - p)), Qt::AlignLeft | Qt::AlignVCenter, now);
                // Without this reset, unchanged characters further right and the unit would be
                // drawn faded too.
                painter.setOpacity(1.0);
            }
            x += w;
        }
        if (m_unit) {
            painter.setFont(unitFont().font());
            painter.setPen(Foreground::tertiary.in(this));
            // This overload takes the baseline, not the top edge, so the smaller font lines up
            // with the value's ascent.
            painter.drawText(QPointF(valueWidth + 3, baseline), *m_unit);
        }
    }

private:
    QString m_value;
    // Empty until the first change. It keeps its text after a roll, when painting no longer looks
    // at it.
    QString m_previous;
    std::optional<QString> m_unit;
    AnimatedValue* m_roll;
};

} // namespace

MetricTile::MetricTile(const QString& title, const QString& value, std::optional<QString> unit, QList<double> history,
    double maximum, DesignColor color, std::optional<QString> footnote, QWidget* parent)
    : QWidget(parent)
    , m_unit(unit)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    column->addWidget(
        new TextLabel(title, Typography::system(10.5, QFont::Medium), Foreground::secondary, TextLabel::Lines::one));
    // m_unit already has its own copy from the initialiser list, so the parameter can be moved
    // from here.
    m_value = new ValueLine(value, std::move(unit), this);
    column->addWidget(m_value);
    m_sparkline = new Sparkline(std::move(history), maximum, color, 1.6, true);
    m_sparkline->setFixedHeight(26);
    column->addWidget(m_sparkline);
    m_footnote = new TextLabel(
        footnote.value_or(QString()), Typography::system(9.5), Foreground::tertiary, TextLabel::Lines::one);
    m_footnote->setVisible(footnote.has_value());
    column->addWidget(m_footnote);
    // A tile made taller by its neighbours keeps its content at the top.
    column->addStretch(1);
}

// The cast holds because only the constructor assigns m_value, and it assigns a ValueLine; value()
// and valueTransition() rest on the same rule.
void MetricTile::setValue(const QString& value)
{
    static_cast<ValueLine*>(m_value)->setValue(value);
}

QString MetricTile::value() const
{
    return static_cast<ValueLine*>(m_value)->value();
}

double MetricTile::valueTransition() const
{
    return static_cast<ValueLine*>(m_value)->transition();
}

void MetricTile::setHistory(QList<double> history)
{
    m_sparkline->setValues(std::move(history));
}

// Without a footnote the label is hidden, not just emptied, so the column gives up its row; a
// present but empty string keeps the row.
void MetricTile::setFootnote(std::optional<QString> footnote)
{
    m_footnote->setText(footnote.value_or(QString()));
    m_footnote->setVisible(footnote.has_value());
}

void MetricTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The surface colour is translucent, so the outline goes on after it to stay untinted.
    Shapes::fillRounded(painter, rect(), 11, Palette::surface.in(this));
    Shapes::strokeInside(painter, rect(), 11, Palette::line.in(this));
}
