/*
 * Builds a static page of three blocks, from top to bottom: the pitch, the two contribution cards
 * with the support button, and the promise with the terms link. Everything is created once in the
 * constructor, and the Qt parents passed down own the widgets, so the pointers kept as members are
 * for access only. The small classes ahead of it paint their own rounded backgrounds and leave
 * symbols and texts to child widgets. Control returns to this code only for painting and for
 * clicks on the two buttons, which hand a web address to the workspace.
 */
#include "ui/screens/supporter/SupporterScreen.h"

#include "platform/Workspace.h"
#include "remote/AppInfo.h"
#include "ui/design/Card.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Section2.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// One way to contribute: symbol and title, the amount, a line of detail. Not a button; the one
// highlighted is drawn in the accent colour.
class TierCard : public QWidget
{
public:
    // The highlight is fixed at construction: it picks the colour of the symbol and the amount
    // here, and paintEvent() reads m_highlighted for the border. The dynamic property only exposes
    // the value to the outside; changing it later would not alter the drawing.
    TierCard(const QString& title, const QString& amount, const QString& detail, const QString& symbol,
        bool highlighted, QWidget* parent)
        : QWidget(parent)
        , m_highlighted(highlighted)
    {
        setObjectName(QStringLiteral("tierCard"));
        setProperty("highlighted", highlighted);
        // Preferred in height lets the row stretch the card with the shorter text to the height of
        // its neighbour, so both borders end on the same line.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(15, 15, 15, 15);
        column->setSpacing(7);
        auto* heading = new QHBoxLayout();
        heading->setSpacing(8);
        heading->addWidget(new SymbolView(symbol, 12, highlighted ? Palette::accent : Foreground::secondary, this), 0,
            Qt::AlignVCenter);
        heading->addWidget(new TextLabel(title, Typography::system(12, QFont::DemiBold), Foreground::primary,
                               TextLabel::Lines::one, this),
            1);
        column->addLayout(heading);
        auto* sum = new TextLabel(amount, Typography::system(17, QFont::Bold),
            highlighted ? Palette::accent : Foreground::primary, TextLabel::Lines::one, this);
        sum->setObjectName(QStringLiteral("tierAmount"));
        column->addWidget(sum);
        auto* note = new TextLabel(
            detail, Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, this);
        note->setObjectName(QStringLiteral("tierDetail"));
        column->addWidget(note);
        // Takes up the extra height when the neighbouring card is taller, so the texts stay
        // together at the top instead of spreading out.
        column->addStretch(1);
    }

protected:
    // The fill goes first so that the border lies on top of it. Colours are looked up for this
    // widget at each paint and not stored, so a repaint is enough to pick up a changed appearance.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Shapes::fillRounded(painter, rect(), 12, SystemColors::windowBackground.opacity(0.55).in(this));
        Shapes::strokeInside(painter, rect(), 12,
            (m_highlighted ? Palette::accent.opacity(0.5) : Palette::lineStrong.opacity(0.6)).in(this));
    }

private:
    bool m_highlighted;
};

// A promise: a green check mark and the text beside it.
QWidget* promiseRow(const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("promiseRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    auto* mark = new SymbolView(QStringLiteral("checkmark"), 10, Palette::ok, row);
    // The fixed width makes the text start at 14 + 9 = 23 from the left edge, and the alignment to
    // the top keeps the mark beside the first line when the text wraps.
    mark->setFixedWidth(14);
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(
        new TextLabel(text, Typography::font(TextStyle::callout), Foreground::secondary, TextLabel::Lines::wrap, row),
        1);
    return row;
}

// The square behind the heart of the pitch.
class HeartTile : public QWidget
{
public:
    // The heart is a child widget, and Qt paints children after their parent, so it appears on top
    // of the square that paintEvent() fills.
    explicit HeartTile(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(42, 42);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(
            new SymbolView(QStringLiteral("heart.fill"), 19, SystemColors::white, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Shapes::fillRounded(painter, rect(), 11, Palette::accent.in(this));
    }
};

} // namespace

SupporterScreen::SupporterScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("supporterScreen"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(26);

    // Pitch.
    auto* pitch = new Card(22, 11, false, this);
    pitch->setObjectName(QStringLiteral("pitch"));
    auto* pitchContent = new QWidget(pitch);
    // Set on the container, not on the labels: a child without a tooltip of its own passes the
    // event to its parent, so the text also appears over the heart and the two lines.
    pitchContent->setToolTip(
        QStringLiteral("Unterstützung trägt Apples Entwicklerprogramm, die Server und die Zeit für "
                       "neue Fassungen \u2014 freiwillig."));
    auto* pitchRow = new QHBoxLayout(pitchContent);
    pitchRow->setContentsMargins(0, 0, 0, 0);
    pitchRow->setSpacing(12);
    pitchRow->addWidget(new HeartTile(pitchContent), 0, Qt::AlignVCenter);
    auto* pitchTexts = new QVBoxLayout();
    pitchTexts->setSpacing(2);
    pitchTexts->addWidget(new TextLabel(QStringLiteral("Quillfern ist kostenlos"), Typography::system(15, QFont::Bold),
        Foreground::primary, TextLabel::Lines::wrap, pitchContent));
    pitchTexts->addWidget(new TextLabel(QStringLiteral("Kein Abo, keine gesperrten Funktionen."),
        Typography::font(TextStyle::body), Foreground::secondary, TextLabel::Lines::wrap, pitchContent));
    pitchRow->addLayout(pitchTexts, 1);
    pitch->addContent(pitchContent);
    page->addWidget(pitch);

    // Tiers.
    auto* tiers = new Section2(QStringLiteral("Beitrag"), std::nullopt, nullptr, this);
    tiers->setObjectName(QStringLiteral("tiers"));
    auto* tierBlock = new QWidget(tiers);
    auto* tierColumn = new QVBoxLayout(tierBlock);
    tierColumn->setContentsMargins(0, 0, 0, 0);
    tierColumn->setSpacing(12);
    auto* tierRow = new QHBoxLayout();
    tierRow->setSpacing(12);
    // The order of appending decides both the order on screen, through the loop below, and the
    // order that tierCards() returns.
    m_tiers.append(new TierCard(QStringLiteral("Einmalig"), QStringLiteral("ab 5 €"),
        QStringLiteral("Betrag frei wählbar."), QStringLiteral("gift.fill"), true, tierBlock));
    m_tiers.append(
        new TierCard(QStringLiteral("Monatlich"), QStringLiteral("ab 5 €/Monat"), QStringLiteral("Jederzeit kündbar."),
            QStringLiteral("arrow.trianglehead.2.clockwise.rotate.90"), false, tierBlock));
    // Equal stretch factors share the width evenly as long as both contents fit: of a row 612
    // wide, 12 go to the spacing and 300 to each card.
    for (QWidget* tier : m_tiers)
        tierRow->addWidget(tier, 1);
    tierColumn->addLayout(tierRow);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(12);
    m_support = new DesignButton(QStringLiteral("Unterstützen"), DesignButton::Style::borderedProminent,
        DesignButton::ControlSize::large, tierBlock);
    m_support->setObjectName(QStringLiteral("supportButton"));
    m_support->setSymbol(QStringLiteral("arrow.up.forward.app"));
    m_support->setExtraHorizontalPadding(6);
    m_support->setToolTip(QStringLiteral("Öffnet die Website. Zahlungsdaten sieht Quillfern nie."));
    // The address is asked for at the click, not when the page is built, so a configuration that
    // arrives in between is taken into account.
    connect(m_support, &DesignButton::clicked, this, [] { Workspace::shared().openUrl(AppInfo::supportPage()); });
    buttonRow->addWidget(m_support);
    // The stretch takes the rest of the row, which leaves the button at its natural width on the
    // left.
    buttonRow->addStretch(1);
    tierColumn->addLayout(buttonRow);
    tiers->addContent(tierBlock);
    page->addWidget(tiers);

    // Promise.
    auto* promise = new Card(16, 11, false, this);
    promise->setObjectName(QStringLiteral("promise"));
    auto* promiseContent = new QWidget(promise);
    auto* promiseColumn = new QVBoxLayout(promiseContent);
    promiseColumn->setContentsMargins(0, 0, 0, 0);
    promiseColumn->setSpacing(9);
    auto* heading = new QHBoxLayout();
    heading->setSpacing(6);
    heading->addWidget(new SymbolView(QStringLiteral("checkmark.seal"), 12, Foreground::primary, promiseContent));
    heading->addWidget(new TextLabel(QStringLiteral("Was du bekommst"), Typography::system(12, QFont::DemiBold),
                           Foreground::primary, TextLabel::Lines::one, promiseContent),
        1);
    promiseColumn->addLayout(heading);
    promiseColumn->addWidget(
        promiseRow(QStringLiteral("Heute schon vollständig nutzbar \u2013 auch ohne Beitrag."), promiseContent));
    auto* terms = new QHBoxLayout();
    // The 3 on top adds to the column's spacing of 9, so the terms stand 12 below the promise.
    terms->setContentsMargins(0, 3, 0, 0);
    terms->setSpacing(6);
    const QFont caption = Typography::font(TextStyle::caption);
    // The closing dot leads over to the link that follows in the same row. Both use the same
    // caption font, so that label and link read as one line.
    terms->addWidget(new TextLabel(QStringLiteral("Endpreise inkl. USt. \u00b7 14 Tage Widerrufsrecht \u00b7"), caption,
        Foreground::secondary, TextLabel::Lines::one, promiseContent));
    m_terms = new DesignButton(QStringLiteral("Bedingungen"), DesignButton::Style::link, promiseContent);
    m_terms->setUnderlinedOnHover(true);
    m_terms->setObjectName(QStringLiteral("termsButton"));
    m_terms->setTextFont(caption);
    connect(m_terms, &DesignButton::clicked, this, [] {
        // Resolving replaces whatever follows the last slash of the root's path: a root at "/app/"
        // gives "/app/nutzungsbedingungen.html", while "/app" gives "/nutzungsbedingungen.html".
        Workspace::shared().openUrl(AppInfo::serverRoot().resolved(QUrl(QStringLiteral("nutzungsbedingungen.html"))));
    });
    terms->addWidget(m_terms);
    terms->addStretch(1);
    promiseColumn->addLayout(terms);
    promise->addContent(promiseContent);
    page->addWidget(promise);
}
