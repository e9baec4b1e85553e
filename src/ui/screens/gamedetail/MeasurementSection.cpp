/*
 * Builds the card once, block by block, and afterwards only refills it from stored data. The
 * constructor fixes the plan, the feature lists and whether the game can be measured; refresh then
 * reads the store and passes the results on to the warning, the result rows, the self-tuning notes
 * and the feature rows. Result rows are kept by configuration key so that their bars can glide,
 * while the warning and the notes are deleted and rebuilt. User actions write to the settings or
 * to self-tuning first and then redraw just the block they concern. The static helpers work out
 * the texts, the bar scale and the verdict on a trial.
 */
#include "ui/screens/gamedetail/MeasurementSection.h"

#include "planning/FrameLog.h"
#include "planning/SelfTuning.h"
#include "platform/Defaults.h"
#include "platform/Format.h"
#include "steam/GameSettings.h"
#include "ui/design/Card.h"
#include "ui/design/CheckToggle.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Section2.h"
#include "ui/design/StatusDot.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/gamedetail/MeasurementResultRow.h"
#include "ui/screens/common/NoteRow.h"
#include "ui/screens/gamedetail/RenderCostRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QString kEnabledKey = QStringLiteral("selftuning.enabled");

// Fits only nouns that form their plural with "en", such as "Sitzung": 1 gives "1 Sitzung", while
// 0 and 3 give "0 Sitzungen" and "3 Sitzungen".
QString plural(int count, const QString& word)
{
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("en"));
}

QString tuningExplanation(bool enabled)
{
    return enabled ? QStringLiteral("Quillfern probiert nach jeder Sitzung eine Einstellung aus, misst mit und behält, "
                                    "was schneller war. Immer nur eine Änderung, immer zwei Sitzungen, und ein "
                                    "Rückschritt wird von selbst zurückgenommen.")
                   : QStringLiteral("Abgeschaltet. Quillfern misst weiter mit, ändert aber nichts von allein.");
}

// A symbol before a text: centred on a one-line text, or 3 px below the top of one that wraps.
QWidget* symbolLine(
    const QString& symbol, double symbolSize, DesignColor symbolColor, TextLabel* text, bool top, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* mark = new SymbolView(symbol, symbolSize, symbolColor, line);
    // The stretch below the symbol takes up the extra height of a wrapped text, so the symbol
    // stays beside the first line.
    if (top) {
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 3, 0, 0);
        column->addWidget(mark);
        column->addStretch(1);
        row->addLayout(column);
    } else {
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }
    // Callers create the text without a parent; from here on the line owns it and deletes it along
    // with itself.
    text->setParent(line);
    row->addWidget(text, 1, top ? Qt::AlignTop : Qt::AlignVCenter);
    return line;
}

} // namespace

// The plan and both feature lists are copied here and not replaced later. The active configuration
// and the set of feature rows therefore stay the same for the life of the section, and a changed
// plan needs a new section.
MeasurementSection::MeasurementSection(
    const QString& appID, const GameFingerprint& fingerprint, const TranslationPlan& plan, QWidget* parent)
    : QWidget(parent)
    , m_appID(appID)
    , m_fingerprint(fingerprint)
    , m_plan(plan)
    , m_disabled(RenderCost::automaticallyDisabled(fingerprint, plan.api))
    , m_testing(RenderCost::worthTesting(fingerprint, plan.api))
    , m_measurable(FrameLog::canMeasure(fingerprint))
    , m_trials(GameSettings::trials(appID))
    , m_tuningEnabled(SelfTuning::isEnabled())
{
    setObjectName(QStringLiteral("measurementSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_section = new Section2(QStringLiteral("Gemessen auf diesem Mac"), subtitle({}), nullptr, this);
    layout->addWidget(m_section);
    // Given more height than it needs, the section stays at the top rather than spreading out.
    layout->addStretch(1);
    auto* card = new Card(16, 11, false, m_section);
    card->contentLayout()->setSpacing(14);
    m_section->addContent(card);

    // Block 1: the regression warning, when there is one.
    auto* regression = new QWidget(card);
    // The warning comes and goes, so it gets a container of its own that holds its place at the
    // top of the card.
    m_regressionSlot = new QVBoxLayout(regression);
    m_regressionSlot->setContentsMargins(0, 0, 0, 0);
    card->addContent(regression);

    // Block 2: the measured configurations, or why there are none.
    m_comparison = new QWidget(card);
    m_comparison->setObjectName(QStringLiteral("measurementComparison"));
    m_comparisonLayout = new QVBoxLayout(m_comparison);
    m_comparisonLayout->setContentsMargins(0, 0, 0, 0);
    m_comparisonLayout->setSpacing(10);
    card->addContent(m_comparison);
    m_noMeasurement = new NoteRow(NoteRow::Kind::info,
        m_measurable
            ? QStringLiteral("Noch keine Messung. Quillfern liest die Bildrate nach jeder Sitzung aus dem "
                             "Logbuch des Spiels — ab etwa zwei Minuten Spielzeit steht sie hier.")
            : QStringLiteral("Diese Engine schreibt keinen Bildzähler in ihr Logbuch. Quillfern kann die "
                             "Bildrate hier nicht von außen messen und behauptet deshalb auch keine Zahl. Die "
                             "Anzeige während des Spielens zeigt stattdessen die Auslastung der Grafikeinheit."),
        card);
    m_noMeasurement->setObjectName(QStringLiteral("noMeasurement"));
    card->addContent(m_noMeasurement);

    // Block 3: self-tuning, for games whose frame rate can be measured.
    if (m_measurable) {
        // For a game that cannot be measured, m_tuning and the other pointers of this block stay
        // null. The methods that fill the block check m_tuning before touching any of them.
        m_tuning = new QWidget(card);
        m_tuning->setObjectName(QStringLiteral("selfTuning"));
        auto* column = new QVBoxLayout(m_tuning);
        column->setContentsMargins(0, 0, 0, 4);
        column->setSpacing(7);

        auto* head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 0);
        head->setSpacing(8);
        m_dot = new StatusDot(StatusDot::State::idle, 7, m_tuning);
        m_dot->setObjectName(QStringLiteral("selfTuningDot"));
        head->addWidget(m_dot, 0, Qt::AlignVCenter);
        head->addWidget(new TextLabel(QStringLiteral("Selbstoptimierung"), Typography::system(12, QFont::Medium),
                            Foreground::primary, TextLabel::Lines::one, m_tuning),
            0, Qt::AlignVCenter);
        head->addStretch(1);
        m_switch = new CheckToggle(m_tuning);
        m_switch->setObjectName(QStringLiteral("selfTuningSwitch"));
        m_switch->setAccessibleName(QStringLiteral("Selbstoptimierung"));
        // Cuts the toggle down to its box, as the title is a separate label at the left end of the
        // line.
        m_switch->setFixedSize(m_switch->boxRect().right() + 1, m_switch->sizeHint().height());
        // Has to come before the connect below: setChecked emits toggled when the state changes,
        // and the handler would then store a value the user did not choose.
        m_switch->setChecked(m_tuningEnabled);
        head->addWidget(m_switch, 0, Qt::AlignVCenter);
        column->addLayout(head);
        // Only the user's change is stored; showing the section writes nothing.
        connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
            // Set before the redraw, because showTuningSwitch takes the state from this member and
            // not from the switch.
            m_tuningEnabled = on;
            Defaults::shared().setBool(kEnabledKey, on);
            showTuningSwitch();
        });

        m_tuningText = new TextLabel(
            QString(), Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, m_tuning);
        m_tuningText->setObjectName(QStringLiteral("selfTuningText"));
        column->addWidget(m_tuningText);

        m_tuningNotes = new QVBoxLayout;
        m_tuningNotes->setContentsMargins(0, 0, 0, 0);
        column->addLayout(m_tuningNotes);

        m_restart = new DesignButton(QStringLiteral("Von vorn ausprobieren"), DesignButton::Style::link, m_tuning);
        m_restart->setObjectName(QStringLiteral("restartTuning"));
        m_restart->setTextFont(Typography::system(10.5));
        // In a dialog, Qt lets the Return key press an auto-default button, which here would reset
        // the tuning without a click.
        m_restart->setAutoDefault(false);
        connect(m_restart, &QAbstractButton::clicked, this, &MeasurementSection::restartTuning);
        column->addWidget(m_restart, 0, Qt::AlignLeft);
        card->addContent(m_tuning);
    }

    // Blocks 4 and 5: what is switched off by itself, then what is worth a trial.
    for (const auto& [costs, applied] : {std::pair {&m_disabled, true}, std::pair {&m_testing, false}}) {
        // The outer loop goes over pointers to the member lists, which avoids copying them;
        // `applied` tells the row which of the two it came from.
        for (const RenderCost& cost : *costs) {
            auto* row = new RenderCostRow(cost, applied, m_measurable, card);
            // The handler asks the row for its feature when it fires. The captured pointer is
            // valid then, because the row itself is the sender and its connections end with it.
            connect(row, &RenderCostRow::trialToggled, this, [this, row] { toggleTrial(row->cost()); });
            m_costRows.append(row);
            card->addContent(row);
        }
    }

    // The store publishes a new session before self-tuning has judged it; reading one turn of the
    // event loop later shows the verdict together with the measurement.
    connect(&BenchmarkStore::shared(), &BenchmarkStore::measurementsChanged, this, &MeasurementSection::refresh,
        Qt::QueuedConnection);
    // Called separately because refresh returns before it reaches the tuning block when there is
    // nothing to show, which would leave the explanation empty.
    showTuningSwitch();
    // Comes last, since it fills widgets that all have to exist by now.
    refresh();
}

bool MeasurementSection::showsAnything(
    const QString& appID, const GameFingerprint& fingerprint, const TranslationPlan& plan)
{
    // The same three conditions under which refresh keeps the section visible; a change to one has
    // to be made in the other too. Being static, it can be asked before a section is built.
    return !BenchmarkStore::shared().results(appID).isEmpty()
        || !RenderCost::automaticallyDisabled(fingerprint, plan.api).isEmpty()
        || !RenderCost::worthTesting(fingerprint, plan.api).isEmpty();
}

QString MeasurementSection::subtitle(const QList<ConfigurationResult>& results)
{
    int sessions = 0;
    for (const ConfigurationResult& result : results)
        sessions += result.sessions;
    // Two configurations with 2 and 1 sessions give "3 Sitzungen ausgewertet, 2 Einstellungen
    // verglichen". Results that add up to no session are treated like no results.
    if (results.isEmpty() || sessions <= 0)
        return QStringLiteral("Was Quillfern abgeschaltet hat — und woher es das weiß");
    return plural(sessions, QStringLiteral("Sitzung")) + QStringLiteral(" ausgewertet, ")
        + plural(int(results.size()), QStringLiteral("Einstellung")) + QStringLiteral(" verglichen");
}

QString MeasurementSection::regressionText(const BenchmarkStore::Regression& regression)
{
    return QStringLiteral("Die aktuelle Einstellung (") + regression.current.label + QStringLiteral(") läuft mit ")
        + Format::fixed(regression.current.median, 0) + QStringLiteral(" Bildern/s — mit „") + regression.better.label
        + QStringLiteral("“ waren es ") + Format::fixed(regression.better.median, 0)
        + QStringLiteral(". Das ist ein Rückschritt, und er kommt von einer Änderung hier, nicht vom Spiel.");
}

double MeasurementSection::peak(const QList<ConfigurationResult>& results)
{
    double highest = 0;
    // The order of the arguments matters: std::max returns its first one when the comparison is
    // false, so a median that is not a number leaves the highest value untouched.
    for (const ConfigurationResult& result : results)
        highest = std::max(highest, result.median);
    // All at 0 (or none): a scale of 1 draws every bar at its shortest instead of dividing by 0.
    return highest > 0 ? highest : 1;
}

std::optional<QString> MeasurementSection::verdict(
    const RenderCost& cost, const QString& signature, const QList<ConfigurationResult>& results)
{
    // The empty name is ruled out first, because every string contains the empty one and the
    // search would succeed for a feature without a console variable.
    if (cost.cvar.isEmpty() || !signature.contains(cost.cvar))
        return std::nullopt;
    // The class name is required here, as the parameter `signature` hides the method of the same
    // name.
    const QString base = MeasurementSection::signature(signature, cost.cvar);
    // Returns a pointer into `results`, which outlives both uses below, or null when the
    // configuration is missing or has fewer than two sessions.
    auto measuredTwice = [&results](const QString& configuration) -> const ConfigurationResult* {
        for (const ConfigurationResult& result : results) {
            if (result.configuration == configuration && result.sessions >= 2)
                return &result;
        }
        return nullptr;
    };
    const ConfigurationResult* with = measuredTwice(signature);
    const ConfigurationResult* without = measuredTwice(base);
    if (!with || !without)
        return std::nullopt;
    // Against a standstill there is no percentage to tell.
    if (!(without->median > 0))
        return std::nullopt;
    // The gain is relative to the side without the feature's variable: 60 against 50 gives (60 -
    // 50) / 50 * 100 = 20, shown as "Bringt 20 % (60 statt 50 Bilder/s)".
    const double gain = (with->median - without->median) / without->median * 100;
    const QString withText = Format::fixed(with->median, 0);
    const QString withoutText = Format::fixed(without->median, 0);
    // The limits are uneven: a gain has to reach 15 %, a loss counts from 10 %. Against 50, a
    // median of 57 (14 %) is still no measurable difference, while 45 (-10 %) is already a cost.
    // The unrounded value is compared, so 14.6 % does not count as a gain although it would be
    // displayed as 15.
    if (gain >= 15)
        return QStringLiteral("Bringt ") + Format::fixed(gain, 0) + QStringLiteral(" % (") + withText
            + QStringLiteral(" statt ") + withoutText + QStringLiteral(" Bilder/s). Das lohnt sich.");
    if (gain <= -10)
        return QStringLiteral("Kostet ") + Format::fixed(-gain, 0) + QStringLiteral(" % (") + withText
            + QStringLiteral(" statt ") + withoutText + QStringLiteral(" Bilder/s). Besser wieder anschalten.");
    return QStringLiteral("Kein messbarer Unterschied (") + withText + QStringLiteral(" gegen ") + withoutText
        + QStringLiteral(" Bilder/s). Dann lieber die bessere Bildqualität behalten.");
}

std::optional<QString> MeasurementSection::verdict(const RenderCost& cost) const
{
    return verdict(cost, m_plan.signature(), BenchmarkStore::shared().results(m_appID));
}

QString MeasurementSection::signature(const QString& signature, const QString& cvar)
{
    static const QString prefix = QStringLiteral("cv:");
    QStringList kept;
    // Taking "x=1" out of "a|cv:x=1,y=2|b" gives "a|cv:y=2|b"; taking "y=2" out of that as well
    // gives "a|b". The result has to match a stored configuration key exactly, which is why the
    // order is kept and no empty "cv:" piece is left behind.
    for (const QString& piece : signature.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        if (!piece.startsWith(prefix)) {
            kept.append(piece);
            continue;
        }
        QStringList entries = piece.mid(prefix.size()).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // Compares whole entries, so removing "x=1" leaves "x=10" in place.
        entries.removeAll(cvar);
        if (!entries.isEmpty())
            kept.append(prefix + entries.join(QLatin1Char(',')));
    }
    return kept.join(QLatin1Char('|'));
}

QList<MeasurementResultRow*> MeasurementSection::resultRows() const
{
    // Read from the layout rather than from m_rows, because the map is sorted by configuration key
    // and only the layout has the order seen on screen.
    QList<MeasurementResultRow*> rows;
    for (int i = 0; i < m_comparisonLayout->count(); ++i) {
        if (auto* row = qobject_cast<MeasurementResultRow*>(m_comparisonLayout->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

void MeasurementSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The trial set may have changed elsewhere (advice, another sheet) while this was hidden.
    const QSet<QString> stored = GameSettings::trials(m_appID);
    // Comparing first spares the store lookups behind the verdicts when nothing changed. Only the
    // feature rows depend on the trial set, so the other blocks are left alone.
    if (stored != m_trials) {
        m_trials = stored;
        showCostRows();
    }
}

void MeasurementSection::refresh()
{
    const QList<ConfigurationResult> results = BenchmarkStore::shared().results(m_appID);
    m_trials = GameSettings::trials(m_appID);
    if (results.isEmpty() && m_disabled.isEmpty() && m_testing.isEmpty()) {
        // Remembers that the section hid itself. Without the flag, the end of this method could
        // not tell that from being hidden by its owner and would show it against the owner's wish.
        m_hiddenEmpty = true;
        hide();
        return;
    }
    m_section->subtitleLabel()->setText(subtitle(results));

    if (m_regression) {
        m_regressionSlot->removeWidget(m_regression);
        delete m_regression;
        // The visibility of the slot is decided by this pointer further down, so it must not keep
        // the address of the deleted note.
        m_regression = nullptr;
    }
    if (const auto regression = BenchmarkStore::shared().regression(m_appID)) {
        QWidget* slot = m_regressionSlot->parentWidget();
        m_regression = new NoteRow(NoteRow::Kind::warning, regressionText(*regression), slot);
        m_regression->setObjectName(QStringLiteral("regressionWarning"));
        m_regressionSlot->addWidget(m_regression);
    }
    // The container is hidden along with the warning; an empty but visible one would still take up
    // the card's spacing.
    m_regressionSlot->parentWidget()->setVisible(m_regression != nullptr);

    showResults(results);
    showTuning();
    showCostRows();
    if (m_hiddenEmpty) {
        m_hiddenEmpty = false;
        show();
    }
}

void MeasurementSection::showResults(const QList<ConfigurationResult>& results)
{
    // One scale for the whole list, so a new best changes the rows of the other configurations
    // too: beside a best of 60 a median of 45 fills 0.75 of the track, beside a new best of 90
    // only 0.5.
    const double scale = peak(results);
    const QString active = m_plan.signature();
    QMap<QString, MeasurementResultRow*> rows;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const ConfigurationResult& result = results[i];
        const bool isActive = result.configuration == active;
        // Taking the row out of the map marks it as still in use; what remains in m_rows after the
        // loop belongs to configurations that are no longer in the results. For an unknown key,
        // take returns null and a new row is made.
        MeasurementResultRow* row = m_rows.take(result.configuration);
        if (row) {
            row->setResult(result, scale, isActive);
            // Taken out before it is inserted again, so that position i is counted without the
            // row's old place. After each pass, positions 0 to i hold the finished rows and
            // leftover ones have moved behind them.
            m_comparisonLayout->removeWidget(row);
        } else {
            row = new MeasurementResultRow(result, scale, isActive, m_comparison);
        }
        // In the store's order, best first.
        m_comparisonLayout->insertWidget(int(i), row);
        rows.insert(result.configuration, row);
    }
    for (MeasurementResultRow* gone : std::as_const(m_rows)) {
        m_comparisonLayout->removeWidget(gone);
        delete gone;
    }
    m_rows = rows;
    // Exactly one of the two is visible: the list, or the note that explains why there is none.
    m_comparison->setVisible(!results.isEmpty());
    m_noMeasurement->setVisible(results.isEmpty());
}

void MeasurementSection::showTuningSwitch()
{
    if (!m_tuning)
        return;
    const bool running = SelfTuning::runningExperiment(m_appID).has_value();
    // The switch outranks a running experiment: when tuning is off the dot is idle even if an
    // experiment is still recorded, and busy appears only when it is on.
    m_dot->setState(!m_tuningEnabled ? StatusDot::State::idle
            : running                ? StatusDot::State::busy
                                     : StatusDot::State::ok);
    m_tuningText->setText(tuningExplanation(m_tuningEnabled));
}

void MeasurementSection::showTuning()
{
    if (!m_tuning)
        return;
    showTuningSwitch();
    const std::optional<QString> running = SelfTuning::runningExperiment(m_appID);
    const QStringList log = SelfTuning::log(m_appID);
    if (m_tuningNotesContent) {
        m_tuningNotes->removeWidget(m_tuningNotesContent);
        // Deleting the container removes all its lines at once. The pointer needs no reset, as it
        // is given the new container right away.
        delete m_tuningNotesContent;
    }
    m_tuningNotesContent = new QWidget(m_tuning);
    auto* column = new QVBoxLayout(m_tuningNotesContent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    if (running) {
        const QList<Experiment> ladder = SelfTuning::ladder(m_fingerprint);
        const auto it = std::find_if(
            ladder.cbegin(), ladder.cend(), [&running](const Experiment& step) { return step.id == *running; });
        // Self-tuning reports only an id, and the label comes from the ladder for this game. If
        // the ladder has no such step, the line is left out, but the restart button below still
        // appears.
        if (it != ladder.cend()) {
            auto* text = new TextLabel(QStringLiteral("Läuft gerade: ") + it->label,
                Typography::system(11, QFont::Medium), Palette::accent, TextLabel::Lines::wrap);
            QWidget* line = symbolLine(QStringLiteral("flask"), 10, Palette::accent, text, false, m_tuning);
            line->setObjectName(QStringLiteral("runningExperiment"));
            // The line was created under m_tuning; adding it to this layout hands it to the notes
            // container, so it goes away with that container on the next rebuild.
            column->addWidget(line);
        }
    }
    for (const QString& note : log) {
        auto* text = new TextLabel(note, Typography::system(10.5), Foreground::secondary, TextLabel::Lines::wrap);
        text->setObjectName(QStringLiteral("tuningNoteText"));
        QWidget* line = symbolLine(QStringLiteral("checkmark"), 8, Foreground::tertiary, text, true, m_tuning);
        line->setObjectName(QStringLiteral("tuningNote"));
        column->addWidget(line);
    }
    m_tuningNotesContent->setVisible(column->count() > 0);
    m_tuningNotes->addWidget(m_tuningNotesContent);
    // Offered only when there is something to forget: a running experiment or at least one note.
    m_restart->setVisible(running.has_value() || !log.isEmpty());
}

void MeasurementSection::showCostRows()
{
    for (RenderCostRow* row : std::as_const(m_costRows)) {
        const bool trying = m_trials.contains(row->cost().id);
        // The verdict is worked out only for features being tried. It can still be empty, for
        // instance while one side has fewer than two sessions.
        row->setTrying(trying, trying ? verdict(row->cost()) : std::nullopt);
    }
}

void MeasurementSection::toggleTrial(const RenderCost& cost)
{
    // Decided from the set last shown, so a click reverses what the user sees on the row.
    const bool trying = m_trials.contains(cost.id);
    GameSettings::setTrial(cost.id, !trying, m_appID);
    // Read back instead of edited in memory, so the rows show what the settings now hold. The plan
    // is not touched, so the active configuration and the signature used for verdicts stay as they
    // were.
    m_trials = GameSettings::trials(m_appID);
    showCostRows();
}

void MeasurementSection::restartTuning()
{
    // Clears the tuning state of this game only; the switch and the trial set are not written
    // here.
    SelfTuning::reset(m_appID);
    // Shown at once, so the button's effect can be seen.
    showTuning();
}
