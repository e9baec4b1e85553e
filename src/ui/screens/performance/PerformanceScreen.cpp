/*
 * Lays out the performance page and keeps its settings in m_state, which is read from storage at
 * construction. A change by the user goes to a handler that ignores an unchanged value, updates
 * m_state and stores the setting; where other controls depend on it, follow() then writes the
 * state back into them. The comparison in each handler also ends the loop that this writing back
 * could start. followLive() is the part that depends on the running game: the monitor's signals
 * call it directly, and follow() calls it last. A timer reads the power state again while the page
 * is visible.
 */
#include "ui/screens/performance/PerformanceScreen.h"

#include "engine/EngineManager.h"
#include "engine/GPTKManager.h"
#include "planning/FramePolicy.h"
#include "planning/HardwareProfile.h"
#include "planning/OverlayPanel.h"
#include "planning/PerfSettings.h"
#include "planning/PerformanceMonitor.h"
#include "platform/Defaults.h"
#include "platform/Format.h"
#include "platform/Timing.h"
#include "prefix/ShaderCacheMeter.h"
#include "ui/design/Card.h"
#include "ui/design/CheckToggle.h"
#include "ui/design/Hairline.h"
#include "ui/design/MetricTile.h"
#include "ui/design/Palette.h"
#include "ui/design/Presence.h"
#include "ui/design/Section2.h"
#include "ui/design/SegmentedChoice.h"
#include "ui/design/Sparkline.h"
#include "ui/design/StatementCard.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/performance/AdvancedSettings.h"
#include "ui/screens/performance/EnduranceCard.h"
#include "ui/screens/performance/FrameRateSlider.h"
#include "ui/screens/common/NoteRow.h"
#include "ui/screens/performance/OverlayContent.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One entry per style feeds both the segment in the picker and the explanation beside it, so a
// style without an entry can neither be picked nor explained.
struct OverlayOption {
    OverlayStyle style;
    QString title;
    QString symbol;
    QString explanation;
};

// Built at the first call and kept until the program ends, so callers may hold references into it.
const QList<OverlayOption>& overlayOptions()
{
    static const QList<OverlayOption> options {
        {OverlayStyle::off, QStringLiteral("Aus"), QStringLiteral("eye.slash"), QStringLiteral("Nichts im Bild.")},
        {OverlayStyle::compact, QStringLiteral("Kompakt"), QStringLiteral("speedometer"),
            QStringLiteral("Bildrate, Bildabstand, Grafikzeit und Speicher.")},
        {OverlayStyle::detailed, QStringLiteral("Ausführlich"), QStringLiteral("chart.bar.doc.horizontal"),
            QStringLiteral("Dazu Zeichenaufrufe und neu übersetzte Shader.")},
        {OverlayStyle::quillfern, QStringLiteral("Quillfern-Anzeige"), QStringLiteral("rectangle.on.rectangle"),
            QStringLiteral("Eigenes Fenster mit Auslastung, Watt und Temperatur.")},
    };
    return options;
}

QString overlayExplanation(OverlayStyle style)
{
    for (const OverlayOption& option : overlayOptions())
        if (option.style == style)
            return option.explanation;
    // A style missing from the table gets no explanation rather than a wrong one.
    return {};
}

// The layout is installed on the widget, which then owns it. The widget must not have a layout
// yet, since Qt refuses a second one.
QVBoxLayout* columnIn(QWidget* widget, int spacing)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// Gives the number without its unit, because the metric tiles are given theirs separately when
// they are made.
QString decimal(const std::optional<double>& value, int digits)
{
    return value ? Format::fixed(*value, digits) : QStringLiteral("–");
}

} // namespace

PerformanceScreen::PerformanceScreen(std::function<void()> importGPTK, QWidget* parent)
    : QWidget(parent)
    , m_state(PerformanceState::stored())
    , m_powerTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("performanceScreen"));
    m_column = columnIn(this, 22);

    // The slot keeps the card's place at the top of the page, so chooseProfile() can swap the card
    // without knowing its position in m_column.
    m_profileSlot = new QWidget(this);
    columnIn(m_profileSlot, 0);
    m_column->addWidget(m_profileSlot);
    m_profileSlot->layout()->addWidget(makeProfileCard());

    m_live = makeLiveSection();
    m_column->addWidget(m_live);
    m_frameRate = makeFrameRateSection();
    m_column->addWidget(m_frameRate);
    m_column->addWidget(makeOverlaySection());
    m_advanced = new AdvancedSettings(m_state, std::move(importGPTK), this);
    connect(m_advanced, &AdvancedSettings::changed, this, &PerformanceScreen::follow);
    m_column->addWidget(m_advanced);
    m_column->addStretch(1);

    // All these signals end in followLive() and not in follow(): a new sample changes no setting,
    // so the controls need not be written again with every measurement.
    const PerformanceMonitor& monitor = PerformanceMonitor::shared();
    for (auto signal : {&PerformanceMonitor::sampleChanged, &PerformanceMonitor::historiesChanged,
             &PerformanceMonitor::isRunningChanged, &PerformanceMonitor::idleWattsChanged})
        connect(&monitor, signal, this, &PerformanceScreen::followLive);
    // An import, or an engine set up anew, may bring D3DMetal or another version of it.
    connect(&GPTKManager::shared(), &GPTKManager::isWorkingChanged, m_advanced, &AdvancedSettings::follow);
    connect(&EngineManager::shared(), &EngineManager::isEngineReadyChanged, m_advanced, &AdvancedSettings::follow);

    // The timer gets only its interval here; showEvent() starts it, so a page that is never shown
    // never polls.
    m_powerTimer->setInterval(Timing::scaled(powerRefreshSeconds));
    connect(m_powerTimer, &QTimer::timeout, this, &PerformanceScreen::refreshPower);

    // Must stay last, since it writes to the switch, the slider, the advanced settings and the
    // live section, which all have to exist by then.
    follow();
}

PerformanceScreen::~PerformanceScreen() = default;

// Called by the constructor and again for each change of profile. It reads m_state.profile, which
// must be up to date before the call. The card has no parent yet; the caller gives it one by
// adding it to the slot's layout.
QWidget* PerformanceScreen::makeProfileCard()
{
    const bool experimental = m_state.profile == TuningProfile::experimental;
    // Only the first call creates and connects the choice; connecting it again with each card
    // would call chooseProfile() several times for one click.
    if (!m_profileChoice) {
        // The choice outlives the cards around it, which change with the profile.
        m_profileChoice = new SegmentedChoice(
            {{QStringLiteral("proven"), QStringLiteral("Bewährt"), QStringLiteral("checkmark.shield")},
                {QStringLiteral("experimental"), QStringLiteral("Experimentell"), QStringLiteral("flask")}},
            RawValue::toString(m_state.profile), std::nullopt);
        m_profileChoice->setObjectName(QStringLiteral("profile"));
        m_profileChoice->setToolTip(TextLabel::plainToolTip(QStringLiteral(
            "Experimentell: Metal-4-Backend für DirectX 12, DirectX-11-Barrieren auslassen, Vulkan-Befehlspuffer "
            "vorfüllen. Stürzt ein Spiel zweimal beim Start ab, schaltet Quillfern den Schalter dafür ab.")));
        connect(m_profileChoice, &SegmentedChoice::selectionChanged, this, &PerformanceScreen::chooseProfile);
    }
    auto* detail = new QWidget;
    // Adding the choice to this layout moves it out of the previous card's widget. That is what
    // keeps it alive when the previous card is deleted, and it is needed because the choice is the
    // sender of the signal that leads here.
    columnIn(detail, 12)->addWidget(m_profileChoice);
    m_profileCard = experimental
        ? new StatementCard(QStringLiteral("flask.fill"), QStringLiteral("Experimentelle Beschleunigung"),
            QStringLiteral("Schneller. Stürzt ein Spiel ab, nimmt Quillfern es zurück."), Palette::warn, true, nullptr,
            detail)
        : new StatementCard(QStringLiteral("checkmark.shield.fill"), QStringLiteral("Bewährte Einstellungen"),
            QStringLiteral("Nur erprobte Einstellungen."), Palette::ok, true, nullptr, detail);
    m_profileCard->setObjectName(QStringLiteral("profileCard"));
    return m_profileCard;
}

Section2* PerformanceScreen::makeLiveSection()
{
    auto* section = new Section2(QStringLiteral("Läuft gerade"), std::nullopt, nullptr, this);
    section->setObjectName(QStringLiteral("liveSection"));
    auto* content = new QWidget(section);
    QVBoxLayout* column = columnIn(content, 12);

    auto* tiles = new QHBoxLayout;
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(11);
    // The core count is both the tile's unit text and the top of its scale: with 10 cores the tile
    // reads "von 10" and a full line means 10 busy cores.
    const int cores = HardwareProfile::totalCores();
    // followLive() addresses the tiles by position: 0 is the GPU, 1 the watts, 2 the cores. The 30
    // for the watts is only the smallest scale; followLive() raises it when the history goes
    // higher.
    m_tiles = {
        new MetricTile(QStringLiteral("Grafikeinheit"), QString(), QStringLiteral("%"), {}, 100, Palette::accent,
            std::nullopt, content),
        new MetricTile(QStringLiteral("Leistungsaufnahme"), QString(), QStringLiteral("W"), {}, 30, Palette::spectrum2,
            std::nullopt, content),
        new MetricTile(QStringLiteral("Prozessorkerne"), QString(), QStringLiteral("von ") + QString::number(cores), {},
            cores, Palette::spectrum3, QStringLiteral("Spielprozess"), content),
    };
    for (MetricTile* tile : m_tiles)
        tiles->addWidget(tile, 1);
    column->addLayout(tiles);

    // What limits the game and what to do about it, and where its GPU load tends.
    auto* adviceCard = new Card(16, 11, false, content);
    m_adviceCard = adviceCard;
    adviceCard->setObjectName(QStringLiteral("adviceCard"));
    adviceCard->contentLayout()->setSpacing(9);
    // Advice and tendency each sit in a widget of their own, so that followLive() can hide either
    // with everything in it.
    m_adviceLine = new QWidget(adviceCard);
    auto* adviceRow = new QHBoxLayout(m_adviceLine);
    adviceRow->setContentsMargins(0, 0, 0, 0);
    adviceRow->setSpacing(10);
    adviceRow->addWidget(new SymbolView(QStringLiteral("lightbulb.max"), Typography::face(TextStyle::callout).size,
                             Palette::accent, m_adviceLine),
        0, Qt::AlignTop);
    m_advice = new TextLabel(
        QString(), Typography::font(TextStyle::callout), Foreground::primary, TextLabel::Lines::wrap, m_adviceLine);
    m_advice->setObjectName(QStringLiteral("advice"));
    adviceRow->addWidget(m_advice, 1);
    adviceCard->addContent(m_adviceLine);
    m_tendencyRow = new QWidget(adviceCard);
    QVBoxLayout* tendencyColumn = columnIn(m_tendencyRow, 9);
    // The rule belongs to the tendency's row and so disappears with it; it is also hidden alone
    // when there is no advice above it to separate.
    m_tendencyRule = new Hairline(Qt::Horizontal, Palette::line, m_tendencyRow);
    tendencyColumn->addWidget(m_tendencyRule);
    m_tendency = new NoteRow(NoteRow::Kind::info, QString(), m_tendencyRow);
    m_tendency->setObjectName(QStringLiteral("tendency"));
    tendencyColumn->addWidget(m_tendency);
    adviceCard->addContent(m_tendencyRow);
    column->addWidget(adviceCard);

    m_endurance = new EnduranceCard(content);
    column->addWidget(m_endurance);
    section->addContent(content);
    return section;
}

Section2* PerformanceScreen::makeFrameRateSection()
{
    // Without a known refresh rate the section gets no label for it, and the slider is told that
    // the rate is missing.
    const std::optional<int> hz = HardwareProfile::maxDisplayRefreshHz();
    TextLabel* display = nullptr;
    if (hz) {
        display = new TextLabel(QStringLiteral("Bildschirm %1 Hz").arg(*hz), Typography::font(TextStyle::caption),
            Foreground::tertiary, TextLabel::Lines::one);
        display->setObjectName(QStringLiteral("displayRate"));
    }
    auto* section = new Section2(QStringLiteral("Bildrate"), std::nullopt, display, this);
    section->setObjectName(QStringLiteral("frameRateSection"));
    auto* card = new Card(16, 11, false, section);
    card->contentLayout()->setSpacing(14);

    m_capSwitch = new CheckToggle(card);
    m_capSwitch->setObjectName(QStringLiteral("capSwitch"));
    // The button's own text gives assistive technology a name to read; the visible words are
    // separate labels.
    m_capSwitch->setText(QStringLiteral("Bildrate selbst festlegen"));
    m_capSwitch->labelLayout()->addWidget(new TextLabel(QStringLiteral("Bildrate selbst festlegen"),
        Typography::system(13, QFont::Medium), Foreground::primary, TextLabel::Lines::wrap, m_capSwitch));
    m_automaticCap = new TextLabel(
        QString(), Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, m_capSwitch);
    m_automaticCap->setObjectName(QStringLiteral("automaticCap"));
    // Inside a button a label would take the button's text colour.
    m_automaticCap->setForegroundRole(QPalette::WindowText);
    m_capSwitch->labelLayout()->addWidget(m_automaticCap);
    m_capSwitch->setToolTip(TextLabel::plainToolTip(
        QStringLiteral("Gilt ab dem nächsten Spielstart. Ohne eigene Bildrate entscheidet der Energiemodus.")));
    m_capSwitch->setChecked(m_state.capEnabled);
    // Uses clicked and not toggled: follow() calls setChecked(), which does not emit clicked, so
    // the handler runs only when the user acts.
    connect(m_capSwitch, &QAbstractButton::clicked, this, &PerformanceScreen::setCapEnabled);
    card->addContent(m_capSwitch);

    m_slider = new FrameRateSlider(m_state.cap, hz, card);
    connect(m_slider, &FrameRateSlider::valueChanged, this, &PerformanceScreen::setCap);
    // The stored setting decides the first visibility. The Presence made next is not kept in a
    // member; setCapEnabled() finds it again through the slider.
    m_slider->setVisible(m_state.capEnabled);
    new Presence(m_slider, QPointF(0, -6), Motion::quick);
    card->addContent(m_slider);

    section->addContent(card);
    return section;
}

Section2* PerformanceScreen::makeOverlaySection()
{
    auto* section = new Section2(QStringLiteral("Anzeige im Spiel"), std::nullopt, nullptr, this);
    section->setObjectName(QStringLiteral("overlaySection"));
    auto* card = new Card(16, 11, false, section);
    // Each segment is identified by the style's raw string, which chooseOverlay() turns back into
    // an OverlayStyle.
    QList<SegmentedChoice::Option> options;
    for (const OverlayOption& option : overlayOptions())
        options.append({RawValue::toString(option.style), option.title, option.symbol});
    m_overlayChoice
        = new SegmentedChoice(options, RawValue::toString(m_state.overlay), overlayExplanation(m_state.overlay), card);
    m_overlayChoice->setObjectName(QStringLiteral("overlay"));
    connect(m_overlayChoice, &SegmentedChoice::selectionChanged, this, &PerformanceScreen::chooseOverlay);
    card->addContent(m_overlayChoice);
    section->addContent(card);
    return section;
}

void PerformanceScreen::chooseProfile(const QString& raw)
{
    const std::optional<TuningProfile> profile = RawValue::fromString<TuningProfile>(raw);
    // An unknown string or the profile already in force ends here, before anything is stored or a
    // card is rebuilt.
    if (!profile || *profile == m_state.profile)
        return;
    // Must come before makeProfileCard(), which picks the card from the state.
    m_state.profile = *profile;
    Defaults::shared().setString(QStringLiteral("perf.profile"), raw);
    // The card's tint and texts follow the profile: a new card takes the choice over.
    StatementCard* old = m_profileCard;
    // The order matters: building the new card takes the choice out of the old one, and only then
    // may the old one go. It is hidden at once because deleteLater() waits for the event loop, and
    // until then both cards would stand in the slot.
    m_profileSlot->layout()->addWidget(makeProfileCard());
    old->hide();
    old->deleteLater();
    follow();
}

// Switching off stores only the switch. The cap keeps its number, so switching on again brings
// back the last choice, and only a cap of 0, meaning none chosen yet, gets a starting value.
void PerformanceScreen::setCapEnabled(bool on)
{
    if (on == m_state.capEnabled)
        return;
    m_state.capEnabled = on;
    Defaults::shared().setBool(QStringLiteral("perf.fpscap.manual"), on);
    if (on && m_state.cap == 0) {
        // A first cap: the power mode's, else the display's rate, else 60; not snapped.
        const int automatic = m_state.tuning().fpsCap;
        // An automatic cap of 40 gives 40; without one, a 120 Hz display gives 120; with neither
        // known, the result is 60.
        const int seed = automatic >= 1 ? automatic : HardwareProfile::maxDisplayRefreshHz().value_or(60);
        // The exact number is stored before the slider is set below, so a valueChanged carrying
        // the same number ends at the comparison in setCap().
        setCap(seed);
        m_slider->setValue(seed);
    }
    Presence::of(m_slider)->setPresent(on);
    follow();
}

void PerformanceScreen::setCap(int cap)
{
    // Ends the circle between slider and state: a drag from 60 to 90 stores 90, follow() sets the
    // slider to 90, and if that reports 90 again, nothing more happens.
    if (cap == m_state.cap)
        return;
    m_state.cap = cap;
    Defaults::shared().setInteger(QStringLiteral("perf.fpscap"), cap);
    follow();
}

// The panel is shown only when its own style is chosen while the monitor runs. All other cases
// hide it, including the choice of that style without a running game.
void PerformanceScreen::chooseOverlay(const QString& raw)
{
    const std::optional<OverlayStyle> style = RawValue::fromString<OverlayStyle>(raw);
    if (!style || *style == m_state.overlay)
        return;
    m_state.overlay = *style;
    PerfSettings::setOverlayStyle(*style);
    m_overlayChoice->setExplanation(overlayExplanation(*style));
    // The panel acts at once; the graphics layer's displays only at the next start.
    if (*style == OverlayStyle::quillfern && PerformanceMonitor::shared().isRunning())
        OverlayPanel::shared().show();
    else
        OverlayPanel::shared().hide();
}

void PerformanceScreen::refreshPower()
{
    // The power state is polled, at each showing of the page and at each tick. It is replaced
    // before follow() so that the tuning and the automatic cap are worked out from the new
    // reading.
    m_state.power = PowerState::current();
    ShaderCacheMeter::shared().refresh();
    follow();
}

void PerformanceScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reads once at once, because the first tick comes only after a full interval. A repeated show
    // event while the timer runs neither reads again nor restarts the interval.
    if (!m_powerTimer->isActive()) {
        refreshPower();
        m_powerTimer->start();
    }
}

void PerformanceScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Stops the polling while nobody sees the page; the next show event finds the timer inactive
    // and reads afresh.
    m_powerTimer->stop();
}

// Writes the whole state into the controls and may be called at any time after construction, as it
// stores nothing itself.
void PerformanceScreen::follow()
{
    const PowerTuning tuning = m_state.tuning();
    m_capSwitch->setChecked(m_state.capEnabled);
    // A cap of 0 means that the tuning sets no limit: 60 reads "Automatisch: 60 Bilder/s", 0 reads
    // "Automatisch: ohne Deckel". The line is hidden while the user's own cap applies.
    m_automaticCap->setText(QStringLiteral("Automatisch: ")
        + (tuning.fpsCap != 0 ? QString::number(tuning.fpsCap) + QStringLiteral(" Bilder/s")
                              : QStringLiteral("ohne Deckel")));
    m_automaticCap->setVisible(!m_state.capEnabled);
    m_slider->setValue(m_state.cap);
    m_advanced->follow();
    followLive();
}

void PerformanceScreen::followLive()
{
    const PerformanceMonitor& monitor = PerformanceMonitor::shared();
    // Without a running game the section disappears and the rest is skipped. The tiles keep their
    // last values unseen until the first call with a running monitor replaces them.
    m_live->setVisible(monitor.isRunning());
    if (!monitor.isRunning())
        return;
    const PerformanceMonitor::Sample& sample = monitor.sample();

    MetricTile* gpu = m_tiles[0];
    gpu->setValue(decimal(sample.gpuUtilization, 0));
    gpu->setHistory(monitor.gpuHistory());
    const QString verdict = OverlayContent::verdict(sample.bottleneck);
    // An empty verdict becomes no footnote at all instead of an empty one.
    gpu->setFootnote(verdict.isEmpty() ? std::nullopt : std::optional(verdict));

    MetricTile* power = m_tiles[1];
    power->setValue(decimal(OverlayContent::measuredWatts(sample), 1));
    const QList<double>& watts = monitor.wattHistory();
    // The scale never falls below 30 W, so small draws stay small in the picture: a peak of 22
    // leaves 30, a peak of 48 raises it to 48. An empty history must be caught first, since
    // max_element() would then return the end iterator, which may not be dereferenced.
    power->sparkline()->setMaximum(
        std::max(30.0, watts.isEmpty() ? 0.0 : *std::max_element(watts.begin(), watts.end())));
    power->setHistory(watts);
    power->setFootnote(sample.power.summary());

    MetricTile* cores = m_tiles[2];
    cores->setValue(Format::fixed(sample.cpuCoresBusy, 1));
    cores->setHistory(monitor.cpuHistory());

    // Without a verdict (a GPU that reports no load) there is no advice to give.
    m_advice->setText(sample.bottleneck ? advice(*sample.bottleneck) : QString());
    // Advice and tendency can each be missing. With both, the rule stands between them; with a
    // tendency alone, it shows without the rule; with neither, the whole card is hidden, as it
    // would otherwise be an empty frame.
    m_adviceLine->setVisible(sample.bottleneck.has_value());
    const std::optional<QString> tendency = FramePolicy::shared().liveTendency();
    m_tendency->setText(tendency.value_or(QString()));
    m_tendencyRow->setVisible(tendency.has_value());
    m_tendencyRule->setVisible(sample.bottleneck.has_value());
    m_adviceCard->setVisible(sample.bottleneck.has_value() || tendency.has_value());

    EnduranceCard::Inputs inputs;
    inputs.idleWatts = monitor.idleWatts();
    // Handed over as read, unlike in the tile above: a machine that reports no power passes 0
    // here, not an empty value.
    inputs.watts = sample.watts;
    inputs.remainingWattHours = sample.remainingWattHours;
    inputs.hz = HardwareProfile::maxDisplayRefreshHz();
    inputs.capEnabled = m_state.capEnabled;
    inputs.cap = m_state.cap;
    // The user's cap and the automatic one are both passed, with capEnabled telling which of them
    // applies.
    inputs.automaticCap = m_state.tuning().fpsCap;
    // The card takes the inputs first and its answer decides whether it is shown, so it never
    // appears with the figures of an earlier sample.
    m_endurance->setVisible(m_endurance->follow(inputs));
}
