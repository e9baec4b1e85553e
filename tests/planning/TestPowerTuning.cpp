/*
 * Checks PowerTuning::resolve, which turns a power mode, a power snapshot, the display rate and a
 * texture share into a frame cap, a texture share and a German reason. The first rows fix the cap
 * each mode picks from the rates that suit the display. The later rows change one circumstance at
 * a time, such as power saving, heat or a low battery, to show which of them overrides the mode
 * and in what order. The reason tells which rule decided, even where the numbers are equal.
 */
#include "planning/PowerState.h"
#include "planning/PowerTuning.h"
#include "support/TestMain.h"

class TestPowerTuning : public QObject
{
    Q_OBJECT

private slots:
    void resolve_data();
    void resolve();
};

using Source = PowerState::Source;

void TestPowerTuning::resolve_data()
{
    QTest::addColumn<PowerMode>("mode");
    QTest::addColumn<PowerState>("state");
    // An empty optional stands for an unknown display rate and selects the fixed third ladder.
    QTest::addColumn<std::optional<int>>("hz");
    QTest::addColumn<int>("memoryPercent");
    QTest::addColumn<PowerTuning>("expected");

    // The default snapshot already means adapter, nominal heat and no power saving, so nothing
    // overrides the mode.
    const PowerState mains {};
    const auto battery = [](std::optional<int> percent) {
        return PowerState {Source::battery, percent, false, false, ThermalState::nominal};
    };
    const std::optional<int> none;
    const QString full = QStringLiteral("Volle Leistung, keine Begrenzung");
    const auto capped = [](int cap) { return QStringLiteral("Gedeckelt auf %1 Bilder/s").arg(cap); };
    const auto saving
        = [](int cap) { return QStringLiteral("Sparsam: %1 Bilder/s, kleinerer Texturspeicher").arg(cap); };

    // The three ladders: 120 Hz (24 30 40 60 120), 144 Hz (24 36 48 72 144), unknown (30 40 45 60 90 120).
    QTest::newRow("automatic on mains at 120 Hz: full power")
        << PowerMode::automatic << mains << std::optional(120) << 28 << PowerTuning {0, true, 28, full};
    // The rungs are whole fractions of the rate: 120 / 2 = 60, 120 / 3 = 40. The balanced rows fit
    // one rule, the highest rung up to 90 on mains and up to 60 on battery.
    QTest::newRow("balanced on mains at 120 Hz")
        << PowerMode::balanced << mains << std::optional(120) << 28 << PowerTuning {60, true, 28, capped(60)};
    QTest::newRow("balanced on battery at 120 Hz")
        << PowerMode::balanced << battery(80) << std::optional(120) << 28 << PowerTuning {60, true, 28, capped(60)};
    // Efficiency takes the highest rung up to 45, here 40, and lowers the texture share by 10,
    // from 28 to 18.
    QTest::newRow("efficiency at 120 Hz")
        << PowerMode::efficiency << mains << std::optional(120) << 28 << PowerTuning {40, true, 18, saving(40)};
    QTest::newRow("balanced on mains at 144 Hz")
        << PowerMode::balanced << mains << std::optional(144) << 25 << PowerTuning {72, true, 25, capped(72)};
    // The supply matters here: 72 lies above the battery limit of 60, so the next rung, 144 / 3 =
    // 48, is taken.
    QTest::newRow("balanced on battery at 144 Hz")
        << PowerMode::balanced << battery(90) << std::optional(144) << 25 << PowerTuning {48, true, 25, capped(48)};
    QTest::newRow("efficiency at 144 Hz")
        << PowerMode::efficiency << mains << std::optional(144) << 25 << PowerTuning {36, true, 15, saving(36)};
    QTest::newRow("balanced on mains, unknown rate")
        << PowerMode::balanced << mains << none << 20 << PowerTuning {90, true, 20, capped(90)};
    QTest::newRow("balanced on battery, unknown rate")
        << PowerMode::balanced << battery(90) << none << 20 << PowerTuning {60, true, 20, capped(60)};
    QTest::newRow("efficiency, unknown rate")
        << PowerMode::efficiency << mains << none << 35 << PowerTuning {45, true, 25, saving(45)};
    // No fraction of 20 reaches the lowest rung of 24, so the ladder is empty and the limit of 45
    // itself becomes the cap. The texture share is already at its floor of 15.
    QTest::newRow("efficiency at 20 Hz: empty ladder gives 45")
        << PowerMode::efficiency << mains << std::optional(20) << 15 << PowerTuning {45, true, 15, saving(45)};
    // 127 is prime, so its only rung is 127 itself. It exceeds the battery limit of 60, but is
    // still taken as the smallest there is.
    QTest::newRow("balanced at 127 Hz: every rung higher, the smallest")
        << PowerMode::balanced << battery(90) << std::optional(127) << 20 << PowerTuning {127, true, 20, capped(127)};

    // Automatic on battery: above 60 % balanced, else efficiency.
    QTest::newRow("automatic on battery at 61 %")
        << PowerMode::automatic << battery(61) << std::optional(120) << 28 << PowerTuning {60, true, 28, capped(60)};
    // The bound is exclusive: 60 % already saves, with the same result as efficiency chosen by
    // hand.
    QTest::newRow("automatic on battery at 60 %")
        << PowerMode::automatic << battery(60) << std::optional(120) << 28 << PowerTuning {40, true, 18, saving(40)};
    // An unknown charge is treated like a low one.
    QTest::newRow("automatic on battery without a percent")
        << PowerMode::automatic << battery(none) << std::optional(120) << 28 << PowerTuning {40, true, 18, saving(40)};

    // Overrides, in order.
    PowerState lowPower = mains;
    // Power saving beats even maximum. Cap and texture share are those of efficiency at 120 Hz;
    // just the reason differs.
    lowPower.lowPowerMode = true;
    QTest::newRow("maximum with power saving on") << PowerMode::maximum << lowPower << std::optional(120) << 28
                                                  << PowerTuning {40, true, 18, "Stromsparmodus von macOS ist aktiv"};
    PowerState critical = mains;
    critical.thermal = ThermalState::critical;
    QTest::newRow("critical heat") << PowerMode::balanced << critical << std::optional(120) << 28
                                   << PowerTuning {40, true, 18, "Gerät ist zu heiß — Leistung wird zurückgenommen"};
    PowerState serious = mains;
    // Serious heat brings maximum down to the balanced cap of 60 but leaves the texture share at
    // 28, unlike critical heat, which also shrinks it to 18.
    serious.thermal = ThermalState::serious;
    QTest::newRow("maximum while warm") << PowerMode::maximum << serious << std::optional(120) << 28
                                        << PowerTuning {60, true, 28, "Gerät wird warm — Bildrate wird gedeckelt"};
    // Balanced is capped already, so the heat changes nothing and must not claim the reason.
    QTest::newRow("balanced while warm keeps its own reason")
        << PowerMode::balanced << serious << std::optional(120) << 28 << PowerTuning {60, true, 28, capped(60)};
    // Warmth does not end the checks for a balanced mode: the low battery behind it still lowers
    // the cap from 60 to 40.
    PowerState warmLowBattery = battery(15);
    warmLowBattery.thermal = ThermalState::serious;
    QTest::newRow("warm, balanced and 15 % goes on to the battery test")
        << PowerMode::balanced << warmLowBattery << std::optional(120) << 28
        << PowerTuning {40, true, 18, "Akku unter 20 %"};
    QTest::newRow("balanced on battery at 15 %") << PowerMode::balanced << battery(15) << std::optional(120) << 28
                                                 << PowerTuning {40, true, 18, "Akku unter 20 %"};
    // 20 itself still counts as low; 21 in the next row no longer does.
    QTest::newRow("balanced on battery at 20 %") << PowerMode::balanced << battery(20) << std::optional(120) << 28
                                                 << PowerTuning {40, true, 18, "Akku unter 20 %"};
    QTest::newRow("balanced on battery at 21 %")
        << PowerMode::balanced << battery(21) << std::optional(120) << 28 << PowerTuning {60, true, 28, capped(60)};
    QTest::newRow("efficiency at 15 % keeps its reason")
        << PowerMode::efficiency << battery(15) << std::optional(120) << 28 << PowerTuning {40, true, 18, saving(40)};
    // The charge matters only while the battery is the source. A cap of 0 means no limit.
    PowerState lowOnMains {Source::ac, 10, true, false, ThermalState::nominal};
    QTest::newRow("10 % while charging on mains is no battery case")
        << PowerMode::maximum << lowOnMains << std::optional(120) << 28 << PowerTuning {0, true, 28, full};
    // 20 - 10 would be 10, which the floor raises to 15. The cap is 60 / 2 = 30.
    QTest::newRow("texture share 20 drops only to 15")
        << PowerMode::efficiency << mains << std::optional(60) << 20 << PowerTuning {30, true, 15, saving(30)};
}

void TestPowerTuning::resolve()
{
    QFETCH(PowerMode, mode);
    QFETCH(PowerState, state);
    QFETCH(std::optional<int>, hz);
    QFETCH(int, memoryPercent);
    QFETCH(PowerTuning, expected);
    const PowerTuning tuning = PowerTuning::resolve(mode, state, hz, memoryPercent);
    // The reason comes first because it names the rule that fired, which tells more about a failed
    // row than a wrong number.
    QCOMPARE(tuning.reason, expected.reason);
    QCOMPARE(tuning.fpsCap, expected.fpsCap);
    QCOMPARE(tuning.texturePoolPercent, expected.texturePoolPercent);
    QVERIFY(tuning.metalFX);
}

QUILLFERN_TEST_MAIN(TestPowerTuning)
#include "TestPowerTuning.moc"
