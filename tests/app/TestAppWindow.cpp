/*
 * Drives the application window through its menus, shortcuts and stages and checks what reaches
 * the shared objects behind them: navigation, updater, view table and workspace. Because those
 * objects outlive a window, init() puts them back to a fresh start and cleanup() waits for
 * background work before the next test. Tests arrange the view table before they construct a
 * window, while the configuration may also change under a living one. Opened web pages are
 * recorded instead of shown, and the update check talks to a server started by the test.
 */
#include "app/AppWindow.h"

#include "AppFixture.h"
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/QuillfernApp.h"
#include "app/ScreenActions.h"
#include "engine/EngineManager.h"
#include "prefix/BottleManager.h"
#include "remote/AppInfo.h"
#include "remote/HttpsFixture.h"
#include "remote/Updater.h"
#include "support/Files.h"
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/DesignSystem.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QUrlQuery>

namespace {

// What a menu shows of an item's text: a single "&" marks the next letter as its mnemonic and is
// not shown; "&&" shows one "&".
QString rendered(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A trailing single "&" is dropped like any other. "&Datei" gives "Datei"; in "A && B" the
        // first "&" sees the second, the index moves onto it and one "&" is kept, giving "A & B".
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                shown += text[++i];
            continue;
        }
        shown += text[i];
    }
    return shown;
}

// The texts of a menu's items as the menu shows them, separators as "—".
QStringList items(const AppWindow& window, const QString& menu)
{
    // The menu must exist, as the result of findChild() is used unchecked. Hidden actions are left
    // out, which is how a page switched off by the configuration disappears from the list;
    // separators are listed without asking whether they are visible.
    QStringList texts;
    for (QAction* action : window.findChild<QMenu*>(menu)->actions()) {
        if (action->isSeparator())
            texts << QStringLiteral("—");
        else if (action->isVisible())
            texts << rendered(action->text());
    }
    return texts;
}

// Gives null when no action has this name, which the check for the quit item at the end of the
// picture-first test relies on.
QAction* item(const AppWindow& window, const QString& name)
{
    return window.findChild<QAction*>(name);
}

// Every page exists, as a label naming it.
void fillPages()
{
    // The screen is captured by value because a page is built after this loop has ended. The label
    // gets the window as its parent and is deleted with it.
    for (Screen screen : RawValue::allCases<Screen>()) {
        ViewTable::shared().pages.insert(
            screen, [screen](MainWindow& window) { return new QLabel(Screens::title(screen), &window); });
    }
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each test and around each row of a data-driven one. A slot ending in _data supplies the
// rows for the test of the same name.
class TestAppWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menusListTheirItemsInOrder();
    void itemsOfViewsThatDoNotExistAreDisabled();
    void pageItemsFollowTheConfiguration_data();
    void pageItemsFollowTheConfiguration();
    void shortcutsShowPagesByTheirOwnDigit_data();
    void shortcutsShowPagesByTheirOwnDigit();
    void choosingAPageDuringTheOnboardingOnlyNavigates();
    void helpItemsOpenTheProjectsPages();
    void aboutAndLegalOpenTheSameSheet();
    void checkingForUpdatesOpensTheSheetAndAsksTheServer();
    void closingTheWindowOrTheQuitItemAsksToQuit();
    void menusComeWithThePagesWhenThePictureComesFirst_data();
    void menusComeWithThePagesWhenThePictureComesFirst();
    void screenshots();
};

// Runs once before all tests. The German Qt texts are what turns "Ctrl" into the "Strg" that the
// shortcut test expects.
void TestAppWindow::initTestCase()
{
    DesignSystem::install();
    QuillfernApp::installGermanQtTexts();
}

void TestAppWindow::init()
{
    AppFixture::reset();
    // AppFixture::reset() does not touch the engine manager, so without this line it would keep
    // reporting the engine files that an earlier test installed.
    EngineManager::shared().refreshStatus(); // the engines went with the home
}

// Waits for scans and other work that the test's window left running and then resets, so nothing
// of it reaches the next test's fresh state.
void TestAppWindow::cleanup()
{
    AppFixture::settle();
}

void TestAppWindow::menusListTheirItemsInOrder()
{
    AppWindow window;
    // The comparison covers the whole menu, separators included, so an item that is added, moved
    // or renamed has to be changed here as well.
    QCOMPARE(items(window, QStringLiteral("menu.application")),
        (QStringList {QStringLiteral("Über Quillfern"), QStringLiteral("Nach Aktualisierungen suchen…"),
            QStringLiteral("—"), QStringLiteral("Quillfern beenden")}));
    QCOMPARE(items(window, QStringLiteral("menu.view")),
        (QStringList {QStringLiteral("Bibliothek"), QStringLiteral("Programme"), QStringLiteral("Leistung"),
            QStringLiteral("Diagnose"), QStringLiteral("Unterstützen")}));
    QCOMPARE(items(window, QStringLiteral("menu.help")),
        (QStringList {QStringLiteral("Quillfern-Hilfe"), QStringLiteral("Fehlerbehebung"), QStringLiteral("Website"),
            QStringLiteral("—"), QStringLiteral("Quillfern unterstützen…"), QStringLiteral("Problem melden…"),
            QStringLiteral("—"), QStringLiteral("Rechtliches & Datenschutz")}));
    // Catches a fourth menu, which the three lists above would not notice.
    QCOMPARE(window.menuBar()->actions().size(), 3);
    QCOMPARE(window.size(), AppWindow::defaultSize);
}

void TestAppWindow::itemsOfViewsThatDoNotExistAreDisabled()
{
    {
        // The entries are removed before the window is constructed, and the enclosing scope
        // destroys that window before the table is filled again. Each of the two windows therefore
        // meets just one state of the table.
        ViewTable::shared().legalSheet = nullptr;
        ViewTable::shared().updateSheet = nullptr;
        ViewTable::shared().pages.remove(Screen::diagnostics);
        AppWindow window;
        for (const char* name :
            {"menu.about", "menu.legal", "menu.checkForUpdates", "screen.diagnostics"})
            QVERIFY2(!item(window, QString::fromLatin1(name))->isEnabled(), name);
        // The games, support, programs and performance pages are part of the window itself, and so
        // is the problem report.
        for (const char* name : {"menu.quit", "menu.helpPage", "menu.troubleshooting", "menu.website", "menu.support",
                 "menu.reportProblem", "screen.library", "screen.supporter", "screen.programs",
                 "screen.performance"})
            QVERIFY2(item(window, QString::fromLatin1(name))->isEnabled(), name);
    }
    ViewTable& views = ViewTable::shared();
    views.legalSheet = [](QWidget* parent) { return AppFixture::sheet(parent, QStringLiteral("legal")); };
    views.updateSheet = [](QWidget* parent) { return AppFixture::sheet(parent, QStringLiteral("update")); };
    views.pages.insert(Screen::diagnostics, [](MainWindow& window) { return new QWidget(&window); });
    AppWindow window;
    for (const char* name :
        {"menu.about", "menu.legal", "menu.checkForUpdates", "menu.reportProblem", "screen.diagnostics"})
        QVERIFY2(item(window, QString::fromLatin1(name))->isEnabled(), name);
}

void TestAppWindow::pageItemsFollowTheConfiguration_data()
{
    // A missing value means that no configuration is stored at all; an empty object means a
    // configuration whose block of switches is empty. Both have to leave the five pages in place.
    QTest::addColumn<std::optional<QJsonObject>>("switches");
    QTest::addColumn<QStringList>("titles");
    const QStringList all {QStringLiteral("Bibliothek"), QStringLiteral("Programme"), QStringLiteral("Leistung"),
        QStringLiteral("Diagnose"), QStringLiteral("Unterstützen")};
    QTest::newRow("no configuration: all five") << std::optional<QJsonObject>() << all;
    QTest::newRow("an empty switch block: all five") << std::optional(QJsonObject {}) << all;
    QTest::newRow("performance off") << std::optional(QJsonObject {{QStringLiteral("leistung"), false}})
                                     << QStringList {QStringLiteral("Bibliothek"), QStringLiteral("Programme"),
                                            QStringLiteral("Diagnose"), QStringLiteral("Unterstützen")};
    // The library page goes with the switch "steamClient". The last row turns off "steam" and
    // "programme" instead and still expects all the pages.
    QTest::newRow("Steam client and supporter off")
        << std::optional(QJsonObject {{QStringLiteral("steamClient"), false}, {QStringLiteral("unterstuetzen"), false}})
        << QStringList {QStringLiteral("Programme"), QStringLiteral("Leistung"), QStringLiteral("Diagnose")};
    QTest::newRow("the programs switch does not hide programs")
        << std::optional(QJsonObject {{QStringLiteral("programme"), false}, {QStringLiteral("steam"), false}}) << all;
}

void TestAppWindow::pageItemsFollowTheConfiguration()
{
    QFETCH(std::optional<QJsonObject>, switches);
    QFETCH(QStringList, titles);
    AppWindow window;
    // Stored after the window was built, so the test also shows that an existing menu follows a
    // change of configuration.
    if (switches)
        AppFixture::setConfig(AppFixture::features(*switches));
    QCOMPARE(items(window, QStringLiteral("menu.view")), titles);
    // Hidden pages leave the others their digits.
    for (Screen screen : RawValue::allCases<Screen>()) {
        // The loop also visits the hidden pages. With performance off, "Diagnose" is the third
        // visible item and must still answer to Ctrl+4.
        QAction* action = window.screenActions()->action(screen);
        QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+%1").arg(Screens::digit(screen))));
    }
}

void TestAppWindow::shortcutsShowPagesByTheirOwnDigit_data()
{
    QTest::addColumn<bool>("performanceOff");
    QTest::addColumn<int>("digit");
    QTest::addColumn<Screen>("screen");
    // The last column is the page expected after the key press. Where the shortcut must do
    // nothing, this is the library, the page the test starts from.
    QTest::newRow("Strg+3: performance") << false << 3 << Screen::performance;
    QTest::newRow("Strg+5: supporter") << false << 5 << Screen::supporter;
    QTest::newRow("performance off: Strg+3 does nothing") << true << 3 << Screen::library;
    QTest::newRow("performance off: Strg+4 is still diagnostics") << true << 4 << Screen::diagnostics;
}

void TestAppWindow::shortcutsShowPagesByTheirOwnDigit()
{
    QFETCH(bool, performanceOff);
    QFETCH(int, digit);
    QFETCH(Screen, screen);
    fillPages();
    if (performanceOff)
        AppFixture::setConfig(AppFixture::features({{QStringLiteral("leistung"), false}}));
    AppWindow window;
    window.show();
    window.activateWindow();
    // Qt delivers a window shortcut only while its window is active, so the key press has to wait
    // for this.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Fixes the starting point; without it the row that expects the library could not tell
    // "nothing happened" from a jump there.
    QCOMPARE(Navigation::shared().screen(), Screen::library);

    // Qt's key codes for the digits follow each other, so Key_0 + 3 is Key_3.
    QTest::keyClick(&window, Qt::Key(Qt::Key_0 + digit), Qt::ControlModifier);
    QCOMPARE(Navigation::shared().screen(), screen);
    // The menu shows the shortcut the German way.
    QCOMPARE(window.screenActions()->action(Screen::diagnostics)->shortcut().toString(QKeySequence::NativeText),
        QStringLiteral("Strg+4"));
}

void TestAppWindow::choosingAPageDuringTheOnboardingOnlyNavigates()
{
    fillPages();
    AppWindow window;
    window.show();
    // The fresh home has no accepted legal texts and no engines, so the window starts with the
    // onboarding. The chosen page is stored in Navigation while the stage stays as it is.
    QCOMPARE(window.contentView()->stage(), ContentView::Stage::onboarding);
    window.screenActions()->action(Screen::diagnostics)->trigger();
    QCOMPARE(Navigation::shared().screen(), Screen::diagnostics);
    QCOMPARE(window.contentView()->stage(), ContentView::Stage::onboarding);
}

void TestAppWindow::helpItemsOpenTheProjectsPages()
{
    // Collects opened addresses and clipboard texts in the order they arrive. It is declared
    // before the window and so is destroyed after it.
    TestSupport::RecordingWorkspace workspace;
    AppWindow window;
    for (const char* name : {"menu.helpPage", "menu.troubleshooting", "menu.website", "menu.support"})
        item(window, QString::fromLatin1(name))->trigger();
    // Help and troubleshooting lead to the same address, so it is expected twice. The mail draft
    // later brings the count to 4 + 1 = 5.
    QCOMPARE(workspace.openedUrls,
        (QList<QUrl> {AppInfo::help(), AppInfo::help(), AppInfo::serverRoot(), AppInfo::supportPage()}));
    // The problem report goes on the clipboard and into a mail draft about a problem.
    item(window, QStringLiteral("menu.reportProblem"))->trigger();
    // The report is not necessarily finished when trigger() returns, so the clipboard is polled.
    // The checks after it do not wait: the draft has to be open by the time the first clipboard
    // text is seen.
    QTRY_COMPARE(workspace.clipboard.size(), 1);
    QVERIFY(workspace.clipboard.first().startsWith(QStringLiteral("Quillfern-Bericht\n")));
    QCOMPARE(workspace.openedUrls.size(), 5);
    QCOMPARE(workspace.openedUrls.last().scheme(), QStringLiteral("mailto"));
    // The subject is percent-encoded in the address and must be decoded before comparing. Only its
    // fixed ending is checked, not what comes before the bracket.
    QVERIFY(QUrlQuery(workspace.openedUrls.last())
                .queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded)
                .endsWith(QStringLiteral(") – Problem")));
}

void TestAppWindow::aboutAndLegalOpenTheSameSheet()
{
    ViewTable::shared().legalSheet = [](QWidget* parent) { return AppFixture::sheet(parent, QStringLiteral("legal")); };
    AppWindow window;
    window.show();
    // The second round also proves that the sheet can be opened again after it was dismissed.
    for (const char* name : {"menu.about", "menu.legal"}) {
        item(window, QString::fromLatin1(name))->trigger();
        QVERIFY(window.showingLegal());
        QTRY_COMPARE(window.findChildren<QDialog*>(QStringLiteral("legal")).size(), 1);
        auto* sheet = window.findChild<QDialog*>(QStringLiteral("legal"));
        QVERIFY(sheet->isVisible());
        sheet->reject();
        QVERIFY(!window.showingLegal());
        // The dialog is deleted later than it is closed, hence the polling. It has to be gone
        // before the next round, where a count of 1 must mean the new sheet.
        QTRY_COMPARE(window.findChildren<QDialog*>(QStringLiteral("legal")).size(), 0);
    }
}

void TestAppWindow::checkingForUpdatesOpensTheSheetAndAsksTheServer()
{
    HttpsFixture https;
    QVERIFY(https.start());
    // A 404 reply lets the check reach the server and then end in the failed state, without any
    // release to offer.
    https.server().setReply(QStringLiteral("/appcast.json"), HttpsFixture::reply(404, "{}"));
    AppInfo::setServerRootForTesting(https.server().url(QStringLiteral("/")).toString());
    // The user asks: neither the daily-check switch nor the legal texts stand in the way.
    Consent::shared().setUpdateCheckEnabled(false);
    // The server address and the consent switch are set first, so the updater starts over with
    // both in place.
    Updater::shared().reloadForTesting();
    ViewTable::shared().updateSheet
        = [](QWidget* parent) { return AppFixture::sheet(parent, QStringLiteral("update")); };

    AppWindow window;
    window.show();
    item(window, QStringLiteral("menu.checkForUpdates"))->trigger();
    QVERIFY(window.showingUpdate());
    QVERIFY(window.findChild<QDialog*>(QStringLiteral("update")));
    QTRY_COMPARE_WITH_TIMEOUT(Updater::shared().state().kind, Updater::State::Kind::failed, 30000);
    // One menu click must lead to exactly one request; a second one, for instance from an
    // automatic check, would show here.
    QCOMPARE(https.server().requestCount(QStringLiteral("/appcast.json")), 1);
    // AppFixture::reset() restores neither the server address nor the updater, so the test puts
    // both back itself.
    AppInfo::setServerRootForTesting(std::nullopt);
    Updater::shared().reloadForTesting();
}

void TestAppWindow::closingTheWindowOrTheQuitItemAsksToQuit()
{
    AppWindow window;
    QSignalSpy quits(&window, &AppWindow::quitRequested);
    window.show();
    // The window only announces the wish to quit. Here nothing but the spy listens, so the process
    // goes on and closing the window can be tested next; the count is cumulative, 1 and then 2.
    item(window, QStringLiteral("menu.quit"))->trigger();
    QCOMPARE(quits.size(), 1);
    QCOMPARE(item(window, QStringLiteral("menu.quit"))->shortcut(), QKeySequence(QKeySequence::Quit));
    window.close();
    QCOMPARE(quits.size(), 2);
}

void TestAppWindow::menusComeWithThePagesWhenThePictureComesFirst_data()
{
    QTest::addColumn<bool>("stageChange");
    // The rows are the two ways in which the opening can end: the event loop builds the pages, or
    // the stage changes before that.
    QTest::newRow("the pages built after the first picture") << false;
    QTest::newRow("the opening ended by a change of stage") << true;
}

void TestAppWindow::menusComeWithThePagesWhenThePictureComesFirst()
{
    QFETCH(bool, stageChange);
    // Consent, engines and prefix must be in place before the window is constructed, so that it
    // opens towards the main stage with its pages still to come.
    AppFixture::makeMainStageReady();
    fillPages();
    AppWindow window(nullptr, ContentView::Opening::pictureFirst);
    QVERIFY(window.contentView()->isOpening());
    // The first picture has no text: no menu yet.
    QVERIFY(!window.findChild<QMenu*>(QStringLiteral("menu.application")));
    if (!stageChange) {
        // For review: the window's first picture, in its own colour (drawn without letting the
        // event loop run, which would build the pages).
        QVERIFY(window.grab().save(TestSupport::screenshotsDirectory() + QStringLiteral("/app-window-first-picture.png")));
        // Proves that drawing the picture did not build the pages. Only the polling after show()
        // runs the event loop, which does.
        QVERIFY(!window.contentView()->mainWindow());
        window.show();
        QTRY_VERIFY(window.contentView()->mainWindow());
    } else {
        // Taking the consent back moves the window to the onboarding at once; the checks that
        // follow do not run the event loop.
        Consent::shared().revokeAll();
        QCOMPARE(window.contentView()->stage(), ContentView::Stage::onboarding);
    }
    QVERIFY(!window.contentView()->isOpening());
    QCOMPARE(window.menuBar()->actions().size(), 3);
    // No configuration is stored in this test, so all five pages are listed in both rows.
    QCOMPARE(items(window, QStringLiteral("menu.view")).size(), 5);
    QVERIFY(item(window, QStringLiteral("menu.quit")));
}

void TestAppWindow::screenshots()
{
    AppFixture::makeMainStageReady();
    // Shortens scaled waits to a hundredth. The reset in cleanup() sets the scale back to 1.
    Timing::setScale(0.01);

    const auto [light, dark] = TestSupport::saveScreenshots(
        QStringLiteral("app-window"),
        [] {
            auto* window = new AppWindow;
            // QCOMPARE leaves its function with a plain return on failure, which does not compile
            // in a lambda that returns a pointer. The inner lambda returns nothing and gives it a
            // place to return from; the window is handed over either way.
            [&] { QCOMPARE(window->contentView()->stage(), ContentView::Stage::main); }();
            return window;
        },
        AppWindow::defaultSize);
    QCOMPARE(light.size(), AppWindow::defaultSize);
    // Compares the brightness of one and the same point, on a scale of 0 to 255, so two pictures
    // drawn in the same appearance would fail.
    QVERIFY(qGray(light.pixel(470, 860)) > qGray(dark.pixel(470, 860)));
}

QUILLFERN_TEST_MAIN(TestAppWindow)
#include "TestAppWindow.moc"
