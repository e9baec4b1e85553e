/*
 * Lays out the badge and the closing texts and runs one shared entrance over both. The first
 * showEvent() animates m_appear from 0 to 1, and each change goes through apply() to the two
 * effects, so badge and texts stay in step. The constructor puts both effects at 0, so the page
 * starts out in the first state of the animation.
 */
#include "ui/screens/onboarding/DonePage.h"

#include "ui/design/AnimatedValue.h"
#include "ui/design/Centred.h"
#include "ui/design/EntranceEffect.h"
#include "ui/design/LeadingText.h"
#include "ui/design/Palette.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

const Motion::Animation kEntrance = Motion::Animation::springy(0.55, 0.9);

// A circle in the ok colour at 14 % with a check mark on it.
class CheckBadge : public QWidget
{
public:
    explicit CheckBadge(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("doneBadge"));
        setFixedSize(84, 84);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::ok.opacity(0.14).in(this));
        painter.drawEllipse(QRectF(rect()));
        Symbols::draw(painter, QRectF(rect()), QStringLiteral("checkmark"), 34, Palette::ok.in(this));
    }
};

} // namespace

DonePage::DonePage(QWidget* parent)
    : QWidget(parent)
    , m_appear(new AnimatedValue(this, 0))
{
    setObjectName(QStringLiteral("donePage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(20);
    column->addStretch(1);

    auto* badge = new CheckBadge(this);
    // The first number is the rise in pixels, the second the starting scale: the badge grows in
    // place, while the texts below move 8 pixels at full size.
    m_badgeEntrance = new EntranceEffect(0, 0.7, badge);
    badge->setGraphicsEffect(m_badgeEntrance);
    column->addWidget(badge, 0, Qt::AlignHCenter);

    // Title and body share a widget of their own, since a graphics effect belongs to one widget
    // and takes its children along; the two move as one block.
    auto* texts = new QWidget(this);
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(9);
    auto* title = new TextLabel(QStringLiteral("Alles bereit"), Typography::system(27, QFont::DemiBold),
        Foreground::primary, TextLabel::Lines::wrap, texts);
    title->setAlignment(Qt::AlignHCenter);
    textColumn->addWidget(title);
    auto* body = new LeadingText(
        QStringLiteral("Öffne Steam, um deine Spiele zu laden, oder „Programme“ für Windows-Anwendungen."),
        Typography::font(TextStyle::body), Foreground::secondary, 3, Qt::AlignHCenter, texts);
    body->setMaximumWidth(440);
    textColumn->addLayout(centred(body));
    m_textEntrance = new EntranceEffect(8, 1, texts);
    texts->setGraphicsEffect(m_textEntrance);
    column->addWidget(texts);
    column->addStretch(1);

    connect(m_appear, &AnimatedValue::changed, this, &DonePage::apply);
    // The value was set to 0 before the connection existed, so no signal has brought the effects
    // to their start.
    apply(0);
}

double DonePage::entrance() const
{
    return m_appear->value();
}

void DonePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_appeared is not reset in this class, so a later show of the same page object, such as
    // after the window was minimised, plays nothing.
    if (m_appeared)
        return;
    m_appeared = true;
    m_appear->animateTo(1, kEntrance);
}

void DonePage::apply(double progress)
{
    m_badgeEntrance->setProgress(progress);
    m_textEntrance->setProgress(progress);
}
