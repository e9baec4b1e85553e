/*
 * Draws the announcement card and decides when it is there. refresh() makes that decision: it runs
 * at construction and on each change signal of the feed or the consent, fills the card through
 * present() and lets the panel's Presence enter or leave. showEvent() asks the feed for news,
 * which comes back through currentChanged. The popover's check box writes the consent, so hiding
 * advertisements also comes back through a signal into refresh(), which closes the popover and
 * takes the card away. m_sponsor holds what is drawn and stays set while the card leaves.
 */
#include "ui/screens/library/SponsorCard.h"

#include "platform/Workspace.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "remote/SponsorFeed.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Hairline.h"
#include "ui/design/Presence.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A new announcement fades in with this spring.
const Motion::Animation kChange = Motion::Animation::springy(0.5, 1.0);

// The card's panel: a quiet fill and a border that strengthens while the pointer is on it.
class Panel : public QWidget
{
public:
    explicit Panel(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("sponsorPanel"));
        setAttribute(Qt::WA_Hover);
    }

    // Covers the whole panel: Qt sends no leave event when the pointer moves from a widget onto
    // its own child, so labels and buttons on the card keep this true.
    bool hovering = false;

protected:
    void enterEvent(QEnterEvent*) override
    {
        hovering = true;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        hovering = false;
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Shapes::fillRounded(painter, rect(), 16, Palette::surface.in(this));
        // borderOpacity() repeats these two values for callers; both places have to change
        // together.
        Shapes::strokeInside(painter, rect(), 16, Foreground::secondary.opacity(hovering ? 0.45 : 0.25).in(this));
    }
};

// The icon tile: a rounded square in a soft top-to-bottom gradient of the sponsor's colour.
class Tile : public QWidget
{
public:
    explicit Tile(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("sponsorTile"));
        setFixedSize(46, 46);
    }

    std::optional<QColor> tint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a tint the accent colour is used. lighter(118) multiplies the HSV value by 1.18,
        // so a value of 200 at the bottom becomes 236 at the top.
        const QColor base = tint.value_or(Palette::accent.in(this));
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, base.lighter(118));
        gradient.setColorAt(1, base);
        Shapes::fillRounded(painter, rect(), 12, gradient);
    }
};

// Why the advertisement is there, the switch that hides advertisements and the privacy link.
class InfoPopover : public QFrame
{
public:
    explicit InfoPopover(QWidget* parent)
        : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("sponsorInfo"));
        // Closing deletes the popover, which clears the card's QPointer to it; showInfo() relies
        // on that to open a fresh one next time.
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedWidth(380);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(18, 18 + kArrowHeight, 18, 18);
        column->setSpacing(12);

        auto* heading = new QHBoxLayout();
        heading->setSpacing(6);
        heading->addWidget(new SymbolView(QStringLiteral("questionmark.circle"), 13, Foreground::primary, this));
        heading->addWidget(
            new TextLabel(QStringLiteral("Warum sehe ich Werbung?"), Typography::font(TextStyle::headline),
                Foreground::primary, TextLabel::Lines::wrap, this),
            1);
        column->addLayout(heading);
        column->addWidget(new TextLabel(QStringLiteral("Quillfern ist kostenlos. Diese Anzeige trägt die Kosten für "
                                                       "Entwicklung, Server und Notarisierung."),
            Typography::font(TextStyle::body), Foreground::primary, TextLabel::Lines::wrap, this));
        column->addWidget(new TextLabel(
            QStringLiteral("Sie wird direkt von %1 geladen. Es ist kein Werbenetzwerk eingebunden, du wirst nicht "
                           "wiedererkannt, und es werden keine Daten über dich weitergegeben. Die Anzeige ist für "
                           "alle gleich.")
                .arg(AppInfo::webHost()),
            Typography::font(TextStyle::callout), Foreground::secondary, TextLabel::Lines::wrap, this));
        column->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, this));

        auto* hide = new QCheckBox(QStringLiteral("Anzeigen ausblenden"), this);
        hide->setObjectName(QStringLiteral("hideAds"));
        hide->setFont(Typography::font(TextStyle::body));
        // Set before the connection below, so that opening the popover does not write the consent.
        // The box is the consent inverted: checked means showSponsors() is false.
        hide->setChecked(!Consent::shared().showSponsors());
        connect(hide, &QCheckBox::toggled, this, [](bool on) { Consent::shared().setShowSponsors(!on); });
        column->addWidget(hide);
        column->addWidget(
            new TextLabel(QStringLiteral("Die App bleibt vollständig nutzbar. Danke, wenn du sie anlässt."),
                Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, this));

        auto* links = new QHBoxLayout();
        auto* privacy = new DesignButton(QStringLiteral("Datenschutzerklärung"), DesignButton::Style::link, this);
        privacy->setTextFont(Typography::font(TextStyle::caption));
        privacy->setUnderlinedOnHover(true);
        connect(privacy, &DesignButton::clicked, this, [] {
            Workspace::shared().openUrl(AppInfo::serverRoot().resolved(QUrl(QStringLiteral("datenschutz.html"))));
        });
        links->addWidget(privacy);
        links->addStretch(1);
        column->addLayout(links);
    }

    static constexpr int kArrowHeight = 8;
    static constexpr int kArrowHalfWidth = 9;

    // Puts the arrow's tip at `x` (clamped clear of the corners) and shapes the window to the body
    // and the arrow.
    void setArrowX(int x)
    {
        // With the width of 380 the tip stays between 17 and 363. std::max keeps the upper bound
        // from falling below the lower one, for which std::clamp is undefined.
        m_arrowX = std::clamp(x, kArrowHalfWidth + 8, std::max(kArrowHalfWidth + 8, width() - kArrowHalfWidth - 8));
        setProperty("arrowX", m_arrowX);
        // The mask is computed from the current size and m_arrowX, so the popover must have its
        // final size before this call; a later resize would leave the old shape in place.
        QRegion shape(QRect(0, kArrowHeight, width(), height() - kArrowHeight));
        shape += QRegion(arrow().toPolygon());
        setMask(shape);
        update();
    }
    int arrowX() const { return m_arrowX; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), SystemColors::windowBackground.in(this));
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF body(0, kArrowHeight, width(), height() - kArrowHeight);
        Shapes::fillRounded(painter, body, 0, Palette::surfaceStrong.in(this));
        Shapes::strokeInside(painter, body, 0, Palette::lineStrong.in(this));
        // The arrow points up at the card, its base open into the body.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::surfaceStrong.in(this));
        painter.drawPolygon(arrow());
        painter.setPen(QPen(Palette::lineStrong.in(this), 1));
        const QPolygonF tip = arrow();
        painter.drawLine(tip[0], tip[1]);
        painter.drawLine(tip[1], tip[2]);
    }

private:
    // Left foot, tip, right foot: paintEvent() strokes the two slopes by index and relies on this
    // order. For m_arrowX = 190 the points are (181, 8.5), (190, 0.5) and (199, 8.5).
    QPolygonF arrow() const
    {
        return QPolygonF({QPointF(m_arrowX - kArrowHalfWidth, kArrowHeight + 0.5), QPointF(m_arrowX, 0.5),
            QPointF(m_arrowX + kArrowHalfWidth, kArrowHeight + 0.5)});
    }

    int m_arrowX = 0;
};

} // namespace

SponsorCard::SponsorCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sponsorCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* slot = new QVBoxLayout(this);
    slot->setContentsMargins(0, 0, 0, 0);

    auto* panel = new Panel(this);
    // The header knows panel and tile only as QWidget, because their types are local to this file.
    // isHovering() and present() cast them back, so nothing but a Panel and a Tile may be stored
    // in these members.
    m_panel = panel;
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(panel);
    panelLayout->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 10, 16, 8);
    header->setSpacing(6);
    QFont label = Typography::font(TextStyle::caption2);
    label.setWeight(QFont::Bold);
    label.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    header->addWidget(
        new TextLabel(QStringLiteral("ANZEIGE"), label, Foreground::secondary, TextLabel::Lines::one, m_content));
    header->addStretch(1);
    m_info = new DesignButton(QString(), DesignButton::Style::borderless, m_content);
    m_info->setObjectName(QStringLiteral("sponsorInfoButton"));
    m_info->setSymbol(QStringLiteral("info.circle"));
    m_info->setTextFont(Typography::system(12));
    m_info->setForeground(Foreground::secondary);
    m_info->setToolTip(QStringLiteral("Warum sehe ich das?"));
    m_info->setAccessibleName(QStringLiteral("Warum sehe ich das?"));
    connect(m_info, &DesignButton::clicked, this, &SponsorCard::showInfo);
    header->addWidget(m_info);
    column->addLayout(header);
    column->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong.opacity(0.4), m_content));

    auto* row = new QHBoxLayout();
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    auto* tile = new Tile(m_content);
    m_tile = tile;
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_symbol = new SymbolView(QStringLiteral("megaphone.fill"), 21, SystemColors::white, tile);
    tileLayout->addWidget(m_symbol, 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new TextLabel(
        QString(), Typography::system(13, QFont::DemiBold), Foreground::primary, TextLabel::Lines::wrap, m_content);
    m_title->setObjectName(QStringLiteral("sponsorTitle"));
    m_text = new TextLabel(
        QString(), Typography::font(TextStyle::callout), Foreground::secondary, TextLabel::Lines::wrap, m_content);
    m_text->setObjectName(QStringLiteral("sponsorText"));
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    row->addLayout(texts, 1);
    row->addSpacing(10);
    m_action = new DesignButton(QString(), DesignButton::Style::bordered, DesignButton::ControlSize::large, m_content);
    m_action->setObjectName(QStringLiteral("sponsorAction"));
    connect(m_action, &DesignButton::clicked, this, [this] {
        // Acts on what is drawn, not on the feed's current entry, so a click while the card leaves
        // still opens the announcement the user sees. Without an address the click does nothing.
        if (!m_sponsor)
            return;
        if (const std::optional<QUrl> address = SponsorFeed::urlForClick(*m_sponsor))
            Workspace::shared().openUrl(*address);
    });
    row->addWidget(m_action, 0, Qt::AlignVCenter);
    column->addLayout(row);
    slot->addWidget(panel);

    m_contentFade = new QGraphicsOpacityEffect(m_content);
    m_contentFade->setEnabled(false);
    m_content->setGraphicsEffect(m_contentFade);
    auto* fade = new AnimatedValue(m_content, 1);
    // present() finds the animation by this name; if the two strings differed, it would get a null
    // pointer.
    fade->setObjectName(QStringLiteral("contentFade"));
    connect(fade, &AnimatedValue::changed, this, [this](double opacity) {
        m_contentFade->setOpacity(std::clamp(opacity, 0.0, 1.0));
        // At full strength the effect is switched off, so the content paints directly instead of
        // through an offscreen image.
        m_contentFade->setEnabled(opacity < 1);
    });

    // Layouts give a hidden widget no room, so the card collapses while the panel is hidden. The
    // Presence has to exist before refresh() below, which looks it up through the panel.
    panel->hide();
    new Presence(panel, QPointF(0, 14));
    connect(&SponsorFeed::shared(), &SponsorFeed::currentChanged, this, &SponsorCard::refresh);
    connect(&Consent::shared(), &Consent::showSponsorsChanged, this, &SponsorCard::refresh);
    refresh();
}

std::optional<QColor> SponsorCard::tintColor(const std::optional<QString>& tint)
{
    if (!tint)
        return std::nullopt;
    QString digits = *tint;
    // Removes every # at either end but none inside: ##FF8000# passes, while FF#8000 keeps seven
    // characters and fails the length check.
    while (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    while (digits.endsWith(QLatin1Char('#')))
        digits.chop(1);
    if (digits.size() != 6)
        return std::nullopt;
    // toUInt() ignores surrounding whitespace, so four digits between two blanks would otherwise
    // pass as a colour of six characters.
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return std::nullopt;
    }
    bool ok = false;
    const uint rgb = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // FF8000, for example, is split into red 255, green 128 and blue 0.
    return QColor::fromRgb((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

QString SponsorCard::symbolName(const Sponsor& sponsor)
{
    return sponsor.symbol.value_or(QStringLiteral("megaphone.fill"));
}

bool SponsorCard::isShowingCard() const
{
    return Presence::of(m_panel)->isPresent();
}

bool SponsorCard::isHovering() const
{
    return static_cast<Panel*>(m_panel)->hovering;
}

double SponsorCard::borderOpacity() const
{
    return isHovering() ? 0.45 : 0.25;
}

void SponsorCard::refresh()
{
    const std::optional<Sponsor>& current = SponsorFeed::shared().current();
    if (!Consent::shared().showSponsors() || !current) {
        if (m_popover)
            m_popover->close();
        // m_sponsor and the texts stay as they are, so the panel still has its content while it
        // fades out.
        Presence::of(m_panel)->setPresent(false);
        return;
    }
    // Filled before the panel enters, so it does not come in with old or empty texts.
    present(*current);
    Presence::of(m_panel)->setPresent(true);
}

void SponsorCard::present(const Sponsor& sponsor)
{
    // A refresh without news stops here and starts no fade. An empty m_sponsor equals no
    // announcement, so the first one gets through.
    if (m_sponsor == sponsor)
        return;
    // Has to be read before m_sponsor is overwritten. A panel that is not visible gets no fade of
    // its content; its entrance is left to the Presence.
    const bool replacing = m_sponsor.has_value() && m_panel->isVisible();
    m_sponsor = sponsor;
    static_cast<Tile*>(m_tile)->tint = tintColor(sponsor.tint);
    m_tile->update();
    m_symbol->setSymbolName(symbolName(sponsor));
    m_title->setText(sponsor.title);
    m_text->setText(sponsor.text);
    m_action->setText(sponsor.action);
    m_action->updateGeometry();
    if (replacing) {
        auto* fade = m_content->findChild<AnimatedValue*>(QStringLiteral("contentFade"));
        // The new content is already in place, so it starts invisible and fades in; the jump to 0
        // also starts afresh if an earlier fade is still running.
        fade->setImmediately(0);
        fade->animateTo(1, kChange);
    }
}

void SponsorCard::showInfo()
{
    if (m_popover)
        return;
    auto* popover = new InfoPopover(this);
    m_popover = popover;
    // Position, arrow and mask are computed from the popover's size, so the size is settled first.
    popover->adjustSize();
    // Attached to the card: under its lower edge with the arrow pointing up at the card's middle,
    // moved sideways as far as needed to stay inside the window, and kept on the screen.
    const QPoint middle = mapToGlobal(QPoint(width() / 2, height()));
    QPoint at(middle.x() - popover->width() / 2, middle.y());
    const QRect frame(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    // QRect::right() is left + width - 1, hence the + 1. In a window from 0 to 700 with the card's
    // middle at 600, the popover's left edge moves from 410 to 320. If the window is narrower than
    // the popover, their left edges line up.
    at.setX(std::clamp(at.x(), frame.left(), std::max(frame.left(), frame.right() + 1 - popover->width())));
    // The screen is applied after the window and so wins over it. Near the lower end of the screen
    // the popover moves up over the card.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - popover->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - popover->height())));
    }
    popover->move(at);
    // Counted from the popover's left edge, so the sideways shift is made up for: with the middle
    // at 600 and the popover at 320 the tip goes to 280.
    popover->setArrowX(middle.x() - at.x());
    popover->show();
}

void SponsorCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; they do not ask the feed.
    if (event->spontaneous())
        return;
    // The feed is a model; the refresh touches nothing of the card and may outlive it.
    SponsorFeed::shared().refresh();
}
