/*
 * Checks how raw machine data turns into hardware facts, a one-line summary, a texture memory
 * percentage and display figures. The table-driven tests use fixed input: a temporary directory
 * tree replaces the kernel's files, and a list of modes replaces the screens. Both are installed
 * through static setters on SystemRoot and Displays, so cleanup() has to take them back after each
 * test call. The last test installs neither and runs on the real machine.
 */
#include "planning/HardwareProfile.h"
#include "platform/Displays.h"
#include "platform/SystemRoot.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

class TestHardwareProfile : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void factsFromTheKernel_data();
    void factsFromTheKernel();
    void summary_data();
    void summary();
    void texturePercent_data();
    void texturePercent();
    void displays_data();
    void displays();
    void thisMachine();
};

using Facts = HardwareProfile::Facts;
using Modes = QList<Displays::Mode>;

// QtTest calls this after each data row too, also when a failed comparison has left the test
// early, so no row sees the root or screens of an earlier one.
void TestHardwareProfile::cleanup()
{
    SystemRoot::setForTesting(std::nullopt);
    Displays::setForTesting(std::nullopt);
}

void TestHardwareProfile::factsFromTheKernel_data()
{
    QTest::addColumn<QString>("cpuinfo"); // empty: no file
    QTest::addColumn<QString>("memTotal");
    QTest::addColumn<QString>("coreCpus"); // empty: not a hybrid processor
    QTest::addColumn<QString>("atomCpus");
    QTest::addColumn<Facts>("expected");

    // Memory is in GiB, rounded to the nearest whole: 32594572 / 1048576 is about 31.08, which
    // gives 31. The lists "0-7" and "8-15" name 8 processors each.
    QTest::newRow("hybrid processor, 32 GB")
        << "model name\t: 12th Gen Intel(R) Core(TM) i7-1260P\n"
        << "32594572 kB"
        << "0-7"
        << "8-15" << Facts {"12th Gen Intel(R) Core(TM) i7-1260P", 8, 8, 16, 31, std::nullopt};
    // Without the two core lists, all 16 online processors count in the first core field and the
    // second is 0. 16252928 / 1048576 is exactly 15.5, so a half goes up.
    QTest::newRow("plain processor, 15.5 GiB rounds to 16")
        << "model name\t: AMD Ryzen 7 5800U with Radeon Graphics\n"
        << "16252928 kB"
        << ""
        << "" << Facts {"AMD Ryzen 7 5800U with Radeon Graphics", 16, 0, 16, 16, std::nullopt};
    QTest::newRow("no processor name") << ""
                                       << "8388608 kB"
                                       << ""
                                       << "" << Facts {"Unbekannter Prozessor", 16, 0, 16, 8, std::nullopt};
}

void TestHardwareProfile::factsFromTheKernel()
{
    QFETCH(QString, cpuinfo);
    QFETCH(QString, memTotal);
    QFETCH(QString, coreCpus);
    QFETCH(QString, atomCpus);
    QFETCH(Facts, expected);

    // Each row gets a fresh directory, so a file that is not written below is really absent.
    QTemporaryDir root;
    const auto put = [&](const QString& path, const QString& text) {
        TestSupport::writeFile(root.path() + path, text.toUtf8() + '\n');
    };
    if (!cpuinfo.isEmpty())
        put(QStringLiteral("/proc/cpuinfo"), QStringLiteral("processor\t: 0\n") + cpuinfo);
    put(QStringLiteral("/proc/meminfo"), QStringLiteral("MemTotal:       ") + memTotal);
    put(QStringLiteral("/sys/devices/system/cpu/online"), QStringLiteral("0-15"));
    if (!coreCpus.isEmpty()) {
        put(QStringLiteral("/sys/devices/cpu_core/cpus"), coreCpus);
        put(QStringLiteral("/sys/devices/cpu_atom/cpus"), atomCpus);
    }
    SystemRoot::setForTesting(root.path());
    QCOMPARE(HardwareProfile::readFacts(), expected);
}

void TestHardwareProfile::summary_data()
{
    QTest::addColumn<Facts>("facts");
    QTest::addColumn<QString>("summary");

    QTest::newRow("efficiency cores") << Facts {"Apple M3 Max", 12, 4, 16, 48, 40}
                                      << "Apple M3 Max · 16 Kerne (12P/4E) · 40 GPU-Kerne · 48 GB";
    QTest::newRow("no efficiency cores, no GPU count")
        << Facts {"AMD Ryzen 9 7950X", 32, 0, 32, 64, std::nullopt} << "AMD Ryzen 9 7950X · 32 Kerne · 64 GB";
    QTest::newRow("large numbers without grouping")
        << Facts {"Server", 1024, 0, 1024, 2048, std::nullopt} << "Server · 1024 Kerne · 2048 GB";
}

void TestHardwareProfile::summary()
{
    QFETCH(Facts, facts);
    QFETCH(QString, summary);
    // German groups thousands with a dot, so a number formatted through the default locale would
    // read "2.048" instead of "2048". The default is set to C before the comparison, because a
    // failing QCOMPARE returns at once and would leave German in force for later tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = HardwareProfile::summary(facts);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(text, summary);
}

// The rows sit on both sides of the steps: 9 gives 15 and 10 gives 20, 23 gives 25 and 24 gives
// 28, 35 gives 28 and 36 gives 35.
void TestHardwareProfile::texturePercent_data()
{
    QTest::addColumn<int>("memoryGB");
    QTest::addColumn<int>("percent");
    QTest::newRow("8 GB") << 8 << 15;
    QTest::newRow("9 GB") << 9 << 15;
    QTest::newRow("10 GB") << 10 << 20;
    QTest::newRow("16 GB") << 16 << 20;
    QTest::newRow("18 GB") << 18 << 25;
    QTest::newRow("23 GB") << 23 << 25;
    QTest::newRow("24 GB") << 24 << 28;
    QTest::newRow("35 GB") << 35 << 28;
    QTest::newRow("36 GB") << 36 << 35;
}

void TestHardwareProfile::texturePercent()
{
    QFETCH(int, memoryGB);
    QFETCH(int, percent);
    QCOMPARE(HardwareProfile::memoryTexturePercent(memoryGB), percent);
}

void TestHardwareProfile::displays_data()
{
    QTest::addColumn<Modes>("modes");
    QTest::addColumn<std::optional<int>>("hz");
    QTest::addColumn<std::optional<HardwareProfile::DisplaySize>>("largest");

    using Size = HardwareProfile::DisplaySize;
    // An empty list means a machine without screens; it is not the same as std::nullopt, with
    // which cleanup() removes the override.
    QTest::newRow("no display") << Modes {} << std::optional<int>() << std::optional<Size>();
    QTest::newRow("59.94 Hz rounds to 60, 119.5 to 120")
        << Modes {{59.94, 1920, 1080}, {119.5, 2560, 1440}} << std::optional(120) << std::optional(Size {2560, 1440});
    // Rate and size are chosen separately: the screen with rate 0 supplies the size, the other one
    // the 60 Hz.
    QTest::newRow("a display without a rate")
        << Modes {{0, 3840, 2160}, {60, 1920, 1080}} << std::optional(60) << std::optional(Size {3840, 2160});
    // Both areas are 2073600 pixels, so only the order in the list decides.
    QTest::newRow("equal areas: the first")
        << Modes {{144, 1080, 1920}, {60, 1920, 1080}} << std::optional(144) << std::optional(Size {1080, 1920});
}

void TestHardwareProfile::displays()
{
    QFETCH(Modes, modes);
    QFETCH(std::optional<int>, hz);
    QFETCH(std::optional<HardwareProfile::DisplaySize>, largest);
    Displays::setForTesting(modes);
    QCOMPARE(HardwareProfile::maxDisplayRefreshHz(), hz);
    QCOMPARE(HardwareProfile::largestDisplaySize(), largest);
}

void TestHardwareProfile::thisMachine()
{
    // Read from the real kernel: whatever this machine is, the facts are plausible and the summary
    // names them.
    const Facts& facts = HardwareProfile::facts();
    QVERIFY(facts.totalCores >= 1);
    QVERIFY(facts.memoryGB >= 1);
    QVERIFY(!facts.gpuCores);
    QVERIFY(HardwareProfile::summary().startsWith(facts.chipName + QStringLiteral(" · ")));
    // The offscreen platform has one screen.
    QVERIFY(HardwareProfile::largestDisplaySize());
}

QUILLFERN_TEST_MAIN(TestHardwareProfile)
#include "TestHardwareProfile.moc"
