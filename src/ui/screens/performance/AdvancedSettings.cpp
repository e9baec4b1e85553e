/*
 * Builds the settings card and keeps its controls, explanations and section summaries in step with
 * the page's PerformanceState, which it holds by reference. A user's change goes from a control's
 * signal into that state, for most controls also into the stored settings, and then out through
 * changed; the handlers do not redraw the card themselves. That is the job of follow(), which
 * reads the state again and pushes it into controls and sections. The constructor ends with it,
 * and a new shader cache size triggers it.
 */
#include "ui/screens/performance/AdvancedSettings.h"

#include "planning/PerfSettings.h"
#include "platform/Defaults.h"
#include "platform/Format.h"
#include "platform/SystemInfo.h"
#include "prefix/ShaderCacheMeter.h"
#include "ui/design/AdvancedSection.h"
#include "ui/design/Card.h"
#include "ui/design/CheckToggle.h"
#include "ui/design/Hairline.h"
#include "ui/design/Palette.h"
#include "ui/design/SegmentedChoice.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/illustrations/IllustrationView.h"
#include "ui/screens/performance/GraphicsTranslationSection.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// One segment of a choice. The raw text travels between the control and RawValue, so it has to
// match the enum's raw text exactly; the other three fields are for display.
struct Choice {
    QString raw;
    QString title;
    QString symbol;
    QString explanation;
};

// The entries are built once, at the first call, and live until the program ends, so references
// into the list stay valid. The first entry doubles as the fallback in choice(), which makes
// reordering more than a visual change.
const QList<Choice>& powerModes()
{
    static const QList<Choice> modes {
        {QStringLiteral("automatic"), QStringLiteral("Automatisch"), QStringLiteral("wand.and.stars"),
            QStringLiteral("Am Netzteil volle Leistung, im Akku sparsam.")},
        {QStringLiteral("maximum"), QStringLiteral("Volle Leistung"), QStringLiteral("bolt.fill"),
            QStringLiteral("Ohne Deckel, größter Texturspeicher.")},
        {QStringLiteral("balanced"), QStringLiteral("Ausgewogen"), QStringLiteral("dial.medium"),
            QStringLiteral("Deckel passend zum Bildschirm – kühler und leiser.")},
        {QStringLiteral("efficiency"), QStringLiteral("Effizient"), QStringLiteral("leaf.fill"),
            QStringLiteral("Niedrigster gleichmäßiger Deckel – für lange Akkusitzungen.")},
    };
    return modes;
}

// The first entry has the raw text native but the title Automatisch, the same title as an entry of
// powerModes(). Look entries up by raw text, not by title.
const QList<Choice>& identities()
{
    static const QList<Choice> identities {
        {QStringLiteral("native"), QStringLiteral("Automatisch"), QStringLiteral("wand.and.stars"),
            QStringLiteral("Quillfern entscheidet pro Spiel. Bringt ein Spiel DLSS-Dateien mit, wird eine RTX-Kennung "
                           "gemeldet, damit die Option im Menü erscheint — sonst bleibt es bei der echten Kennung.")},
        {QStringLiteral("geForceRTX"), QStringLiteral("GeForce RTX"), QStringLiteral("sparkles"),
            QStringLiteral("Das Spiel hält den Mac für eine GeForce RTX 4080 und bietet DLSS an. Apples Übersetzung "
                           "lenkt diese Aufrufe auf MetalFX um. Bei Spielen ohne DLSS bringt das nichts und kann "
                           "herstellerspezifische Pfade auslösen.")},
        {QStringLiteral("radeon"), QStringLiteral("Radeon"), QStringLiteral("square.stack.3d.up"),
            QStringLiteral("Das Spiel hält den Mac für eine Radeon RX 7900 XT. Sinnvoll nur, wenn ein Spiel FidelityFX "
                           "ausschließlich auf AMD-Karten anbietet.")},
    };
    return identities;
}

// Leaves the explanations out: the constructor passes the selected one to the control separately,
// and follow() replaces it through setExplanation().
QList<SegmentedChoice::Option> options(const QList<Choice>& choices)
{
    QList<SegmentedChoice::Option> options;
    for (const Choice& choice : choices)
        options.append({choice.raw, choice.title, choice.symbol});
    return options;
}

// Searches by raw text and falls back to the first entry, so an unknown text such as "turbo" in
// powerModes() yields the entry for automatic. The list must not be empty. The result is a
// reference into it, so pass a list that outlives the result, not a temporary.
const Choice& choice(const QList<Choice>& choices, const QString& raw)
{
    for (const Choice& c : choices)
        if (c.raw == raw)
            return c;
    return choices.first();
}

// The layout is not returned, because the widget owns it; callers add their content through
// layout()->addWidget().
QWidget* column(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(11);
    return widget;
}

CheckToggle* toggle(const QString& text, const char* name, QWidget* parent)
{
    auto* toggle = new CheckToggle(text, parent);
    toggle->setObjectName(QLatin1String(name));
    return toggle;
}

const QString metal4Proven = QStringLiteral("Im Profil „Bewährt“ aus — es hat Unreal-5-Spiele beim Start zerlegt.");
const QString metal4Experimental = QStringLiteral("Gilt ab dem nächsten Spielstart.");

} // namespace

// The state has to outlive this widget, since the handlers and follow() go on using the reference
// after the constructor returns. importGPTK is moved on to the translation section and must not be
// used here after that.
AdvancedSettings::AdvancedSettings(PerformanceState& state, std::function<void()> importGPTK, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("advancedSettings"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(16, 11, false, this);
    outer->addWidget(card);
    card->contentLayout()->setSpacing(0);

    // Appends a section, with a hairline before it unless it is the first. Its position in
    // m_sections is the index follow() uses: power 0, backend 1, identity 2, switches 3,
    // shadercache 4. A section inserted in between shifts the later ones, so those indices must
    // move too.
    const auto addSection = [this, card](const QString& title, const QString& key, QWidget* content) {
        if (!m_sections.isEmpty())
            card->addContent(new Hairline(Qt::Horizontal, Palette::line, card));
        auto* section = new AdvancedSection(title, std::nullopt, key, card);
        section->addContent(content);
        card->addContent(section);
        m_sections.append(section);
    };

    // Power mode and the tuning it resolves to now.
    QWidget* power = column(this);
    m_powerChoice = new SegmentedChoice(options(powerModes()), RawValue::toString(state.powerMode),
        choice(powerModes(), RawValue::toString(state.powerMode)).explanation, power);
    m_powerChoice->setObjectName(QStringLiteral("powerMode"));
    power->layout()->addWidget(m_powerChoice);
    connect(m_powerChoice, &SegmentedChoice::selectionChanged, this, [this](const QString& raw) {
        const std::optional<PowerMode> mode = RawValue::fromString<PowerMode>(raw);
        // A text that matches no mode is dropped. A selection equal to the state is ignored as
        // well, so setting the control from follow() can neither store the mode nor emit changed,
        // even if the control reports a selection.
        if (!mode || *mode == m_state.powerMode)
            return;
        // State and setting are both written before the signal, so a listener already finds the
        // new mode. The section's summary waits for the next follow().
        m_state.powerMode = *mode;
        PerfSettings::setPowerMode(*mode);
        emit changed();
    });
    auto* active = new QWidget(power);
    auto* activeRow = new QHBoxLayout(active);
    activeRow->setContentsMargins(0, 0, 0, 0);
    activeRow->setSpacing(9);
    activeRow->addWidget(
        new SymbolView(QStringLiteral("bolt.fill"), Typography::face(TextStyle::caption).size, Palette::ok, active), 0,
        Qt::AlignTop);
    auto* activeTexts = new QVBoxLayout;
    activeTexts->setContentsMargins(0, 0, 0, 0);
    activeTexts->setSpacing(1);
    // This label and the one below it start empty. Their texts depend on the tuning and power
    // state of the moment, and follow() fills them in at the end of the constructor.
    m_activeTuning
        = new TextLabel(QString(), Typography::system(Typography::face(TextStyle::caption).size, QFont::Medium),
            Foreground::primary, TextLabel::Lines::wrap, active);
    m_activeTuning->setObjectName(QStringLiteral("activeTuning"));
    activeTexts->addWidget(m_activeTuning);
    m_powerSummary = new TextLabel(
        QString(), Typography::font(TextStyle::caption), Foreground::tertiary, TextLabel::Lines::wrap, active);
    m_powerSummary->setObjectName(QStringLiteral("powerState"));
    activeTexts->addWidget(m_powerSummary);
    activeRow->addLayout(activeTexts, 1);
    power->layout()->addWidget(active);
    addSection(QStringLiteral("Energiemodus"), QStringLiteral("power"), power);

    // Graphics translation.
    m_translation = new GraphicsTranslationSection(state.backend, std::move(importGPTK), this);
    // Unlike the handlers for power mode and identity, this one does not compare with the old
    // value and writes no setting; it updates the shared state and announces the change.
    connect(m_translation, &GraphicsTranslationSection::backendChosen, this, [this](GraphicsBackend backend) {
        m_state.backend = backend;
        emit changed();
    });
    addSection(QStringLiteral("Grafikübersetzung"), QStringLiteral("backend"), m_translation);

    // The GPU identity games are shown.
    QWidget* identity = column(this);
    m_identityChoice = new SegmentedChoice(options(identities()), RawValue::toString(state.identity),
        choice(identities(), RawValue::toString(state.identity)).explanation, identity);
    m_identityChoice->setObjectName(QStringLiteral("gpuIdentity"));
    identity->layout()->addWidget(m_identityChoice);
    connect(m_identityChoice, &SegmentedChoice::selectionChanged, this, [this](const QString& raw) {
        const std::optional<GPUIdentity> chosen = RawValue::fromString<GPUIdentity>(raw);
        // The same guard as for the power mode: an unknown or unchanged identity ends here, before
        // state, setting and signal.
        if (!chosen || *chosen == m_state.identity)
            return;
        m_state.identity = *chosen;
        PerfSettings::setGPUIdentity(*chosen);
        emit changed();
    });
    identity->layout()->addWidget(new IllustrationView(Illustration::metalFXBridge, true, identity));
    addSection(QStringLiteral("Grafikkarten-Kennung"), QStringLiteral("identity"), identity);

    // Three single switches; a disabled one still shows what is stored.
    QWidget* switches = column(this);
    m_metalFX = toggle(QStringLiteral("MetalFX-Upscaling (DLSS → MetalFX)"), "metalFX", switches);
    m_metal4 = toggle(QStringLiteral("Metal-4-Backend"), "metal4", switches);
    m_yield = toggle(QStringLiteral("Nebenprozesse beim Spielen zurückstellen"), "yieldBackground", switches);
    m_yield->setToolTip(TextLabel::plainToolTip(QStringLiteral(
        "Hintergrundprozesse (etwa Steams Oberfläche) geben dem Spiel Kerne frei — weniger einzelne lange Bilder.")));
    // One helper serves the three switches through a pointer to the state's bool member. The key
    // is kept in the handler as a bare pointer, so it must be a string literal or something else
    // that lives as long as the connection.
    const auto bindSwitch = [this](CheckToggle* toggle, bool PerformanceState::*field, const char* key) {
        // Connected to clicked rather than toggled, because setChecked() does not emit clicked.
        // follow() can therefore set the switches without storing a value or emitting changed.
        connect(toggle, &QAbstractButton::clicked, this, [this, field, key](bool on) {
            m_state.*field = on;
            Defaults::shared().setBool(QLatin1String(key), on);
            emit changed();
        });
    };
    // Renaming one of these keys would leave the value already stored under the old name behind.
    bindSwitch(m_metalFX, &PerformanceState::metalFX, "perf.metalfx");
    bindSwitch(m_metal4, &PerformanceState::metal4, "perf.metal4");
    bindSwitch(m_yield, &PerformanceState::yieldBackground, "perf.yieldBackground");
    for (CheckToggle* toggle : {m_metalFX, m_metal4, m_yield})
        switches->layout()->addWidget(toggle);
    addSection(QStringLiteral("Einzelschalter"), QStringLiteral("switches"), switches);

    // The shader cache: its size is the summary.
    addSection(QStringLiteral("Shader-Zwischenspeicher"), QStringLiteral("shadercache"),
        new IllustrationView(Illustration::shaderWarmup, true, this));
    // A new cache size refreshes the whole card, not just the one summary. With the card as
    // receiver, the connection ends when the card is destroyed, while the shared meter lives on.
    connect(&ShaderCacheMeter::shared(), &ShaderCacheMeter::bytesChanged, this, &AdvancedSettings::follow);

    // Has to come last: follow() reaches into the controls and sections built above, and
    // m_sections[4] exists only after the fifth addSection().
    follow();
}

// A cap of 0 means no limit. Efficiency with a cap of 30 gives "Effizient · bis 30 Bilder/s", with
// 0 "Effizient · ohne Deckel". Automatic returns earlier and adds the power state in brackets,
// since what it resolves to depends on mains or battery.
QString AdvancedSettings::powerModeSummary(PowerMode mode, const PowerTuning& tuning, const PowerState& power)
{
    const QString cap = tuning.fpsCap != 0
        ? QStringLiteral("bis ") + QString::number(tuning.fpsCap) + QStringLiteral(" Bilder/s")
        : QStringLiteral("ohne Deckel");
    if (mode == PowerMode::automatic)
        return QStringLiteral("Automatisch · gerade ") + cap + QStringLiteral(" (") + power.summary()
            + QStringLiteral(")");
    return choice(powerModes(), RawValue::toString(mode)).title + QStringLiteral(" · ") + cap;
}

QString AdvancedSettings::backendSummary(GraphicsBackend backend)
{
    return backend == GraphicsBackend::d3dMetal ? QStringLiteral("Apple D3DMetal (schneller)")
                                                : QStringLiteral("Standard (sofort einsatzbereit)");
}

// The switch has no default, so a compiler that warns about unhandled enum values can point out an
// identity added later. The empty text after it is reached just for a value outside the enum.
QString AdvancedSettings::identitySummary(GPUIdentity identity)
{
    switch (identity) {
    case GPUIdentity::native:
        return QStringLiteral("Automatisch (empfohlen)");
    case GPUIdentity::geForceRTX:
        return QStringLiteral("GeForce RTX — schaltet DLSS frei");
    case GPUIdentity::radeon:
        return QStringLiteral("Radeon — schaltet FSR frei");
    }
    return {};
}

// Lists a switch if it is on and also usable, by the conditions follow() enables it with: MetalFX
// from system version 26, Metal 4 from 27 and in the experimental profile, yielding without
// condition. With all three on, version 26 and the experimental profile, the result is "MetalFX an
// · Nebenprozesse zurückgestellt". A switch that is on but disabled is left out, so the text can
// read "alle aus" although a box is ticked.
QString AdvancedSettings::switchSummary(const PerformanceState& state, int osMajorVersion)
{
    QStringList parts;
    if (state.metalFX && osMajorVersion >= 26)
        parts.append(QStringLiteral("MetalFX an"));
    if (state.metal4 && osMajorVersion >= 27 && state.profile == TuningProfile::experimental)
        parts.append(QStringLiteral("Metal 4 an"));
    if (state.yieldBackground)
        parts.append(QStringLiteral("Nebenprozesse zurückgestellt"));
    return parts.isEmpty() ? QStringLiteral("alle aus") : parts.join(QStringLiteral(" · "));
}

// A megabyte here is 1024 × 1024 bytes, so 157286400 bytes become 150.
QString AdvancedSettings::shaderCacheSummary(qint64 bytes)
{
    return Format::fixed(double(bytes) / 1048576.0, 0) + QStringLiteral(" MB übersetzt");
}

void AdvancedSettings::follow()
{
    // Computed once per refresh, so the reason in the active line and the cap in the section's
    // summary come from the same tuning.
    const PowerTuning tuning = m_state.tuning();
    const int os = SystemInfo::osMajorVersion();
    const QString powerRaw = RawValue::toString(m_state.powerMode);
    m_powerChoice->setSelection(powerRaw);
    // The explanation has to be replaced along with the selection, because options() gave the
    // control none of the other texts.
    m_powerChoice->setExplanation(choice(powerModes(), powerRaw).explanation);
    m_activeTuning->setText(QStringLiteral("Aktiv: ") + tuning.reason);
    m_powerSummary->setText(m_state.power.summary());
    m_translation->follow(m_state.backend);
    const QString identityRaw = RawValue::toString(m_state.identity);
    m_identityChoice->setSelection(identityRaw);
    m_identityChoice->setExplanation(choice(identities(), identityRaw).explanation);

    m_metalFX->setChecked(m_state.metalFX);
    m_metalFX->setEnabled(os >= 26);
    m_metal4->setChecked(m_state.metal4);
    const bool experimental = m_state.profile == TuningProfile::experimental;
    // Both conditions count: version 27 outside the experimental profile leaves the switch
    // disabled, and so does version 26 within it. Disabling does not clear the field in the state,
    // so a stored choice counts again once the conditions hold.
    m_metal4->setEnabled(os >= 27 && experimental);
    m_metal4->setToolTip(TextLabel::plainToolTip(experimental ? metal4Experimental : metal4Proven));
    m_yield->setChecked(m_state.yieldBackground);

    // The summaries are made from the same state, tuning and system version as the controls above,
    // so a closed section agrees with what it shows when opened.
    m_sections[0]->setSummary(powerModeSummary(m_state.powerMode, tuning, m_state.power));
    m_sections[1]->setSummary(backendSummary(m_state.backend));
    m_sections[2]->setSummary(identitySummary(m_state.identity));
    m_sections[3]->setSummary(switchSummary(m_state, os));
    m_sections[4]->setSummary(shaderCacheSummary(ShaderCacheMeter::shared().bytes()));
}
