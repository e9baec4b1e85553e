/*
 * Builds the diagnosis page and keeps it in step with state held elsewhere: Doctor's findings and
 * runs, the FixJournal's entries and the SupportReport's measurements. The constructor creates the
 * widgets, connects the change signals to update methods and then calls those methods for the
 * present state. Repair and check buttons only ask Doctor to act; the page follows through the
 * signals. Which finding and guide rows stand open is kept in one set of keys, outside the rows,
 * so it outlives them. Showing the page starts the measuring and, if there has been no run yet, an
 * examination.
 */
#include "ui/screens/diagnosis/DoctorScreen.h"

#include "app/Screen.h"
#include "doctor/Doctor.h"
#include "doctor/Feedback.h"
#include "engine/QuillfernError.h"
#include "engine/WinePreheater.h"
#include "platform/Format.h"
#include "platform/Timing.h"
#include "platform/Workspace.h"
#include "prefix/BottleManager.h"
#include "programs/ProgramLibrary.h"
#include "remote/RemoteConfig.h"
#include "ui/design/AdvancedSection.h"
#include "ui/design/Card.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Hairline.h"
#include "ui/design/IconLabel.h"
#include "ui/design/Presence.h"
#include "ui/design/Section2.h"
#include "ui/design/Spinner.h"
#include "ui/design/StatementCard.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/diagnosis/FindingRow.h"
#include "ui/screens/diagnosis/GuideRow.h"
#include "ui/screens/diagnosis/SupportReport.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <type_traits>

namespace {

// The ids the help pages are named by.
bool isPageName(const QString& id)
{
    // Compiled once and reused. "steam-2" matches; an empty id, "-x", "Steam" and "a/b" do not.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9][a-z0-9-]*$"));
    return plain.match(id).hasMatch();
}

// Empties a layout. Its widgets go once control has returned to the event loop: a button of a row
// may be what asked for the change.
void clear(QLayout* layout)
{
    // takeAt hands over ownership of the item but not of a widget inside it, so the two are
    // released separately. Hiding at once keeps an old row from being seen beside its replacement
    // until the deferred deletion happens.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // A nested layout is emptied before it goes. It is itself the item, so the delete
            // below frees it, as it does a spacer.
            clear(inner);
        }
        delete item;
    }
}

// A rule that begins `indent` pixels in from the leading edge.
QWidget* divider(int indent, DesignColor color, QWidget* parent)
{
    // The indent is a layout margin, so the line needs a holder of its own around it.
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(indent, 0, 0, 0);
    row->addWidget(new Hairline(Qt::Horizontal, color, holder));
    return holder;
}

QList<SteamGame> games()
{
    // Asked anew on every call: the button handlers call this when clicked, and so work with the
    // games known at that moment rather than those at construction.
    return BottleManager::shared().games();
}

// One change of the journal: what it did, when, and the undo while one can act.
QWidget* journalRow(const FixJournal::Entry& entry, const std::optional<QString>& undoFailure,
    std::function<void()> undo, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("journalRow"));
    // Lets a row be matched to its journal entry from outside, as the object name is the same for
    // every row.
    row->setProperty("entryID", entry.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(11);

    auto* symbolColumn = new QVBoxLayout;
    symbolColumn->setContentsMargins(0, 2, 0, 0);
    auto* symbol = new SymbolView(DoctorScreen::operationSymbol(entry.operation),
        Typography::face(TextStyle::caption).size, Foreground::secondary, row);
    symbol->setObjectName(QStringLiteral("operationSymbol"));
    symbol->setFixedWidth(15);
    symbolColumn->addWidget(symbol);
    // Keeps the symbol beside the first line when the texts next to it grow taller.
    symbolColumn->addStretch(1);
    line->addLayout(symbolColumn);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* summary = new TextLabel(
        entry.summary, Typography::font(TextStyle::callout), Foreground::primary, TextLabel::Lines::wrap, row);
    summary->setObjectName(QStringLiteral("entrySummary"));
    texts->addWidget(summary);
    auto* date = new TextLabel(DiagnosisReport::dateAndTime(entry.date), Typography::font(TextStyle::caption),
        Foreground::tertiary, TextLabel::Lines::wrap, row);
    date->setObjectName(QStringLiteral("entryDate"));
    texts->addWidget(date);
    // Present only for the entry whose last undo failed; updateJournal decides which one that is.
    if (undoFailure) {
        auto* failure = new IconLabel(QStringLiteral("exclamationmark.triangle.fill"),
            QStringLiteral("Rückgängig machen ist fehlgeschlagen: ") + *undoFailure,
            Typography::font(TextStyle::caption), Palette::bad, row);
        failure->setObjectName(QStringLiteral("undoFailure"));
        texts->addSpacing(3);
        texts->addWidget(failure);
    }
    line->addLayout(texts, 1);

    if (entry.isRevertable()) {
        auto* button = new DesignButton(
            QStringLiteral("Rückgängig"), DesignButton::Style::bordered, DesignButton::ControlSize::small, row);
        button->setObjectName(QStringLiteral("undoButton"));
        // The row is the connection's context, so the callback goes away together with the row.
        // Moving it is fine because it was passed by value and is not used again.
        QObject::connect(button, &QAbstractButton::clicked, row, std::move(undo));
        line->addWidget(button, 0, Qt::AlignTop);
    }
    return row;
}

// One technical row: the label in a column 150 px wide, the value selectable beside it.
QWidget* technicalRow(const DiagnosisReport::TechnicalRow& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("technicalRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(13, 6, 13, 6);
    line->setSpacing(8);
    auto* label = new TextLabel(
        value.label, Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, row);
    label->setObjectName(QStringLiteral("technicalLabel"));
    // The same fixed width in every row makes the values line up as a column, although each row
    // has a layout of its own.
    label->setFixedWidth(150);
    line->addWidget(label, 0, Qt::AlignTop);
    auto* text = new TextLabel(value.value, Typography::monospaced(Typography::face(TextStyle::caption).size),
        Foreground::primary, TextLabel::Lines::wrap, row);
    text->setObjectName(QStringLiteral("technicalValue"));
    // A plain label cannot be selected; with these flags a single value can be copied by mouse or
    // keyboard.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    line->addWidget(text, 1, Qt::AlignTop);
    return row;
}

} // namespace

DoctorScreen::DoctorScreen(PerformAction perform, QWidget* parent)
    : QWidget(parent)
    , m_perform(std::move(perform))
    , m_supportReport(new SupportReport(this))
{
    setObjectName(QStringLiteral("doctorScreen"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(22);

    // Has to run before any update method: updateFindings and updateSummary both end in
    // updateRunning, which uses the two buttons created here.
    buildSummary(page);

    m_findingsSection = new Section2(QStringLiteral("Befunde"), std::nullopt, nullptr, this);
    m_findingsSection->setObjectName(QStringLiteral("findingsSection"));
    m_findingList = m_findingsSection->contentLayout();
    m_findingList->setSpacing(9);
    page->addWidget(m_findingsSection);

    buildGuides(page);

    m_backups = new TextLabel(
        QString(), Typography::font(TextStyle::caption), Foreground::tertiary, TextLabel::Lines::one, this);
    m_backups->setObjectName(QStringLiteral("backupSize"));
    m_journalSection = new Section2(QStringLiteral("Änderungen"), std::nullopt, m_backups, this);
    m_journalSection->setObjectName(QStringLiteral("journalSection"));
    m_journalCard = new Card(0, 11, false, m_journalSection);
    m_journalCard->setObjectName(QStringLiteral("journal"));
    m_journalSection->addContent(m_journalCard);
    page->addWidget(m_journalSection);

    buildTechnical(page);
    page->addStretch(1);

    Doctor& doctor = Doctor::shared();
    // The rows come first and the summary second; both read the findings from Doctor themselves,
    // so the signal needs to carry nothing.
    connect(&doctor, &Doctor::findingsChanged, this, [this] {
        updateFindings();
        updateSummary();
    });
    connect(&doctor, &Doctor::lastRunChanged, this, &DoctorScreen::updateSummary);
    // The spinner and label of the complete repair follow this signal as well, because
    // updateSummary ends by calling updateRunning.
    connect(&doctor, &Doctor::isFixingAllChanged, this, &DoctorScreen::updateSummary);
    connect(&doctor, &Doctor::isRunningChanged, this, [this] {
        updateRunning();
        // An examination that ended may have been asked for because something changed.
        if (!Doctor::shared().isRunning())
            updateTechnicalRows();
    });
    connect(&doctor, &Doctor::runningRemedyChanged, this, &DoctorScreen::updateRunning);
    connect(&doctor, &Doctor::lastFixResultChanged, this, &DoctorScreen::updateFixResult);
    connect(&FixJournal::shared(), &FixJournal::entriesChanged, this, &DoctorScreen::updateJournal);
    connect(m_supportReport, &SupportReport::measured, this, &DoctorScreen::updateTechnicalRows);
    // What the rows show beyond the caches changes with these.
    connect(&WinePreheater::shared(), &WinePreheater::stateChanged, this, &DoctorScreen::updateTechnicalRows);
    connect(&WinePreheater::shared(), &WinePreheater::lastPreheatChanged, this, &DoctorScreen::updateTechnicalRows);
    connect(&RemoteConfig::shared(), &RemoteConfig::lastLoadedChanged, this, &DoctorScreen::updateTechnicalRows);
    connect(&ProgramLibrary::shared(), &ProgramLibrary::programsChanged, this, &DoctorScreen::updateTechnicalRows);

    // The signals report later changes only, so what Doctor and the journal already hold has to be
    // fetched once here. The last call puts up the waiting row if nothing has been measured yet.
    updateFindings();
    updateSummary();
    updateFixResult();
    updateJournal();
    updateTechnicalRows();
}

DoctorScreen::~DoctorScreen() = default;

// Summary ----------------------------------------------------------------------------------------

void DoctorScreen::buildSummary(QVBoxLayout* page)
{
    auto* buttons = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    m_repairAll = new DesignButton(QStringLiteral("Alles reparieren"), DesignButton::Style::borderedProminent, buttons);
    m_repairAll->setObjectName(QStringLiteral("repairAll"));
    m_repairAll->setTint(Palette::accent);
    connect(m_repairAll, &QAbstractButton::clicked, this, [] { Doctor::shared().applyAll(games()); });
    buttonRow->addWidget(m_repairAll, 0, Qt::AlignVCenter);
    m_check = new DesignButton(QStringLiteral("Prüfen"), DesignButton::Style::bordered, buttons);
    m_check->setObjectName(QStringLiteral("check"));
    // The text is taken away while the button spins; the minimum width keeps it from collapsing
    // around the spinner.
    m_check->setMinimumWidth(62);
    connect(m_check, &QAbstractButton::clicked, this, [] { Doctor::shared().run(games()); });
    buttonRow->addWidget(m_check, 0, Qt::AlignVCenter);

    // The sentence on the last repair, until the user closes it or the next repair replaces it.
    m_fixResult = new QWidget(this);
    m_fixResult->setObjectName(QStringLiteral("fixResult"));
    auto* resultColumn = new QVBoxLayout(m_fixResult);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(10);
    resultColumn->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, m_fixResult));
    auto* resultRow = new QHBoxLayout;
    resultRow->setSpacing(9);
    m_fixSymbol = new SymbolView(
        QStringLiteral("checkmark.circle.fill"), Typography::face(TextStyle::callout).size, Palette::ok, m_fixResult);
    m_fixSymbol->setObjectName(QStringLiteral("fixResultSymbol"));
    resultRow->addWidget(m_fixSymbol, 0, Qt::AlignTop);
    m_fixText = new TextLabel(
        QString(), Typography::font(TextStyle::callout), Foreground::primary, TextLabel::Lines::wrap, m_fixResult);
    m_fixText->setObjectName(QStringLiteral("fixResultText"));
    resultRow->addWidget(m_fixText, 1);
    auto* close = new DesignButton(QString(), DesignButton::Style::borderless, m_fixResult);
    close->setObjectName(QStringLiteral("closeFixResult"));
    close->setAccessibleName(QStringLiteral("Schließen"));
    close->setSymbol(QStringLiteral("xmark"));
    QFont closeFont = Typography::font(TextStyle::caption);
    closeFont.setWeight(QFont::DemiBold);
    close->setTextFont(closeFont);
    close->setForeground(Foreground::tertiary);
    // Closing clears the result in Doctor rather than hiding the row; lastFixResultChanged then
    // takes it off the page through updateFixResult. The stored result and the display cannot
    // drift apart that way.
    connect(close, &QAbstractButton::clicked, this, [] { Doctor::shared().clearLastFixResult(); });
    resultRow->addWidget(close, 0, Qt::AlignTop);
    resultColumn->addLayout(resultRow);
    m_fixResult->hide();
    // The object is not kept in a member: updateFixResult looks it up again with Presence::of.
    new Presence(m_fixResult, QPointF(0, 0), Motion::smooth);

    // Comes last because the card takes the finished button row and result row. Its first
    // statement is the one for a page not yet examined; updateSummary replaces it before the
    // constructor ends.
    m_summary = new StatementCard(summarySymbol(Severity::fine), summaryTitle(Severity::fine, false), QString(),
        summaryTint(Severity::fine), true, buttons, m_fixResult, this);
    m_summary->setObjectName(QStringLiteral("summaryCard"));
    page->addWidget(m_summary);
}

void DoctorScreen::updateSummary()
{
    const Doctor& doctor = Doctor::shared();
    const Severity worst = doctor.worstSeverity();
    const bool examined = doctor.lastRun().has_value();
    const QList<Finding> actionable = doctor.actionable();
    // Before the first run the message stays empty and the title says that nothing has been
    // checked, whatever the worst severity is.
    m_summary->setStatement(summarySymbol(worst), summaryTitle(worst, examined),
        examined ? summaryMessage(worst, doctor.findings().size(), actionable.size(), doctor.lastRun()) : QString(),
        summaryTint(worst), worst == Severity::fine);
    // The second condition keeps the button, and with it the spinner, in place while a complete
    // repair is under way, even when its repairs have already emptied the list of actionable
    // findings.
    m_repairAll->setVisible(!actionable.isEmpty() || doctor.isFixingAll());
    m_repairAll->setToolTip(TextLabel::plainToolTip(repairAllHelp(actionable)));
    // A change of isFixingAll arrives only here, so without this call the buttons' texts, spinners
    // and enabled state would miss it.
    updateRunning();
}

// Derives the state of both buttons and of every finding row from Doctor alone and remembers
// nothing itself, so it can be called at any time and as often as needed.
void DoctorScreen::updateRunning()
{
    const Doctor& doctor = Doctor::shared();
    const bool fixingAll = doctor.isFixingAll();
    const bool running = doctor.isRunning();
    // The complete repair examines after every repair; its spinner shows on its own button only.
    m_repairAll->setText(fixingAll ? QStringLiteral("Repariert…") : QStringLiteral("Alles reparieren"));
    m_repairAll->setSpinning(fixingAll);
    // During a complete repair running may be true as well; this leaves the spinner to the repair
    // button. With running true and fixingAll false, the check button spins instead.
    const bool checking = running && !fixingAll;
    m_check->setText(checking ? QString() : QStringLiteral("Prüfen"));
    // The visible text is empty while checking, so the name for assistive technology is set
    // separately and stays the same.
    m_check->setAccessibleName(QStringLiteral("Prüfen"));
    m_check->setSpinning(checking);
    // Both buttons are locked during either activity, so neither can start a second one on top of
    // the first.
    m_repairAll->setEnabled(!running && !fixingAll);
    m_check->setEnabled(!running && !fixingAll);

    const std::optional<QString>& remedy = doctor.runningRemedy();
    for (FindingRow* row : std::as_const(m_findingRows)) {
        const std::optional<Remedy>& own = row->finding().remedy;
        // A finding without a remedy is never shown as running. When no remedy runs, the optional
        // is empty and equals no id, so every row is switched off.
        row->setRunning(own && remedy == own->id);
    }
}

void DoctorScreen::updateFixResult()
{
    const Doctor& doctor = Doctor::shared();
    const std::optional<QString>& result = doctor.lastFixResult();
    // With no result the old sentence and symbol are left as they were, so the row does not turn
    // blank while it is being taken away.
    if (result) {
        m_fixText->setText(*result);
        // A failed repair must not look like one that worked.
        const bool failed = doctor.lastFixFailed();
        m_fixSymbol->setSymbolName(
            failed ? QStringLiteral("xmark.octagon.fill") : QStringLiteral("checkmark.circle.fill"));
        m_fixSymbol->setColor(failed ? Palette::bad : Palette::ok);
    }
    // Presence governs the row's visibility where one is attached; the plain show or hide is the
    // fallback without it.
    if (Presence* presence = Presence::of(m_fixResult))
        presence->setPresent(result.has_value());
    else
        m_fixResult->setVisible(result.has_value());
}

QString DoctorScreen::summaryTitle(Severity worst, bool examined)
{
    // Tested before the severity, because having no findings yet would otherwise read as
    // everything being in order.
    if (!examined)
        return QStringLiteral("Noch nicht geprüft");
    switch (worst) {
    case Severity::blocker:
        return QStringLiteral("So läuft es nicht");
    case Severity::problem:
        return QStringLiteral("Läuft, aber nicht gut");
    case Severity::hint:
        return QStringLiteral("Läuft — es wäre noch mehr drin");
    case Severity::fine:
        break;
    }
    return QStringLiteral("Alles in Ordnung");
}

QString DoctorScreen::summaryMessage(
    Severity worst, qsizetype findings, qsizetype actionable, const std::optional<QDateTime>& lastRun)
{
    // The time is read from lastRun below, so an empty one has to leave here.
    if (!lastRun)
        return {};
    if (worst == Severity::fine)
        return QStringLiteral("Geprüft um ") + QLocale().toString(lastRun->toLocalTime().time(), QLocale::ShortFormat);
    // Three findings of which two can be repaired give "3 Befunde · 2 reparierbar"; a single one
    // without a remedy gives "1 Befund · 0 reparierbar".
    return QString::number(findings) + QStringLiteral(" Befund") + (findings == 1 ? QString() : QStringLiteral("e"))
        + QStringLiteral(" · ") + QString::number(actionable) + QStringLiteral(" reparierbar");
}

QString DoctorScreen::summarySymbol(Severity worst)
{
    switch (worst) {
    case Severity::blocker:
        return QStringLiteral("exclamationmark.octagon.fill");
    case Severity::problem:
        return QStringLiteral("wrench.adjustable.fill");
    case Severity::hint:
        return QStringLiteral("lightbulb.fill");
    case Severity::fine:
        // Leaves the switch for the common return below, which also serves any value outside the
        // list.
        break;
    }
    return QStringLiteral("checkmark.seal.fill");
}

DesignColor DoctorScreen::summaryTint(Severity worst)
{
    // The worst finding's colour, as its row shows it.
    return FindingRow::color(worst);
}

QString DoctorScreen::repairAllHelp(const QList<Finding>& actionable)
{
    QStringList titles;
    // Names the remedies in the order of the findings, separated by commas; a finding without a
    // remedy adds nothing, not even an empty entry.
    for (const Finding& finding : actionable) {
        if (finding.remedy)
            titles.append(finding.remedy->title);
    }
    return QStringLiteral("Führt aus: ") + titles.join(QStringLiteral(", "));
}

// Findings ---------------------------------------------------------------------------------------

QList<FindingRow*> DoctorScreen::findingRows() const
{
    QList<FindingRow*> rows;
    // The order comes from its own list, as a QHash keeps none.
    for (const QString& id : m_findingOrder)
        rows.append(m_findingRows.value(id));
    return rows;
}

void DoctorScreen::updateFindings()
{
    const QList<Finding>& findings = Doctor::shared().findings();
    m_findingsSection->setVisible(!findings.isEmpty());

    // Rows are kept by the finding's id, so a fresh examination keeps hover, focus and what is open.
    QHash<QString, FindingRow*> rows;
    QStringList order;
    for (const Finding& finding : findings) {
        // A repeated id keeps its first finding only. A second row under the same key would push
        // the first out of the hash, and that one could then no longer be updated or removed.
        if (rows.contains(finding.id))
            continue;
        // Taking a row out of the old hash marks it as still in use; what remains there after the
        // loop belongs to findings that are gone.
        FindingRow* row = m_findingRows.take(finding.id);
        if (row) {
            row->setFinding(finding);
        } else {
            // The callbacks hold the id and not the finding: setFinding may later give this row
            // newer content, while the id stays the same for the row's whole life.
            const QString id = finding.id;
            FindingRow::Actions actions;
            actions.toggle = [this, id] { toggle(id); };
            actions.applyRemedy = [](const Remedy& remedy) { Doctor::shared().apply(remedy, games()); };
            actions.openGuide = [this](const QString& guideID) { openGuidePage(guideID); };
            row = new FindingRow(finding, std::move(actions), m_findingsSection);
        }
        // m_expanded is not cleaned up when a finding disappears, so one that comes back opens or
        // stays closed as the user left it.
        row->setExpanded(m_expanded.contains(finding.id));
        rows.insert(finding.id, row);
        order.append(finding.id);
    }
    for (FindingRow* gone : std::as_const(m_findingRows)) {
        m_findingList->removeWidget(gone);
        gone->hide();
        // Deletion is deferred because the change may have been set off by a button inside this
        // very row.
        gone->deleteLater();
    }
    m_findingRows = rows;
    m_findingOrder = order;
    for (const QString& id : std::as_const(order)) {
        FindingRow* row = rows.value(id);
        // Taking each row out and appending it again puts kept and new rows into the order of the
        // findings. The widgets themselves are not recreated.
        m_findingList->removeWidget(row);
        m_findingList->addWidget(row);
        row->show();
    }
    // New rows do not yet know whether their remedy is running, and isRunningChanged may not come
    // again soon.
    updateRunning();
}

void DoctorScreen::toggle(const QString& key)
{
    const bool open = !m_expanded.contains(key);
    if (open)
        m_expanded.insert(key);
    else
        m_expanded.remove(key);
    // A key belongs to a finding or to a guide. For a guide's key the lookup gives null and the
    // loop below finds the row; for a finding's key it is the other way round.
    if (FindingRow* row = m_findingRows.value(key))
        row->setExpanded(open);
    for (GuideRow* row : std::as_const(m_guideRows)) {
        if (guideKey(row->guide().id) == key)
            row->setExpanded(open);
    }
}

void DoctorScreen::openGuidePage(const QString& guideID)
{
    // The same page the guide table names for that id, also for an id the table does not hold.
    if (!isPageName(guideID))
        return;
    // Only the id is filled in, which is enough for helpURL to give the page's address.
    Troubleshooting::Guide guide;
    guide.id = guideID;
    const QUrl address = guide.helpURL();
    if (address.isValid())
        Workspace::shared().openUrl(address);
}

// Guides -----------------------------------------------------------------------------------------

QList<Troubleshooting::Guide> DoctorScreen::guides(const AppConfig& config)
{
    const QList<Troubleshooting::Guide>& all = Troubleshooting::all();
    if (Screens::steamClientOn(config))
        return all;
    QList<Troubleshooting::Guide> shown;
    for (const Troubleshooting::Guide& guide : all) {
        // The steam guides are told apart by the start of their id alone, so a new guide's id
        // decides whether it disappears along with the client.
        if (!guide.id.startsWith(QStringLiteral("steam")))
            shown.append(guide);
    }
    return shown;
}

void DoctorScreen::buildGuides(QVBoxLayout* page)
{
    // Read once, at construction: the number in the heading and the rows come from the same list
    // and therefore agree.
    const QList<Troubleshooting::Guide> shown = guides(RemoteConfig::shared().values());
    m_guidesSection = new AdvancedSection(QStringLiteral("Nachschlagen"),
        QString::number(shown.size()) + QStringLiteral(" häufige Fälle"), QStringLiteral("guides"), this);
    m_guidesSection->setObjectName(QStringLiteral("guidesSection"));
    auto* card = new Card(4, 11, false, m_guidesSection);
    card->setObjectName(QStringLiteral("guides"));
    bool first = true;
    for (const Troubleshooting::Guide& guide : shown) {
        // Rules stand between rows only, so n guides get n - 1 of them.
        if (!first)
            card->addContent(divider(42, Palette::line, card));
        first = false;
        // The same key is used by the row's callback and by toggle when it searches m_guideRows;
        // the two have to be formed alike or the row would not open.
        const QString key = guideKey(guide.id);
        auto* row = new GuideRow(
            guide, m_perform, [this, key] { toggle(key); }, card);
        card->addContent(row);
        m_guideRows.append(row);
    }
    m_guidesSection->addContent(card);
    page->addWidget(m_guidesSection);
}

// Journal ----------------------------------------------------------------------------------------

void DoctorScreen::updateJournal()
{
    FixJournal& journal = FixJournal::shared();
    const QList<FixJournal::Entry>& entries = journal.entries();
    m_journalSection->setVisible(!entries.isEmpty());
    const std::optional<QString> backups = backupText(journal.backupMegabytes());
    m_backups->setText(backups.value_or(QString()));
    m_backups->setVisible(backups.has_value());

    QVBoxLayout* column = m_journalCard->contentLayout();
    // The journal is rebuilt in full on each change. Its rows hold no state of their own; the
    // failure text is kept in m_undoFailure.
    clear(column);
    // At most journalLimit entries from the front of the list are shown; the rest remain in the
    // journal.
    const qsizetype shown = std::min<qsizetype>(entries.size(), journalLimit);
    for (qsizetype i = 0; i < shown; ++i) {
        // A copy, since the undo callback below keeps the entry beyond this call, when the
        // journal's list may already have changed.
        const FixJournal::Entry entry = entries.at(i);
        if (i > 0)
            column->addWidget(new Hairline(Qt::Horizontal, Palette::line, m_journalCard));
        std::optional<QString> failure;
        // One failure is remembered at a time, so a later undo replaces or clears the message of
        // an earlier one.
        if (m_undoFailure && m_undoFailure->first == entry.id)
            failure = m_undoFailure->second;
        column->addWidget(journalRow(
            entry, failure, [this, entry] { undo(entry); }, m_journalCard));
    }
}

// The entry passed in lives in the callback of the pressed button. The journal's rows are rebuilt
// during this method, but clear only schedules their deletion, so the reference holds until the
// end.
void DoctorScreen::undo(const FixJournal::Entry& entry)
{
    try {
        FixJournal::shared().revert(entry);
        // A success also clears the message left by an earlier failure, whichever entry it
        // belonged to.
        m_undoFailure.reset();
    } catch (...) {
        // The entry stays in the journal; the user learns why it could not be undone.
        m_undoFailure = std::pair {entry.id, QuillfernError::from(std::current_exception()).message};
    }
    // Needed besides the entriesChanged signal: m_undoFailure is set or cleared only after revert
    // has ended, and a failed undo may not change the entries at all.
    updateJournal();
    // The findings follow the undone change, or show what a failed undo left behind.
    Doctor::shared().run(games());
}

std::optional<QString> DoctorScreen::backupText(double megabytes)
{
    // Exactly 1 MB still shows nothing. The negated form also turns away NaN, for which every
    // comparison is false.
    if (!(megabytes > 1))
        return std::nullopt;
    return Format::fixed(megabytes, 0) + QStringLiteral(" MB Sicherungen");
}

QString DoctorScreen::operationSymbol(const FixJournal::Operation& operation)
{
    return std::visit(
        [](const auto& case_) -> QString {
            using Case = std::decay_t<decltype(case_)>;
            // The alternatives are told apart at compile time by their bare type, hence the decay.
            // The last branch takes every alternative not named, so a new operation would silently
            // get that symbol until it has a branch of its own.
            if constexpr (std::is_same_v<Case, FixJournal::Renamed>)
                return QStringLiteral("rectangle.slash");
            else if constexpr (std::is_same_v<Case, FixJournal::Replaced>)
                return QStringLiteral("arrow.triangle.2.circlepath");
            else if constexpr (std::is_same_v<Case, FixJournal::Created>)
                return QStringLiteral("doc.badge.plus");
            else if constexpr (std::is_same_v<Case, FixJournal::Setting>)
                return QStringLiteral("slider.horizontal.3");
            else if constexpr (std::is_same_v<Case, FixJournal::ClearedAttribute>)
                return QStringLiteral("tag.slash");
            else
                return QStringLiteral("arrow.right.doc.on.clipboard");
        },
        operation);
}

// Technical details ------------------------------------------------------------------------------

void DoctorScreen::buildTechnical(QVBoxLayout* page)
{
    m_technicalSection = new AdvancedSection(
        QStringLiteral("Technische Details"), QStringLiteral("Für den Support"), QStringLiteral("technical"), this);
    m_technicalSection->setObjectName(QStringLiteral("technicalSection"));
    auto* content = new QWidget(m_technicalSection);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(11);
    m_technicalCard = new Card(0, 11, false, content);
    m_technicalCard->setObjectName(QStringLiteral("technicalRows"));
    column->addWidget(m_technicalCard);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Together with the stretch after the last button this centres the three.
    buttons->addStretch(1);
    const QFont callout = Typography::font(TextStyle::callout);
    m_report = new DesignButton(QStringLiteral("Bericht kopieren"), DesignButton::Style::bordered, content);
    m_report->setObjectName(QStringLiteral("copyReport"));
    m_report->setSymbol(QStringLiteral("doc.on.doc"));
    m_report->setTextFont(callout);
    connect(m_report, &QAbstractButton::clicked, this, &DoctorScreen::copyReport);
    buttons->addWidget(m_report, 0, Qt::AlignVCenter);
    auto* logs = new DesignButton(QStringLiteral("Protokolle öffnen"), DesignButton::Style::bordered, content);
    logs->setObjectName(QStringLiteral("openLogs"));
    logs->setTextFont(callout);
    connect(logs, &QAbstractButton::clicked, this, [this] {
        // The screen may have been given no callback, and calling an empty std::function throws.
        if (m_perform)
            m_perform(Troubleshooting::Action::of(Troubleshooting::Action::Kind::openLogs));
    });
    buttons->addWidget(logs, 0, Qt::AlignVCenter);
    auto* problem = new DesignButton(QStringLiteral("Problem melden…"), DesignButton::Style::link, content);
    problem->setObjectName(QStringLiteral("reportProblem"));
    problem->setTextFont(callout);
    connect(problem, &QAbstractButton::clicked, this, [] { Feedback::composeMeasured(QStringLiteral("Problem")); });
    buttons->addWidget(problem, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    column->addLayout(buttons);

    m_technicalSection->addContent(content);
    // Opening refreshes the rows, which picks up changes that none of the signals connected in the
    // constructor announced.
    connect(m_technicalSection, &AdvancedSection::expandedChanged, this, [this](bool open) {
        if (open)
            updateTechnicalRows();
    });
    page->addWidget(m_technicalSection);
}

void DoctorScreen::updateTechnicalRows()
{
    QVBoxLayout* column = m_technicalCard->contentLayout();
    // Until there are sizes, an empty card gets one waiting row. Repeated calls find it there and
    // add no second spinner, and rows already shown stay.
    if (!m_supportReport->sizes()) {
        // The caches are still being measured; that takes a moment at most.
        if (column->count() == 0) {
            auto* waiting = new QWidget(m_technicalCard);
            waiting->setObjectName(QStringLiteral("measuring"));
            auto* row = new QHBoxLayout(waiting);
            row->setContentsMargins(13, 10, 13, 10);
            row->addStretch(1);
            row->addWidget(new Spinner(12, waiting));
            row->addStretch(1);
            column->addWidget(waiting);
        }
        return;
    }
    const QList<DiagnosisReport::TechnicalRow> rows = m_supportReport->rows();
    if (rows == m_shownRows)
        return; // a value being selected stays selected
    m_shownRows = rows;
    // Also removes the waiting row when the first measured values arrive.
    clear(column);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            column->addWidget(new Hairline(Qt::Horizontal, Palette::line.opacity(0.5), m_technicalCard));
        column->addWidget(technicalRow(rows.at(i), m_technicalCard));
    }
}

void DoctorScreen::copyReport()
{
    // The report may have to wait for the measuring, so copying and confirming both happen in the
    // callback. Confirming right after the call could announce a copy that has not been made yet.
    m_supportReport->whenReady([this](const QString& text) {
        Workspace::shared().copyToClipboard(text);
        m_copied = true;
        m_report->setText(QStringLiteral("Kopiert"));
        m_report->setSymbol(QStringLiteral("checkmark"));
        // Every copy ends its confirmation 1.8 s later; a second copy meanwhile does not prolong it.
        QTimer::singleShot(Timing::scaled(1.8), this, [this] {
            m_copied = false;
            m_report->setText(QStringLiteral("Bericht kopieren"));
            m_report->setSymbol(QStringLiteral("doc.on.doc"));
        });
    });
}

void DoctorScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asked for on each visit, as the sizes may have changed since; the measured signal then
    // brings the rows up to date.
    m_supportReport->measure();
    // The first examination of the run starts by itself; later visits show the last result.
    Doctor& doctor = Doctor::shared();
    if (!doctor.lastRun())
        doctor.run(games());
}
