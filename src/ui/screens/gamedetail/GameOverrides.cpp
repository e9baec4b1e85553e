/*
 * Turns what the user picks into stored per-game values, and newly built plans and fingerprints
 * back into what the controls show. Outward, a picker updates m_choices, then writes the game's
 * key, then emits a signal; the argument field does the same without m_choices, and only on
 * Return. Inward, both classes have a follow method that takes the new fingerprint: one relabels
 * or refills picker entries with signals blocked, so that showing a result never counts as a
 * choice, the other replaces the block about the executable. An absent optional and an empty entry
 * value both mean "automatic", and the small templates at the top convert between the two forms.
 */
#include "ui/screens/gamedetail/GameOverrides.h"

#include "planning/PerfSettings.h"
#include "platform/Defaults.h"
#include "platform/Format.h"
#include "prefix/ShaderCache.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"
#include "ui/design/AdvancedSection.h"
#include "ui/design/CheckToggle.h"
#include "ui/design/Hairline.h"
#include "ui/design/Picker.h"
#include "ui/design/TextField.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/gamedetail/PlanSection.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The same fixed width for each title makes the boxes of the separate rows start at one common
// edge.
constexpr int kPickerTitleWidth = 170;

// A titled picker in the desktop's own pop-up look. Each entry carries the raw value it stands
// for; the automatic entry carries none (an empty text).
QComboBox* picker(const QString& title, const QString& objectName, QVBoxLayout* column, QWidget* parent)
{
    // The box comes back empty and unconnected: the caller adds the entries, selects one and
    // connects it last.
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* label
        = new TextLabel(title, Typography::font(TextStyle::body), Foreground::primary, TextLabel::Lines::one, parent);
    label->setFixedWidth(kPickerTitleWidth);
    row->addWidget(label);
    auto* box = new Picker(parent);
    box->setObjectName(objectName);
    box->setAccessibleName(title);
    box->setFont(Typography::font(TextStyle::body));
    // Entries are added and renamed after this point, so the width has to follow the contents.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(box);
    row->addWidget(box);
    row->addStretch(1);
    column->addLayout(row);
    return box;
}

// An index of -1 has no item data and reads as an empty text, so a picker without a selection
// counts as automatic, just like entry 0.
template <typename E> std::optional<E> chosen(const QComboBox* box, int index)
{
    const QString raw = box->itemData(index).toString();
    return raw.isEmpty() ? std::nullopt : RawValue::fromString<E>(raw);
}

// Keeps "no choice" as an absent value on its way to the setter instead of turning it into an
// empty text.
template <typename E> std::optional<QString> raw(const std::optional<E>& value)
{
    return value ? std::optional(RawValue::toString(*value)) : std::nullopt;
}

// The entry standing for the value; -1 when the picker offers none for it.
template <typename E> int indexOf(const QComboBox* box, const std::optional<E>& value)
{
    // An absent value is looked up as the empty text, which is what the automatic entry carries,
    // so it finds index 0.
    return box->findData(value ? RawValue::toString(*value) : QString());
}

// Read afresh on each call; every profile other than experimental is shown as "Bewährt".
QString globalProfileName()
{
    return PerfSettings::tuningProfile() == TuningProfile::experimental ? QStringLiteral("Experimentell")
                                                                        : QStringLiteral("Bewährt");
}

} // namespace

// The order matters here: m_choices is set before follow reads it, and the identity and profile
// entries are in place before an index is looked up among them.
OverrideControls::OverrideControls(const QString& appID, const Choices& choices, const TranslationPlan& plan,
    const GameFingerprint& fingerprint, QWidget* parent)
    : QWidget(parent)
    , m_appID(appID)
    , m_choices(choices)
{
    setObjectName(QStringLiteral("overrideControls"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Stays empty for now; follow adds its entries and selects the stored API, because both depend
    // on the fingerprint.
    m_api = picker(QStringLiteral("Grafik-API"), QStringLiteral("apiPicker"), column, this);
    m_identity = picker(QStringLiteral("Grafikkarten-Kennung"), QStringLiteral("identityPicker"), column, this);
    m_identity->addItem(QStringLiteral("Automatisch"), QString());
    // Unlike the entry above, this one carries a value: choosing it stores GPUIdentity::native,
    // while the entry above stores no identity.
    m_identity->addItem(QStringLiteral("Automatisch (empfohlen)"), RawValue::toString(GPUIdentity::native));
    m_identity->addItem(
        QStringLiteral("GeForce RTX — schaltet DLSS frei"), RawValue::toString(GPUIdentity::geForceRTX));
    m_identity->addItem(QStringLiteral("Radeon — schaltet FSR frei"), RawValue::toString(GPUIdentity::radeon));
    m_identity->setCurrentIndex(indexOf(m_identity, choices.identity));
    m_profile = picker(QStringLiteral("Profil"), QStringLiteral("profilePicker"), column, this);
    // A placeholder that keeps index 0 for the automatic entry. follow writes its text and needs
    // the item to exist by then.
    m_profile->addItem(QString(), QString());
    m_profile->addItem(QStringLiteral("Bewährt"), RawValue::toString(TuningProfile::proven));
    m_profile->addItem(QStringLiteral("Experimentell"), RawValue::toString(TuningProfile::experimental));
    follow(plan, fingerprint);
    m_profile->setCurrentIndex(indexOf(m_profile, choices.profile));

    m_viaSteam = new CheckToggle(QStringLiteral("Über den Steam-Client starten"), this);
    m_viaSteam->setObjectName(QStringLiteral("viaSteam"));
    m_viaSteam->setChecked(choices.viaSteam);
    column->addWidget(m_viaSteam);
    auto* explanation = new TextLabel(
        QStringLiteral("Über Steam gestartete Spiele sind angemeldet — Spiele mit Server-Anbindung brauchen das. "
                       "Eigene Startargumente gehen dabei verloren, deshalb schaltet Quillfern bei gesetzten "
                       "Argumenten selbst auf den Direktstart um."),
        Typography::font(TextStyle::caption), Foreground::tertiary, TextLabel::Lines::wrap, this);
    column->addWidget(explanation);

    // Connected last: the values the controls start with are no changes.
    connect(m_api, &QComboBox::currentIndexChanged, this, [this](int index) {
        // m_choices changes before the signal goes out, because a later follow that refills the
        // picker selects its entry from m_choices.
        m_choices.api = chosen<RenderAPI>(m_api, index);
        GamePreferences::setAPI(raw(m_choices.api), m_appID);
        emit planChangeRequested();
    });
    connect(m_identity, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_choices.identity = chosen<GPUIdentity>(m_identity, index);
        GamePreferences::setIdentity(raw(m_choices.identity), m_appID);
        emit planChangeRequested();
    });
    connect(m_profile, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_choices.profile = chosen<TuningProfile>(m_profile, index);
        GamePreferences::setProfile(raw(m_choices.profile), m_appID);
        emit planChangeRequested();
    });
    connect(m_viaSteam, &QAbstractButton::toggled, this, [this](bool on) {
        m_choices.viaSteam = on;
        // Written straight to the game's key as a bool; no signal follows.
        Defaults::shared().setBool(GamePreferences::key(m_appID, QStringLiteral("viaSteam")), on);
    });
}

void OverrideControls::setChoices(const Choices& choices)
{
    // Qt reports an index only when it differs from the current one, so an unchanged picker stores
    // nothing. If the API and the profile were set and both go back to automatic, two handlers run
    // and planChangeRequested is emitted twice.
    m_api->setCurrentIndex(indexOf(m_api, choices.api));
    m_identity->setCurrentIndex(indexOf(m_identity, choices.identity));
    m_profile->setCurrentIndex(indexOf(m_profile, choices.profile));
    m_viaSteam->setChecked(choices.viaSteam);
}

void OverrideControls::follow(const TranslationPlan& plan, const GameFingerprint& fingerprint)
{
    // Redrawing the entries changes no choice.
    const QSignalBlocker apiQuiet(m_api);
    const QString automatic = QStringLiteral("Automatisch (") + PlanSection::apiName(plan.api) + QLatin1Char(')');
    // The count test is for the first call: if the fingerprint offers no API, both lists are empty
    // and equal, yet the automatic entry still has to be added. The comparison includes the order,
    // so a reordered list also refills the picker.
    if (m_offeredAPIs != fingerprint.availableAPIs || m_api->count() == 0) {
        m_offeredAPIs = fingerprint.availableAPIs;
        // Clearing moves the index to -1 and the first added entry moves it to 0. Without the
        // blocker the handler would take that for the user's choice and store "automatic" over the
        // real one.
        m_api->clear();
        m_api->addItem(automatic, QString());
        for (const RenderAPI api : std::as_const(m_offeredAPIs))
            m_api->addItem(PlanSection::apiName(api), RawValue::toString(api));
        // With two offered APIs the indexes are 0 for automatic and 1 and 2 for the APIs. A chosen
        // API that is no longer offered gives -1: the box shows no entry, but m_choices and the
        // stored key keep the value.
        m_api->setCurrentIndex(indexOf(m_api, m_choices.api));
    } else {
        // Same APIs, so only the name in brackets can be out of date; the selection stays as it
        // is.
        m_api->setItemText(0, automatic);
    }
    const QSignalBlocker profileQuiet(m_profile);
    // The global profile is read at this moment, so a change to it appears here with the next
    // follow.
    m_profile->setItemText(0, QStringLiteral("Wie global (") + globalProfileName() + QLatin1Char(')'));
}

ArgumentsSection::ArgumentsSection(
    const QString& appID, const QString& arguments, const GameFingerprint& fingerprint, QWidget* parent)
    : QWidget(parent)
    , m_appID(appID)
{
    setObjectName(QStringLiteral("argumentsSection"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_section
        = new AdvancedSection(QStringLiteral("Eigene Startargumente"), std::nullopt, QStringLiteral("gameargs"), this);
    outer->addWidget(m_section);

    auto* content = new QWidget(m_section);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(9);
    m_field = new TextField(TextField::Look::rounded, content);
    m_field->setObjectName(QStringLiteral("argumentsField"));
    m_field->setPlaceholderText(QStringLiteral("z. B. -windowed"));
    m_field->setFont(Typography::monospaced(Typography::face(TextStyle::callout).size));
    m_field->setText(arguments);
    m_field->installEventFilter(this);
    // textChanged also fires for setText, so a text set by code reaches the summary too. The
    // initial text was set before this connection, which is why updateSummary is called once by
    // hand below.
    connect(m_field, &QLineEdit::textChanged, this, &ArgumentsSection::updateSummary);
    m_content->addWidget(m_field);
    m_content->addWidget(new TextLabel(
        QStringLiteral("Werden hinter die automatisch bestimmten Argumente gehängt. „-notexturestreaming“ nie "
                       "eintragen — Unreal lädt dann alle Texturen in voller Auflösung und das Spiel läuft mit "
                       "einem Bild pro Sekunde."),
        Typography::font(TextStyle::caption), Foreground::tertiary, TextLabel::Lines::wrap, content));
    m_section->addContent(content);
    updateSummary();
    // Comes last because it appends its block to m_content, below the field and its explanation.
    follow(fingerprint);
}

QString ArgumentsSection::text() const
{
    return m_field->text();
}

void ArgumentsSection::setText(const QString& text)
{
    m_field->setText(text);
}

void ArgumentsSection::updateSummary()
{
    const QString text = m_field->text();
    // Only a truly empty text counts as "keine"; blanks are not trimmed.
    m_section->setSummary(text.isEmpty() ? QStringLiteral("keine") : text);
}

bool ArgumentsSection::eventFilter(QObject* watched, QEvent* event)
{
    // Return submits the field and goes no further: it must not also close the sheet.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        // The cast relies on the event type tested just before. Qt reports the main Return key and
        // the keypad's Enter as different keys, and both submit.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            submit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ArgumentsSection::submit()
{
    // Stored before the signal, so that a listener reading the setting finds the new text.
    GameSettings::setExtraArguments(m_field->text(), m_appID);
    emit submitted();
}

QString ArgumentsSection::levelWord(int level)
{
    // Every level other than 0 and 1 gets the last word. levelExplanation splits the levels the
    // same way, and the two must stay in step because they are shown together.
    switch (level) {
    case 0:
        return QStringLiteral("leer");
    case 1:
        return QStringLiteral("im Aufbau");
    default:
        return QStringLiteral("aufgewärmt");
    }
}

QString ArgumentsSection::levelExplanation(int level)
{
    switch (level) {
    case 0:
        return QStringLiteral("Beim ersten Spielen übersetzt Apples Grafikschicht jede Pipeline einmal. Das erzeugt "
                              "kurze Ruckler, die nicht wiederkommen — der Zwischenspeicher bleibt erhalten.");
    case 1:
        return QStringLiteral(
            "Ein Teil ist übersetzt. Neue Gebiete können noch kurz stocken, bekanntes Gelände läuft flüssig.");
    default:
        return QStringLiteral(
            "Weitgehend vollständig. Ruckler beim Betreten neuer Gebiete sollten nicht mehr auftreten.");
    }
}

QString ArgumentsSection::cacheLine(double megabytes, int level)
{
    // Without decimals: 250 megabytes at level 1 read "Shader-Zwischenspeicher: 250 MB (im
    // Aufbau)".
    return QStringLiteral("Shader-Zwischenspeicher: ") + Format::fixed(megabytes, 0) + QStringLiteral(" MB (")
        + levelWord(level) + QLatin1Char(')');
}

void ArgumentsSection::follow(const GameFingerprint& fingerprint)
{
    // The old block is replaced as a whole. deleteLater acts only once control is back in the
    // event loop, so the block is hidden at once, and the pointer is cleared so that the early
    // return below leaves no stale one.
    if (m_executable) {
        m_content->removeWidget(m_executable);
        m_executable->hide();
        m_executable->deleteLater();
        m_executable = nullptr;
    }
    if (!fingerprint.executablePath)
        return;
    // The bare file name serves twice: as the text shown and as the name of the game's folder
    // below the shader cache root.
    const QString fileName = QFileInfo(*fingerprint.executablePath).fileName();
    m_executable = new QWidget(m_content->parentWidget());
    m_executable->setObjectName(QStringLiteral("executableInfo"));
    auto* column = new QVBoxLayout(m_executable);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    column->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, m_executable));
    QFont heading = Typography::font(TextStyle::caption);
    heading.setWeight(QFont::DemiBold);
    column->addWidget(new TextLabel(
        QStringLiteral("Startdatei"), heading, Foreground::secondary, TextLabel::Lines::wrap, m_executable));
    auto* name = new TextLabel(fileName, Typography::monospaced(Typography::face(TextStyle::caption).size),
        Foreground::primary, TextLabel::Lines::wrap, m_executable);
    name->setObjectName(QStringLiteral("executableName"));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(name);

    // Only a cache folder that exists has a state; measuring it walks one game's cache.
    const std::optional<QString> root = ShaderCache::root();
    // The order guards each step: the root is dereferenced only if there is one, and an empty name
    // is ruled out because QDir::filePath would then return the root itself and the whole cache
    // would pass for this game's folder.
    if (root && !fileName.isEmpty() && QFileInfo(QDir(*root).filePath(fileName)).isDir()) {
        const ShaderCache::State state = ShaderCache::state(fileName);
        auto* line = new TextLabel(cacheLine(state.megabytes, state.level), Typography::font(TextStyle::caption),
            Foreground::tertiary, TextLabel::Lines::wrap, m_executable);
        line->setObjectName(QStringLiteral("shaderCacheLine"));
        column->addWidget(line);
        column->addWidget(new TextLabel(levelExplanation(state.level), Typography::font(TextStyle::caption),
            Foreground::tertiary, TextLabel::Lines::wrap, m_executable));
    }
    m_content->addWidget(m_executable);
}
