/*
 * Feeds hand-made supply descriptions, controller properties and kernel files into PowerState and
 * PowerMetrics and compares the snapshot, its German summary and the watt figures with fixed
 * expectations. Three tests are table-driven: a _data slot fills rows and its partner fetches them
 * by column name, so names and types must agree in both. The last two instead point SystemRoot at
 * a temporary directory and let the real readers run. That redirection outlives the call that sets
 * it, so each of them clears it again.
 */
#include "planning/PowerMetrics.h"
#include "planning/PowerState.h"
#include "platform/SystemRoot.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

// The power snapshot and the power readings, from the descriptions and properties the readers
// hand over, and once end to end from a laptop's kernel files.
class TestPowerState : public QObject
{
    Q_OBJECT

private slots:
    void fromSources_data();
    void fromSources();
    void summary_data();
    void summary();
    void readings_data();
    void readings();
    void laptopOnBattery();
    void machineWithoutBattery();
};

using Map = QVariantMap;
using Source = PowerState::Source;

namespace {

// An invalid QVariant leaves its key out, so a row can tell a missing property from one of the
// wrong type.
Map battery(QVariant current, QVariant maximum, QVariant charging)
{
    Map d {{"Type", "InternalBattery"}};
    if (current.isValid())
        d.insert(QStringLiteral("Current Capacity"), current);
    if (maximum.isValid())
        d.insert(QStringLiteral("Max Capacity"), maximum);
    if (charging.isValid())
        d.insert(QStringLiteral("Is Charging"), charging);
    return d;
}

} // namespace

void TestPowerState::fromSources_data()
{
    QTest::addColumn<QString>("providing");
    QTest::addColumn<QList<Map>>("sources");
    QTest::addColumn<int>("source");
    QTest::addColumn<std::optional<int>>("percent");
    QTest::addColumn<bool>("charging");

    QTest::newRow("57 of 76 is 75 %") << "Battery Power" << QList<Map> {battery(qlonglong(57), qlonglong(76), false)}
                                      << int(Source::battery) << std::optional(75) << false;
    // 1 of 200 is 0.5 %, which must become 1; rounding half to even would give 0.
    QTest::newRow("half rounds away from zero")
        << "AC Power" << QList<Map> {battery(qlonglong(1), qlonglong(200), true)} << int(Source::ac) << std::optional(1)
        << true;
    // A maximum of 0 must not reach the division. The charging key is absent here as well, which
    // counts as not charging.
    QTest::newRow("maximum of 0 gives no percent")
        << "AC Power" << QList<Map> {battery(qlonglong(5), qlonglong(0), QVariant())} << int(Source::ac)
        << std::optional<int>() << false;
    // QVariant would gladly convert "57" to a number and "yes" to true, so the stored type has to
    // be checked before the value is used.
    QTest::newRow("capacities as text are no figures")
        << "AC Power" << QList<Map> {battery(QStringLiteral("57"), QStringLiteral("76"), QStringLiteral("yes"))}
        << int(Source::ac) << std::optional<int>() << false;
    // Were the type ignored, 1 of 1 with the flag set would read as a full, charging battery.
    QTest::newRow("other kinds of supply are ignored")
        << "AC Power"
        << QList<Map> {Map {{"Type", "Mains"}, {"Current Capacity", qlonglong(1)}, {"Max Capacity", qlonglong(1)},
               {"Is Charging", true}}}
        << int(Source::ac) << std::optional<int>() << false;
    // Percent and flag both come from the second entry: 90 and false, not 10 and true, nor an
    // average of 50. The unfamiliar providing text counts as the adapter.
    QTest::newRow("the last battery decides")
        << "Some Other Text"
        << QList<Map> {battery(qlonglong(10), qlonglong(100), true), battery(qlonglong(90), qlonglong(100), false)}
        << int(Source::ac) << std::optional(90) << false;
    QTest::newRow("adapter-only machine")
        << "AC Power" << QList<Map> {} << int(Source::ac) << std::optional<int>() << false;
}

void TestPowerState::fromSources()
{
    QFETCH(QString, providing);
    QFETCH(QList<Map>, sources);
    QFETCH(int, source);
    QFETCH(std::optional<int>, percent);
    QFETCH(bool, charging);

    // Power saving and heat do not come from the sources: the fixed true and fair must arrive in
    // the snapshot unchanged, whatever the row holds.
    const PowerState state = PowerState::fromSources(providing, sources, true, ThermalState::fair);
    QCOMPARE(int(state.source), source);
    QCOMPARE(state.batteryPercent, percent);
    QCOMPARE(state.isCharging, charging);
    QVERIFY(state.lowPowerMode);
    QCOMPARE(state.thermal, ThermalState::fair);
}

void TestPowerState::summary_data()
{
    QTest::addColumn<PowerState>("state");
    QTest::addColumn<QString>("summary");

    QTest::newRow("adapter, charging, 76 %")
        << PowerState {Source::ac, 76, true, false, ThermalState::nominal} << "Netzteil, lädt · 76 %";
    QTest::newRow("adapter without a battery") << PowerState {} << "Netzteil";
    QTest::newRow("battery, 20 %, power saving, critical") << PowerState {Source::battery, 20, false, true,
        ThermalState::critical} << "Akku · 20 % · Stromsparmodus · heiß";
    QTest::newRow("battery, 55 %, serious")
        << PowerState {Source::battery, 55, false, false, ThermalState::serious} << "Akku · 55 % · warm";
    // The flag is set, yet the text leaves it out. Fair heat adds no word either; "warm" belongs
    // to serious.
    QTest::newRow("charging flag not shown on battery")
        << PowerState {Source::battery, 80, true, false, ThermalState::fair} << "Akku · 80 %";
}

void TestPowerState::summary()
{
    QFETCH(PowerState, state);
    QFETCH(QString, summary);
    QCOMPARE(state.summary(), summary);
}

void TestPowerState::readings_data()
{
    QTest::addColumn<std::optional<Map>>("properties");
    QTest::addColumn<PowerMetrics::Reading>("expected");

    using R = PowerMetrics::Reading;
    // TimeRemaining sits beside the telemetry dictionary, not inside it, and is left out when no
    // minutes are given.
    const auto telemetry = [](Map values, QVariant minutes = {}) {
        Map p {{"PowerTelemetryData", values}};
        if (minutes.isValid())
            p.insert(QStringLiteral("TimeRemaining"), minutes);
        return std::optional(p);
    };
    QTest::newRow("no battery controller") << std::optional<Map>() << R {};
    // The incoming power wins over the load, whose 1 mW would otherwise show up as 0.001 W.
    QTest::newRow("8500 mW in is 8.5 W") << telemetry({{"SystemPowerIn", qlonglong(8500)},
        {"SystemLoad", qlonglong(1)}}) << R {8.5, 0, {}};
    QTest::newRow("only the system load") << telemetry({{"SystemLoad", qlonglong(9000)}}) << R {9, 0, {}};
    // The sign is dropped, so -15000 mW is 15 W, and 15 W × 120 min / 60 = 30 Wh. The first figure
    // stays 0 because neither system value is given.
    QTest::newRow("battery power without sign, 2 h left")
        << telemetry({{"BatteryPower", qlonglong(-15000)}}, qlonglong(120)) << R {0, 15, 30.0};
    // Taken as real minutes, 65535 would yield 16383.75 Wh.
    QTest::newRow("65535 minutes is no estimate")
        << telemetry({{"BatteryPower", qlonglong(-15000)}}, qlonglong(65535)) << R {0, 15, {}};
    // 6 W × 1999 / 60 = 199.9 Wh.
    QTest::newRow("1999 minutes still is one")
        << telemetry({{"BatteryPower", qlonglong(6000)}}, qlonglong(1999)) << R {0, 6, 199.9};
    // The limit is exclusive: at exactly 0.5 W the wattage is still reported, but the 0.5 Wh it
    // would give for an hour is not.
    QTest::newRow("0.5 W exactly is too little to estimate")
        << telemetry({{"BatteryPower", qlonglong(500)}}, qlonglong(60)) << R {0, 0.5, {}};
    QTest::newRow("minutes as text are none")
        << telemetry({{"BatteryPower", qlonglong(-15000)}}, QStringLiteral("120")) << R {0, 15, {}};
    QTest::newRow("telemetry that is no dictionary")
        << std::optional(Map {{"PowerTelemetryData", qlonglong(8500)}, {"TimeRemaining", qlonglong(120)}}) << R {};
}

void TestPowerState::readings()
{
    QFETCH(std::optional<Map>, properties);
    QFETCH(PowerMetrics::Reading, expected);
    const PowerMetrics::Reading reading = PowerMetrics::fromProperties(properties);
    QCOMPARE(reading.watts, expected.watts);
    QCOMPARE(reading.batteryWatts, expected.batteryWatts);
    // Presence is compared first, so the dereference below cannot meet an empty optional. The
    // value is a computed product that may differ in its last bit, hence the fuzzy comparison.
    QCOMPARE(reading.remainingWattHours.has_value(), expected.remainingWattHours.has_value());
    if (expected.remainingWattHours)
        QVERIFY(qFuzzyCompare(*reading.remainingWattHours, *expected.remainingWattHours));
}

void TestPowerState::laptopOnBattery()
{
    QTemporaryDir root;
    const auto put = [&](const QString& path, const QByteArray& text) {
        TestSupport::writeFile(root.path() + QStringLiteral("/sys/class/power_supply/") + path, text + '\n');
    };
    put(QStringLiteral("AC/type"), "Mains");
    put(QStringLiteral("AC/online"), "0");
    put(QStringLiteral("BAT0/type"), "Battery");
    put(QStringLiteral("BAT0/status"), "Discharging");
    // The kernel counts in µW and µWh: 8500000 is 8.5 W, and 17000000 of 68000000 is 25 % with 17
    // Wh left.
    put(QStringLiteral("BAT0/power_now"), "8500000");
    put(QStringLiteral("BAT0/energy_now"), "17000000");
    put(QStringLiteral("BAT0/energy_full"), "68000000");
    TestSupport::writeFile(root.path() + QStringLiteral("/sys/firmware/acpi/platform_profile"), "low-power\n");
    SystemRoot::setForTesting(root.path());
    const PowerState state = PowerState::current();
    const PowerMetrics::Reading reading = PowerMetrics::read();
    // Cleared before the first comparison, because a failing QCOMPARE leaves the slot at once and
    // the next test would then read from a deleted directory.
    SystemRoot::setForTesting(std::nullopt);

    QCOMPARE(state, (PowerState {Source::battery, 25, false, true, ThermalState::nominal}));
    QCOMPARE(state.summary(), QStringLiteral("Akku · 25 % · Stromsparmodus"));
    QCOMPARE(reading.watts, 8.5);
    QCOMPARE(reading.batteryWatts, 8.5);
    QVERIFY(reading.remainingWattHours && qFuzzyCompare(*reading.remainingWattHours, 17.0));
}

void TestPowerState::machineWithoutBattery()
{
    QTemporaryDir root;
    // The directory is empty, so no supply and no profile can be found; both readers must then
    // return their default values.
    SystemRoot::setForTesting(root.path());
    const PowerState state = PowerState::current();
    const PowerMetrics::Reading reading = PowerMetrics::read();
    SystemRoot::setForTesting(std::nullopt);
    QCOMPARE(state, PowerState {});
    QCOMPARE(reading, PowerMetrics::Reading {});
}

QUILLFERN_TEST_MAIN(TestPowerState)
#include "TestPowerState.moc"
