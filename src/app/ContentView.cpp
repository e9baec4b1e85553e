#include "app/ContentView.h"

#include "app/FirstRunSetup.h"
#include "app/MainWindow.h"
#include "app/Navigation.h"
#include "app/Screen.h"
#include "app/UnsupportedHardwareView.h"
#include "app/ViewTable.h"
#include "engine/EngineManager.h"
#include "remote/Consent.h"
#include "remote/RemoteConfig.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/AuroraBackground.h"
#include "ui/design/Motion.h"

#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// The last picture of the stage that was left, laid over the new one and faded out.
class StageFade : public QWidget
{
public:
    StageFade(const QPixmap& picture, QWidget* parent)
        : QWidget(parent)
        , m_picture(picture)
        , m_opacity(new AnimatedValue(this, 1))
    {
        setObjectName(QStringLiteral("stageFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        connect(m_opacity, &AnimatedValue::changed, this, [this](double opacity) {
            update();
            if (opacity <= 0)
                deleteLater();
        });
        show();
        raise();
        m_opacity->animateTo(0, Motion::smooth);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(qBound(0.0, m_opacity->value(), 1.0));
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    AnimatedValue* m_opacity;
};

// The main stage's place while the window shows its first picture: it draws nothing, so the
// window shows its own colour, and it says when it has been painted.
class OpeningSlot : public QWidget
{
    Q_OBJECT

public:
    explicit OpeningSlot(QWidget* parent)
        : QWidget(parent)
    {
        // It takes no input, so it never becomes the widget under the mouse: leaving it when it
        // goes costs no question to the window system about where the pointer is.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

signals:
    void painted();

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!std::exchange(m_painted, true))
            emit painted();
    }

private:
    bool m_painted = false;
};

} // namespace

ContentView::ContentView(ScreenActions* screenActions, QWidget* parent, Opening opening)
    : QWidget(parent)
    , m_screenActions(screenActions)
    , m_opening(opening)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    connect(&Consent::shared(), &Consent::acceptedLegalVersionChanged, this, &ContentView::updateStage);
    connect(&EngineManager::shared(), &EngineManager::isEngineReadyChanged, this, &ContentView::updateStage);
    // Every published change of the set-up is a moment to ask it again: a finished run, a
    // postponed Steam step.
    FirstRunSetup& setup = FirstRunSetup::shared();
    connect(&setup, &FirstRunSetup::currentStepChanged, this, &ContentView::updateStage);
    connect(&setup, &FirstRunSetup::isRunningChanged, this, &ContentView::updateStage);
    connect(&setup, &FirstRunSetup::failureChanged, this, &ContentView::updateStage);
    connect(&setup, &FirstRunSetup::steamDeferredChanged, this, &ContentView::updateStage);
    // The set-up asks the configuration whether the Steam client is switched off.
    connect(&RemoteConfig::shared(), &RemoteConfig::valuesChanged, this, &ContentView::updateStage);

    m_stage = currentRule();
    enter(m_stage);
}

MainWindow* ContentView::mainWindow() const
{
    return m_stage == Stage::main ? qobject_cast<MainWindow*>(m_view) : nullptr;
}

bool ContentView::isOpening() const
{
    return m_openingSlot && m_view == m_openingSlot;
}

ContentView::Stage ContentView::stageFor(
    int acceptedLegalVersion, bool engineReady, const std::function<bool()>& setupComplete)
{
    if (acceptedLegalVersion < Consent::currentLegalVersion)
        return Stage::onboarding;
    if (!engineReady)
        return Stage::onboarding;
    return setupComplete() ? Stage::main : Stage::onboarding;
}

QSize ContentView::minimumFrame(Stage stage)
{
    switch (stage) {
    case Stage::unsupported:
        return {680, 540};
    case Stage::onboarding:
        return {760, 620};
    case Stage::main:
        return {940, 620};
    }
    return {};
}

ContentView::Stage ContentView::currentRule() const
{
    return stageFor(Consent::shared().acceptedLegalVersion(), EngineManager::shared().isEngineReady(),
        [] { return FirstRunSetup::shared().isComplete(); });
}

void ContentView::updateStage()
{
    const Stage stage = currentRule();
    if (stage == m_stage)
        return;
    // The picture is taken while the old stage is still in place; off screen, and with reduce
    // motion on, the new stage simply replaces it.
    QPixmap before;
    if (isVisible() && m_view && Motion::calmAnimation(Motion::smooth))
        before = m_view->grab();
    m_stage = stage;
    enter(stage);
    if (!before.isNull())
        new StageFade(before, this);
    emit stageChanged();
}

void ContentView::enter(Stage stage)
{
    // Only the main window built right after the opening finds its games being read.
    const bool gamesBeingRead = std::exchange(m_gamesBeingRead, false);
    const bool endsOpening = isOpening();
    // Only the view's first stage may wait for the window's first picture.
    const bool pictureFirst = std::exchange(m_opening, Opening::complete) == Opening::pictureFirst;
    if (m_view) {
        // The view leaves at once and is deleted with everything it holds once the event that
        // changed the stage (a sheet's button, say) has been handled; its tasks then see it gone.
        m_view->hide();
        layout()->removeWidget(m_view);
        m_view->deleteLater();
        m_view = nullptr;
    }
    switch (stage) {
    case Stage::unsupported: {
        auto* background = new AppBackground(this);
        auto* layout = new QVBoxLayout(background);
        layout->addWidget(new UnsupportedHardwareView(background), 0, Qt::AlignCenter);
        m_view = background;
        break;
    }
    case Stage::onboarding: {
        const auto& make = ViewTable::shared().onboarding;
        m_view = make ? make(this) : nullptr;
        if (!m_view)
            m_view = new QWidget(this); // the onboarding's slot, empty until it exists
        window()->setWindowTitle(QStringLiteral("Quillfern"));
        break;
    }
    case Stage::main: {
        if (pictureFirst) {
            auto* slot = new OpeningSlot(this);
            m_openingSlot = slot;
            m_view = slot;
            // The title the main window will give itself.
            window()->setWindowTitle(Screens::title(Navigation::shared().screen()));
            // Queued: the pages are built after the picture has gone out, not inside its paint.
            connect(slot, &OpeningSlot::painted, this, &ContentView::finishOpening, Qt::QueuedConnection);
            QTimer::singleShot(openingPatience, slot, [this] { finishOpening(); });
            break;
        }
        // The window is about to be shown: its games should be there for its first picture.
        m_view = new MainWindow(m_screenActions, this,
            gamesBeingRead ? MainWindow::Opening::gamesBeingRead : MainWindow::Opening::readGamesFirst);
        break;
    }
    }
    m_view->setObjectName(QStringLiteral("stageView"));
    setMinimumSize(minimumFrame(stage));
    layout()->addWidget(m_view);
    if (isVisible())
        m_view->show();
    if (endsOpening)
        emit openingFinished();
}

void ContentView::finishOpening()
{
    // A stage change meanwhile has taken the slot away, and with it this opening.
    if (!isOpening() || m_stage != Stage::main)
        return;
    // Started only now, so that neither the reading's start nor its threads stand in the way of
    // the first picture. It runs beside the building below; should the pages be painted before
    // the list is there, the library page keeps its games section back until it has arrived.
    m_gamesBeingRead = MainWindow::startReadingGames();
    enter(Stage::main);
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        EngineManager::shared().refreshStatus();
}

#include "ContentView.moc"
