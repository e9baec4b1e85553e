/*
 * Shows a dialog that explains what a detected anti-cheat means and what can be played instead.
 * The sheet builds a fixed header and footer around a scroll area, and the content inside lists
 * the evidence, the cause and one foldable row per route. A click on a row's head toggles its
 * expanded flag, which starts the animations for chevron, background and detail. Two animated
 * values carry that state into painting: the chevron reads the turn, the row reads the hover.
 */
#include "ui/screens/AntiCheatSheet.h"

#include "platform/Workspace.h"
#include "remote/AppInfo.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/AuroraBackground.h"
#include "ui/design/Card.h"
#include "ui/design/Centred.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Eyebrow.h"
#include "ui/design/Hairline.h"
#include "ui/design/Motion.h"
#include "ui/design/PlainScrollArea.h"
#include "ui/design/Presence.h"
#include "ui/design/Section2.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/MarkdownText.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kSheetSide = 640;
constexpr int kContentWidth = 620;

// The one decision behind title(), symbol() and color(), which keeps the three in step. Any value
// not named here gets the milder variant, the one about multiplayer, so a new anti-cheat that
// blocks the whole game has to be added to this line.
bool refusesToRun(AntiCheat antiCheat)
{
    return antiCheat == AntiCheat::vanguard || antiCheat == AntiCheat::faceit;
}

// A colour between two, for the hover fade.
QColor mix(const QColor& a, const QColor& b, double t)
{
    // Blends each channel, alpha included, on a straight line: t = 0 gives a, t = 1 gives b, and
    // 0.2 and 0.6 at t = 0.5 give 0.4.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
        float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// The feasibility of a route as a small tinted capsule.
class Badge final : public QWidget
{
public:
    Badge(const QString& text, DesignColor color, QWidget* parent)
        : QWidget(parent)
        , m_text(text)
        , m_color(color)
    {
        setObjectName(QStringLiteral("routeBadge"));
        setAccessibleName(text);
        // Set on the widget rather than on the painter, so that sizeHint() measures with the same
        // font paintEvent() draws with.
        QFont font = Typography::font(TextStyle::caption2);
        font.setWeight(QFont::DemiBold);
        setFont(font);
        // The badge sits on the row's head; a click on it has to reach the button underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QString text() const { return m_text; }

    // Adds 7 on each side and 3 above and below, then rounds up so the text is never squeezed: a
    // text of 51.3 by 13.2 gives 66 by 20. The fixed size policy makes this the real size.
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return QSize(int(std::ceil(metrics.horizontalAdvance(m_text) + 14)), int(std::ceil(metrics.height() + 6)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Shapes::capsule(rect()), m_color.opacity(0.13).in(this));
        painter.setPen(m_color.in(this));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }

private:
    QString m_text;
    DesignColor m_color;
};

// The chevron of a route, turned by the row's unfolding.
class Chevron final : public QWidget
{
public:
    // The angle stays in the value passed in, which has to live as long as the chevron can be
    // painted; no copy is kept.
    Chevron(AnimatedValue* turn, QWidget* parent)
        : QWidget(parent)
        , m_turn(turn)
    {
        // A square box, rounded up, so the symbol has the same room in either direction as it
        // turns.
        const int edge = int(std::ceil(Symbols::boxSize(Typography::face(TextStyle::caption).size)));
        setFixedSize(edge, edge);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Repaints at every step of the animation; without this the chevron would keep its old
        // angle until something else caused a paint.
        connect(turn, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Rotation works around the origin, so the origin is moved to the middle first and moved
        // back after the turn. Without the two shifts the chevron would swing around the top left
        // corner.
        painter.translate(rect().center());
        painter.rotate(m_turn->value());
        painter.translate(-rect().center());
        QFont font = Symbols::font(Typography::face(TextStyle::caption).size);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Foreground::tertiary.in(this));
        painter.drawText(rect(), Qt::AlignCenter, Symbols::materialName(QStringLiteral("chevron.right")));
    }

private:
    AnimatedValue* m_turn;
};

// The row's head: a plain button over the whole width.
class RouteHead final : public QAbstractButton
{
public:
    explicit RouteHead(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("routeHead"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // The four size questions are answered by the layout that RouteRow puts on the head, so a
    // title that wraps onto more lines makes the head taller. The checks cover the time before
    // that layout exists.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : -1; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The head paints nothing but its focus ring; the panel behind it is the row's. Qt sets
        // this attribute on the window once the focus is moved by keyboard, so a mere mouse click
        // brings up no ring.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Palette::accent.opacity(0.55).in(this), 2));
            painter.drawPath(Shapes::insideBorder(rect(), 11, 2));
        }
    }
};

} // namespace

// Sheet ------------------------------------------------------------------------------------------

AntiCheatSheet::AntiCheatSheet(
    AntiCheat antiCheat, const QString& subject, const std::optional<QString>& evidence, QWidget* parent)
    : QDialog(parent)
    , m_antiCheat(antiCheat)
{
    setObjectName(QStringLiteral("antiCheatSheet"));
    setWindowTitle(displayName(antiCheat));
    // The size never follows the content; text that doesn't fit is reached by scrolling.
    setFixedSize(kSheetSide, kSheetSide);
    auto* background = AppBackground::fill(this);
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(14);
    auto* mark = new SymbolView(symbol(antiCheat), 26, color(antiCheat), background);
    mark->setObjectName(QStringLiteral("antiCheatSymbol"));
    mark->setFixedWidth(34);
    header->addWidget(mark, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* titleLabel = new TextLabel(title(antiCheat), Typography::system(19, QFont::DemiBold), Foreground::primary,
        TextLabel::Lines::wrap, background);
    titleLabel->setObjectName(QStringLiteral("antiCheatTitle"));
    titles->addWidget(titleLabel);
    const QFont subjectFont = Typography::font(TextStyle::callout);
    auto* subjectLabel = new TextLabel(subject, subjectFont, Foreground::secondary, TextLabel::Lines::wrap, background);
    subjectLabel->setObjectName(QStringLiteral("antiCheatSubject"));
    // At most two lines; a longer name is cut.
    subjectLabel->setMaximumHeight(QFontMetrics(subjectFont).lineSpacing() * 2 + 2);
    titles->addWidget(subjectLabel);
    header->addLayout(titles, 1);
    header->addSpacing(8);
    layout->addLayout(header);
    layout->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, background));

    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(22, 22, 22, 22);
    auto* content = new AntiCheatContent(antiCheat, evidence, page);
    content->setMaximumWidth(kContentWidth);
    pageLayout->addLayout(centred(content));
    // Takes up spare height below the content, so short content stays at the top instead of being
    // spread out.
    pageLayout->addStretch(1);
    auto* scroll = new PlainScrollArea(page, background);
    scroll->setObjectName(QStringLiteral("antiCheatScroll"));
    // With the bar always shown, unfolding a route until the page overflows doesn't narrow the
    // content and wrap its texts anew.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The only stretching part of the column: it gets all the height that header, lines and footer
    // leave.
    layout->addWidget(scroll, 1);
    layout->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, background));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(12);
    auto* explain = new DesignButton(QStringLiteral("Ausführliche Erklärung"), DesignButton::Style::link, background);
    explain->setObjectName(QStringLiteral("antiCheatHelp"));
    // Return belongs to "Verstanden", also while the focus rests on this link.
    explain->setAutoDefault(false);
    explain->setTextFont(Typography::font(TextStyle::callout));
    // Opens the explanation and leaves the sheet where it is; only the other button accepts the
    // dialog.
    connect(explain, &QAbstractButton::clicked, this, [] { Workspace::shared().openUrl(helpURL()); });
    footer->addWidget(explain, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    auto* understood = new DesignButton(QStringLiteral("Verstanden"), DesignButton::Style::borderedProminent,
        DesignButton::ControlSize::regular, background);
    understood->setObjectName(QStringLiteral("antiCheatDone"));
    understood->setTint(Palette::accent);
    // Makes Return press this button, which ends the dialog as accepted.
    understood->setDefault(true);
    connect(understood, &QAbstractButton::clicked, this, &QDialog::accept);
    footer->addWidget(understood, 0, Qt::AlignVCenter);
    layout->addLayout(footer);
}

QString AntiCheatSheet::title(AntiCheat antiCheat)
{
    return refusesToRun(antiCheat) ? QStringLiteral("Läuft auf diesem Mac nicht")
                                   : QStringLiteral("Mehrspieler wird abgewiesen");
}

QString AntiCheatSheet::symbol(AntiCheat antiCheat)
{
    return refusesToRun(antiCheat) ? QStringLiteral("hand.raised.slash.fill") : QStringLiteral("person.2.slash.fill");
}

DesignColor AntiCheatSheet::color(AntiCheat antiCheat)
{
    return refusesToRun(antiCheat) ? Palette::bad : Palette::warn;
}

// The path is resolved against the server root by the usual URL rules, so a trailing slash there
// matters: a root path of /a/ leads to /a/hilfe/anticheat.html, while /a loses its last part and
// leads to /hilfe/anticheat.html.
QUrl AntiCheatSheet::helpURL()
{
    return AppInfo::serverRoot().resolved(QUrl(QStringLiteral("hilfe/anticheat.html")));
}

// Content ----------------------------------------------------------------------------------------

AntiCheatContent::AntiCheatContent(AntiCheat antiCheat, const std::optional<QString>& evidence, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("antiCheatContent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    const QString name = displayName(antiCheat);

    auto* found = new Card(16, 11, true, this);
    found->setObjectName(QStringLiteral("evidenceCard"));
    found->contentLayout()->setSpacing(8);
    found->addContent(new Eyebrow(QStringLiteral("Gefunden"), found));
    auto* line = new QHBoxLayout;
    line->setSpacing(9);
    line->addWidget(new SymbolView(QStringLiteral("doc.text.magnifyingglass"),
                        Typography::face(TextStyle::callout).size, Foreground::secondary, found),
        0, Qt::AlignVCenter);
    // Without evidence the name of the anti-cheat stands in. Only a missing value is replaced; an
    // empty string would be shown as it is.
    auto* evidenceLabel
        = new TextLabel(evidence.value_or(name), Typography::monospaced(Typography::face(TextStyle::callout).size),
            Foreground::primary, TextLabel::Lines::wrap, found);
    evidenceLabel->setObjectName(QStringLiteral("evidence"));
    // Lets the reader select and copy the evidence by mouse or keyboard.
    evidenceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    line->addWidget(evidenceLabel, 1);
    found->contentLayout()->addLayout(line);
    found->addContent(new TextLabel(QStringLiteral("Quillfern hat ") + name
            + QStringLiteral(" erkannt, bevor irgendetwas eingerichtet wurde. Das erspart den Abend, an dessen "
                             "Ende der Start doch abgewiesen wird."),
        Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, found));
    column->addWidget(found);

    auto* cause = new Section2(
        QStringLiteral("Woran es liegt"), QStringLiteral("Nicht an fehlender Arbeit — an der Bauart"), nullptr, this);
    auto* causeCard = new Card(16, 11, false, cause);
    auto* whyText
        = new MarkdownText(why(antiCheat), Typography::font(TextStyle::callout), Foreground::secondary, causeCard);
    whyText->setObjectName(QStringLiteral("antiCheatWhy"));
    causeCard->addContent(whyText);
    cause->addContent(causeCard);
    column->addWidget(cause);

    auto* ways = new Section2(QStringLiteral("Was stattdessen geht"),
        QStringLiteral("Wege, die zu einer echten Partie führen"), nullptr, this);
    ways->contentLayout()->setSpacing(9);
    // One row per route, in the order routes() returns them. The rows know nothing of each other,
    // so several can be open at once.
    for (const PlayRoute& route : routes(antiCheat))
        ways->addContent(new RouteRow(route, ways));
    column->addWidget(ways);
}

// Route ------------------------------------------------------------------------------------------

RouteRow::RouteRow(const PlayRoute& route, QWidget* parent)
    : QWidget(parent)
    , m_route(route)
{
    setObjectName(QStringLiteral("routeRow"));
    setProperty("routeID", route.id);
    setAttribute(Qt::WA_Hover);
    // Both values start at 0, for a folded row without the pointer over it. They have to exist
    // before the children below, since the chevron connects to m_turn in its constructor.
    m_turn = new AnimatedValue(this, 0);
    m_hover = new AnimatedValue(this, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_head = new RouteHead(this);
    auto* headRow = new QHBoxLayout(m_head);
    headRow->setContentsMargins(13, 13, 13, 13);
    headRow->setSpacing(11);
    auto* title = new TextLabel(
        route.title, Typography::system(13, QFont::Medium), Foreground::primary, TextLabel::Lines::wrap, m_head);
    title->setObjectName(QStringLiteral("routeTitle"));
    // Like badge and chevron, the title lets the mouse through, so the whole width of the head
    // acts as one button.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    headRow->addWidget(title, 1);
    headRow->addWidget(
        new Badge(badgeText(route.feasibility), badgeColor(route.feasibility), m_head), 0, Qt::AlignVCenter);
    headRow->addWidget(new Chevron(m_turn, m_head), 0, Qt::AlignVCenter);
    // The title is a separate label and the button itself has no text, so a screen reader gets the
    // name from here.
    m_head->setAccessibleName(route.title);
    connect(m_head, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
    column->addWidget(m_head);

    m_detail = new QWidget(this);
    m_detail->setObjectName(QStringLiteral("routeDetail"));
    auto* detailColumn = new QVBoxLayout(m_detail);
    detailColumn->setContentsMargins(13, 0, 13, 14);
    detailColumn->setSpacing(11);
    detailColumn->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, m_detail));
    auto* detailText
        = new MarkdownText(route.detail, Typography::font(TextStyle::callout), Foreground::secondary, m_detail);
    detailText->setObjectName(QStringLiteral("routeDetailText"));
    detailColumn->addWidget(detailText);
    if (route.url) {
        // A copy, which the click handler captures by value; the constructor's `route` is only a
        // reference and may be gone by the time of a click.
        const QUrl address = *route.url;
        auto* link = new DesignButton(linkText(address), DesignButton::Style::link, m_detail);
        link->setObjectName(QStringLiteral("routeLink"));
        // Keeps Return for the sheet's default button even while this link has the focus.
        link->setAutoDefault(false);
        link->setSymbol(QStringLiteral("arrow.up.right.square"));
        link->setTextFont(Typography::font(TextStyle::callout));
        connect(link, &QAbstractButton::clicked, this, [address] { Workspace::shared().openUrl(address); });
        detailColumn->addWidget(link, 0, Qt::AlignLeft);
    }
    // Rows start folded, to match the chevron's angle of 0.
    m_detail->hide();
    // No member keeps this object; setExpanded() finds it again through Presence::of().
    new Presence(m_detail, QPointF(0, 0), Motion::smooth);
    column->addWidget(m_detail);

    // paintEvent() mixes the background from m_hover, so each step has to repaint the row. m_turn
    // needs no such connection here, because the chevron listens to it itself.
    connect(m_hover, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

// Does nothing when the state is already right, so repeated calls don't restart the animations.
// m_expanded is set before the rest, because the hover target below and paintEvent() read it.
void RouteRow::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_turn->animateTo(expanded ? 90 : 0, Motion::smooth);
    // An open row keeps the highlighted background. Folding it with the pointer still on it leaves
    // the target at 1; folding it by keyboard with the pointer elsewhere lets it fade to 0.
    m_hover->animateTo(m_hovering || m_expanded ? 1 : 0, Motion::smooth);
    // The Presence brings the detail in and out; without one the detail is simply shown or hidden
    // at once.
    if (Presence* presence = Presence::of(m_detail))
        presence->setPresent(expanded);
    else
        m_detail->setVisible(expanded);
    // The outline depends on m_expanded and switches without a fade. When the pointer is already
    // over the row, m_hover stays at 1 and may report no change, so the repaint is asked for here.
    update();
}

// The momentary angle, which differs from the target of 0 or 90 while the animation runs.
double RouteRow::chevronAngle() const
{
    return m_turn->value();
}

QString RouteRow::badgeText(PlayRoute::Feasibility feasibility)
{
    switch (feasibility) {
    case PlayRoute::Feasibility::works:
        return QStringLiteral("funktioniert");
    case PlayRoute::Feasibility::needsHardware:
        return QStringLiteral("braucht Hardware");
    case PlayRoute::Feasibility::announced:
        return QStringLiteral("angekündigt");
    }
    // The switch covers the listed values; anything else gives an empty text.
    return {};
}

// Colours the badge and, weakened, the outline of an open row, so the two always agree.
DesignColor RouteRow::badgeColor(PlayRoute::Feasibility feasibility)
{
    switch (feasibility) {
    case PlayRoute::Feasibility::works:
        return Palette::ok;
    case PlayRoute::Feasibility::needsHardware:
        return Palette::accent;
    case PlayRoute::Feasibility::announced:
        return Palette::warn;
    }
    return Palette::accent;
}

// Shows just the host, without scheme or path. An address without a host, such as a local file,
// gets the general word instead of an empty link.
QString RouteRow::linkText(const QUrl& url)
{
    const QString host = url.host();
    return host.isEmpty() ? QStringLiteral("Öffnen") : host;
}

// Remembers the pointer in m_hovering besides starting the fade, because setExpanded() needs to
// know later whether it is still there.
void RouteRow::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    m_hover->animateTo(1, Motion::quick);
    QWidget::enterEvent(event);
}

void RouteRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    // Only a folded row fades back; an open one stays at 1 until it is folded.
    m_hover->animateTo(m_expanded ? 1 : 0, Motion::quick);
    QWidget::leaveEvent(event);
}

// Fills first and strokes second, so the outline isn't covered. Head and detail are children and
// paint over both.
void RouteRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    const QColor fill = mix(Palette::surface.in(this), Palette::surfaceStrong.in(this), m_hover->value());
    painter.fillPath(Shapes::roundedRect(area, 11), fill);
    // An open row is outlined in its badge's colour at 40 %, a folded one in the neutral line
    // colour.
    const DesignColor outline = m_expanded ? badgeColor(m_route.feasibility).opacity(0.4) : Palette::line;
    Shapes::strokeInside(painter, area, 11, outline.in(this));
}
