/*
 * Checks GpuStatistics::read against a made-up /sys tree. For each data row init() creates an
 * empty root and points SystemRoot at it, read() fills it with the row's cards and compares the
 * reading, and cleanup() lifts the redirection. The cards are written as short text lines that
 * card() turns into folders, links and attribute files.
 */
#include "platform/GpuStatistics.h"
#include "platform/SystemRoot.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

// The graphics load as DRM drivers publish it, read from fixture trees laid out as Linux lays them
// out: /sys/class/drm/cardN is a link to the card's folder below its PCI device, whose "device"
// link leads back to the PCI device with the driver's attributes.
class TestGpuStatistics : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void read_data();
    void read();

private:
    // Replaced for every row, which deletes the previous tree, so one row's cards cannot show up
    // in the next.
    std::unique_ptr<QTemporaryDir> m_root;
};

namespace {

using Reading = GpuStatistics::Reading;

// A card `name` on PCI slot `slot` with the driver's attributes "key=value".
void card(const QString& root, const QString& name, int slot, const QStringList& attributes)
{
    // The slot is padded to two digits: 3 gives 0000:00:03.0.
    const QString device = QStringLiteral("/sys/devices/pci0000:00/0000:00:%1.0").arg(slot, 2, 10, QLatin1Char('0'));
    QDir().mkpath(root + device + QStringLiteral("/drm/") + name);
    // makeLink takes the target first, then the place of the link. The link below is relative:
    // from /sys/class/drm, "../.." leads to the fixture's own /sys, where an absolute /sys path
    // would leave the fixture for the real system.
    TestSupport::makeLink(root + device, root + device + QStringLiteral("/drm/") + name + QStringLiteral("/device"));
    TestSupport::makeLink(
        QStringLiteral("../../devices/pci0000:00/0000:00:%1.0/drm/").arg(slot, 2, 10, QLatin1Char('0')) + name,
        root + QStringLiteral("/sys/class/drm/") + name);
    // Split at the first "=" only: what stands before it names the file, the rest is its value.
    // The line break is added as sysfs files end with one.
    for (const QString& attribute : attributes)
        TestSupport::writeFile(root + device + QLatin1Char('/') + attribute.section(QLatin1Char('='), 0, 0),
            attribute.section(QLatin1Char('='), 1).toUtf8() + '\n');
}

} // namespace

void TestGpuStatistics::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    SystemRoot::setForTesting(m_root->path());
}

void TestGpuStatistics::cleanup()
{
    // Lifted after every row, before the next init() deletes the folder it points to.
    SystemRoot::setForTesting(std::nullopt);
}

void TestGpuStatistics::read_data()
{
    QTest::addColumn<QStringList>("cards"); // "name slot attribute=value …"
    QTest::addColumn<std::optional<Reading>>("expected");

    // In bytes: 1073741824 / 1024 / 1024 = 1024, the figure the expected readings carry.
    const QString vram = QStringLiteral("mem_info_vram_used=1073741824");
    QTest::newRow("no DRM cards at all") << QStringList() << std::optional<Reading>();
    QTest::newRow("a card whose driver reports no load (i915, nouveau)")
        << QStringList {QStringLiteral("card0 2 vendor=0x8086")} << std::optional<Reading>();
    QTest::newRow("an amdgpu card with its memory")
        << QStringList {QStringLiteral("card0 3 gpu_busy_percent=37 ") + vram} << std::optional(Reading {37, 1024.0});
    QTest::newRow("a load without memory figures")
        << QStringList {QStringLiteral("card0 3 gpu_busy_percent=37")} << std::optional(Reading {37, std::nullopt});
    // As text, card10 would sort before card2 and give 80. By number, card0 comes first but has no
    // load, so card2 decides with 12.
    QTest::newRow("the first card that reports decides, in number order") << QStringList {
        QStringLiteral("card0 2 vendor=0x8086"), QStringLiteral("card10 4 gpu_busy_percent=80"),
        QStringLiteral("card2 3 gpu_busy_percent=12 ") + vram} << std::optional(Reading {12, 1024.0});
    QTest::newRow("a value that is no number is no report")
        << QStringList {QStringLiteral("card0 3 gpu_busy_percent=busy")} << std::optional<Reading>();
    QTest::newRow("a load above 100 % is held at 100")
        << QStringList {QStringLiteral("card0 3 gpu_busy_percent=250")} << std::optional(Reading {100, std::nullopt});
}

void TestGpuStatistics::read()
{
    QFETCH(QStringList, cards);
    QFETCH(std::optional<Reading>, expected);
    for (const QString& line : cards) {
        // "card0 3 gpu_busy_percent=37" becomes the name card0, the slot 3 and one attribute;
        // further parts are further attributes.
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        card(m_root->path(), parts.at(0), parts.at(1).toInt(), parts.mid(2));
    }
    // Connectors and render nodes sit beside the cards and are none.
    QDir().mkpath(m_root->path() + QStringLiteral("/sys/class/drm/card0-eDP-1/device"));
    // Present in every row, so a reader that took the connector for a card would report 99 even
    // where nothing is expected.
    TestSupport::writeFile(
        m_root->path() + QStringLiteral("/sys/class/drm/card0-eDP-1/device/gpu_busy_percent"), "99\n");
    QDir().mkpath(m_root->path() + QStringLiteral("/sys/class/drm/renderD128"));
    QCOMPARE(GpuStatistics::read(), expected);
}

QUILLFERN_TEST_MAIN(TestGpuStatistics)
#include "TestGpuStatistics.moc"
