/*
 * Draws one result row entirely by hand: the texts, the badge and the bar are painted straight
 * onto the widget, with no child widgets to lay out. The heights come from the metrics of a few
 * shared fonts, and the size hint, the bar rectangles and the painting are built on the same
 * constants, so they have to change together. The constructor and setResult store the result and
 * turn the median into a share of the peak. That share passes through an animated value whose
 * changes trigger repaints, and painting reads its current state through fillRect.
 */
#include "ui/screens/gamedetail/MeasurementResultRow.h"

#include "platform/Format.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/Typography.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr double kLineSpacing = 4; // between the headline, the bar and the sessions line
constexpr double kBarHeight = 5;
constexpr double kMinimumFill = 3;
constexpr double kGap = 8; // between the pieces of the headline
// Smallest distance kept between the label, or the badge behind it, and the median on the right.
constexpr double kMinimumSpacer = 6;
constexpr double kBadgePaddingX = 5;
constexpr double kBadgePaddingY = 1.5;

// The fonts sit in function-local statics, so each is built on first use and then shared by all
// rows. At namespace scope they would be built before main, and Qt's font metrics need a running
// QGuiApplication.
const Typography::KeptFont& labelFont()
{
    static const Typography::KeptFont font(Typography::face(TextStyle::caption).size);
    return font;
}

const Typography::KeptFont& badgeFont()
{
    static const Typography::KeptFont font(9, QFont::DemiBold);
    return font;
}

const Typography::KeptFont& medianFont()
{
    static const Typography::KeptFont font(12, QFont::DemiBold);
    return font;
}

const Typography::KeptFont& unitFont()
{
    static const Typography::KeptFont font(9);
    return font;
}

const Typography::KeptFont& sessionsFont()
{
    static const Typography::KeptFont font(9.5);
    return font;
}

const QString& badgeText()
{
    static const QString text = QStringLiteral("aktiv");
    return text;
}

const QString& unitText()
{
    static const QString text = QStringLiteral("B/s");
    return text;
}

} // namespace

MeasurementResultRow::MeasurementResultRow(const ConfigurationResult& result, double peak, bool active, QWidget* parent)
    : QWidget(parent)
    , m_result(result)
    , m_active(active)
{
    setObjectName(QStringLiteral("measurementResult"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fraction = new AnimatedValue(this, fraction(result.median, peak));
    // The empty qOverload picks the update() without arguments, as QWidget has several. The bar's
    // length is not stored anywhere else: each repaint asks m_fraction for it.
    connect(m_fraction, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    setAccessibleName(result.label);
    setAccessibleDescription(medianText() + QStringLiteral(" Bilder/s, ") + sessionsText());
}

void MeasurementResultRow::setResult(const ConfigurationResult& result, double peak, bool active)
{
    m_result = result;
    m_active = active;
    m_fraction->animateTo(fraction(result.median, peak), Motion::smooth);
    setAccessibleName(result.label);
    setAccessibleDescription(medianText() + QStringLiteral(" Bilder/s, ") + sessionsText());
    // Needed besides the animation, because the share can stay equal while the texts change: a
    // median going from 50 of 50 to 60 of 60 keeps the share at 1.
    update();
}

QString MeasurementResultRow::medianText() const
{
    return Format::fixed(m_result.median, 0);
}

QString MeasurementResultRow::sessionsText() const
{
    return QString::number(m_result.sessions) + QStringLiteral(" Sitzung")
        + (m_result.sessions == 1 ? QString() : QStringLiteral("en")) + QStringLiteral(" · schlechtestes Fünftel ")
        + Format::fixed(m_result.percentile20, 0) + QStringLiteral(" B/s");
}

double MeasurementResultRow::fraction(double median, double peak)
{
    // Written as a negated comparison so that a peak that is not a number ends here too; `peak <=
    // 0` would let it through.
    if (!(peak > 0))
        return 0;
    const double ratio = median / peak;
    if (std::isnan(ratio))
        return 0;
    // 45 against a peak of 60 gives 0.75, and 70 against 60 is cut to 1. A negative median passes
    // through as a negative share, which fillRect raises to 0.
    return ratio < 1 ? ratio : 1;
}

double MeasurementResultRow::headlineHeight() const
{
    const QFontMetricsF& median = medianFont().metrics();
    const QFontMetricsF& label = labelFont().metrics();
    // Both texts stand on one baseline, so the line needs the larger ascent plus the larger
    // descent, which may come from different fonts.
    return std::ceil(std::max(median.ascent(), label.ascent()) + std::max(median.descent(), label.descent()));
}

QRectF MeasurementResultRow::trackRect() const
{
    return QRectF(0, headlineHeight() + kLineSpacing, width(), kBarHeight);
}

QRectF MeasurementResultRow::fillRect() const
{
    const QRectF track = trackRect();
    const double share = std::clamp(m_fraction->value(), 0.0, 1.0);
    // On a track 320 px wide a share of 0.75 fills 240 px, while 0.005 would give 1.6 px and is
    // raised to 3.
    return QRectF(track.topLeft(), QSizeF(std::max(kMinimumFill, track.width() * share), track.height()));
}

QSize MeasurementResultRow::sizeHint() const
{
    // Adds up what paintEvent stacks from top to bottom. The vertical size policy is fixed, so a
    // line added there without being counted here would be cut off.
    const double height
        = headlineHeight() + kLineSpacing + kBarHeight + kLineSpacing + std::ceil(sessionsFont().metrics().height());
    return QSize(320, int(std::ceil(height)));
}

QSize MeasurementResultRow::minimumSizeHint() const
{
    return QSize(120, sizeHint().height());
}

void MeasurementResultRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double w = width();

    // The headline: every text on the baseline of the tallest.
    const QFontMetricsF& medianMetrics = medianFont().metrics();
    const QFontMetricsF& labelMetrics = labelFont().metrics();
    // The same ascent that headlineHeight counts, so the headline ends where the space above the
    // bar begins.
    const double baseline = std::max(medianMetrics.ascent(), labelMetrics.ascent());

    const QString median = medianText();
    const double unitWidth = unitFont().metrics().horizontalAdvance(unitText());
    const double medianWidth = Typography::tabularWidth(medianFont().font(), median);
    const double unitX = w - unitWidth;
    // The headline is laid out from the right edge, and the label gets what remains. With a width
    // of 320, a unit 20 wide and a median 18 wide, the unit starts at 300 and the median at 300 -
    // 8 - 18 = 274.
    const double medianX = unitX - kGap - medianWidth;

    painter.setFont(unitFont().font());
    painter.setPen(Foreground::secondary.in(this));
    painter.drawText(QPointF(unitX, baseline), unitText());
    painter.setFont(medianFont().font());
    painter.setPen(Foreground::primary.in(this));
    Typography::drawTabular(painter,
        QRectF(
            medianX, baseline - medianMetrics.ascent(), medianWidth, medianMetrics.ascent() + medianMetrics.descent()),
        Qt::AlignLeft, median);

    double badgeWidth = 0;
    const QFontMetricsF& badgeMetrics = badgeFont().metrics();
    if (m_active)
        badgeWidth = badgeMetrics.horizontalAdvance(badgeText()) + 2 * kBadgePaddingX;
    // The badge is reserved before the label is shortened, so a long name cannot push it into the
    // median. With the median at 274 and a badge 34 wide, the label gets 274 - 6 - 8 - 34 = 226
    // px, or 268 without a badge.
    const double labelRoom = std::max(0.0, medianX - kMinimumSpacer - (m_active ? kGap + badgeWidth : 0.0));
    const QString label = labelMetrics.elidedText(m_result.label, Qt::ElideRight, labelRoom);
    painter.setFont(labelFont().font());
    painter.setPen((m_active ? Foreground::primary : Foreground::secondary).in(this));
    painter.drawText(QPointF(0, baseline), label);

    if (m_active) {
        // Measured on the shortened label, so the badge follows the visible text directly instead
        // of standing at the end of the reserved room.
        const double x = labelMetrics.horizontalAdvance(label) + kGap;
        const double textHeight = badgeMetrics.ascent() + badgeMetrics.descent();
        const QRectF badge(
            x, baseline - badgeMetrics.ascent() - kBadgePaddingY, badgeWidth, textHeight + 2 * kBadgePaddingY);
        painter.fillPath(Shapes::capsule(badge), Palette::accent.opacity(0.16).in(this));
        painter.setFont(badgeFont().font());
        painter.setPen(Palette::accent.in(this));
        painter.drawText(QPointF(x + kBadgePaddingX, baseline), badgeText());
    }

    // The bar: the track, and over it the share of the peak in the accent gradient.
    const QRectF track = trackRect();
    painter.fillPath(Shapes::capsule(track), Palette::line.in(this));
    const QRectF fill = fillRect();
    // The gradient runs over the filled part, not the track, so a short bar also ends in the
    // second colour.
    QLinearGradient gradient(fill.topLeft(), fill.topRight());
    gradient.setColorAt(0, Palette::accent.in(this));
    gradient.setColorAt(1, Palette::spectrum2.in(this));
    painter.fillPath(Shapes::capsule(fill), gradient);

    // The sessions line.
    const QFontMetricsF& sessionsMetrics = sessionsFont().metrics();
    painter.setFont(sessionsFont().font());
    painter.setPen(Foreground::tertiary.in(this));
    const double sessionsBaseline = track.bottom() + kLineSpacing + sessionsMetrics.ascent();
    painter.drawText(
        QPointF(0, sessionsBaseline), sessionsMetrics.elidedText(sessionsText(), Qt::ElideRight, std::max(0.0, w)));
}
