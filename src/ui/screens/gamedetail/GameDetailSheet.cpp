#include "ui/screens/gamedetail/GameDetailSheet.h"

#include "app/ViewTable.h"
#include "planning/BenchmarkStore.h"
#include "planning/LaunchPlanContext.h"
#include "prefix/BottleManager.h"
#include "steam/GameLibrary.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"
#include "ui/design/AuroraBackground.h"
#include "ui/design/Card.h"
#include "ui/design/DesignButton.h"
#include "ui/design/Hairline.h"
#include "ui/design/Palette.h"
#include "ui/design/PlainScrollArea.h"
#include "ui/design/Section2.h"
#include "ui/design/Spinner.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/gamedetail/AdviceSection.h"
#include "ui/screens/library/GameArtworkView.h"
#include "ui/screens/gamedetail/LearnedSection.h"
#include "ui/screens/gamedetail/PlanSection.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kSide = 660;
constexpr int kContentWidth = 640;

template <typename E> std::optional<E> stored(const std::optional<QString>& raw)
{
    return raw ? RawValue::fromString<E>(*raw) : std::nullopt;
}

} // namespace

GameDetailSheet::GameDetailSheet(const SteamGame& game, std::function<void()> play, QWidget* parent)
    : QDialog(parent)
    , m_game(game)
    , m_play(std::move(play))
{
    setObjectName(QStringLiteral("gameDetailSheet"));
    setWindowTitle(game.name);
    setFixedSize(kSide, kSide);
    auto* background = AppBackground::fill(this);
    auto* layout = new QVBoxLayout(background);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header: artwork, name, what the game is and how its pictures are translated, play.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(14);
    m_artwork = new GameArtworkView(game.appID, game.name, ArtworkKind::portrait, 7, true, background);
    m_artwork->setFixedSize(52, 78);
    header->addWidget(m_artwork, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    const QFont nameFont = Typography::system(17, QFont::DemiBold);
    auto* name = new TextLabel(game.name, nameFont, Foreground::primary, TextLabel::Lines::wrap, background);
    name->setObjectName(QStringLiteral("gameName"));
    // At most two lines; a longer name is cut.
    name->setMaximumHeight(QFontMetrics(nameFont).lineSpacing() * 2 + 2);
    titles->addWidget(name);
    m_summary = new TextLabel(
        QString(), Typography::font(TextStyle::callout), Foreground::secondary, TextLabel::Lines::wrap, background);
    m_summary->setObjectName(QStringLiteral("gameSummary"));
    m_summary->hide();
    titles->addWidget(m_summary);
    m_pipeline = new TextLabel(QString(), Typography::monospaced(Typography::face(TextStyle::caption).size),
        Foreground::tertiary, TextLabel::Lines::wrap, background);
    m_pipeline->setObjectName(QStringLiteral("gamePipeline"));
    m_pipeline->hide();
    titles->addWidget(m_pipeline);
    header->addLayout(titles, 1);
    header->addSpacing(8);
    auto* playButton = new DesignButton(QStringLiteral("Spielen"), DesignButton::Style::borderedProminent,
        DesignButton::ControlSize::large, background);
    playButton->setObjectName(QStringLiteral("playButton"));
    playButton->setSymbol(QStringLiteral("play.fill"));
    playButton->setTint(Palette::accent);
    playButton->setMinimumWidth(std::max(playButton->sizeHint().width(), 72));
    // Return belongs to "Fertig", also while the focus rests on this button.
    playButton->setAutoDefault(false);
    connect(playButton, &QAbstractButton::clicked, this, &GameDetailSheet::play);
    header->addWidget(playButton, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    layout->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, background));

    // Body.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("detailBody"));
    content->setMaximumWidth(kContentWidth);
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(22, 22, 22, 22);
    m_body->setSpacing(20);
    m_placeholder = new QWidget(content);
    m_placeholder->setObjectName(QStringLiteral("examining"));
    auto* waiting = new QHBoxLayout(m_placeholder);
    waiting->setContentsMargins(0, 40, 0, 40);
    waiting->setSpacing(10);
    waiting->addStretch(1);
    waiting->addWidget(new Spinner(14, m_placeholder), 0, Qt::AlignVCenter);
    waiting->addWidget(new TextLabel(QStringLiteral("Das Spiel wird untersucht…"), Typography::font(TextStyle::callout),
                           Foreground::secondary, TextLabel::Lines::one, m_placeholder),
        0, Qt::AlignVCenter);
    waiting->addStretch(1);
    m_body->addWidget(m_placeholder);
    m_body->addStretch(1);
    auto* scroll = new PlainScrollArea(content, background);
    scroll->setObjectName(QStringLiteral("detailScroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scroll, 1);
    layout->addWidget(new Hairline(Qt::Horizontal, Palette::lineStrong, background));

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    m_reset
        = new DesignButton(QStringLiteral("Eigene Einstellungen zurücksetzen"), DesignButton::Style::link, background);
    m_reset->setObjectName(QStringLiteral("resetOverrides"));
    m_reset->setTextFont(Typography::font(TextStyle::callout));
    m_reset->setAutoDefault(false);
    connect(m_reset, &QAbstractButton::clicked, this, &GameDetailSheet::resetOverrides);
    footer->addWidget(m_reset);
    footer->addStretch(1);
    auto* doneButton = new DesignButton(QStringLiteral("Fertig"), DesignButton::Style::borderedProminent,
        DesignButton::ControlSize::regular, background);
    doneButton->setObjectName(QStringLiteral("doneButton"));
    doneButton->setDefault(true);
    connect(doneButton, &QAbstractButton::clicked, this, &QDialog::accept);
    footer->addWidget(doneButton);
    layout->addLayout(footer);
    updateFooter();
}

void GameDetailSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_loaded) {
        m_loaded = true;
        load();
    }
}

void GameDetailSheet::done(int result)
{
    m_closed = true;
    QDialog::done(result);
}

void GameDetailSheet::load()
{
    const QString& appID = m_game.appID;
    m_choices.api = stored<RenderAPI>(GamePreferences::api(appID));
    m_choices.identity = stored<GPUIdentity>(GamePreferences::identity(appID));
    m_choices.profile = stored<TuningProfile>(GamePreferences::profile(appID));
    // Repeated blanks in a stored text are shown, and used, as one.
    m_extraArguments = GameSettings::extraArguments(appID).join(QLatin1Char(' '));
    m_choices.viaSteam = GameSettings::launchViaSteam(appID);
    rebuild();
}

void GameDetailSheet::rebuild()
{
    runRebuild(QPointer<GameDetailSheet>(this), m_game);
}

QCoro::Task<> GameDetailSheet::runRebuild(QPointer<GameDetailSheet> sheet, SteamGame game)
{
    const GameLibrary::MainExecutableRule rule = &BottleManager::mainExecutable;
    QCoro::Task<GameFingerprint> scan = GameLibrary::shared().fingerprint(game, rule);
    const GameFingerprint fingerprint = co_await std::move(scan);
    // The sheet may have closed meanwhile; then nothing of it is touched.
    if (!sheet || sheet->m_closed)
        co_return;
    sheet->m_fingerprint = fingerprint;
    sheet->m_plan = LaunchPlanContext::buildPlan(game, fingerprint);
    sheet->showState();
    emit sheet->rebuilt();
}

void GameDetailSheet::play()
{
    // Whatever the play action shows next (an anti-cheat sheet, an error) belongs to the window.
    const std::function<void()> start = m_play;
    accept();
    if (start)
        start();
}

void GameDetailSheet::resetOverrides()
{
    GamePreferences::reset(m_game.appID);
    m_choices = OverrideControls::Choices {};
    m_extraArguments.clear();
    if (m_overrides)
        m_overrides->setChoices(m_choices);
    if (m_arguments)
        m_arguments->setText(QString());
    updateFooter();
    rebuild();
}

void GameDetailSheet::showState()
{
    // The sections are redrawn in place, some of them made anew: the view stays where the user
    // was, also once the layout has settled on the new heights.
    QScrollBar* bar = findChild<QScrollArea*>(QStringLiteral("detailScroll"))->verticalScrollBar();
    const int position = bar->value();
    updateHeader();
    if (m_fingerprint && m_plan) {
        if (m_placeholder)
            buildBody();
        else
            updateBody();
    }
    updateFooter();
    bar->setValue(position);
    QTimer::singleShot(0, bar, [bar, position] { bar->setValue(position); });
}

void GameDetailSheet::updateHeader()
{
    m_summary->setVisible(m_fingerprint.has_value());
    if (m_fingerprint)
        m_summary->setText(m_fingerprint->summary());
    m_pipeline->setVisible(m_plan.has_value());
    if (m_plan)
        m_pipeline->setText(m_plan->pipelineDescription());
}

void GameDetailSheet::updateFooter()
{
    m_reset->setVisible(GamePreferences::hasOverrides(m_game.appID));
}

void GameDetailSheet::buildBody()
{
    QWidget* content = m_placeholder->parentWidget();
    m_body->removeWidget(m_placeholder);
    m_placeholder->hide();
    m_placeholder->deleteLater();
    m_placeholder = nullptr;
    const QPointer<GameDetailSheet> self(this);
    const auto changed = [self] {
        if (self) {
            self->updateFooter();
            self->rebuild();
        }
    };
    int at = 0;
    auto place = [this, &at](QWidget* widget) { m_body->insertWidget(at++, widget); };

    m_advice = new AdviceSection(m_game, m_fingerprint, m_plan, changed, content);
    place(m_advice);

    auto* planBlock = new Section2(QStringLiteral("So startet Quillfern dieses Spiel"),
        QStringLiteral("Automatisch bestimmt — jede Zeile lässt sich unten übernehmen"), nullptr, content);
    m_planSection = new PlanSection(*m_plan, *m_fingerprint, planBlock);
    planBlock->addContent(m_planSection);
    place(planBlock);

    auto* slot = new QWidget(content);
    slot->setObjectName(QStringLiteral("measurementSlot"));
    m_measurementSlot = new QVBoxLayout(slot);
    m_measurementSlot->setContentsMargins(0, 0, 0, 0);
    place(slot);
    updateMeasurements();
    // A game with nothing to show yet gets its section once a session of it is measured; one turn
    // of the event loop later, when self-tuning has judged that session too.
    connect(
        &BenchmarkStore::shared(), &BenchmarkStore::measurementsChanged, this,
        [this] {
            if (!m_measurements && !m_closed)
                updateMeasurements();
        },
        Qt::QueuedConnection);

    m_learned = new LearnedSection(m_game.appID, changed, content);
    place(m_learned);

    auto* ownBlock = new Section2(QStringLiteral("Nur für dieses Spiel"),
        QStringLiteral("„Automatisch“ heißt: Quillfern entscheidet"), nullptr, content);
    auto* card = new Card(16, 11, false, ownBlock);
    m_overrides = new OverrideControls(m_game.appID, m_choices, *m_plan, *m_fingerprint, card);
    connect(m_overrides, &OverrideControls::planChangeRequested, this, changed);
    card->addContent(m_overrides);
    ownBlock->addContent(card);
    place(ownBlock);

    m_arguments = new ArgumentsSection(m_game.appID, m_extraArguments, *m_fingerprint, content);
    connect(m_arguments, &ArgumentsSection::submitted, this, changed);
    place(m_arguments);
}

void GameDetailSheet::updateBody()
{
    m_advice->setInputs(m_fingerprint, m_plan);
    m_planSection->setPlan(*m_plan, *m_fingerprint);
    updateMeasurements();
    m_learned->refresh();
    m_overrides->follow(*m_plan, *m_fingerprint);
    m_arguments->follow(*m_fingerprint);
}

void GameDetailSheet::updateMeasurements()
{
    // The measurement section is built by its own part of the window; the slot stays empty while
    // there is none or it has nothing to show.
    if (m_measurements) {
        m_measurementSlot->removeWidget(m_measurements);
        m_measurements->hide();
        m_measurements->deleteLater();
        m_measurements = nullptr;
    }
    const auto& make = ViewTable::shared().measurementSection;
    QWidget* slot = m_measurementSlot->parentWidget();
    if (make)
        m_measurements = make(m_game.appID, *m_fingerprint, *m_plan, slot);
    if (m_measurements)
        m_measurementSlot->addWidget(m_measurements);
    slot->setVisible(m_measurements != nullptr);
}
