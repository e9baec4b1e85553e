/*
 * Builds the foldable row of one troubleshooting guide, entirely in the constructor. The head gets
 * a symbol and the symptom; the detail gets the cause, a note for unsolvable cases, the steps and
 * a link. Pressing the head only calls toggle, so the folding is left to the owner, while perform
 * is handed on to GuideSteps for the step buttons. The contents are not refilled later, so another
 * guide needs another row.
 */
#include "ui/screens/diagnosis/GuideRow.h"

#include "platform/Workspace.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Hairline.h"
#include "ui/design/IconLabel.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/diagnosis/GuideSteps.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

GuideRow::GuideRow(
    const Troubleshooting::Guide& guide, PerformAction perform, std::function<void()> toggle, QWidget* parent)
    : UnfoldingRow(8, DesignColor(), Palette::surfaceStrong, parent)
    , m_guide(guide)
{
    setObjectName(QStringLiteral("guideRow"));
    setProperty("guideID", guide.id);
    head()->setObjectName(QStringLiteral("guideHead"));
    head()->setAccessibleName(guide.symptom);
    // The callback is moved into the connection, which keeps it for as long as the row lives. An
    // empty callback is allowed and makes the press do nothing here.
    connect(this, &UnfoldingRow::headPressed, this, [toggle = std::move(toggle)] {
        if (toggle)
            toggle();
    });

    const double calloutSize = Typography::face(TextStyle::callout).size;
    auto* mark = new SymbolView(guide.isSolvable ? QStringLiteral("wrench.adjustable") : QStringLiteral("hand.raised"),
        calloutSize, guide.isSolvable ? Palette::accent : SystemColors::orange, head());
    mark->setObjectName(QStringLiteral("guideSymbol"));
    mark->setFixedWidth(18);
    headContent()->addWidget(mark, 0, Qt::AlignTop);
    auto* symptom = new TextLabel(
        guide.symptom, Typography::font(TextStyle::callout), Foreground::primary, TextLabel::Lines::wrap, head());
    symptom->setObjectName(QStringLiteral("guideSymptom"));
    headContent()->addWidget(symptom, 1);
    // Has to come after the symbol and the symptom are created, since findChildren sees only
    // existing widgets. Presses on them then reach the head.
    for (QWidget* child : head()->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    detail()->setObjectName(QStringLiteral("guideDetail"));
    QVBoxLayout* column = detailLayout();
    column->setSpacing(12);
    column->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, detail()));
    auto* cause = new TextLabel(
        guide.cause, Typography::font(TextStyle::callout), Foreground::secondary, TextLabel::Lines::wrap, detail());
    cause->setObjectName(QStringLiteral("guideCause"));
    column->addWidget(cause);
    // The note stands between the cause and the steps; an unsolvable guide still has its steps
    // listed below it.
    if (!guide.isSolvable) {
        QFont font = Typography::font(TextStyle::caption);
        font.setWeight(QFont::Medium);
        auto* note = new IconLabel(QStringLiteral("info.circle"),
            QStringLiteral("Dafür gibt es keine Lösung — das liegt nicht an Quillfern."), font, SystemColors::orange,
            detail());
        note->setObjectName(QStringLiteral("unsolvableNote"));
        column->addWidget(note);
    }
    column->addWidget(new GuideSteps(guide.steps, GuideSteps::compact(), perform, detail()));

    m_helpLink = new DesignButton(QStringLiteral("Ausführliche Anleitung"), DesignButton::Style::link, detail());
    m_helpLink->setObjectName(QStringLiteral("guideHelpLink"));
    m_helpLink->setTextFont(Typography::font(TextStyle::caption));
    // The address is formed once here and copied into the handler, so a click does not go back to
    // the guide.
    const QUrl address = guide.helpURL();
    connect(m_helpLink, &QAbstractButton::clicked, this, [address] {
        // An address that cannot be formed opens nothing.
        if (address.isValid())
            Workspace::shared().openUrl(address);
    });
    column->addWidget(m_helpLink, 0, Qt::AlignRight);
}
