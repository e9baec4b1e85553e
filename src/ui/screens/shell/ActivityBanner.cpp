/*
 * Builds the banner as a row of a painted spinner and a column that stacks the status line over a
 * four-pixel strip. The strip holds two bars in a stacked layout, and setProgress alone picks
 * which one shows, depending on whether a fraction is given. The spinner and the filled bar are
 * private widgets that paint themselves, while the banner's own paintEvent draws only the rounded
 * card behind them.
 */
#include "ui/screens/shell/ActivityBanner.h"

#include "ui/design/CrossfadeText.h"
#include "ui/design/IndeterminateBar.h"
#include "ui/design/Palette.h"
#include "ui/design/RepeatingPhase.h"
#include "ui/design/Shapes.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The small spinning indicator: an open ring turning once a second; standing still with reduce
// motion on.
class Spinner : public QWidget
{
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent)
        , m_turn(new RepeatingPhase(this, 1.0, Motion::Animation::Kind::linear))
    {
        setObjectName(QStringLiteral("spinner"));
        setFixedSize(16, 16);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The two-pixel inset leaves a 12 by 12 ring in the 16 by 16 widget. The pen reaches one
        // pixel beyond that outline, so the stroke is not cut off at the edge.
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        QPen track(Palette::line.in(this), 2);
        painter.setPen(track);
        painter.drawEllipse(ring);
        QPen arc(Foreground::secondary.in(this), 2, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(arc);
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
        const int start = int((90 - 360 * m_turn->phase()) * 16);
        // The negative span runs clockwise over 100 degrees. The start moves clockwise too: phase
        // 0 gives 90 degrees (twelve o'clock), phase 0.25 gives 0 (three o'clock).
        painter.drawArc(ring, start, -100 * 16);
    }

private:
    RepeatingPhase* m_turn;
};

// The bar of known progress: the accent part of a hairline track, as long as the fraction.
class ProgressTrack : public QWidget
{
public:
    explicit ProgressTrack(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("progressBar"));
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setFraction(double fraction)
    {
        m_fraction = std::clamp(fraction, 0.0, 1.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath track = Shapes::capsule(rect());
        painter.fillPath(track, Palette::lineStrong.in(this));
        // At zero only the track is drawn; without this return the minimum width below would show
        // a dot.
        if (m_fraction <= 0)
            return;
        painter.setClipPath(track);
        // The filled part is at least as wide as it is high, so its round ends keep their shape:
        // at 200 pixels, a fraction of 0.01 would give 2 pixels and is drawn as 4.
        const QRectF filled(0, 0, std::max(double(height()), width() * m_fraction), height());
        painter.fillPath(Shapes::capsule(filled), Palette::accent.in(this));
    }

private:
    double m_fraction = 0;
};

} // namespace

ActivityBanner::ActivityBanner(const QString& text, std::optional<double> progress, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("activityBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(13);
    row->addWidget(new Spinner(this), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    m_text = new CrossfadeText(Typography::system(13, QFont::Medium), Foreground::primary, this);
    m_text->setObjectName(QStringLiteral("activityText"));
    m_text->setText(text);
    column->addWidget(m_text);

    // Both bars share one strip of fixed height, so switching between them does not change the
    // banner's height.
    auto* bars = new QWidget(this);
    m_bars = new QStackedLayout(bars);
    m_indeterminate = new IndeterminateBar(bars);
    m_indeterminate->setObjectName(QStringLiteral("indeterminateBar"));
    m_determinate = new ProgressTrack(bars);
    m_bars->addWidget(m_indeterminate);
    m_bars->addWidget(m_determinate);
    bars->setFixedHeight(4);
    column->addWidget(bars, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);

    // Comes last because it uses the stack and both bars created above.
    setProgress(progress);
}

QString ActivityBanner::text() const
{
    return m_text->text().value_or(QString());
}

void ActivityBanner::setText(const QString& text)
{
    m_text->setText(text);
}

// Tests whether a value is present, not its size: a known 0 shows the empty track, not the sweep.
// The value is stored as given and clamped only for drawing, so 1.2 fills the bar while progress()
// still returns 1.2.
void ActivityBanner::setProgress(std::optional<double> progress)
{
    m_progress = progress;
    if (progress) {
        // The cast holds because the constructor stores a ProgressTrack here; the header sees only
        // a QWidget, as the type is local to this source file.
        static_cast<ProgressTrack*>(m_determinate)->setFraction(*progress);
        m_bars->setCurrentWidget(m_determinate);
    } else {
        m_bars->setCurrentWidget(m_indeterminate);
    }
    // The sweep runs only while its bar is the one shown.
    m_indeterminate->setVisible(!progress);
}

bool ActivityBanner::showsProgressBar() const
{
    return m_bars->currentWidget() == m_determinate;
}

void ActivityBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill goes first so that the border, with the same radius of 11, stays visible on top of
    // it.
    Shapes::fillRounded(painter, rect(), 11, Palette::surfaceStrong.in(this));
    Shapes::strokeInside(painter, rect(), 11, Palette::lineStrong.in(this));
}
