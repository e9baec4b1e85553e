/*
 * Checks how a refresh rate becomes a ladder of frame caps, how a wanted cap is fitted to it, and
 * how the GPU load of a session moves the cap for the next one. The governor's functions are
 * compared as plain results, while the policy is one shared object that needs begin, then observe,
 * then end. Ending a session writes the learned ceiling, its reason and a session count to the
 * defaults store, and the static readers take them from there. A test that leaves a session open
 * would disturb the next one, because the policy object outlives each test.
 */
#include "planning/FrameGovernor.h"
#include "planning/FramePolicy.h"
#include "planning/TranslationPlanner.h"
#include "platform/Defaults.h"
#include "support/TestMain.h"

// The ladder of even frame caps, snapping to it, the frame target of a plan and the learned
// ceiling.
class TestFrameGovernor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void ladder_data();
    void ladder();
    void snapping_data();
    void snapping();
    void neighbours();
    void target_data();
    void target();
    void ceiling_data();
    void ceiling();
    void liveTendency();
    void storedCeiling();
};

using Ladder = QList<int>;
const QString game = QStringLiteral("526870");

void TestFrameGovernor::init()
{
    // The ceiling rows expect exactly 0 or 1 stored sessions, which holds only if each row starts
    // with an empty store.
    TestSupport::PrivateHome::reset();
}

void TestFrameGovernor::ladder_data()
{
    QTest::addColumn<std::optional<int>>("hz");
    QTest::addColumn<Ladder>("ladder");
    // Rungs are the rate divided by whole numbers, as long as the result is whole and not too low.
    // 60 / 3 = 20 is left out here, while 120 / 5 = 24 is kept in the next row. For 144 Hz, 144 /
    // 5 is not whole and is skipped.
    QTest::newRow("60 Hz") << std::optional(60) << Ladder {30, 60};
    QTest::newRow("120 Hz") << std::optional(120) << Ladder {24, 30, 40, 60, 120};
    QTest::newRow("144 Hz") << std::optional(144) << Ladder {24, 36, 48, 72, 144};
    // A rate of 0 is treated like an unknown one and gets the default ladder, which the next row
    // spells out.
    QTest::newRow("0 Hz") << std::optional(0) << FrameGovernor::defaultLadder;
    QTest::newRow("unknown") << std::optional<int>() << Ladder {30, 40, 45, 60, 90, 120};
    // Here even the rate itself lies below the lowest allowed rung. The result is an empty ladder,
    // not the default one, so callers must cope with a ladder without rungs.
    QTest::newRow("20 Hz is empty") << std::optional(20) << Ladder {};
}

void TestFrameGovernor::ladder()
{
    QFETCH(std::optional<int>, hz);
    QFETCH(Ladder, ladder);
    QCOMPARE(FrameGovernor::harmonicLadder(hz), ladder);
}

void TestFrameGovernor::snapping_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<std::optional<int>>("hz");
    QTest::addColumn<FrameGovernor::Harmonic>("expected");
    // 27 is 3 away from both 24 and 30, and the tie goes down.
    QTest::newRow("27 at 120 Hz: tie, the lower rung")
        << 27 << std::optional(120) << FrameGovernor::Harmonic {24, true};
    // The nearest rung is 5 away, which is too far, so the wanted value stays as it is.
    QTest::newRow("35 at 60 Hz: 30 is too far") << 35 << std::optional(60) << FrameGovernor::Harmonic {35, false};
    QTest::newRow("58 at 120 Hz") << 58 << std::optional(120) << FrameGovernor::Harmonic {60, true};
    // The flag says that the value was changed, not that it lies on the ladder: 60 is a rung and
    // still gives false.
    QTest::newRow("60 at 120 Hz stays, not snapped") << 60 << std::optional(120) << FrameGovernor::Harmonic {60, false};
    QTest::newRow("50 at 120 Hz stays") << 50 << std::optional(120) << FrameGovernor::Harmonic {50, false};
    // The default ladder contains 60, but without a known rate nothing is snapped to it.
    QTest::newRow("unknown rate") << 58 << std::optional<int>() << FrameGovernor::Harmonic {58, false};
    QTest::newRow("empty ladder") << 20 << std::optional(20) << FrameGovernor::Harmonic {20, false};
    QTest::newRow("no cap") << 0 << std::optional(120) << FrameGovernor::Harmonic {0, false};
}

void TestFrameGovernor::snapping()
{
    QFETCH(int, fps);
    QFETCH(std::optional<int>, hz);
    QFETCH(FrameGovernor::Harmonic, expected);
    QCOMPARE(FrameGovernor::harmonic(fps, hz), expected);
}

void TestFrameGovernor::neighbours()
{
    using N = FrameGovernor::Neighbours;
    QCOMPARE(FrameGovernor::neighbours(50, 120), (N {40, 60}));
    // A rung is not its own neighbour, so 60 gives the rungs on both sides of it.
    QCOMPARE(FrameGovernor::neighbours(60, 120), (N {40, 120}));
    // Past either end of the ladder the missing side is empty. With an unknown rate the default
    // ladder is used, so 20 has only 30 above it.
    QCOMPARE(FrameGovernor::neighbours(200, 120), (N {120, std::nullopt}));
    QCOMPARE(FrameGovernor::neighbours(20, std::nullopt), (N {std::nullopt, 30}));
}

void TestFrameGovernor::target_data()
{
    QTest::addColumn<std::optional<int>>("manual");
    QTest::addColumn<PowerMode>("mode");
    QTest::addColumn<std::optional<int>>("ceiling");
    QTest::addColumn<std::optional<int>>("hz");
    QTest::addColumn<FrameTarget>("expected");

    const std::optional<int> none;
    // A manual 0 is a choice and differs from no manual value at all: it beats the efficiency
    // mode's own cap.
    QTest::newRow("manual 0 means no cap even in efficiency")
        << std::optional(0) << PowerMode::efficiency << none << std::optional(120)
        << FrameTarget {0, "Ohne Bildratendeckel, wie eingestellt.", false};
    // The last member tells whether the final cap divides the refresh rate evenly. The text still
    // names the 58 that was asked for.
    QTest::newRow("manual 58 snaps to 60")
        << std::optional(58) << PowerMode::automatic << none << std::optional(120)
        << FrameTarget {60,
               "Auf 60 Bilder/s gerastet — ein Teiler der 120 Hz deines Bildschirms und deshalb "
               "gleichmäßiger als 58.",
               true};
    // The learned ceiling of 30 is given on purpose: a manual cap wins over it. 50 is too far from
    // 40 and 60 to snap, so it is kept and both rungs go into the hint.
    QTest::newRow("manual 50 at 120 Hz names both neighbours")
        << std::optional(50) << PowerMode::automatic << std::optional(30) << std::optional(120)
        << FrameTarget {50,
               "Deckel auf 50 Bilder/s, wie eingestellt. Hinweis: 50 geht in 120 Hz nicht glatt auf, "
               "deshalb werden manche Bilder länger gezeigt als andere. Gleichmäßig wäre 40 oder 60.",
               false};
    QTest::newRow("manual 200 at 120 Hz names the rung below")
        << std::optional(200) << PowerMode::automatic << none << std::optional(120)
        << FrameTarget {200,
               "Deckel auf 200 Bilder/s, wie eingestellt. Hinweis: 200 geht in 120 Hz nicht glatt auf, "
               "deshalb werden manche Bilder länger gezeigt als andere. Gleichmäßig wäre 120.",
               false};
    QTest::newRow("manual 40 at 120 Hz is even")
        << std::optional(40) << PowerMode::automatic << none << std::optional(120)
        << FrameTarget {40, "Deckel auf 40 Bilder/s, wie eingestellt.", true};
    QTest::newRow("manual cap without a known rate")
        << std::optional(50) << PowerMode::automatic << none << none
        << FrameTarget {50, "Deckel auf 50 Bilder/s, wie eingestellt.", false};
    QTest::newRow("full power ignores the learned ceiling")
        << none << PowerMode::maximum << std::optional(40) << std::optional(120)
        << FrameTarget {0, "Volle Leistung, keine Begrenzung", false};
    QTest::newRow("learned ceiling below the tuning cap")
        << none << PowerMode::balanced << std::optional(40) << std::optional(120)
        << FrameTarget {40,
               "Deckel auf 40 Bilder/s — Quillfern hat in früheren Sitzungen gemessen, dass dieses Spiel "
               "bei mehr als 40 Bildern/s in die Grafikgrenze läuft.",
               true};
    // The ceiling 50 snaps to 48, a rung of 144 Hz. The text needs both numbers: 48 as the cap and
    // 50 as the measured value.
    QTest::newRow("learned ceiling snapped") << none << PowerMode::balanced << std::optional(50) << std::optional(144)
                                             << FrameTarget {48,
                                                    "Deckel auf 48 Bilder/s — Quillfern hat in früheren "
                                                    "Sitzungen gemessen, dass dieses Spiel bei mehr als 50 "
                                                    "Bildern/s in die Grafikgrenze läuft.",
                                                    true};
    // 24 is a rung at 120 Hz, but as a learned ceiling it is too low to be used, and the mode's
    // own cap of 60 applies.
    QTest::newRow("learned ceiling of 24 is ignored")
        << none << PowerMode::balanced << std::optional(24) << std::optional(120)
        << FrameTarget {60, "Gedeckelt auf 60 Bilder/s", true};
    // A ceiling matters only below the mode's cap. At the same value the ordinary text must stay.
    QTest::newRow("learned ceiling equal to the cap is ignored")
        << none << PowerMode::balanced << std::optional(60) << std::optional(120)
        << FrameTarget {60, "Gedeckelt auf 60 Bilder/s", true};
    // 45 stands on the default ladder, but evenness can't be claimed for a screen whose rate is
    // unknown.
    QTest::newRow("tuning cap without a rate is not harmonic") << none << PowerMode::efficiency << none << none
                                                               << FrameTarget {45,
                                                                      "Sparsam: 45 Bilder/s, kleinerer "
                                                                      "Texturspeicher",
                                                                      false};
}

void TestFrameGovernor::target()
{
    QFETCH(std::optional<int>, manual);
    QFETCH(PowerMode, mode);
    QFETCH(std::optional<int>, ceiling);
    QFETCH(std::optional<int>, hz);
    QFETCH(FrameTarget, expected);

    TranslationPlanner::Context context;
    context.manualFPSCap = manual;
    context.powerMode = mode;
    context.learnedCeiling = ceiling;
    context.displayHz = hz;
    context.texturePoolPercent = 28;
    QCOMPARE(FrameGovernor::target(context), expected);
}

void TestFrameGovernor::ceiling_data()
{
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("saturated");
    QTest::addColumn<int>("comfortable");
    QTest::addColumn<std::optional<int>>("hz");
    QTest::addColumn<std::optional<int>>("ceiling");
    QTest::addColumn<QString>("reason");

    const std::optional<int> none;
    QTest::newRow("30 % saturated at 60 moves down to 40")
        << 60 << 100 << 30 << 0 << std::optional(120) << std::optional(40) << "in 30 % der Zeit an der Grafikgrenze";
    // In floating point 0.29 * 100 comes out just under 29, so cutting off the decimals would give
    // 28 in the text.
    QTest::newRow("29 of 100 reads 29 %")
        << 60 << 100 << 29 << 0 << std::optional(120) << std::optional(40) << "in 29 % der Zeit an der Grafikgrenze";
    // 26 of 50 samples show room, a little over half, and the cap goes one rung up from 40 to 60.
    QTest::newRow("comfortable moves up") << 40 << 50 << 0 << 26 << std::optional(120) << std::optional(60)
                                          << "durchgehend Reserven auf der Grafikeinheit";
    QTest::newRow("top rung with room stays") << 120 << 100 << 0 << 60 << std::optional(120) << none << "";
    // 30 % saturation asks for a lower rung, but 24 is the lowest. The check for room still has to
    // run, and with 60 of 100 samples it raises the cap to 30.
    QTest::newRow("saturated at the lowest rung falls through to room")
        << 24 << 100 << 30 << 60 << std::optional(120) << std::optional(30)
        << "durchgehend Reserven auf der Grafikeinheit";
    // All 44 samples are saturated, so only the small number of samples can be what prevents
    // learning.
    QTest::newRow("44 samples learn nothing") << 60 << 44 << 44 << 0 << std::optional(120) << none << "";
    QTest::newRow("no cap learns nothing") << 0 << 100 << 100 << 0 << std::optional(120) << none << "";
    QTest::newRow("cap off the ladder learns nothing") << 50 << 100 << 100 << 0 << std::optional(120) << none << "";
    // 48 is a rung at 144 Hz but not at 120 Hz. The rate passed when the session ends decides, and
    // the rung below is 36.
    QTest::newRow("display changed: the ladder at the end counts")
        << 48 << 100 << 50 << 0 << std::optional(144) << std::optional(36) << "in 50 % der Zeit an der Grafikgrenze";
    // Both limits are exclusive: 20 % saturated does not lower the cap, and exactly half with room
    // does not raise it.
    QTest::newRow("exactly 20 % is not too often") << 60 << 100 << 20 << 50 << std::optional(120) << none << "";
}

void TestFrameGovernor::ceiling()
{
    QFETCH(int, cap);
    QFETCH(int, samples);
    QFETCH(int, saturated);
    QFETCH(int, comfortable);
    QFETCH(std::optional<int>, hz);
    QFETCH(std::optional<int>, ceiling);
    QFETCH(QString, reason);

    FramePolicy& policy = FramePolicy::shared();
    policy.begin(game, cap);
    // Saturated samples come first at 99 %, then the comfortable ones at 50 %; the rest get 90 %,
    // which counts as neither. For 100, 30 and 0 that means 30 samples at 99 and 70 at 90.
    for (int i = 0; i < samples; ++i)
        policy.observe(i < saturated ? 99.0 : i < saturated + comfortable ? 50.0 : 90.0);
    policy.end(hz);
    QVERIFY(!policy.isObserving());
    QCOMPARE(FramePolicy::ceiling(game), ceiling);
    QCOMPARE(FramePolicy::reason(game).value_or(QString()), reason);
    // Only a session that changes the ceiling is counted; one that learns nothing leaves the count
    // at 0.
    QCOMPARE(FramePolicy::sessions(game), ceiling ? 1 : 0);
}

void TestFrameGovernor::liveTendency()
{
    FramePolicy& policy = FramePolicy::shared();
    QVERIFY(!policy.liveTendency());
    policy.observe(99); // nothing observed yet: ignored
    policy.begin(game, 60);
    // The sample offered before the session must not be carried into it.
    QCOMPARE(policy.samples(), 0);
    // Nine samples are too few for a tendency; the tenth brings it.
    for (int i = 0; i < 9; ++i)
        policy.observe(99);
    QVERIFY(!policy.liveTendency());
    policy.observe(99);
    QCOMPARE(policy.liveTendency(),
        QStringLiteral("Grafikgrenze erreicht — Quillfern senkt den Deckel beim nächsten Start"));
    // A new begin drops the earlier samples without an end in between. If the ten at 99 % stayed,
    // half of all samples would be saturated and the text would announce a lower cap.
    policy.begin(game, 60);
    for (int i = 0; i < 10; ++i)
        policy.observe(i < 6 ? 81.9 : 82.0);
    QCOMPARE(
        policy.liveTendency(), QStringLiteral("Reserven vorhanden — Quillfern hebt den Deckel beim nächsten Start"));
    // 90 % is neither saturated nor room, so the cap is reported as fitting.
    policy.begin(game, 60);
    for (int i = 0; i < 10; ++i)
        policy.observe(90);
    QCOMPARE(policy.liveTendency(), QStringLiteral("Deckel passt zu diesem Spiel"));
    policy.end(120);
    QVERIFY(!policy.liveTendency());
}

void TestFrameGovernor::storedCeiling()
{
    // A stored 0 counts as no ceiling, and the text "60" below is not converted to a number.
    Defaults::shared().setInteger(QStringLiteral("policy.%1.ceiling").arg(game), 0);
    QVERIFY(!FramePolicy::ceiling(game));
    Defaults::shared().setString(QStringLiteral("policy.%1.ceiling").arg(game), QStringLiteral("60"));
    QVERIFY(!FramePolicy::ceiling(game));

    // Two sessions in a row: the count grows with each change.
    for (int session = 0; session < 2; ++session) {
        // The first session runs at 60 and learns 40; the second starts from that 40 and learns
        // 30. Fifty samples each are enough to learn from.
        FramePolicy::shared().begin(game, session == 0 ? 60 : 40);
        for (int i = 0; i < 50; ++i)
            FramePolicy::shared().observe(100);
        FramePolicy::shared().end(120);
    }
    QCOMPARE(FramePolicy::ceiling(game), 30);
    QCOMPARE(FramePolicy::sessions(game), 2);

    // Forgetting must clear ceiling, reason and count together, or an old reason would stand
    // without its ceiling.
    FramePolicy::forget(game);
    QVERIFY(!FramePolicy::ceiling(game));
    QVERIFY(!FramePolicy::reason(game));
    QCOMPARE(FramePolicy::sessions(game), 0);
}

QUILLFERN_TEST_MAIN(TestFrameGovernor)
#include "TestFrameGovernor.moc"
