/*
 * Checks the readers of power supplies, power profile, thermal zones, processor and memory against
 * small copies of the Linux file tree. Each data row gets a fresh temporary folder, SystemRoot is
 * pointed at it, and the helpers write the row's attributes there before the reader under test
 * runs. The redirect is shared by the whole process, so it has to be set before a reader is called
 * and taken back afterwards. One test drops the redirect and compares the readers with the
 * machine's own /proc files.
 */
#include "platform/PowerSources.h"
#include "platform/Sysctl.h"
#include "platform/SystemInfo.h"
#include "platform/SystemRoot.h"
#include "platform/ThermalState.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <fstream>
#include <string>

// The kernel's power, thermal and processor files, read from fixture trees laid out as Linux lays
// them out (power-supply entries are links to their device folders).
class TestPowerSources : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void providingSource_data();
    void providingSource();
    void batteryDescription();
    void batteryProperties_data();
    void batteryProperties();
    void lowPowerMode_data();
    void lowPowerMode();
    void thermalState_data();
    void thermalState();
    void processorAndMemory();
    void realKernelFiles();

private:
    // Writes "<root><path>" with the text and a line feed, as the kernel shows attributes.
    void put(const QString& path, const QString& text);
    // A power supply named `name` with the attributes "key=value".
    void supply(const QString& name, const QStringList& attributes);

    // Assigning a new folder in init deletes the previous one with its files. The object has to
    // live as long as SystemRoot points at its path.
    std::unique_ptr<QTemporaryDir> m_root;
};

using Map = QVariantMap;

// Runs before each data row, so no supply, zone or profile file of one row is seen by the next.
void TestPowerSources::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    SystemRoot::setForTesting(m_root->path());
}

// Takes back the redirect only; the folder itself stays until the next init replaces it or the
// test object ends.
void TestPowerSources::cleanup()
{
    SystemRoot::setForTesting(std::nullopt);
}

// The path is appended to the root as it stands, so it has to begin with a slash. Because of the
// added line feed, a reader must strip the end of the text before it compares or converts it.
void TestPowerSources::put(const QString& path, const QString& text)
{
    TestSupport::writeFile(m_root->path() + path, text.toUtf8() + '\n');
}

// Writes the attributes into a device folder first and then links to it from the class folder, so
// a reader that skips links while listing supplies would find none.
void TestPowerSources::supply(const QString& name, const QStringList& attributes)
{
    // /sys/class/power_supply/<name> -> ../../devices/…/power_supply/<name>
    const QString device = QStringLiteral("/sys/devices/platform/supplies/power_supply/") + name;
    // Split at the first equals sign: "type=Mains" becomes a file "type" holding "Mains".
    for (const QString& attribute : attributes) {
        const qsizetype equals = attribute.indexOf(QLatin1Char('='));
        put(device + QLatin1Char('/') + attribute.left(equals), attribute.mid(equals + 1));
    }
    // A relative target is resolved from the folder that holds the link, /sys/class/power_supply,
    // so two steps up lead to /sys inside the fixture. An absolute target would leave the fixture
    // and point into the machine's own /sys.
    TestSupport::makeLink(QStringLiteral("../../devices/platform/supplies/power_supply/") + name,
        m_root->path() + QStringLiteral("/sys/class/power_supply/") + name);
}

void TestPowerSources::providingSource_data()
{
    QTest::addColumn<QStringList>("supplies"); // "<name>:<attr=value>;…"
    QTest::addColumn<QString>("expected");

    // With nothing that could be a battery to run on, the answer is mains power, not an unknown
    // state.
    QTest::newRow("desktop without any supply") << QStringList {} << "AC Power";
    QTest::newRow("laptop on its adapter")
        << QStringList {"AC:type=Mains;online=1", "BAT0:type=Battery;scope=System;status=Charging"} << "AC Power";
    QTest::newRow("laptop unplugged") << QStringList {"AC:type=Mains;online=0", "BAT0:type=Battery;status=Discharging"}
                                      << "Battery Power";
    // One online adapter of either type is enough: the USB entry decides although the Mains entry
    // is offline, and the battery's status does not count against it.
    QTest::newRow("USB-C adapter online") << QStringList {"ucsi-source-psy-1:type=USB;online=1",
        "AC:type=Mains;online=0", "BAT0:type=Battery;status=Not charging"}
                                          << "AC Power";
    // Without an adapter entry the battery's own status has to decide: discharging means battery
    // power, while a full battery in the next row means mains.
    QTest::newRow("no adapter entry, battery discharging")
        << QStringList {"BAT1:type=Battery;status=Discharging"} << "Battery Power";
    QTest::newRow("no adapter entry, battery full") << QStringList {"BAT1:type=Battery;status=Full"} << "AC Power";
    // The scope Device marks a battery that powers a peripheral. It is discharging, yet it must
    // not make the computer look unplugged.
    QTest::newRow("only a mouse battery")
        << QStringList {"hidpp_battery_0:type=Battery;scope=Device;status=Discharging"} << "AC Power";
}

void TestPowerSources::providingSource()
{
    QFETCH(QStringList, supplies);
    QFETCH(QString, expected);
    // "AC:type=Mains;online=1" is cut at its first colon into the name AC and the attributes
    // type=Mains and online=1.
    for (const QString& entry : supplies) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        supply(entry.left(colon), entry.mid(colon + 1).split(QLatin1Char(';')));
    }
    QCOMPARE(PowerSources::providingSourceType(), expected);
}

// Covers how capacity is chosen and how supplies are ordered, all in one tree, since the list
// comparison also checks the order of the entries.
void TestPowerSources::batteryDescription()
{
    supply(QStringLiteral("AC"), {"type=Mains", "online=1"});
    // Energy figures win over the percentage. They are in microwatt-hours and come out in
    // thousandths of that scale: 42000000 becomes 42000 and 56000000 becomes 56000, while
    // capacity=75 is not reported.
    supply(QStringLiteral("BAT0"),
        {"type=Battery", "scope=System", "status=Charging", "capacity=75", "energy_now=42000000",
            "energy_full=56000000"});
    // No energy figures here, so the percentage stands in: 41 of a maximum of 100.
    supply(QStringLiteral("BAT1"), {"type=Battery", "status=Discharging", "capacity=41"});
    // The scope Device keeps this one at the plain type "Battery" instead of "InternalBattery". It
    // has no status file, which counts as not charging.
    supply(QStringLiteral("hidpp_battery_0"), {"type=Battery", "scope=Device", "capacity=90"});
    // Created after the mouse battery but expected before it: the result is ordered by name, not
    // by creation.
    supply(QStringLiteral("BAT2"), {"type=Battery", "status=Unknown"});

    const QList<Map> expected {
        Map {{"Type", "Mains"}, {"Name", "AC"}, {"Is Charging", false}},
        Map {{"Type", "InternalBattery"}, {"Name", "BAT0"}, {"Current Capacity", qlonglong(42000)},
            {"Max Capacity", qlonglong(56000)}, {"Is Charging", true}},
        Map {{"Type", "InternalBattery"}, {"Name", "BAT1"}, {"Current Capacity", qlonglong(41)},
            {"Max Capacity", qlonglong(100)}, {"Is Charging", false}},
        // Without any capacity figure the description carries none.
        Map {{"Type", "InternalBattery"}, {"Name", "BAT2"}, {"Is Charging", false}},
        Map {{"Type", "Battery"}, {"Name", "hidpp_battery_0"}, {"Current Capacity", qlonglong(90)},
            {"Max Capacity", qlonglong(100)}, {"Is Charging", false}},
    };
    QCOMPARE(PowerSources::sourceDescriptions(), expected);
}

void TestPowerSources::batteryProperties_data()
{
    QTest::addColumn<QStringList>("battery");
    QTest::addColumn<bool>("adapterOnline");
    QTest::addColumn<std::optional<Map>>("expected");

    // Power is negative while the battery drains, and the same amount appears as a positive system
    // load: 8500000 microwatts give -8500 and 8500 milliwatts. The time is 34 Wh / 8.5 W = 4
    // hours, or 240 minutes.
    QTest::newRow("discharging at 8.5 W with 34 Wh left")
        << QStringList {"type=Battery", "status=Discharging", "power_now=8500000", "energy_now=34000000",
               "energy_full=56000000"}
        << false
        << std::optional(
               Map {{"PowerTelemetryData", Map {{"BatteryPower", qlonglong(-8500)}, {"SystemLoad", qlonglong(8500)}}},
                   {"TimeRemaining", qlonglong(240)}});
    // When charging, the time counts what is still to be filled: (56 - 45) Wh / 22 W = 0.5 hours,
    // or 30 minutes. Power flows into the battery, so its sign is positive.
    QTest::newRow("charging: minutes until full, no system load")
        << QStringList {"type=Battery", "status=Charging", "power_now=22000000", "energy_now=45000000",
               "energy_full=56000000"}
        << true
        << std::optional(Map {
               {"PowerTelemetryData", Map {{"BatteryPower", qlonglong(22000)}}}, {"TimeRemaining", qlonglong(30)}});
    // Without power_now the power is derived: 1 A times 12 V is 12 W, reported as -12000
    // milliwatts. The product of the two raw values is 12000000000000, far beyond 32 bits. The
    // time needs no voltage: 2.5 Ah / 1 A = 2.5 hours, or 150 minutes.
    QTest::newRow("charge units: current times voltage")
        << QStringList {"type=Battery", "status=Discharging", "current_now=1000000", "voltage_now=12000000",
               "charge_now=2500000", "charge_full=5000000"}
        << false
        << std::optional(
               Map {{"PowerTelemetryData", Map {{"BatteryPower", qlonglong(-12000)}, {"SystemLoad", qlonglong(12000)}}},
                   {"TimeRemaining", qlonglong(150)}});
    // A battery with nothing to report gives an empty map, while the next row, with no battery at
    // all, gives no map.
    QTest::newRow("full battery without a power gauge")
        << QStringList {"type=Battery", "status=Full", "capacity=100"} << true << std::optional(Map {});
    QTest::newRow("no battery") << QStringList {} << true << std::optional<Map>();
}

void TestPowerSources::batteryProperties()
{
    QFETCH(QStringList, battery);
    QFETCH(bool, adapterOnline);
    QFETCH(std::optional<Map>, expected);

    supply(QStringLiteral("ADP1"), {"type=Mains", adapterOnline ? "online=1" : "online=0"});
    // An empty list means that no BAT0 entry may exist; calling supply anyway would leave a link
    // that leads nowhere.
    if (!battery.isEmpty())
        supply(QStringLiteral("BAT0"), battery);
    QCOMPARE(PowerSources::batteryProperties(), expected);
}

void TestPowerSources::lowPowerMode_data()
{
    QTest::addColumn<QString>("daemonState"); // empty: no state file
    QTest::addColumn<QString>("platformProfile"); // empty: no file
    QTest::addColumn<bool>("expected");

    QTest::newRow("nothing known") << ""
                                   << "" << false;
    QTest::newRow("power-saver profile") << "[State]\nProfile=power-saver\n"
                                         << "" << true;
    // The two sources disagree on purpose: the daemon's profile decides, and the firmware's is
    // asked only where the daemon has left no state.
    QTest::newRow("balanced profile wins over the firmware") << "[State]\nProfile=balanced\n"
                                                             << "low-power" << false;
    QTest::newRow("firmware low-power without the daemon") << ""
                                                           << "low-power" << true;
    QTest::newRow("firmware performance") << ""
                                          << "performance" << false;
}

void TestPowerSources::lowPowerMode()
{
    QFETCH(QString, daemonState);
    QFETCH(QString, platformProfile);
    QFETCH(bool, expected);
    // Written without put, since the row's text already carries its own line feeds.
    if (!daemonState.isEmpty())
        TestSupport::writeFile(
            m_root->path() + QStringLiteral("/var/lib/power-profiles-daemon/state.ini"), daemonState.toUtf8());
    if (!platformProfile.isEmpty())
        put(QStringLiteral("/sys/firmware/acpi/platform_profile"), platformProfile);
    QCOMPARE(PowerSources::lowPowerMode(), expected);
}

void TestPowerSources::thermalState_data()
{
    QTest::addColumn<QStringList>("zones"); // "<temp>;<type>:<limit>;…" in millidegrees
    QTest::addColumn<ThermalState>("expected");

    QTest::newRow("no zones") << QStringList {} << ThermalState::nominal;
    QTest::newRow("cool") << QStringList {"45000;passive:95000;critical:105000"} << ThermalState::nominal;
    // 61000 is past the active trip at 60000 but below the passive one at 95000, so only the
    // mildest raised state applies.
    QTest::newRow("fan stage reached") << QStringList {"61000;active:60000;passive:95000"} << ThermalState::fair;
    // The hottest finding over all zones counts: the first zone is cool, the second is past its
    // passive trip with 96000 against 95000.
    QTest::newRow("throttling") << QStringList {"45000;critical:105000", "96000;passive:95000;critical:105000"}
                                << ThermalState::serious;
    // Reaching a limit exactly is enough. 105000 passes the passive trip too, and the more severe
    // of the two states wins.
    QTest::newRow("at the critical trip")
        << QStringList {"105000;passive:95000;critical:105000"} << ThermalState::critical;
    QTest::newRow("hot trip") << QStringList {"90000;hot:90000"} << ThermalState::critical;
    // 40000 is above 0, so a plain comparison would report throttling; a limit of 0 has to be
    // ignored.
    QTest::newRow("unused trip point of 0") << QStringList {"40000;passive:0"} << ThermalState::nominal;
}

void TestPowerSources::thermalState()
{
    QFETCH(QStringList, zones);
    QFETCH(ThermalState, expected);
    // "61000;active:60000" becomes temp = 61000, trip_point_0_type = active and trip_point_0_temp
    // = 60000. Part 0 is the temperature, so the trip files are numbered one below the index of
    // their part.
    for (qsizetype z = 0; z < zones.size(); ++z) {
        const QStringList parts = zones.at(z).split(QLatin1Char(';'));
        const QString zone = QStringLiteral("/sys/class/thermal/thermal_zone%1/").arg(z);
        put(zone + QStringLiteral("temp"), parts.first());
        for (qsizetype t = 1; t < parts.size(); ++t) {
            const QStringList trip = parts.at(t).split(QLatin1Char(':'));
            put(zone + QStringLiteral("trip_point_%1_type").arg(t - 1), trip.first());
            put(zone + QStringLiteral("trip_point_%1_temp").arg(t - 1), trip.last());
        }
    }
    // Cooling devices sit beside the zones and are no zones.
    put(QStringLiteral("/sys/class/thermal/cooling_device0/cur_state"), QStringLiteral("3"));
    QCOMPARE(Thermal::current(), expected);
}

void TestPowerSources::processorAndMemory()
{
    // Asked before any file exists in the tree: a missing source gives no value, not an empty name
    // or 0.
    QVERIFY(!Sysctl::string(QStringLiteral("machdep.cpu.brand_string")));
    QVERIFY(!Sysctl::integer(QStringLiteral("hw.memsize")));

    TestSupport::writeFile(m_root->path() + QStringLiteral("/proc/cpuinfo"),
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: 12th Gen Intel(R) Core(TM) "
        "i7-1260P\nflags\t\t: fpu\n\nprocessor\t: 1\nmodel name\t: 12th Gen Intel(R) Core(TM) "
        "i7-1260P\n");
    TestSupport::writeFile(
        m_root->path() + QStringLiteral("/proc/meminfo"), "MemTotal:       32594572 kB\nMemFree:         1000000 kB\n");
    put(QStringLiteral("/sys/devices/system/cpu/online"), QStringLiteral("0-15"));
    put(QStringLiteral("/sys/devices/cpu_core/cpus"), QStringLiteral("0-7"));
    put(QStringLiteral("/sys/devices/cpu_atom/cpus"), QStringLiteral("8-15"));

    // Both processor blocks carry the same model name, and it comes back once, without the tab and
    // blank around the colon.
    QCOMPARE(Sysctl::string(QStringLiteral("machdep.cpu.brand_string")),
        QStringLiteral("12th Gen Intel(R) Core(TM) i7-1260P"));
    // /proc/meminfo counts in units of 1024 bytes. The cast comes before the product because
    // 33376841728 does not fit 32 bits.
    QCOMPARE(Sysctl::integer(QStringLiteral("hw.memsize")), qint64(32594572) * 1024);
    // Counted from the processor ranges: "0-15" includes both ends and gives 16, "0-7" and "8-15"
    // give 8 each.
    QCOMPARE(Sysctl::integer(QStringLiteral("hw.logicalcpu")), 16);
    QCOMPARE(Sysctl::integer(QStringLiteral("hw.perflevel0.logicalcpu")), 8);
    QCOMPARE(Sysctl::integer(QStringLiteral("hw.perflevel1.logicalcpu")), 8);
    // A key without a source in this tree has no value even when the other files are present.
    QVERIFY(!Sysctl::integer(QStringLiteral("hw.l2cachesize")));

    // 4 for 0-3, 1 for 8 and 2 for 10-11 make 7. In the lines below, an empty list, a reversed
    // range or one unreadable part voids the whole count instead of giving a partial one.
    QCOMPARE(Sysctl::countCpuList(QStringLiteral("0-3,8,10-11")), 7);
    QVERIFY(!Sysctl::countCpuList(QStringLiteral("")));
    QVERIFY(!Sysctl::countCpuList(QStringLiteral("3-1")));
    QVERIFY(!Sysctl::countCpuList(QStringLiteral("0-3,x")));
}

QUILLFERN_TEST_MAIN(TestPowerSources)
#include "TestPowerSources.moc"

// The machine's own /proc files report a size of 0: a reader that asks QFile whether it is at the
// end before reading finds nothing, and the window shows "Unbekannter Prozessor". What the readers
// find must be what the kernel says, read here with a plain stream.
void TestPowerSources::realKernelFiles()
{
    // Undoes the redirect that init has just set for this test.
    SystemRoot::setForTesting(std::nullopt);
    // Confirms the premise of the test: the kernel reports no length although the file has
    // content.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/cpuinfo")).size(), 0);
    std::optional<QString> modelName;
    qint64 memTotalKB = 0;
    {
        std::ifstream cpuinfo("/proc/cpuinfo");
        for (std::string line; std::getline(cpuinfo, line);) {
            const QString text = QString::fromStdString(line);
            // The key is padded with a tab before the colon, so it is trimmed before the
            // comparison. The first processor's entry is enough.
            if (text.section(QLatin1Char(':'), 0, 0).trimmed() == QLatin1String("model name")) {
                // Takes everything after the first colon, so a name that contains a colon stays
                // whole, and folds runs of blanks into one.
                modelName = text.section(QLatin1Char(':'), 1).simplified();
                break;
            }
        }
        std::ifstream meminfo("/proc/meminfo");
        for (std::string line; std::getline(meminfo, line);) {
            // A match at position 0 only, that is, a test for the start of the line.
            if (line.rfind("MemTotal:", 0) == 0) {
                // "MemTotal:       32594572 kB" is cut after the colon, simplified to "32594572
                // kB" and cut at the blank, which leaves the digits.
                memTotalKB = QString::fromStdString(line).section(QLatin1Char(':'), 1).simplified().section(
                    QLatin1Char(' '), 0, 0).toLongLong();
                break;
            }
        }
    }
    QVERIFY(memTotalKB > 0);
    QCOMPARE(Sysctl::integer(QStringLiteral("hw.memsize")), memTotalKB * 1024);
    // Some processors have no such line in /proc/cpuinfo. The skip comes after the memory check,
    // so that one still runs on them.
    if (!modelName)
        QSKIP("this processor's /proc/cpuinfo names no model");
    QCOMPARE(Sysctl::string(QStringLiteral("machdep.cpu.brand_string")), modelName);
    QCOMPARE(SystemInfo::processorName(), modelName);
}
