/*
 * Turns a launch plan and a game fingerprint into a read-only column of cards. The constructor
 * sets up an outer layout that stays for the widget's life and hands over to setPlan, which builds
 * the visible rows inside one content widget. A later setPlan discards that content widget and
 * builds a new one, so no row has to be updated in place. The static helpers need no instance:
 * they format values and build single rows.
 */
#include "ui/screens/gamedetail/PlanSection.h"

#include "ui/design/Card.h"
#include "ui/design/Hairline.h"
#include "ui/design/Palette.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/illustrations/IllustrationView.h"
#include "ui/screens/common/NoteRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// The parent owns the line under Qt's rules, so callers have nothing to delete.
Hairline* rowDivider(QWidget* parent)
{
    return new Hairline(Qt::Horizontal, Palette::lineStrong.opacity(0.5), parent);
}

} // namespace

// The outer layout has to exist before setPlan runs, because setPlan adds its content to m_layout.
PlanSection::PlanSection(const TranslationPlan& plan, const GameFingerprint& fingerprint, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("planSection"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setPlan(plan, fingerprint);
}

QString PlanSection::apiName(RenderAPI api)
{
    return displayName(api);
}

QString PlanSection::frameRateText(const FrameTarget& target)
{
    // Zero means no cap and is tested first, so isHarmonic has no effect on the text in that case.
    // A harmonic target of 40 reads "40 Bilder/s (gleichmäßig)".
    if (target.fps == 0)
        return QStringLiteral("ohne Deckel");
    QString text = QString::number(target.fps) + QStringLiteral(" Bilder/s");
    if (target.isHarmonic)
        text += QStringLiteral(" (gleichmäßig)");
    return text;
}

QWidget* PlanSection::planRow(
    const QString& title, const QString& value, const QString& symbol, bool accent, bool monospaced, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("planRow"));
    // The dynamic properties keep the row's inputs readable from outside without a search through
    // its labels.
    row->setProperty("title", title);
    row->setProperty("value", value);
    row->setProperty("accent", accent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* symbolColumn = new QVBoxLayout;
    symbolColumn->setContentsMargins(0, 1, 0, 0);
    auto* symbolView = new SymbolView(
        symbol, Typography::face(TextStyle::caption).size, accent ? Palette::accent : Foreground::secondary, row);
    symbolView->setObjectName(QStringLiteral("planRowSymbol"));
    symbolView->setFixedWidth(15);
    symbolColumn->addWidget(symbolView, 0, Qt::AlignHCenter);
    // The stretch holds the symbol beside the first line when the title or the value wraps.
    symbolColumn->addStretch(1);
    layout->addLayout(symbolColumn);

    auto* titleLabel = new TextLabel(
        title, Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, row);
    titleLabel->setObjectName(QStringLiteral("planRowTitle"));
    // Rows are separate layouts, so the fixed widths are what lines up their columns: the value
    // starts at 15 + 10 + 148 + 10 = 183 pixels from the row's left edge.
    titleLabel->setFixedWidth(148);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(titleLabel);

    QFont font = monospaced ? Typography::monospaced(Typography::face(TextStyle::caption).size)
                            : Typography::font(TextStyle::callout);
    font.setWeight(accent ? QFont::Medium : QFont::Normal);
    // Console variables come as one long word joined by commas; a break opportunity after each
    // comma lets such a value wrap inside its column instead of widening the row.
    QString shown = value;
    // The "value" property set above keeps the text without these invisible characters, so it can
    // differ from what the label holds.
    if (monospaced)
        shown.replace(QLatin1Char(','), QStringLiteral(",\u200B"));
    auto* valueLabel
        = new TextLabel(shown, font, accent ? Palette::accent : Foreground::primary, TextLabel::Lines::wrap, row);
    valueLabel->setObjectName(QStringLiteral("planRowValue"));
    valueLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(valueLabel, 1);
    return row;
}

// The engine row and the drawing come from the fingerprint, the other rows from the plan, so both
// arguments should describe the same game.
void PlanSection::setPlan(const TranslationPlan& plan, const GameFingerprint& fingerprint)
{
    // On the first call, made by the constructor, m_content is still null and there is nothing to
    // replace.
    if (m_content) {
        m_layout->removeWidget(m_content);
        // deleteLater waits for the event loop, so the old content is hidden at once; otherwise it
        // could still be painted under the new one. Its cards and rows are its children and go
        // with it.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(11);
    // Adding the widget to the layout also gets it shown when the section is already visible; a
    // child created under a visible parent stays hidden by itself.
    m_layout->addWidget(m_content);

    auto* card = new Card(16, 11, false, m_content);
    card->setObjectName(QStringLiteral("planCard"));
    card->contentLayout()->setSpacing(9);
    auto add = [card](QWidget* widget) { card->addContent(widget); };

    add(planRow(QStringLiteral("Engine"), displayName(fingerprint.engine), QStringLiteral("cube"), false, false, card));
    // Later rows bring their divider in front of them, so an optional row that is left out takes
    // its line along and no two dividers meet.
    add(rowDivider(card));
    add(planRow(QStringLiteral("Grafik-API"), apiName(plan.api), QStringLiteral("square.stack.3d.down.right"),
        plan.api == RenderAPI::d3d12, false, card));
    add(rowDivider(card));
    // Any backend other than d3dMetal gets the standard text.
    add(planRow(QStringLiteral("Übersetzung"),
        plan.backend == GraphicsBackend::d3dMetal ? QStringLiteral("Apple D3DMetal (schneller)")
                                                  : QStringLiteral("Standard (sofort einsatzbereit)"),
        QStringLiteral("arrow.triangle.swap"), false, false, card));
    add(rowDivider(card));
    add(planRow(QStringLiteral("Bildrate"), frameRateText(plan.frameTarget), QStringLiteral("speedometer"),
        plan.frameTarget.isHarmonic, false, card));
    // A native identity gets no row. Among the others radeon is tested by name, and whatever
    // remains shows the second card name, so a new identity needs its own case here.
    if (plan.identity != GPUIdentity::native) {
        add(rowDivider(card));
        add(planRow(QStringLiteral("Gemeldete Grafikkarte"),
            plan.identity == GPUIdentity::radeon ? QStringLiteral("AMD Radeon RX 7900 XT")
                                                 : QStringLiteral("NVIDIA GeForce RTX 4080"),
            QStringLiteral("sparkles"), true, false, card));
    }
    // The arguments are joined for reading only: one that contains a space looks like two.
    if (!plan.arguments.isEmpty()) {
        add(rowDivider(card));
        add(planRow(QStringLiteral("Startargumente"), plan.arguments.join(QLatin1Char(' ')), QStringLiteral("terminal"),
            false, true, card));
    }
    add(rowDivider(card));
    // Any profile other than experimental is shown as "Bewährt".
    const bool experimental = plan.profile == TuningProfile::experimental;
    add(planRow(QStringLiteral("Profil"), experimental ? QStringLiteral("Experimentell") : QStringLiteral("Bewährt"),
        experimental ? QStringLiteral("flask") : QStringLiteral("checkmark.shield"), false, false, card));
    column->addWidget(card);

    // The card is created only when there are notes, so an empty list leaves neither a frame nor
    // extra spacing.
    if (!plan.notes.isEmpty()) {
        auto* notes = new Card(16, 11, false, m_content);
        notes->setObjectName(QStringLiteral("planNotes"));
        notes->contentLayout()->setSpacing(8);
        for (const TranslationPlan::Note& note : plan.notes) {
            auto* row = new NoteRow(note.kind, note.text, notes);
            row->setProperty("noteID", note.id.toString());
            notes->addContent(row);
        }
        column->addWidget(notes);
    }

    if (fingerprint.hasFrameGeneration()) {
        auto* drawing = new IllustrationView(Illustration::metalFXBridge, true, m_content);
        drawing->setObjectName(QStringLiteral("planIllustration"));
        column->addWidget(drawing);
    }
}
