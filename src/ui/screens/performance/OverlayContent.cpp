/*
 * Builds the plate's widgets once and afterwards only changes their texts and the line. Both
 * monitor signals end in follow(), which pulls the current sample and the GPU history from the
 * shared PerformanceMonitor, since the signals are used without arguments. The static functions
 * turn a sample into display text without touching a widget, so the performance page uses the same
 * verdict and the same rule for missing watts. The mouse handlers share m_grab, which holds a
 * value only while the window is moved by hand.
 */
#include "ui/screens/performance/OverlayContent.h"

#include "platform/Format.h"
#include "ui/design/BrandMark.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Palette.h"
#include "ui/design/Shapes.h"
#include "ui/design/Sparkline.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// White in the strengths the plate's texts use; the plate is dark in both appearances.
constexpr DesignColor white(double alpha)
{
    return DesignColor::fixed("overlay.white", {1, 1, 1, alpha});
}

// The suffix belongs to the number: 87 with " %" reads "87 %", while a missing value gives the
// bare dash without a unit. A measured 0 is a value and is printed as one.
QString figure(const std::optional<double>& value, int digits, const QString& suffix = {})
{
    return value ? Format::fixed(*value, digits) + suffix : QStringLiteral("–");
}

} // namespace

OverlayContent::OverlayContent(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("overlayContent"));
    setFixedSize(panelSize);
    // The accent of the line takes its dark value.
    setPalette(DesignSystem::palette(Scheme::dark));
    // The plate is translucent with round corners; a filled background would show through it and
    // in the corners.
    setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(11, 11, 11, 11);
    column->setSpacing(7);
    // The content stands in the middle of the plate.
    column->addStretch(1);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    header->addWidget(new BrandMark(13, false, this), 0, Qt::AlignVCenter);
    header->addWidget(new TextLabel(QStringLiteral("Quillfern"), Typography::system(10, QFont::DemiBold), white(0.75),
                          TextLabel::Lines::one, this),
        0, Qt::AlignVCenter);
    header->addStretch(1);
    m_verdict
        = new TextLabel(QString(), Typography::system(9, QFont::Medium), white(0.55), TextLabel::Lines::one, this);
    m_verdict->setObjectName(QStringLiteral("verdict"));
    header->addWidget(m_verdict, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_sparkline = new Sparkline({}, 100, Palette::accent, 1.6, true, this);
    m_sparkline->setFixedHeight(22);
    column->addWidget(m_sparkline);

    auto* figures = new QHBoxLayout;
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(0);
    // The order of these titles must match the order of figures(): follow() pairs texts and labels
    // by index alone.
    for (const QString& title :
        {QStringLiteral("GPU"), QStringLiteral("Watt"), QStringLiteral("Kerne"), QStringLiteral("Speicher")}) {
        auto* cell = new QVBoxLayout;
        cell->setContentsMargins(0, 0, 0, 0);
        cell->setSpacing(0);
        auto* value
            = new TextLabel(QString(), Typography::system(12, QFont::DemiBold), white(1), TextLabel::Lines::one, this);
        value->setObjectName(QStringLiteral("figure"));
        cell->addWidget(value);
        cell->addWidget(
            new TextLabel(title, Typography::system(8, QFont::Medium), white(0.5), TextLabel::Lines::one, this));
        figures->addLayout(cell, 1);
        m_figures.append(value);
    }
    column->addLayout(figures);
    column->addStretch(1);

    const PerformanceMonitor& monitor = PerformanceMonitor::shared();
    connect(&monitor, &PerformanceMonitor::sampleChanged, this, &OverlayContent::follow);
    connect(&monitor, &PerformanceMonitor::historiesChanged, this, &OverlayContent::follow);
    // The monitor may hold a sample already; without this call the figures would stay empty until
    // its next signal.
    follow();
}

QString OverlayContent::verdict(std::optional<Bottleneck> bottleneck)
{
    if (!bottleneck)
        return {};
    switch (*bottleneck) {
    case Bottleneck::gpu:
        return QStringLiteral("GPU am Limit");
    case Bottleneck::cpu:
        return QStringLiteral("CPU am Limit");
    case Bottleneck::balanced:
        return QStringLiteral("Ausgeglichen");
    case Bottleneck::idle:
        return QStringLiteral("Reserven frei");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so that a
    // compiler can warn when a new Bottleneck is not handled.
    return {};
}

std::optional<double> OverlayContent::measuredWatts(const PerformanceMonitor::Sample& sample)
{
    // A machine that draws power draws more than nothing: 0 is what the reading holds when the
    // machine reports no power at all (no battery controller, no power telemetry).
    return sample.watts > 0 ? std::optional(sample.watts) : std::nullopt;
}

QStringList OverlayContent::figures(const PerformanceMonitor::Sample& sample)
{
    // The memory stays unset when the GPU reports none, so figure() prints the dash; 2048 MB
    // becomes "2.0 GB". The busy cores are not optional and always give a number.
    std::optional<double> gigabytes;
    if (sample.gpuMemoryMB)
        gigabytes = *sample.gpuMemoryMB / 1024;
    return {figure(sample.gpuUtilization, 0, QStringLiteral(" %")), figure(measuredWatts(sample), 0),
        Format::fixed(sample.cpuCoresBusy, 1), figure(gigabytes, 1, QStringLiteral(" GB"))};
}

void OverlayContent::follow()
{
    const PerformanceMonitor& monitor = PerformanceMonitor::shared();
    m_verdict->setText(verdict(monitor.sample().bottleneck));
    m_sparkline->setValues(monitor.gpuHistory());
    const QStringList texts = figures(monitor.sample());
    // value() returns an empty string for an index past the end, where operator[] would be out of
    // bounds.
    for (qsizetype i = 0; i < m_figures.size(); ++i)
        m_figures[i]->setText(texts.value(i));
}

void OverlayContent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Shapes::fillRounded(painter, rect(), 13, QColor::fromRgbF(0, 0, 0, 0.72));
    Shapes::strokeInside(painter, rect(), 13, QColor::fromRgbF(1, 1, 1, 0.13));
}

void OverlayContent::mousePressEvent(QMouseEvent* event)
{
    // Inside another window, or with another button, the press is left to QWidget, which passes it
    // on to the parent.
    if (event->button() != Qt::LeftButton || !isWindow())
        return QWidget::mousePressEvent(event);
    // The window system moves the window where it can (and on Wayland only it can).
    if (QWindow* handle = windowHandle(); handle && handle->startSystemMove())
        return;
    // Reached only when the window system did not take the move over; otherwise m_grab stays empty
    // and mouseMoveEvent() does not interfere. It keeps the pointer's distance from the frame's
    // corner, because move() places the frame: a pointer at (500, 300) over a window at (420, 260)
    // gives (80, 40), and moving the pointer to (510, 300) puts the window at (430, 260).
    m_grab = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void OverlayContent::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_grab)
        return QWidget::mouseMoveEvent(event);
    move(event->globalPosition().toPoint() - *m_grab);
}

void OverlayContent::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of any button ends the move by hand; without a grab this changes nothing.
    m_grab.reset();
    QWidget::mouseReleaseEvent(event);
}
