/*
 * Builds the set-up page once, with its title, step rows, running section and failure card, and
 * from then on only updates those parts from state held elsewhere. The page keeps no copy of the
 * set-up's progress: each signal it listens to leads to refresh(), which reads the shared objects
 * again, or to the cheaper refreshStatus(), which touches just the bars and the status line. The
 * running section and the failure card each pair an AnimatedValue, the presence, with an
 * EntranceEffect; present() sets where the presence is heading and follow() turns its changes into
 * drawing and into the final hide.
 */
#include "ui/screens/onboarding/InstallPage.h"

#include "app/ModelWiring.h"
#include "engine/EngineManager.h"
#include "platform/Workspace.h"
#include "remote/AppInfo.h"
#include "steam/SteamApp.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/Card.h"
#include "ui/design/Centred.h"
#include "ui/design/DesignButton.h"
#include "ui/design/EntranceEffect.h"
#include "ui/design/IndeterminateBar.h"
#include "ui/design/Motion.h"
#include "ui/design/Palette.h"
#include "ui/design/ProgressLine.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"
#include "ui/screens/onboarding/ShownSetupRun.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Shows or hides a part of the page with a fade (and the effect's rise), hiding it only once the
// fade has ended, so it takes no room while it is away.
void present(QWidget* part, AnimatedValue* presence, bool shown)
{
    // The part has to be shown before the fade starts, since a hidden widget would not be painted
    // while its presence climbs.
    if (shown)
        part->show();
    presence->animateTo(shown ? 1 : 0, Motion::smooth);
    // Covers a part that is already fully faded out: its presence may have no change left to
    // report, so the hide in follow() cannot be relied on here.
    if (!shown && presence->value() <= 0)
        part->hide();
}

// Wires a presence to its part once, at construction. The part is the connection's context object,
// so the connection ends with it.
void follow(QWidget* part, AnimatedValue* presence, EntranceEffect* entrance)
{
    QObject::connect(presence, &AnimatedValue::changed, part, [part, presence, entrance](double value) {
        entrance->setProgress(value);
        // The target is checked as well as the value, because a fade in also starts at 0. A value
        // of 0 on the way to 1 must not hide the part that present() has just shown.
        if (value <= 0 && presence->target() <= 0)
            part->hide();
    });
}

} // namespace

InstallPage::InstallPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("installPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(24);
    // This stretch and the equal one at the end of the column share the spare height, which keeps
    // the content in the vertical middle as sections come and go.
    column->addStretch(1);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    m_title = new TextLabel(
        QString(), Typography::system(24, QFont::DemiBold), Foreground::primary, TextLabel::Lines::wrap, this);
    m_title->setAlignment(Qt::AlignHCenter);
    header->addWidget(m_title);
    m_subtitle = new TextLabel(
        QString(), Typography::font(TextStyle::body), Foreground::secondary, TextLabel::Lines::wrap, this);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setMaximumWidth(420);
    header->addLayout(centred(m_subtitle));
    column->addLayout(header);

    auto* list = new QWidget(this);
    list->setFixedWidth(400);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (FirstRunSetup::Step step : FirstRunSetup::allSteps()) {
        // The done step marks the end of the set-up and gets no row, so row() returns null for it.
        if (step == FirstRunSetup::Step::done)
            continue;
        auto* row = new SetupStepRow(step, stateFor(step), list);
        m_rows.insert(step, row);
        rows->addWidget(row);
    }
    column->addLayout(centred(list));

    m_running = new QWidget(this);
    m_running->setObjectName(QStringLiteral("installProgress"));
    auto* running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(10);
    m_progress = new ProgressLine(m_running);
    m_progress->setFixedWidth(340);
    m_indeterminate = new IndeterminateBar(m_running);
    m_indeterminate->setFixedWidth(340);
    running->addWidget(m_progress, 0, Qt::AlignHCenter);
    running->addWidget(m_indeterminate, 0, Qt::AlignHCenter);
    m_status = new TextLabel(
        QString(), Typography::font(TextStyle::callout), Foreground::secondary, TextLabel::Lines::wrap, this);
    m_status->setObjectName(QStringLiteral("installStatus"));
    m_status->setAlignment(Qt::AlignHCenter);
    m_status->setMaximumWidth(440);
    // A new line fades in through its colour: an effect here would sit inside the section's own.
    m_statusFade = new AnimatedValue(m_status, 1);
    // Only the colour's opacity changes, so the label keeps its place and its size during the
    // fade.
    connect(m_statusFade, &AnimatedValue::changed, m_status,
        [this](double opacity) { m_status->setColor(Foreground::secondary.opacity(opacity)); });
    running->addLayout(centred(m_status));
    m_runningEntrance = new EntranceEffect(0, 1, m_running);
    m_running->setGraphicsEffect(m_runningEntrance);
    m_runningPresence = new AnimatedValue(m_running, 0);
    follow(m_running, m_runningPresence, m_runningEntrance);
    // Starts hidden to agree with its presence of 0; the refresh() at the end of the constructor
    // shows it if a run is already under way.
    m_running->hide();
    column->addWidget(m_running);

    m_failureCard = new Card(14, 11, false, this);
    m_failureCard->setObjectName(QStringLiteral("installFailure"));
    m_failureCard->setMaximumWidth(440);
    auto* failureRow = new QHBoxLayout;
    failureRow->setSpacing(11);
    failureRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"),
                              Typography::face(TextStyle::body).size, Palette::warn, m_failureCard),
        0, Qt::AlignTop);
    auto* failureColumn = new QVBoxLayout;
    failureColumn->setSpacing(6);
    m_failureText = new TextLabel(
        QString(), Typography::font(TextStyle::callout), Foreground::primary, TextLabel::Lines::wrap, m_failureCard);
    failureColumn->addWidget(m_failureText);
    m_steamHint
        = new TextLabel(QStringLiteral("Windows-Programme laufen auch ohne Steam. Du kannst Steam später in der "
                                       "Bibliothek mit einem Klick nachinstallieren."),
            Typography::font(TextStyle::caption), Foreground::secondary, TextLabel::Lines::wrap, m_failureCard);
    m_steamHint->setObjectName(QStringLiteral("steamHint"));
    failureColumn->addWidget(m_steamHint);
    auto* help = new DesignButton(QStringLiteral("Was kann ich tun?"), DesignButton::Style::link,
        DesignButton::ControlSize::regular, m_failureCard);
    help->setFont(Typography::font(TextStyle::callout));
    connect(help, &QAbstractButton::clicked, this, &InstallPage::openHelp);
    failureColumn->addWidget(help, 0, Qt::AlignLeft);
    failureRow->addLayout(failureColumn, 1);
    m_failureCard->contentLayout()->addLayout(failureRow);
    m_failureEntrance = new EntranceEffect(6, 1, m_failureCard);
    m_failureCard->setGraphicsEffect(m_failureEntrance);
    m_failurePresence = new AnimatedValue(m_failureCard, 0);
    follow(m_failureCard, m_failurePresence, m_failureEntrance);
    m_failureCard->hide();
    column->addLayout(centred(m_failureCard));
    column->addStretch(1);

    FirstRunSetup& setup = FirstRunSetup::shared();
    // Made before this page listens to the setup, so that it has seen a run end when the page
    // asks it.
    ShownSetupRun& shown = ShownSetupRun::shared();
    // The braced list needs one common member pointer type, so a signal with other parameters has
    // to be connected on its own.
    for (auto signal :
        {&FirstRunSetup::currentStepChanged, &FirstRunSetup::isRunningChanged, &FirstRunSetup::failureChanged}) {
        connect(&setup, signal, this, &InstallPage::refresh);
    }
    connect(&setup, &FirstRunSetup::steamDeferredChanged, this, &InstallPage::refresh);
    connect(&shown, &ShownSetupRun::changed, this, &InstallPage::refresh);
    connect(&EngineManager::shared(), &EngineManager::progressChanged, this, &InstallPage::refreshStatus);
    connect(&EngineManager::shared(), &EngineManager::statusMessageChanged, this, &InstallPage::refreshStatus);
    connect(&EngineManager::shared(), &EngineManager::isEngineReadyChanged, this, &InstallPage::refresh);
    connect(&SteamApp::shared(), &SteamApp::activityChanged, this, &InstallPage::refreshStatus);
    // The labels were made with empty texts and the rows may have changed since, so this first
    // pass has to come after every part exists.
    refresh();
}

QString InstallPage::statusText()
{
    const QString engine = EngineManager::shared().statusMessage();
    if (!engine.isEmpty())
        return engine;
    const QString steam = SteamApp::shared().activity();
    // Tests for null, not for empty: a null string means there is no activity, while an empty one
    // is an answer of its own and leaves the line blank. Using isEmpty() here would bring back the
    // step's detail in that case.
    if (!steam.isNull())
        return steam;
    return FirstRunSetup::detail(FirstRunSetup::shared().currentStep());
}

SetupStepRow::State InstallPage::stateFor(FirstRunSetup::Step step)
{
    const FirstRunSetup& setup = FirstRunSetup::shared();
    const FirstRunSetup::Step current = setup.currentStep();
    // Asked first so that a finished set-up marks every row, whatever number the done step has.
    if (current == FirstRunSetup::Step::done)
        return SetupStepRow::State::done;
    // Compares the enumerators' numbers, so their declared order has to be the order in which the
    // steps run.
    if (int(step) < int(current))
        return SetupStepRow::State::done;
    if (step != current)
        return SetupStepRow::State::pending;
    // Uses the run as shown, the same source refresh() uses for the progress section, so the row
    // and the section agree. After a failed run the current row falls back to pending.
    return ShownSetupRun::shared().isRunning() ? SetupStepRow::State::active : SetupStepRow::State::pending;
}

void InstallPage::openHelp()
{
    const QString guide = FirstRunSetup::shared().failureGuideID().value_or(QStringLiteral("engine-download"));
    std::optional<QUrl> page;
    // Two things can leave the page unset: no guideHelpURL function is installed, or it knows no
    // page for this guide. Both end at the general help page below.
    if (const auto& helpURL = ModelWiring::shared().guideHelpURL)
        page = helpURL(guide);
    Workspace::shared().openUrl(page.value_or(AppInfo::help()));
}

QString InstallPage::title() const
{
    return m_title->text();
}

QString InstallPage::subtitle() const
{
    return m_subtitle->text();
}

bool InstallPage::showsProgress() const
{
    // Reads the target, not the value, so the answer is right as soon as a fade begins: a section
    // fading out already counts as gone.
    return m_runningPresence->target() > 0;
}

bool InstallPage::showsFailure() const
{
    return m_failurePresence->target() > 0;
}

bool InstallPage::showsDeterminateProgress() const
{
    // isHidden() looks at the bar's own flag. isVisible() would also be false whenever the section
    // around it or the window is not on screen.
    return !m_progress->isHidden();
}

QString InstallPage::shownStatus() const
{
    return m_status->text();
}

QString InstallPage::shownFailure() const
{
    return m_failureText->text();
}

bool InstallPage::showsSteamHint() const
{
    return !m_steamHint->isHidden();
}

void InstallPage::refresh()
{
    const FirstRunSetup& setup = FirstRunSetup::shared();
    const bool running = ShownSetupRun::shared().isRunning();
    if (running) {
        m_title->setText(QStringLiteral("Quillfern wird eingerichtet"));
        m_subtitle->setText(QStringLiteral(
            "Das dauert je nach Verbindung ein paar Minuten. Du kannst das Fenster in den Hintergrund legen."));
    } else {
        m_title->setText(QStringLiteral("Bereit zur Einrichtung"));
        m_subtitle->setText(QStringLiteral("Es werden rund 350 MB geladen. Bricht etwas ab, macht Quillfern beim "
                                           "nächsten Versuch dort weiter, wo es aufgehört hat."));
    }
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setState(stateFor(it.key()));

    present(m_running, m_runningPresence, running);
    // The text is replaced only by a new failure. When the failure is cleared, the old text stays,
    // so the card does not go blank while it fades out.
    if (setup.failure())
        m_failureText->setText(*setup.failure());
    m_steamHint->setVisible(setup.steamStepFailed());
    // A failure shows once its run no longer does.
    present(m_failureCard, m_failurePresence, setup.failure().has_value() && !running);
    refreshStatus();
}

void InstallPage::refreshStatus()
{
    const double fraction = EngineManager::shared().progress();
    // Exactly one of the two bars is shown: a fraction of 0.35 shows the line at 35 percent, while
    // 0 or less means there is no value to show and the indeterminate bar takes its place.
    m_progress->setVisible(fraction > 0);
    m_indeterminate->setVisible(fraction <= 0);
    m_progress->setFraction(fraction);

    const QString status = statusText();
    // Progress signals also lead here, often with the same text. Without this comparison each of
    // them would set the opacity back to 0 and the line would flicker instead of fading in once.
    if (status != m_status->text()) {
        m_status->setText(status);
        m_statusFade->setImmediately(0);
        m_statusFade->animateTo(1, Motion::smooth);
    }
    // An empty status is still a line: the row keeps its height.
    m_status->setMinimumHeight(QFontMetrics(m_status->font()).height());
}
