/*
 * Checks the small status widgets: dot, progress bar, shimmer, status row and empty state. It is
 * mainly about when they move: each test starts with motion reduced, and tests that want movement
 * switch it on before they build their widgets. Animated values are awaited with retrying checks,
 * since they change only while the event loop runs. States that must hold at once are read
 * directly after the call that causes them.
 */
#include "platform/ReduceMotion.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/EmptyStateView.h"
#include "ui/design/IndeterminateBar.h"
#include "ui/design/Palette.h"
#include "ui/design/Shimmer.h"
#include "ui/design/StatusDot.h"
#include "ui/design/StatusRow.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"

#include <QPushButton>
#include <QVBoxLayout>

// Lets the enum travel through the test table as a column, which stores its values as QVariant.
Q_DECLARE_METATYPE(StatusDot::State)

class TestStatusElements : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row as well, so a test that allows motion does not have to put the
    // setting back.
    void init() { ReduceMotion::setForTesting(true); }

    void dotRingOnlyWhileBusy_data();
    void dotRingOnlyWhileBusy();
    void busyDotPulsesWithMotionAndStandsStillWithout();
    void reenteringBusyRestartsThePulse();
    void dotRingReachesBeyondTheDot();
    void barSegmentWidth_data();
    void barSegmentWidth();
    void barRestsAtTheLeftUnderReduceMotion();
    void barSweepsWithMotion();
    void shimmerOnlyWhenActiveAndMotionAllowed_data();
    void shimmerOnlyWhenActiveAndMotionAllowed();
    void shimmersShareOneClockThatRestsOutOfSight_data();
    void shimmersShareOneClockThatRestsOutOfSight();
    void statusRowStaysOnOneLine();
    void emptyStateKeepsAReadableLineLength();
};

// One row per state, with the ring and the color it must have. The ring column is true for busy
// alone.
void TestStatusElements::dotRingOnlyWhileBusy_data()
{
    QTest::addColumn<StatusDot::State>("state");
    QTest::addColumn<bool>("ring");
    QTest::addColumn<DesignColor>("color");
    QTest::newRow("ok") << StatusDot::State::ok << false << Palette::ok;
    QTest::newRow("warn") << StatusDot::State::warn << false << Palette::warn;
    QTest::newRow("bad") << StatusDot::State::bad << false << Palette::bad;
    QTest::newRow("idle is secondary") << StatusDot::State::idle << false << Foreground::secondary;
    QTest::newRow("busy is accent with ring") << StatusDot::State::busy << true << Palette::accent;
}

void TestStatusElements::dotRingOnlyWhileBusy()
{
    QFETCH(StatusDot::State, state);
    QFETCH(bool, ring);
    QFETCH(DesignColor, color);

    // With motion allowed, having a ring and pulsing go together, so one column can serve both
    // checks. With reduced motion they part, as the next test shows.
    ReduceMotion::setForTesting(false);
    StatusDot dot(state, 8);
    TestSupport::render(&dot);
    QCOMPARE(dot.showsRing(), ring);
    QCOMPARE(dot.isPulsing(), ring);
    // A graphics effect can paint outside the widget's rectangle, which an ordinary paint event
    // cannot. The ring needs that; a dot without a ring carries no effect.
    QCOMPARE(dot.graphicsEffect() != nullptr, ring);
    QVERIFY(StatusDot::colorOf(state) == color);
    QCOMPARE(dot.size(), QSize(8, 8));
}

void TestStatusElements::busyDotPulsesWithMotionAndStandsStillWithout()
{
    // Built under the reduced motion set by init(): the ring is still there to tell busy from the
    // other states, but it rests at its starting scale and opacity.
    StatusDot still(StatusDot::State::busy, 8);
    TestSupport::render(&still);
    QVERIFY(still.showsRing());
    QVERIFY(!still.isPulsing());
    QCOMPARE(still.ringScale(), 1.0);
    QCOMPARE(still.ringOpacity(), 0.9);

    ReduceMotion::setForTesting(false);
    StatusDot pulsing(StatusDot::State::busy, 8);
    TestSupport::render(&pulsing);
    QVERIFY(pulsing.isPulsing());
    // Waits until the pulse is well under way. The ring fades while it grows, so once the scale
    // has passed 1.5 the opacity must be below its starting 0.9; 2.3 is the upper limit of the
    // scale.
    QTRY_VERIFY(pulsing.ringScale() > 1.5);
    QVERIFY(pulsing.ringScale() <= 2.3);
    QVERIFY(pulsing.ringOpacity() < 0.9);
}

void TestStatusElements::reenteringBusyRestartsThePulse()
{
    ReduceMotion::setForTesting(false);
    StatusDot dot(StatusDot::State::busy, 8);
    TestSupport::render(&dot);
    // The ring has to have grown first. Otherwise the 1.0 checked below would also be met by a
    // pulse that had never moved.
    QTRY_VERIFY(dot.ringScale() > 1.3);
    dot.setState(StatusDot::State::ok);
    QVERIFY(!dot.showsRing());
    QVERIFY(!dot.graphicsEffect());
    dot.setState(StatusDot::State::busy);
    // Back to the small, visible ring at the dot's edge.
    QCOMPARE(dot.ringScale(), 1.0);
    QCOMPARE(dot.ringOpacity(), 0.9);
    QVERIFY(dot.isPulsing());
}

void TestStatusElements::dotRingReachesBeyondTheDot()
{
    ReduceMotion::setForTesting(false);
    QWidget window;
    // A plain white ground makes the pixel checks simple: untouched pixels have the grey value
    // 255, and whatever the ring paints is darker.
    window.setAutoFillBackground(true);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, Qt::white);
    window.setPalette(p);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(20, 20, 20, 20);
    auto* dot = new StatusDot(StatusDot::State::busy, 10);
    column->addWidget(dot, 0, Qt::AlignCenter);
    TestSupport::render(&window, {60, 60});
    // The range keeps the ring clear of both the dot and the window's edge. In a window of 60 the
    // dot covers 25 to 34 around a centre of 30; a scale of 1.5 to 1.9 gives a radius of 7.5 to
    // 9.5, so the ring's top lies between 22.5 and 20.5.
    QTRY_VERIFY(dot->ringScale() > 1.5 && dot->ringScale() < 1.9);
    // Nothing runs between reading the scale and drawing.
    const double radius = 5 * dot->ringScale();
    const QImage image = window.grab().toImage();

    // The dot keeps its 10 px in the layout while its ring is drawn outside its bounds.
    QCOMPARE(dot->size(), QSize(10, 10));
    const QPointF centre = QRectF(dot->geometry()).center();
    int darkest = 255;
    // The ring is a thin, smoothed line at a fractional height, so its darkest pixel may fall one
    // row above or below the computed one. Three rows are read and the darkest counts.
    for (int dy = -1; dy <= 1; ++dy)
        darkest = std::min(darkest, qGray(image.pixel(int(centre.x()), int(centre.y() - radius) + dy)));
    QVERIFY2(darkest < 250, qPrintable(QString::number(darkest)));
    QVERIFY(centre.y() - radius < dot->geometry().top() - 1);
    // Row 2 is far above the ring's top, so white here shows that the effect does not tint the
    // area around the ring.
    QCOMPARE(qGray(image.pixel(int(centre.x()), 2)), 255);
}

void TestStatusElements::barSegmentWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("segment");
    // 32 % of 100 would be 32, which is raised to 40. At 125 both rules give 40, and at 300 the
    // share wins with 96.
    QTest::newRow("100 px: the 40 px minimum") << 100 << 40.0;
    QTest::newRow("125 px: 32 % equals the minimum") << 125 << 40.0;
    QTest::newRow("300 px: 32 %") << 300 << 96.0;
}

void TestStatusElements::barSegmentWidth()
{
    QFETCH(int, width);
    QFETCH(double, segment);
    QCOMPARE(IndeterminateBar::segmentWidth(width), segment);
    IndeterminateBar bar;
    TestSupport::render(&bar, {width, 3});
    QCOMPARE(bar.height(), 3);
    // The static rule and the segment of a real bar are checked against the same number, so that
    // the two cannot drift apart.
    QCOMPARE(bar.segmentRect().width(), segment);
}

void TestStatusElements::barRestsAtTheLeftUnderReduceMotion()
{
    IndeterminateBar bar;
    const QImage image = TestSupport::render(&bar, {300, 3});
    QVERIFY(!bar.isAnimating());
    QCOMPARE(bar.segmentRect().left(), -18.0); // 6 % past the left end, cut by the rounded end
    const QColor accent = Palette::accent.resolve(DesignSystem::scheme(&bar));
    // The resting segment runs from -18 to 78, 96 wide, so x = 40 lies within it and x = 200 on
    // the bare track.
    QCOMPARE(image.pixelColor(40, 1).blue(), accent.blue());
    QVERIFY(image.pixelColor(200, 1) != image.pixelColor(40, 1));
}

void TestStatusElements::barSweepsWithMotion()
{
    ReduceMotion::setForTesting(false);
    IndeterminateBar bar;
    TestSupport::render(&bar, {300, 3});
    QVERIFY(bar.isAnimating());
    QTRY_VERIFY(bar.segmentRect().left() > 100);
    bar.hide();
    // No wait here: hiding the bar must stop its animation at once.
    QVERIFY(!bar.isAnimating());
}

void TestStatusElements::shimmerOnlyWhenActiveAndMotionAllowed_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<bool>("band");
    QTest::newRow("active, motion allowed") << true << false << true;
    QTest::newRow("active, reduce motion: no band") << true << true << false;
    QTest::newRow("inactive: content unchanged") << false << false << false;
}

void TestStatusElements::shimmerOnlyWhenActiveAndMotionAllowed()
{
    QFETCH(bool, active);
    QFETCH(bool, reduceMotion);
    QFETCH(bool, band);

    ReduceMotion::setForTesting(reduceMotion);
    QWidget placeholder;
    placeholder.resize(200, 100);
    placeholder.show();
    // shimmering() returns the band it placed over the widget, or null when it is inactive or
    // motion is reduced. In the null case no child may be left on the placeholder either.
    Shimmer* shimmer = shimmering(&placeholder, active);
    QCOMPARE(shimmer != nullptr, band);
    QCOMPARE(placeholder.findChildren<Shimmer*>().size(), band ? 1 : 0);
    if (!band)
        return;
    // The band covers the whole placeholder, so without this attribute it would take the clicks
    // meant for the content below.
    QVERIFY(shimmer->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(shimmer->geometry(), placeholder.rect());
    // The band moves once the window is on screen.
    QTRY_VERIFY(shimmer->isSweeping());
    QCOMPARE(shimmer->x(), -1.0);
    QTRY_VERIFY(shimmer->x() > 0.0);
    // Switching it off removes the band.
    QVERIFY(!shimmering(&placeholder, false));
    QVERIFY(placeholder.findChildren<Shimmer*>().isEmpty());
}

void TestStatusElements::shimmersShareOneClockThatRestsOutOfSight_data()
{
    QTest::addColumn<bool>("minimise");
    QTest::newRow("window hidden") << false;
    // A case of its own because a minimised window still counts as visible in Qt: a band that
    // watched only isVisible() would keep running.
    QTest::newRow("window minimised") << true;
}

void TestStatusElements::shimmersShareOneClockThatRestsOutOfSight()
{
    QFETCH(bool, minimise);
    ReduceMotion::setForTesting(false);
    QWidget window;
    window.resize(320, 120);
    // Two separate placeholders in one window, so that two bands exist at once while clockRuns()
    // reports on the single clock behind them.
    auto* first = new QWidget(&window);
    first->setGeometry(0, 0, 150, 120);
    auto* second = new QWidget(&window);
    second->setGeometry(170, 0, 150, 120);
    window.show();
    Shimmer* a = shimmering(first, true);
    Shimmer* b = shimmering(second, true);
    QVERIFY(a && b);
    QTRY_VERIFY(Shimmer::clockRuns());
    // Both bands must have left their starting position of -1.0; a running clock alone would not
    // prove that it drives both.
    QTRY_VERIFY(a->x() > -1.0 && b->x() > -1.0);

    // Out of sight nothing moves and the one clock stops.
    if (minimise)
        window.setWindowState(Qt::WindowMinimized);
    else
        window.hide();
    // Hiding or minimising may reach the bands through later events, hence the retry. Once the
    // clock rests, neither band may still report sweeping.
    QTRY_VERIFY(!Shimmer::clockRuns());
    QVERIFY(!a->isSweeping() && !b->isSweeping());

    // Back on screen the bands move again.
    if (minimise)
        window.setWindowState(Qt::WindowNoState);
    else
        window.show();
    QTRY_VERIFY(Shimmer::clockRuns());
    QTRY_VERIFY(a->isSweeping() && b->isSweeping());
}

void TestStatusElements::statusRowStaysOnOneLine()
{
    StatusRow plain(QStringLiteral("Steam"), StatusRow::State::ok);
    TestSupport::render(&plain, {200, 20});
    // No detail text was given, so its view must be hidden and leave the accessible name as the
    // label alone.
    QVERIFY(!plain.detailView()->isVisible());
    QCOMPARE(plain.accessibleName(), QStringLiteral("Steam"));

    StatusRow row(QStringLiteral("Engine mit einem sehr langen Namen"), StatusRow::State::warn,
        QStringLiteral("wird eingerichtet und braucht noch einen Moment"));
    TestSupport::render(&row, {120, 20});
    QVERIFY(row.detailView()->isVisible());
    QCOMPARE(row.labelView()->lines(), TextLabel::Lines::one);
    QCOMPARE(row.detailView()->lines(), TextLabel::Lines::one);
    // At 120 wide the label cannot fit its text. A height of exactly one line shows that it is
    // shortened, not wrapped, while the accessible name below still contains the detail.
    QCOMPARE(row.labelView()->height(), QFontMetrics(row.labelView()->font()).height());
    QVERIFY(row.accessibleName().contains(QStringLiteral("wird eingerichtet")));
    QVERIFY(StatusRow::colorOf(StatusRow::State::neutral) == Foreground::secondary);
}

void TestStatusElements::emptyStateKeepsAReadableLineLength()
{
    QString message;
    for (int i = 0; i < 12; ++i)
        message += QStringLiteral("Hier erscheinen deine Windows-Programme, sobald du eines hinzufügst. ");
    // Created without a parent and handed to the view. The mapTo() at the end of the test requires
    // the view to be among its ancestors, so the view has taken it in and deletes it with itself.
    auto* button = new QPushButton(QStringLiteral("Programm hinzufügen"));
    EmptyStateView view(QStringLiteral("square.grid.2x2"), QStringLiteral("Noch keine Programme"), message, button);
    TestSupport::render(&view, {900, 400});
    QCOMPARE(view.width(), 900);
    // The view fills the full 900, yet the message stops at 460. Twelve sentences are enough to
    // push it past three lines at that width.
    QVERIFY(view.messageLabel()->width() <= 460);
    QVERIFY(view.messageLabel()->height() > 3 * QFontMetrics(view.messageLabel()->font()).height());
    QCOMPARE(view.symbolView()->symbolName(), QStringLiteral("square.grid.2x2"));
    QCOMPARE(view.padding(), 30);
    QCOMPARE(view.radius(), 11.0);
    QVERIFY(button->mapTo(&view, QPoint(0, 0)).y() > view.messageLabel()->geometry().bottom());
}

QUILLFERN_TEST_MAIN(TestStatusElements)
#include "TestStatusElements.moc"
