#include "ui/screens/gamedetail/AntiCheatSheet.h"

#include "platform/Workspace.h"
#include "remote/AppInfo.h"
#include "ui/design/AuroraBackground.h"
#include "ui/design/Card.h"
#include "ui/design/Centred.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Eyebrow.h"
#include "ui/design/Hairline.h"
#include "ui/design/PlainScrollArea.h"
#include "ui/design/Section2.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/design/UnfoldingRow.h"
#include "ui/screens/common/MarkdownText.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int kSheetSide = 640;
constexpr int kContentWidth = 620;

bool refusesToRun(AntiCheat antiCheat)
{
    return antiCheat == AntiCheat::vanguard || antiCheat == AntiCheat::faceit;
}

} // namespace

// Sheet ------------------------------------------------------------------------------------------

AntiCheatSheet::AntiCheatSheet(
    AntiCheat antiCheat, const QString& subject, const std::optional<QString>& evidence, QWidget* parent)
    : QDialog(parent)
    , m_antiCheat(antiCheat)
{
    setObjectName(QStringLiteral("antiCheatSheet"));
    setWindowTitle(displayName(antiCheat));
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
    pageLayout->addStretch(1);
    auto* scroll = new PlainScrollArea(page, background);
    scroll->setObjectName(QStringLiteral("antiCheatScroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
    connect(explain, &QAbstractButton::clicked, this, [] { Workspace::shared().openUrl(helpURL()); });
    footer->addWidget(explain, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    auto* understood = new DesignButton(QStringLiteral("Verstanden"), DesignButton::Style::borderedProminent,
        DesignButton::ControlSize::regular, background);
    understood->setObjectName(QStringLiteral("antiCheatDone"));
    understood->setTint(Palette::accent);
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
    auto* evidenceLabel
        = new TextLabel(evidence.value_or(name), Typography::monospaced(Typography::face(TextStyle::callout).size),
            Foreground::primary, TextLabel::Lines::wrap, found);
    evidenceLabel->setObjectName(QStringLiteral("evidence"));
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
    for (const PlayRoute& route : routes(antiCheat))
        ways->addContent(new RouteRow(route, ways));
    column->addWidget(ways);
}

// Route ------------------------------------------------------------------------------------------

RouteRow::RouteRow(const PlayRoute& route, QWidget* parent)
    : UnfoldingRow(11, Palette::surface, Palette::surfaceStrong, parent)
    , m_route(route)
{
    setObjectName(QStringLiteral("routeRow"));
    setProperty("routeID", route.id);

    head()->setObjectName(QStringLiteral("routeHead"));
    auto* title = new TextLabel(
        route.title, Typography::system(13, QFont::Medium), Foreground::primary, TextLabel::Lines::wrap, head());
    title->setObjectName(QStringLiteral("routeTitle"));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    headContent()->addWidget(title, 1);
    auto* badge = new CapsuleBadge(badgeText(route.feasibility), badgeColor(route.feasibility), head());
    badge->setObjectName(QStringLiteral("routeBadge"));
    headContent()->addWidget(badge, 0, Qt::AlignVCenter);
    head()->setAccessibleName(route.title);
    connect(this, &UnfoldingRow::headPressed, this, [this] { setExpanded(!isExpanded()); });

    detail()->setObjectName(QStringLiteral("routeDetail"));
    QVBoxLayout* detailColumn = detailLayout();
    detailColumn->setSpacing(11);
    detailColumn->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, detail()));
    auto* detailText
        = new MarkdownText(route.detail, Typography::font(TextStyle::callout), Foreground::secondary, detail());
    detailText->setObjectName(QStringLiteral("routeDetailText"));
    detailColumn->addWidget(detailText);
    if (route.url) {
        const QUrl address = *route.url;
        auto* link = new DesignButton(linkText(address), DesignButton::Style::link, detail());
        link->setObjectName(QStringLiteral("routeLink"));
        link->setAutoDefault(false);
        link->setSymbol(QStringLiteral("arrow.up.right.square"));
        link->setTextFont(Typography::font(TextStyle::callout));
        connect(link, &QAbstractButton::clicked, this, [address] { Workspace::shared().openUrl(address); });
        detailColumn->addWidget(link, 0, Qt::AlignLeft);
    }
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
    return {};
}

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

QString RouteRow::linkText(const QUrl& url)
{
    const QString host = url.host();
    return host.isEmpty() ? QStringLiteral("Öffnen") : host;
}

std::optional<DesignColor> RouteRow::outline() const
{
    return isExpanded() ? badgeColor(m_route.feasibility).opacity(0.4) : Palette::line;
}
