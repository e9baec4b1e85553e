/*
 * Shows one finding as a foldable row and turns presses into callbacks. The constructor builds the
 * head's widgets once and then calls fillHead and fillDetail, which setFinding calls again: the
 * head's labels are kept and given new texts, while the detail is torn down and built anew. Both
 * read m_finding, so it has to be assigned before they run. m_running is kept apart from the
 * finding, and updateRepairButton applies it to whichever repair button currently exists.
 * expansionChanged picks the evidence label and the badge to show from isExpanded.
 */
#include "ui/screens/diagnosis/FindingRow.h"

#include "ui/design/DesignButton.h"
#include "ui/design/Hairline.h"
#include "ui/design/Shapes.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/illustrations/IllustrationView.h"
#include "ui/screens/common/MarkdownText.h"
#include "ui/screens/common/NoteRow.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Empties a layout and deletes what it held.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so the widget is deleted separately.
        // A nested layout is its own item: it is emptied first and then freed by the final delete.
        if (QWidget* widget = item->widget())
            delete widget;
        else if (QLayout* inner = item->layout())
            clear(inner);
        delete item;
    }
}

// The panel that says what the repair will change: the stronger fill on a 9 px rounded shape.
class RepairPanel final : public QWidget
{
public:
    explicit RepairPanel(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("repairPanel"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Shapes::roundedRect(rect(), 9), Palette::surfaceStrong.in(this));
    }
};

DesignButton* makeGuideLinkButton(QWidget* parent)
{
    auto* link = new DesignButton(QStringLiteral("Ausführliche Anleitung"), DesignButton::Style::link, parent);
    link->setObjectName(QStringLiteral("guideLink"));
    link->setTextFont(Typography::font(TextStyle::caption));
    return link;
}

} // namespace

FindingRow::FindingRow(const Finding& finding, Actions actions, QWidget* parent)
    : UnfoldingRow(11, Palette::surface, Palette::surfaceStrong, parent)
    , m_finding(finding)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("findingRow"));
    head()->setObjectName(QStringLiteral("findingHead"));
    connect(this, &UnfoldingRow::headPressed, this, [this] {
        if (m_actions.toggle)
            m_actions.toggle();
    });

    QHBoxLayout* row = headContent();
    const double calloutSize = Typography::face(TextStyle::callout).size;
    m_symbol = new SymbolView(symbol(finding.severity), calloutSize, color(finding.severity), head());
    m_symbol->setObjectName(QStringLiteral("severitySymbol"));
    m_symbol->setFixedWidth(17);
    row->addWidget(m_symbol, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new TextLabel(
        QString(), Typography::system(13, QFont::Medium), Foreground::primary, TextLabel::Lines::wrap, head());
    m_title->setObjectName(QStringLiteral("findingTitle"));
    texts->addWidget(m_title);
    const QFont caption = Typography::font(TextStyle::caption);
    m_evidenceLine = new TextLabel(QString(), caption, Foreground::secondary, TextLabel::Lines::one, head());
    m_evidenceLine->setObjectName(QStringLiteral("findingEvidence"));
    texts->addWidget(m_evidenceLine);
    // A second label holds the same evidence, wrapped, so that folding only has to swap which of
    // the two is visible. It starts hidden; fillHead settles the visibility at the end of the
    // constructor.
    m_evidenceWhole = new TextLabel(QString(), caption, Foreground::secondary, TextLabel::Lines::wrap, head());
    m_evidenceWhole->setObjectName(QStringLiteral("findingEvidence"));
    m_evidenceWhole->hide();
    texts->addWidget(m_evidenceWhole);
    row->addLayout(texts, 1);

    m_badge = new CapsuleBadge(QStringLiteral("reparierbar"), Palette::accent, head());
    m_badge->setObjectName(QStringLiteral("repairableBadge"));
    row->addWidget(m_badge, 0, Qt::AlignTop);
    // Has to follow the creation of the head's widgets, since findChildren sees only those that
    // already exist. Presses on the texts and symbols then reach the head itself.
    for (QWidget* child : head()->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    detail()->setObjectName(QStringLiteral("findingDetail"));
    detailLayout()->setSpacing(13);
    fillHead();
    fillDetail();
}

void FindingRow::setFinding(const Finding& finding)
{
    // Findings carry their repair as an action, which cannot be compared: the texts are shown anew.
    m_finding = finding;
    fillHead();
    fillDetail();
    update();
}

void FindingRow::fillHead()
{
    m_symbol->setSymbolName(symbol(m_finding.severity));
    m_symbol->setColor(color(m_finding.severity));
    m_title->setText(m_finding.title);
    m_evidenceLine->setText(m_finding.evidence);
    m_evidenceWhole->setText(m_finding.evidence);
    head()->setAccessibleName(m_finding.title);
    // The badge depends on the remedy, which may have come or gone with a new finding, so the
    // visibility is worked out again even when the folding is unchanged.
    expansionChanged();
}

void FindingRow::fillDetail()
{
    QVBoxLayout* column = detailLayout();
    clear(column);
    // Clearing has deleted the old buttons, so both pointers are reset at once. They stay null
    // when the finding has no remedy or no guide id.
    m_repair = nullptr;
    m_guideLink = nullptr;
    QWidget* host = detail();

    column->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, host));
    auto* explanation
        = new MarkdownText(m_finding.explanation, Typography::font(TextStyle::callout), Foreground::secondary, host);
    explanation->setObjectName(QStringLiteral("findingExplanation"));
    column->addWidget(explanation);
    if (m_finding.illustration)
        column->addWidget(new IllustrationView(*m_finding.illustration, true, host));

    const std::optional<QString> guideID = m_finding.guideID;
    // The link goes to one of two places: at the left of the detail without a remedy, or beside
    // the repair button with one. The parent differs, hence the parameter. The click handler holds
    // its own copy of the id.
    auto makeGuideLink = [this, guideID](QWidget* parent) {
        m_guideLink = makeGuideLinkButton(parent);
        connect(m_guideLink, &QAbstractButton::clicked, this, [this, guideID] {
            if (m_actions.openGuide && guideID)
                m_actions.openGuide(*guideID);
        });
        return m_guideLink;
    };

    if (!m_finding.remedy) {
        if (guideID)
            column->addWidget(makeGuideLink(host), 0, Qt::AlignLeft);
        return;
    }

    const Remedy& remedy = *m_finding.remedy;
    auto* panel = new RepairPanel(host);
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(12, 12, 12, 12);
    panelColumn->setSpacing(9);
    panelColumn->addWidget(new TextLabel(QStringLiteral("Was passiert, wenn du drückst"),
        Typography::system(11, QFont::DemiBold), Foreground::secondary, TextLabel::Lines::wrap, panel));
    for (const QString& change : remedy.changes) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        // The arrow gets a column of its own, 2 px down and with a stretch below it, so that it
        // stays beside the first line when the change's text wraps.
        auto* arrowColumn = new QVBoxLayout;
        arrowColumn->setContentsMargins(0, 2, 0, 0);
        arrowColumn->addWidget(new SymbolView(QStringLiteral("arrow.turn.down.right"), 9, Foreground::tertiary, panel));
        arrowColumn->addStretch(1);
        line->addLayout(arrowColumn);
        auto* text = new TextLabel(
            change, Typography::font(TextStyle::caption), Foreground::primary, TextLabel::Lines::wrap, panel);
        text->setObjectName(QStringLiteral("repairChange"));
        line->addWidget(text, 1);
        panelColumn->addLayout(line);
    }
    if (remedy.touchesGameFiles)
        panelColumn->addWidget(new NoteRow(NoteRow::Kind::warning,
            QStringLiteral("Diese Reparatur fasst Dateien im Spielordner an. Sie werden umbenannt, nicht gelöscht, "
                           "und der Eintrag im Protokoll macht es rückgängig."),
            panel));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // This stretch and the one after the buttons share the spare width, which centres the buttons
    // in the panel.
    buttons->addStretch(1);
    m_repair = new DesignButton(remedy.title, DesignButton::Style::borderedProminent, panel);
    m_repair->setObjectName(QStringLiteral("repairButton"));
    m_repair->setTint(Palette::accent);
    // The remedy is read from m_finding at the time of the click. m_running is tested here as well
    // as through the disabled button, so a running repair is not asked for a second time.
    connect(m_repair, &QAbstractButton::clicked, this, [this] {
        if (m_actions.applyRemedy && m_finding.remedy && !m_running)
            m_actions.applyRemedy(*m_finding.remedy);
    });
    buttons->addWidget(m_repair, 0, Qt::AlignVCenter);
    if (guideID)
        buttons->addWidget(makeGuideLink(panel), 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    panelColumn->addLayout(buttons);
    column->addWidget(panel);
    // The button is new and knows nothing of a repair under way. This call gives it the symbol or,
    // when m_running is set, the spinner, the other text and the disabled state.
    updateRepairButton();
}

void FindingRow::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    updateRepairButton();
}

void FindingRow::updateRepairButton()
{
    // Without a remedy there is no button to change; m_running still keeps the state for a button
    // built later.
    if (!m_repair || !m_finding.remedy)
        return;
    m_repair->setText(m_running ? QStringLiteral("Läuft…") : m_finding.remedy->title);
    m_repair->setSymbol(m_running ? QString() : QStringLiteral("wrench.and.screwdriver"));
    m_repair->setSpinning(m_running);
    m_repair->setEnabled(!m_running);
}

TextLabel* FindingRow::evidenceLabel() const
{
    return isExpanded() ? m_evidenceWhole : m_evidenceLine;
}

std::optional<DesignColor> FindingRow::outline() const
{
    // An unfolded blocker, for example, is outlined in Palette::bad at 40 % opacity; folded rows
    // share the same neutral line whatever their severity.
    return isExpanded() ? color(m_finding.severity).opacity(0.4) : Palette::line;
}

void FindingRow::expansionChanged()
{
    m_evidenceLine->setVisible(!isExpanded());
    m_evidenceWhole->setVisible(isExpanded());
    // Unfolded, the repair button itself shows that a repair exists, so the badge is needed only
    // while folded.
    m_badge->setVisible(m_finding.remedy && !isExpanded());
}

QString FindingRow::symbol(Severity severity)
{
    // There is no default case, so a compiler can warn when a severity is added without a symbol.
    // The return after the switch gives an empty name for a value outside the enumeration.
    switch (severity) {
    case Severity::blocker:
        return QStringLiteral("exclamationmark.octagon.fill");
    case Severity::problem:
        return QStringLiteral("exclamationmark.triangle.fill");
    case Severity::hint:
        return QStringLiteral("lightbulb");
    case Severity::fine:
        return QStringLiteral("checkmark.circle");
    }
    return {};
}

DesignColor FindingRow::color(Severity severity)
{
    switch (severity) {
    case Severity::blocker:
        return Palette::bad;
    case Severity::problem:
        return Palette::warn;
    case Severity::hint:
        return Palette::accent;
    case Severity::fine:
        return Palette::ok;
    }
    return Palette::accent;
}
