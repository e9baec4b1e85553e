/*
 * Drives the one shared FloatingOverlayPanel and inspects the real window it opens. Data enters
 * through publish(), which writes into the shared PerformanceMonitor; the open OverlayContent is
 * then read back through its figure labels, verdict label and sparkline. Panel and monitor outlive
 * the single test, so init() empties the sample and the GPU history beforehand, and cleanup()
 * hides the panel and resets the running state. initTestCase() has to come first, because
 * OverlayPanel::shared() is used on the strength of the panel installed there.
 */
#include "planning/OverlayPanel.h"
#include "planning/PerformanceMonitor.h"
#include "support/PrivateHome.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Sparkline.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/performance/FloatingOverlayPanel.h"
#include "ui/screens/performance/OverlayContent.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

// The floating overlay panel: one frameless, always-on-top window in the top-right corner that
// never takes the focus, whose figures follow the play-session monitor's samples, and that goes
// when the monitor stops.
class TestOverlayPanel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once, but init() and cleanup() around every test slot and every
    // data row.
    void initTestCase();
    void init();
    void cleanup();

    void showingTwiceOpensOnePanelInTheTopRightCorner();
    void showingAgainAfterHidingPlacesAFreshPanelInTheCorner();
    void figuresFollowEachSample_data();
    void figuresFollowEachSample();
    void theMonitorsStopHidesThePanel();
    void screenshots();

private:
    // The monitor publishes a sample as its tick does.
    static void publish(const PerformanceMonitor::Sample& sample, const QList<double>& gpuHistory);
};

namespace {

// The shared object lives on while its window comes and goes: panel().panel() is the window, and
// null once hidden.
FloatingOverlayPanel& panel()
{
    return FloatingOverlayPanel::shared();
}

// The visible windows that are overlay panels.
QList<QWidget*> panelWindows()
{
    // Searches the application's top-level widgets instead of asking the panel, so a second window
    // opened by mistake is counted too.
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<OverlayContent*>(widget) && widget->isVisible())
            windows.append(widget);
    return windows;
}

QStringList texts(const QList<TextLabel*>& labels)
{
    QStringList texts;
    for (const TextLabel* label : labels)
        texts.append(label->text());
    return texts;
}

// An empty optional means that the reading does not exist. The watts have no such state, so there
// 0 stands for a missing reading.
PerformanceMonitor::Sample makeSample(std::optional<double> gpu, std::optional<double> memoryMB, double cores,
    double watts, std::optional<Bottleneck> bottleneck)
{
    PerformanceMonitor::Sample s;
    s.gpuUtilization = gpu;
    s.gpuMemoryMB = memoryMB;
    s.cpuCoresBusy = cores;
    s.watts = watts;
    s.bottleneck = bottleneck;
    return s;
}

} // namespace

void TestOverlayPanel::publish(const PerformanceMonitor::Sample& sample, const QList<double>& gpuHistory)
{
    PerformanceMonitor& monitor = PerformanceMonitor::shared();
    // The watt and CPU histories are handed back unchanged, so only the GPU curve is replaced. The
    // histories go in before the sample, so that they are already in place when it arrives.
    monitor.setHistoriesForTesting(gpuHistory, monitor.wattHistory(), monitor.cpuHistory());
    monitor.setSampleForTesting(sample);
}

void TestOverlayPanel::initTestCase()
{
    DesignSystem::install();
    OverlayPanel::install(&panel());
}

void TestOverlayPanel::init()
{
    TestSupport::PrivateHome::reset();
    publish({}, {});
}

void TestOverlayPanel::cleanup()
{
    // Also runs after a failed check, which leaves its test early, so no window stays open to be
    // counted by the next test. Hiding a panel that is already hidden is allowed.
    panel().hide();
    PerformanceMonitor::shared().setRunningForTesting(false);
}

void TestOverlayPanel::showingTwiceOpensOnePanelInTheTopRightCorner()
{
    QCOMPARE(&OverlayPanel::shared(), static_cast<OverlayPanel*>(&panel()));
    OverlayPanel::shared().show();
    OverlayPanel::shared().show();
    QCOMPARE(panelWindows().size(), 1);
    QVERIFY(OverlayPanel::shared().isShown());
    QWidget* window = panelWindows().first();
    QCOMPARE(window, panel().panel());

    // 236 × 130, 20 px from the right and top edges of the screen's free area.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(window->size(), QSize(236, 130));
    // QRect::right() is left + width - 1 on both sides of the comparison, so the difference is the
    // true margin.
    QCOMPARE(window->geometry().right(), available.right() - 20);
    QCOMPARE(window->geometry().top(), available.top() + 20);
    // An area that does not start at the origin shows that its offset counts: the right edge is
    // 100 + 1820 = 1920, so x is 1920 - 20 - 236 = 1664, and y is 30 + 20 = 50.
    QCOMPARE(FloatingOverlayPanel::placement(QRect(100, 30, 1820, 1050), QSize(236, 130)), QRect(1664, 50, 236, 130));

    // A tool window without frame, above the others, that never takes the focus.
    const Qt::WindowFlags flags = window->windowFlags();
    // The window type is a combination of bits shared with other types, so it is masked out and
    // compared whole instead of tested as a flag.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(window->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(QApplication::activeWindow() != window);

    // The second call finds nothing to hide and must change nothing.
    OverlayPanel::shared().hide();
    OverlayPanel::shared().hide();
    QVERIFY(panelWindows().isEmpty());
    QVERIFY(!OverlayPanel::shared().isShown());
    QVERIFY(!panel().panel());
}

void TestOverlayPanel::showingAgainAfterHidingPlacesAFreshPanelInTheCorner()
{
    panel().show();
    // A QPointer turns null when its widget is destroyed. The check after hide() therefore proves
    // that the window is deleted within that call, without waiting for the event loop.
    const QPointer<QWidget> first = panel().panel();
    const QPoint corner = first->pos();
    first->move(corner - QPoint(300, -200)); // the user dragged it away
    panel().hide();
    QVERIFY(first.isNull());

    panel().show();
    QCOMPARE(panelWindows().size(), 1);
    QCOMPARE(panel().panel()->pos(), corner);
}

void TestOverlayPanel::figuresFollowEachSample_data()
{
    // The figures are listed in the order of the content's labels: GPU load, watts, busy cores,
    // GPU memory.
    QTest::addColumn<PerformanceMonitor::Sample>("sample");
    QTest::addColumn<QStringList>("figures");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("87.4 % shows 87 %, 2048 MB 2.0 GB, 1.5 cores 1.5")
        << makeSample(87.4, 2048, 1.5, 31.2, Bottleneck::gpu)
        << QStringList {QStringLiteral("87 %"), QStringLiteral("31"), QStringLiteral("1.5"), QStringLiteral("2.0 GB")}
        << QStringLiteral("GPU am Limit");
    // 42.5, 12.5 and 3.25 are exact in binary, so they are true ties and go to the even neighbour:
    // 42, 12 and 3.2. Rounding halves up would give 43, 13 and 3.3. The memory is divided by 1024,
    // so 1536 MB become 1.5 GB.
    QTest::newRow("halves round to even, like the C formatter")
        << makeSample(42.5, 1536, 3.25, 12.5, Bottleneck::cpu)
        << QStringList {QStringLiteral("42 %"), QStringLiteral("12"), QStringLiteral("3.2"), QStringLiteral("1.5 GB")}
        << QStringLiteral("CPU am Limit");
    // This row covers the balanced verdict; the idle one is checked by the test's own first
    // sample.
    QTest::newRow("balanced and idle verdicts")
        << makeSample(55, 512, 2, 20, Bottleneck::balanced)
        << QStringList {QStringLiteral("55 %"), QStringLiteral("20"), QStringLiteral("2.0"), QStringLiteral("0.5 GB")}
        << QStringLiteral("Ausgeglichen");
    QTest::newRow("a GPU without statistics shows dashes and no verdict")
        << makeSample(std::nullopt, std::nullopt, 0.8, 9, std::nullopt)
        << QStringList {QStringLiteral("–"), QStringLiteral("9"), QStringLiteral("0.8"), QStringLiteral("–")}
        << QString();
    QTest::newRow("a machine without a power reading shows a dash, not 0 Watt")
        << makeSample(40, 1024, 1.0, 0, Bottleneck::balanced)
        << QStringList {QStringLiteral("40 %"), QStringLiteral("–"), QStringLiteral("1.0"), QStringLiteral("1.0 GB")}
        << QStringLiteral("Ausgeglichen");
}

void TestOverlayPanel::figuresFollowEachSample()
{
    QFETCH(PerformanceMonitor::Sample, sample);
    QFETCH(QStringList, figures);
    QFETCH(QString, verdict);
    panel().show();
    // The same content pointer is used to the end, so the figures have to change in place while
    // the panel is open.
    OverlayContent* content = panel().panel();
    // Whatever was shown before, the next sample replaces it.
    publish(makeSample(10, 100, 0.1, 5, Bottleneck::idle), {5, 10});
    QCOMPARE(content->verdictLabel()->text(), QStringLiteral("Reserven frei"));
    QCOMPARE(content->sparkline()->values(), (QList<double> {5, 10}));

    publish(sample, {5, 10, 87});
    QCOMPARE(texts(content->figureLabels()), figures);
    QCOMPARE(content->verdictLabel()->text(), verdict);
    QCOMPARE(content->sparkline()->values(), (QList<double> {5, 10, 87}));
    // The scale stays at 100 although the largest value is 87, so the curve's height reads as a
    // percentage.
    QCOMPARE(content->sparkline()->maximum(), 100.0);
}

void TestOverlayPanel::theMonitorsStopHidesThePanel()
{
    PerformanceMonitor::shared().setRunningForTesting(true);
    panel().show();
    QCOMPARE(panelWindows().size(), 1);
    // Nobody calls hide() here, and no events are processed before the checks, so the window must
    // go within stop() itself.
    PerformanceMonitor::shared().stop();
    QVERIFY(panelWindows().isEmpty());
    QVERIFY(!panel().isShown());
}

void TestOverlayPanel::screenshots()
{
    // The sample is published before the content is built, and no other follows.
    publish(
        makeSample(87.4, 2048, 1.5, 31.2, Bottleneck::gpu), {40, 55, 62, 70, 68, 81, 90, 95, 97, 92, 88, 96, 99, 97});
    // Over a bright and a dark scene, as over a game.
    const auto make = [] {
        auto* scene = new QWidget;
        scene->setAutoFillBackground(true);
        QPalette palette = scene->palette();
        QLinearGradient gradient(0, 0, 280, 170);
        // The scheme is read when the lambda runs, so one lambda yields both scenes, provided it
        // is called anew for each appearance.
        const bool dark = DesignSystem::scheme() == Scheme::dark;
        gradient.setColorAt(0, dark ? QColor(20, 40, 60) : QColor(150, 200, 240));
        gradient.setColorAt(1, dark ? QColor(60, 30, 20) : QColor(240, 220, 160));
        palette.setBrush(QPalette::Window, gradient);
        scene->setPalette(palette);
        auto* column = new QVBoxLayout(scene);
        // The margins leave exactly the panel's size: 280 - 2 × 22 = 236 and 170 - 2 × 20 = 130.
        column->setContentsMargins(22, 20, 22, 20);
        column->addWidget(new OverlayContent(scene));
        return scene;
    };
    const auto [light, dark] = TestSupport::saveScreenshots(QStringLiteral("overlay-panel"), make, {280, 170});
    // Null images are ruled out before a pixel is read. The pixel at (40, 100) lies within the
    // plate, and the bright scene's own greys run from 189 to 217, so a missing plate would exceed
    // the limit of 120.
    QVERIFY(!light.isNull() && !dark.isNull());
    // The plate is dark on either scene.
    QVERIFY(qGray(light.pixel(40, 100)) < 120);
}

QUILLFERN_TEST_MAIN(TestOverlayPanel)
#include "TestOverlayPanel.moc"
