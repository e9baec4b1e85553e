/*
 * Checks the motion constants, the spring and timing curves, and the two objects that play them on
 * widgets, AnimatedValue and RepeatingPhase. The curve tests are plain arithmetic on sampled
 * times, while the widget tests show windows and let the event loop run until a value arrives. All
 * share the process-wide ReduceMotion override, which is set back to motion on before each test,
 * so a test may leave it changed.
 */
#include "platform/Defaults.h"
#include "platform/ReduceMotion.h"
#include "support/TestMain.h"
#include "ui/design/AnimatedValue.h"
#include "ui/design/Motion.h"
#include "ui/design/RepeatingPhase.h"

#include <QSignalSpy>
#include <QWidget>

class TestMotion : public QObject
{
    Q_OBJECT

private slots:
    // Qt calls this before each test function and each data row, so an override set by one test
    // does not reach the next.
    void init() { ReduceMotion::setForTesting(false); }
    void cleanupTestCase() { ReduceMotion::setForTesting(true); }

    void designAnimations();
    void springCurves_data();
    void springCurves();
    void timingCurves();
    void calmAnimationIsNoneUnderReduceMotion();
    void storedSettingTurnsReduceMotionOn();
    void valueAnimatesToItsTarget();
    void valueJumpsUnderReduceMotionOrOffScreen_data();
    void valueJumpsUnderReduceMotionOrOffScreen();
    void repeatingPhaseRunsOnlyOnScreenAndWithMotion();
    void repeatingPhaseHoldsWhileItsWindowIsMinimised();
    void reversingPhaseRunsBack();
};

void TestMotion::designAnimations()
{
    QCOMPARE(Motion::quick.kind, Motion::Animation::Kind::easeOut);
    QCOMPARE(Motion::quick.seconds(), 0.16);
    QCOMPARE(Motion::smooth.kind, Motion::Animation::Kind::spring);
    QCOMPARE(Motion::smooth.spring.response, 0.28);
    QCOMPARE(Motion::smooth.spring.dampingFraction, 1.0);
    QCOMPARE(Motion::hover.spring.response, 0.19);
    QCOMPARE(Motion::hover.spring.dampingFraction, 1.0);
    QCOMPARE(Motion::appear.spring.response, 0.34);
    QCOMPARE(Motion::appear.spring.dampingFraction, 0.94);
    QCOMPARE(Motion::appear.spring.blendDuration, 0.0);
}

void TestMotion::springCurves_data()
{
    QTest::addColumn<double>("response");
    QTest::addColumn<double>("damping");
    QTest::addColumn<bool>("overshoots");

    QTest::newRow("smooth (critically damped) never overshoots") << 0.28 << 1.0 << false;
    QTest::newRow("hover never overshoots") << 0.19 << 1.0 << false;
    QTest::newRow("appear (0.94) overshoots a little") << 0.34 << 0.94 << true;
    QTest::newRow("a softer spring overshoots more") << 0.34 << 0.5 << true;
}

void TestMotion::springCurves()
{
    QFETCH(double, response);
    QFETCH(double, damping);
    QFETCH(bool, overshoots);

    const Motion::Spring spring {response, damping, 0};
    // QCOMPARE takes doubles by relative difference, so against 0.0 it passes only for an exact
    // zero: the curve may not start with a rounding residue.
    QCOMPARE(spring.value(0), 0.0);
    double highest = 0, previous = 0;
    bool monotonic = true;
    for (double t = 0.001; t < 3.0; t += 0.001) {
        const double v = spring.value(t);
        highest = std::max(highest, v);
        // Close to the target neighbouring samples differ by less than rounding error, so a dip of
        // up to 1e-12 does not count as running back.
        monotonic = monotonic && v >= previous - 1e-12;
        previous = v;
    }
    if (overshoots) {
        QVERIFY(highest > 1.0);
        // A damped spring peaks at 1 + exp(-pi * d / sqrt(1 - d * d)). For d = 0.94 that is about
        // 1.00017, inside the 1.001 limit; for d = 0.5 it is about 1.16, so the softer row is left
        // out here.
        if (damping >= 0.9)
            QVERIFY2(highest < 1.001, qPrintable(QString::number(highest, 'g', 10)));
    } else {
        QVERIFY(highest <= 1.0);
        QVERIFY(monotonic);
    }
    // Settled: within 0.1 % of the target from its settling time on.
    const double settled = spring.settlingTime();
    // Ties the settling time to the response: for 0.28 it has to lie between 0.07 and 1.12
    // seconds.
    QVERIFY(settled > response / 4 && settled < response * 4);
    for (double t = settled; t < settled + 1.0; t += 0.01)
        QVERIFY(std::abs(1.0 - spring.value(t)) <= 0.001);
    const Motion::Animation animation = Motion::Animation::springy(response, damping);
    QCOMPARE(animation.seconds(), settled);
    // At its settling time the bare spring may still be 0.001 off, far more than QCOMPARE lets
    // pass, so progress() has to land on the target itself at the end.
    QCOMPARE(animation.progress(animation.seconds()), 1.0);
}

void TestMotion::timingCurves()
{
    const Motion::Animation out = Motion::Animation::easeOut(1.0);
    const Motion::Animation inOut = Motion::Animation::easeInOut(1.0);
    QCOMPARE(out.progress(0), 0.0);
    QCOMPARE(out.progress(1), 1.0);
    QVERIFY(out.progress(0.5) > 0.6); // ease-out is ahead of time
    QVERIFY(inOut.progress(0.25) < 0.25);
    QVERIFY(std::abs(inOut.progress(0.5) - 0.5) < 0.01);
    QVERIFY(inOut.progress(0.75) > 0.75);
    // The argument is elapsed seconds, not a fraction of the duration: 0.5 s of 2 s gives 0.25.
    QCOMPARE(Motion::Animation::linear(2).progress(0.5), 0.25);
}

void TestMotion::calmAnimationIsNoneUnderReduceMotion()
{
    QVERIFY(Motion::calmAnimation(Motion::smooth).has_value());
    ReduceMotion::setForTesting(true);
    QVERIFY(!Motion::calmAnimation(Motion::smooth).has_value());
    QVERIFY(!Motion::calmAnimation(Motion::quick).has_value());
    // Read afresh every time: turning it off animates the next change again.
    ReduceMotion::setForTesting(false);
    QCOMPARE(Motion::calmAnimation(Motion::appear)->spring.dampingFraction, 0.94);
}

void TestMotion::storedSettingTurnsReduceMotionOn()
{
    // Without an override isOn() goes by the stored setting, which the next lines switch on and
    // off. The key is removed at the end because the store is shared by the whole process.
    ReduceMotion::setForTesting(std::nullopt);
    QVERIFY(!ReduceMotion::isOn()); // no desktop setting in the test's session
    Defaults::shared().setBool(QStringLiteral("ui.reduceMotion"), true);
    QVERIFY(ReduceMotion::isOn());
    Defaults::shared().setBool(QStringLiteral("ui.reduceMotion"), false);
    QVERIFY(!ReduceMotion::isOn());
    Defaults::shared().remove(QStringLiteral("ui.reduceMotion"));
}

void TestMotion::valueAnimatesToItsTarget()
{
    QWidget owner;
    owner.show();
    AnimatedValue value(&owner, 0.0);
    QSignalSpy changes(&value, &AnimatedValue::changed);
    // The owner is already shown here; with a hidden owner the value would jump and isAnimating()
    // would be false on the next line.
    value.animateTo(1.0, Motion::smooth);
    QVERIFY(value.isAnimating());
    QCOMPARE(value.target(), 1.0);
    QTRY_COMPARE(value.value(), 1.0);
    QVERIFY(!value.isAnimating());
    // Several frames on the way, each between start and target (the smooth spring never overshoots).
    QVERIFY(changes.size() > 2);
    for (const QList<QVariant>& change : changes)
        QVERIFY(change.at(0).toDouble() > 0.0 && change.at(0).toDouble() <= 1.0);
}

void TestMotion::valueJumpsUnderReduceMotionOrOffScreen_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<bool>("shown");
    // Each row has just one reason to jump: the first is on screen but reduces motion, the second
    // allows motion but is hidden.
    QTest::newRow("reduce motion on") << true << true;
    QTest::newRow("owner not on screen") << false << false;
}

void TestMotion::valueJumpsUnderReduceMotionOrOffScreen()
{
    QFETCH(bool, reduceMotion);
    QFETCH(bool, shown);

    ReduceMotion::setForTesting(reduceMotion);
    QWidget owner;
    if (shown)
        owner.show();
    AnimatedValue value(&owner, 0.0);
    QSignalSpy changes(&value, &AnimatedValue::changed);
    value.animateTo(0.7, Motion::appear);
    QCOMPARE(value.value(), 0.7);
    QVERIFY(!value.isAnimating());
    // A jump is still announced, and exactly once, so listeners need no separate path for it.
    QCOMPARE(changes.size(), 1);
}

void TestMotion::repeatingPhaseRunsOnlyOnScreenAndWithMotion()
{
    QWidget owner;
    RepeatingPhase phase(&owner, 0.3, Motion::Animation::Kind::linear);
    QVERIFY(!phase.isRunning());
    owner.show();
    QVERIFY(phase.isRunning());
    QTRY_VERIFY(phase.phase() > 0.0);
    owner.hide();
    QVERIFY(!phase.isRunning());

    // Reduce motion at the moment it comes on screen: a still frame at the start.
    ReduceMotion::setForTesting(true);
    owner.show();
    QVERIFY(!phase.isRunning());
    // The phase had moved above 0 before the owner was hidden, so the exact zero shows that it was
    // put back and not merely stopped.
    QCOMPARE(phase.phase(), 0.0);

    // Not wanted (a dot that is not busy): never runs.
    ReduceMotion::setForTesting(false);
    phase.setWanted(false);
    // Hiding and showing again gives the phase a new occasion to start. setWanted(true) below then
    // starts it at once, with no further show.
    owner.hide();
    owner.show();
    QVERIFY(!phase.isRunning());
    phase.setWanted(true);
    QVERIFY(phase.isRunning());
}

void TestMotion::repeatingPhaseHoldsWhileItsWindowIsMinimised()
{
    ReduceMotion::setForTesting(false);
    QWidget window;
    // The owner is a child, so the phase has to follow the state of the window around it. The
    // phase is declared after the window and so is destroyed before the window deletes its owner.
    auto* owner = new QWidget(&window);
    RepeatingPhase phase(owner, 0.3, Motion::Animation::Kind::linear);
    window.show();
    QVERIFY(phase.isRunning());
    window.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!phase.isRunning());
    const double held = phase.phase();
    window.setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(phase.isRunning());
    // Compared for a difference and not for growth, because a repeating phase may already have
    // wrapped to a lower value.
    QTRY_VERIFY(phase.phase() != held);
}

void TestMotion::reversingPhaseRunsBack()
{
    QWidget owner;
    RepeatingPhase phase(&owner, 0.15, Motion::Animation::Kind::easeInOut, true);
    owner.show();
    QTRY_VERIFY(phase.phase() > 0.9);
    QTRY_VERIFY(phase.phase() < 0.1);
}

QUILLFERN_TEST_MAIN(TestMotion)
#include "TestMotion.moc"
