/*
 * Lays out the welcome texts below the application's mark and plays their entrance from a single
 * animated value. showEvent() starts m_appear on its way from 0 to 1; a change of the value
 * reaches apply(), which passes the progress to the two entrance effects and asks for a repaint,
 * because paintEvent() draws the mark's shadow for the same progress.
 */
#include "ui/screens/onboarding/WelcomePage.h"

#include "planning/HardwareProfile.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/BrandMark.h"
#include "ui/design/Centred.h"
#include "ui/design/EntranceEffect.h"
#include "ui/design/LeadingText.h"
#include "ui/design/Palette.h"
#include "ui/design/Shadows.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr double kMarkSize = 88;
const Motion::Animation kEntrance = Motion::Animation::springy(0.6, 0.95);

} // namespace

WelcomePage::WelcomePage(QWidget* parent)
    : QWidget(parent)
    , m_appear(new AnimatedValue(this, 0))
{
    setObjectName(QStringLiteral("welcomePage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(20);
    column->addStretch(1);

    m_mark = new BrandMark(kMarkSize, true, this);
    // The mark starts at a scale of 0.9, and paintEvent() repeats that number for the shadow, so
    // the two must be changed together.
    m_markEntrance = new EntranceEffect(0, 0.9, m_mark);
    m_mark->setGraphicsEffect(m_markEntrance);
    column->addWidget(m_mark, 0, Qt::AlignHCenter);

    // Title and body share one container so that a single effect moves them together. The machine
    // line is a child of the page instead and so stays out of the entrance.
    auto* texts = new QWidget(this);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(10);
    auto* title = new TextLabel(QStringLiteral("Windows auf deinem Mac."), Typography::system(32, QFont::DemiBold),
        Foreground::primary, TextLabel::Lines::wrap, texts);
    title->setAlignment(Qt::AlignHCenter);
    textColumn->addWidget(title);
    auto* body = new LeadingText(
        QStringLiteral("Quillfern richtet einmalig alles ein, was dafür nötig ist — Laufzeitumgebung und "
                       "Windows-Umgebung. Danach startest du Windows-Programme und -Spiele wie jede andere App."),
        Typography::font(TextStyle::body), Foreground::secondary, 3, Qt::AlignHCenter, texts);
    body->setMaximumWidth(460);
    textColumn->addLayout(centred(body));
    m_textEntrance = new EntranceEffect(8, 1, texts);
    texts->setGraphicsEffect(m_textEntrance);
    column->addWidget(texts);

    // Shown from the first frame: it says what this machine is, not what the page is about.
    auto* machine
        = new TextLabel(HardwareProfile::summary(), Typography::monospaced(Typography::face(TextStyle::caption).size),
            Foreground::tertiary, TextLabel::Lines::one, this);
    machine->setObjectName(QStringLiteral("hardwareSummary"));
    machine->setAlignment(Qt::AlignHCenter);
    column->addSpacing(4);
    column->addWidget(machine, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_appear, &AnimatedValue::changed, this, &WelcomePage::apply);
    // m_appear starts at 0 without a change to report, so the starting look is set here, before
    // the first frame.
    apply(0);
}

double WelcomePage::entrance() const
{
    return m_appear->value();
}

void WelcomePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_appeared is not reset, so hiding and showing the same page object again does not replay
    // the entrance.
    if (m_appeared)
        return;
    m_appeared = true;
    m_appear->animateTo(1, kEntrance);
}

void WelcomePage::apply(double progress)
{
    m_markEntrance->setProgress(progress);
    m_textEntrance->setProgress(progress);
    update();
}

void WelcomePage::paintEvent(QPaintEvent*)
{
    // The mark's shadow lies on the page, so it may reach beyond the mark's own rectangle.
    const double progress = m_appear->value();
    if (progress <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF mark = m_mark->geometry();
    // At progress 0.5 the scale is 0.95: the shadow's rectangle shrinks around the mark's centre,
    // and its corner radius shrinks with it.
    const double scale = 0.9 + 0.1 * progress;
    QRectF scaled(0, 0, mark.width() * scale, mark.height() * scale);
    scaled.moveCenter(mark.center());
    // A spring with damping below 1 can run slightly past its target, so the opacity is limited to
    // 1, while the scale may follow the overshoot.
    painter.setOpacity(std::clamp(progress, 0.0, 1.0));
    Shadows::paintRoundedRect(
        painter, scaled, BrandMark::plateRadius(kMarkSize) * scale, Shadows::Layer {0.28, 26, QPointF(0, 10)});
}
