/*
 * Tests the sidebar alone and inside a MainWindow. Its input comes from three places: the
 * configuration and ViewTable decide through ScreenActions which rows are shown and enabled,
 * Navigation decides where the selection pill sits, and setInputs() fills the footer. Most tests
 * change one of these shared sources and read the sidebar back straight away, since it follows
 * without being built again. init() therefore resets the sources, switches motion off and fills
 * the pages before every test.
 */
#include "ui/screens/shell/Sidebar.h"

#include "AppFixture.h"
#include "app/MainWindow.h"
#include "app/ScreenActions.h"
#include "platform/ReduceMotion.h"
#include "steam/SteamApp.h"
#include "support/Files.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/shell/SidebarStatus.h"

#include <QAbstractButton>
#include <QAction>
#include <QEnterEvent>

#include <memory>

// Lets the dot states travel through the QVariant-based test data columns.
Q_DECLARE_METATYPE(StatusDot::State)

namespace {

// Every page exists, so every page's action is enabled.
void fillPages()
{
    for (Screen screen : RawValue::allCases<Screen>()) {
        ViewTable::shared().pages.insert(screen, [](MainWindow&) -> QWidget* { return new QWidget; });
    }
}

// Asks isHidden(), which tells a row that was hidden itself from one whose window just isn't
// shown. The result follows the order of the enum, so it can be compared with allCases() directly.
QList<Screen> rowScreens(const Sidebar& sidebar)
{
    QList<Screen> screens;
    for (Screen screen : RawValue::allCases<Screen>()) {
        if (!sidebar.row(screen)->isHidden())
            screens.append(screen);
    }
    return screens;
}

// The event is sent directly and handled before the call returns. The real pointer plays no part,
// so a test can choose any order of enter and leave.
void enter(QWidget* row)
{
    QEnterEvent event(QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)), row->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(row, &event);
}

void leave(QWidget* row)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(row, &event);
}

} // namespace

// The sidebar over the window's real page actions: which rows it lists, how the selection pill
// moves, what the footer says about the environment.
class TestSidebar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DesignSystem::install(); }
    void init();
    void cleanup();

    void rowsFollowTheAvailablePages_data();
    void rowsFollowTheAvailablePages();
    void shortcutsKeepTheirDigitsWhenPagesAreHidden();
    void clickingARowSelectsItsPage();
    void thePillJumpsUnderReduceMotionAndGlidesOtherwise();
    void noPillWhileTheCurrentPageHasNoRow();
    void hoverEndsUpOnTheLastRowEnteredInAnyOrder();
    void footerLines_data();
    void footerLines();
    void backendName_data();
    void backendName();
    void theWindowFeedsTheFooterFromTheModels();
    void screenshots();
};

void TestSidebar::init()
{
    AppFixture::reset();
    // With motion reduced the pill lands at once, and its place can be compared without waiting.
    // The test of the glide turns this off for itself.
    ReduceMotion::setForTesting(true);
    // Comes after the reset, so the pages are there whatever the reset clears.
    fillPages();
}

void TestSidebar::cleanup()
{
    AppFixture::settle();
}

// The switches are changes to a configuration with everything on. The last row turns off two
// pages, library through steamClient and supporter through unterstuetzen, which leaves three of
// five.
void TestSidebar::rowsFollowTheAvailablePages_data()
{
    QTest::addColumn<QJsonObject>("switches");
    QTest::addColumn<QList<Screen>>("rows");
    const QList<Screen> all = RawValue::allCases<Screen>();
    QTest::newRow("everything on: five rows") << QJsonObject {} << all;
    QTest::newRow("performance off: four rows")
        << QJsonObject {{QStringLiteral("leistung"), false}}
        << QList<Screen> {Screen::library, Screen::programs, Screen::diagnostics, Screen::supporter};
    QTest::newRow("Steam client off: no library")
        << QJsonObject {{QStringLiteral("steamClient"), false}, {QStringLiteral("unterstuetzen"), false}}
        << QList<Screen> {Screen::programs, Screen::performance, Screen::diagnostics};
}

void TestSidebar::rowsFollowTheAvailablePages()
{
    QFETCH(QJsonObject, switches);
    QFETCH(QList<Screen>, rows);
    AppFixture::setConfig(AppFixture::features(switches));
    ScreenActions actions;
    Sidebar sidebar(&actions, {});
    TestSupport::render(&sidebar, {220, 600});
    QCOMPARE(rowScreens(sidebar), rows);
    // A row object exists for a hidden page too, and its digit comes from the full list: supporter
    // stays on 5 even where just three or four rows are shown.
    QCOMPARE(sidebar.row(Screen::performance)->toolTip(), QStringLiteral("Leistung (Strg+3)"));
    QCOMPARE(sidebar.row(Screen::supporter)->toolTip(), QStringLiteral("Unterstützen (Strg+5)"));

    // A configuration that switches the pages on again brings their rows back.
    AppFixture::setConfig(AppFixture::features({}));
    QCOMPARE(rowScreens(sidebar), RawValue::allCases<Screen>());
}

void TestSidebar::shortcutsKeepTheirDigitsWhenPagesAreHidden()
{
    AppFixture::setConfig(AppFixture::features({{QStringLiteral("leistung"), false}}));
    MainWindow window;
    window.resize(1100, 720);
    window.show();
    window.activateWindow();
    // Shortcuts fire in the active window, so key presses sent earlier would be lost.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Diagnostics is now the third visible row and still answers to 4.
    QTest::keyClick(&window, Qt::Key_4, Qt::ControlModifier);
    QCOMPARE(Navigation::shared().screen(), Screen::diagnostics);
    // The performance page has no row, and its digit selects nothing.
    QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(Navigation::shared().screen(), Screen::diagnostics);
    // Shows that the shortcuts still work after the digit that selected nothing.
    QTest::keyClick(&window, Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(Navigation::shared().screen(), Screen::programs);
}

void TestSidebar::clickingARowSelectsItsPage()
{
    ScreenActions actions;
    Sidebar sidebar(&actions, {});
    TestSupport::render(&sidebar, {220, 600});
    QTest::mouseClick(sidebar.row(Screen::diagnostics), Qt::LeftButton);
    QCOMPARE(Navigation::shared().screen(), Screen::diagnostics);

    // A page whose view does not exist yet cannot be chosen.
    ViewTable::shared().pages.remove(Screen::performance);
    // The table was changed directly, so the actions have to be told to read it again. The row is
    // then disabled, and the click leaves the page chosen before.
    actions.update();
    QVERIFY(!sidebar.row(Screen::performance)->isEnabled());
    QTest::mouseClick(sidebar.row(Screen::performance), Qt::LeftButton);
    QCOMPARE(Navigation::shared().screen(), Screen::diagnostics);
}

void TestSidebar::thePillJumpsUnderReduceMotionAndGlidesOtherwise()
{
    ScreenActions actions;
    Sidebar sidebar(&actions, {});
    TestSupport::render(&sidebar, {220, 600});
    const QRectF library = sidebar.row(Screen::library)->geometry();
    QCOMPARE(sidebar.pillRect(), std::optional(library));

    Navigation::shared().setScreen(Screen::diagnostics);
    const QRectF diagnostics = sidebar.row(Screen::diagnostics)->geometry();
    QCOMPARE(sidebar.pillRect(), std::optional(diagnostics));
    QVERIFY(!sidebar.isPillMoving());

    // Motion is switched on between two moves of the same sidebar, so the setting has to be read
    // at each move and not once at construction.
    ReduceMotion::setForTesting(false);
    Navigation::shared().setScreen(Screen::programs);
    const QRectF programs = sidebar.row(Screen::programs)->geometry();
    QVERIFY(sidebar.isPillMoving());
    // On its way from the diagnostics row up to the programs row.
    QTRY_VERIFY(sidebar.pillRect()->y() < diagnostics.y() && sidebar.pillRect()->y() > programs.y());
    QTRY_COMPARE(sidebar.pillRect(), std::optional(programs));
    QVERIFY(!sidebar.isPillMoving());
}

void TestSidebar::noPillWhileTheCurrentPageHasNoRow()
{
    // The page is chosen first and loses its row afterwards, so it is still the current page when
    // the sidebar is built. The pill then has no rectangle at all, rather than the one of a hidden
    // row.
    Navigation::shared().setScreen(Screen::performance);
    AppFixture::setConfig(AppFixture::features({{QStringLiteral("leistung"), false}}));
    ScreenActions actions;
    Sidebar sidebar(&actions, {});
    TestSupport::render(&sidebar, {220, 600});
    QCOMPARE(sidebar.pillRect(), std::nullopt);

    Navigation::shared().setScreen(Screen::programs);
    QCOMPARE(sidebar.pillRect(), std::optional(QRectF(sidebar.row(Screen::programs)->geometry())));
}

// Qt may deliver the leave of one row after the enter of the next. A leave therefore clears the
// hover just when it comes from the row that holds it: after enter(a), enter(b), leave(a) the
// hover stays on b, and the last leave(a) below empties it.
void TestSidebar::hoverEndsUpOnTheLastRowEnteredInAnyOrder()
{
    ScreenActions actions;
    Sidebar sidebar(&actions, {});
    TestSupport::render(&sidebar, {220, 600});
    QWidget* a = sidebar.row(Screen::programs);
    QWidget* b = sidebar.row(Screen::performance);

    enter(a);
    QCOMPARE(sidebar.hovered(), std::optional(Screen::programs));
    // B's enter arrives before A's leave.
    enter(b);
    leave(a);
    QCOMPARE(sidebar.hovered(), std::optional(Screen::performance));
    // A's leave arrives first.
    enter(a);
    leave(b);
    QCOMPARE(sidebar.hovered(), std::optional(Screen::programs));
    leave(a);
    QCOMPARE(sidebar.hovered(), std::nullopt);
}

// The three parts fail with different weight: a missing environment is bad, a missing Steam is a
// warning, and plain graphics are merely idle. An empty steam value is a third case beside true
// and false and drops the line.
void TestSidebar::footerLines_data()
{
    QTest::addColumn<bool>("engineReady");
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("backendOK");
    QTest::addColumn<std::optional<bool>>("steam");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<StatusDot::State>>("states");
    using S = StatusDot::State;
    QTest::newRow("all ready") << true << QStringLiteral("D3DMetal 2.1") << true << std::optional(true)
                               << QStringList {"Umgebung bereit", "D3DMetal 2.1", "Steam installiert"}
                               << QList<S> {S::ok, S::ok, S::ok};
    QTest::newRow("nothing ready") << false << QStringLiteral("Standard-Grafik") << false << std::optional(false)
                                   << QStringList {"Umgebung fehlt", "Standard-Grafik", "Steam fehlt"}
                                   << QList<S> {S::bad, S::idle, S::warn};
    QTest::newRow("Steam client switched off: no Steam line")
        << true << QStringLiteral("Standard-Grafik") << false << std::optional<bool>()
        << QStringList {"Umgebung bereit", "Standard-Grafik"} << QList<S> {S::ok, S::idle};
}

void TestSidebar::footerLines()
{
    QFETCH(bool, engineReady);
    QFETCH(QString, backend);
    QFETCH(bool, backendOK);
    QFETCH(std::optional<bool>, steam);
    QFETCH(QStringList, labels);
    QFETCH(QList<StatusDot::State>, states);
    ScreenActions actions;
    // From the opposite state, so that every line has to change.
    Sidebar sidebar(&actions, {!engineReady, QStringLiteral("x"), !backendOK, std::optional(!steam.value_or(true))});
    TestSupport::render(&sidebar, {220, 600});
    sidebar.setInputs({engineReady, backend, backendOK, steam});

    QStringList shownLabels;
    QList<StatusDot::State> shownStates;
    for (SidebarStatus* line : sidebar.statusLines()) {
        QVERIFY(line->isVisible());
        shownLabels << line->label();
        shownStates << line->state();
        QCOMPARE(line->accessibleName(), line->label());
        // A fault or a warning stands out; the rest stays quiet.
        const bool stands = line->state() == StatusDot::State::bad || line->state() == StatusDot::State::warn;
        QVERIFY(line->labelView()->color() == (stands ? Foreground::primary : Foreground::secondary));
    }
    QCOMPARE(shownLabels, labels);
    QCOMPARE(shownStates, states);
}

// Three cases: a known version is put after the name, an unknown one falls back to 4.0, and Wine's
// own translation ignores the version it is given.
void TestSidebar::backendName_data()
{
    QTest::addColumn<GraphicsBackend>("backend");
    QTest::addColumn<std::optional<QString>>("version");
    QTest::addColumn<QString>("name");
    QTest::newRow("D3DMetal with its version")
        << GraphicsBackend::d3dMetal << std::optional(QStringLiteral("2.1")) << QStringLiteral("D3DMetal 2.1");
    QTest::newRow("D3DMetal without a readable version")
        << GraphicsBackend::d3dMetal << std::optional<QString>() << QStringLiteral("D3DMetal 4.0");
    QTest::newRow("Wine's own translation")
        << GraphicsBackend::wined3d << std::optional(QStringLiteral("2.1")) << QStringLiteral("Standard-Grafik");
}

void TestSidebar::backendName()
{
    QFETCH(GraphicsBackend, backend);
    QFETCH(std::optional<QString>, version);
    QFETCH(QString, name);
    QCOMPARE(MainWindow::backendName(backend, version), name);
}

void TestSidebar::theWindowFeedsTheFooterFromTheModels()
{
    // Finds the sidebar as a child of the window, so the texts are those the window itself passed
    // on.
    auto labels = [](const MainWindow& window) {
        QStringList shown;
        for (SidebarStatus* line : window.findChild<Sidebar*>()->statusLines())
            shown << line->label();
        return shown;
    };
    {
        // This window is gone before the configuration changes, so the second one is built with
        // the Steam line from the start.
        AppFixture::setConfig(AppFixture::features({{QStringLiteral("steamClient"), false}}));
        MainWindow window;
        QCOMPARE(labels(window), (QStringList {"Umgebung fehlt", "Standard-Grafik"}));
    }
    AppFixture::setConfig(AppFixture::features({}));
    MainWindow window;
    QCOMPARE(labels(window), (QStringList {"Umgebung fehlt", "Standard-Grafik", "Steam fehlt"}));

    // The client appears in the play prefix; the window reads it again when an action ends.
    TestSupport::writeFile(SteamApp::steamExe(), "MZ");
    AppFixture::Gate gate;
    // The action stays open at the gate until open() is called. The lambda holds the gate by
    // reference, so the gate has to outlive the action.
    window.work(QStringLiteral("steam"), QString(), [&]() -> QCoro::Task<> { co_await gate.pass(); });
    gate.open();
    QTRY_COMPARE(labels(window), (QStringList {"Umgebung fehlt", "Standard-Grafik", "Steam installiert"}));
}

void TestSidebar::screenshots()
{
    TestSupport::writeFile(SteamApp::steamExe(), "MZ");
    // The pill sits on performance while the pointer rests on diagnostics, so one picture shows
    // selection and hover side by side.
    Navigation::shared().setScreen(Screen::performance);
    const auto [light, dark] = TestSupport::saveScreenshots(
        QStringLiteral("sidebar"),
        [] {
            // The sidebar's constructor needs the actions, so they are made first and become its
            // child afterwards; deleting the returned sidebar then frees both.
            auto* actions = new ScreenActions;
            auto* sidebar = new Sidebar(actions, {true, QStringLiteral("D3DMetal 2.1"), true, std::optional(false)});
            actions->setParent(sidebar);
            enter(sidebar->row(Screen::diagnostics));
            return sidebar;
        },
        QSize(220, 560));
    // The picture has as many pixels as the widget has points, so the positions below can be read
    // as widget coordinates.
    QCOMPARE(light.size(), QSize(220, 560));
    // The hairline at the trailing edge parts the sidebar from the column.
    QVERIFY(light.pixel(219, 300) != light.pixel(200, 300));
    // Grey runs from 0 to 255, so a value under 110 near the bottom edge shows that the dark
    // colours were really used.
    QVERIFY(qGray(dark.pixel(100, 540)) < 110);
}

QUILLFERN_TEST_MAIN(TestSidebar)

#include "TestSidebar.moc"
