#include "app/QuillfernApp.h"

#include "app/AppWindow.h"
#include "app/ContentView.h"
#include "engine/SystemTuning.h"
#include "engine/WinePreheater.h"
#include "planning/OverlayPanel.h"
#include "platform/AfterPictures.h"
#include "remote/Analytics.h"
#include "remote/Consent.h"
#include "remote/RemoteConfig.h"
#include "remote/Updater.h"
#include "ui/design/DesignSystem.h"
#include "ui/screens/performance/FloatingOverlayPanel.h"

#include <QLibraryInfo>
#include <QThread>
#include <QTimer>
#include <QTranslator>

namespace {
// Runs before QApplication's own constructor, which may already open descriptors and threads.
int& raiseLimitFirst(int& argc)
{
    SystemTuning::raiseOpenFileLimit();
    return argc;
}
} // namespace

QuillfernApp::QuillfernApp(int& argc, char** argv)
    : QApplication(raiseLimitFirst(argc), argv)
    , m_exit([] { QCoreApplication::exit(0); })
{
    setApplicationName(QStringLiteral("Quillfern"));
    setApplicationDisplayName(QStringLiteral("Quillfern"));
    setApplicationVersion(QStringLiteral(QUILLFERN_VERSION));
    // The quit decides itself when the loop ends: after the kept Wine server has been seen to.
    setQuitOnLastWindowClosed(false);
    // Fonts are read beside the building of the window; see DesignSystem.
    DesignSystem::prepareFontsInBackground();
    installGermanQtTexts();
    DesignSystem::install();
    // The launch and the play-session monitor show and hide the window's overlay panel.
    OverlayPanel::install(&FloatingOverlayPanel::shared());
}

QuillfernApp::~QuillfernApp()
{
    delete m_window;
}

void QuillfernApp::installGermanQtTexts()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator; // without the translations package Qt's own texts stay English
}

void QuillfernApp::start()
{
    if (m_window)
        return;
    // The window shows at once; its pages follow in the next picture.
    m_window = new AppWindow(nullptr, ContentView::Opening::pictureFirst);
    connect(m_window, &AppWindow::quitRequested, this, &QuillfernApp::requestQuit);
    m_window->show();
    // Launching has finished once the window is up: for a window that opens with its picture
    // first, once its pages are painted, so that the configuration's request neither delays them
    // nor starts loading the network library while the pages start their threads.
    ContentView* content = m_window->contentView();
    if (content->isOpening()) {
        connect(content, &ContentView::openingFinished, this,
            [this] { AfterPictures::run(this, [] { launch(); }); }, Qt::SingleShotConnection);
    } else {
        QTimer::singleShot(0, this, [] { launch(); });
    }
}

QCoro::Task<> QuillfernApp::launch()
{
    if (Consent::shared().acceptedLegalVersion() < Consent::currentLegalVersion)
        co_return;
    co_await RemoteConfig::shared().refresh(false);
    co_await Updater::shared().checkInBackground();
    co_await Analytics::sendDailyPingIfAllowed();
}

void QuillfernApp::requestQuit()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_quitting)
        return;
    m_quitting = true;
    if (m_window)
        m_window->hide();
    finishQuit();
}

QCoro::Task<> QuillfernApp::finishQuit()
{
    // Only ends the server when nothing of the user's runs on it; never waits for a game.
    co_await WinePreheater::shared().stopServerIfIdle();
    emit quitFinished();
    m_exit();
}

void QuillfernApp::setExitForTesting(std::function<void()> exit)
{
    m_exit = std::move(exit);
}
