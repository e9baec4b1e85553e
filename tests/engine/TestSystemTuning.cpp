/*
 * Checks how SystemTuning raises the limit on open files. The first test feeds made-up limits and
 * a made-up acceptance rule to raiseOpenFileLimit and compares the list of values it tried; the
 * second starts a probe program with a soft and a hard limit and compares the pair it prints.
 * Limits belong to a process, so the probe's do not affect this one.
 */
#include "engine/SystemTuning.h"
#include "support/TestMain.h"
#include "support/TestPaths.h"

#include <QProcess>

#include <cstdint>

using Tries = std::vector<std::uint64_t>;
// Lets the vector serve as a test column and be read back with QFETCH.
Q_DECLARE_METATYPE(Tries)

constexpr std::uint64_t kUnlimited = UINT64_MAX;

class TestSystemTuning : public QObject
{
    Q_OBJECT

private slots:
    void candidates_data();
    void candidates();
    void childProcessRisesToItsHardLimit_data();
    void childProcessRisesToItsHardLimit();
};

void TestSystemTuning::candidates_data()
{
    // Values streamed into a row must have exactly the column's type, hence the quint64 and qint64
    // casts below.
    QTest::addColumn<quint64>("soft");
    QTest::addColumn<quint64>("hard");
    QTest::addColumn<qint64>("systemMaximum"); // -1: the query failed
    QTest::addColumn<int>("acceptFrom");       // index of the first try the system accepts
    QTest::addColumn<Tries>("expected");

    QTest::newRow("unlimited hard, system maximum in one try")
        << quint64(256) << quint64(kUnlimited) << qint64(245760) << 0 << Tries{245760};
    QTest::newRow("system maximum above the cap asks for 1048576")
        << quint64(256) << quint64(kUnlimited) << qint64(2000000) << 0 << Tries{1048576};
    QTest::newRow("every candidate capped at a hard limit of 20000")
        << quint64(256) << quint64(20000) << qint64(1048576) << 0 << Tries{20000};
    QTest::newRow("soft already at the target changes nothing")
        << quint64(1048576) << quint64(kUnlimited) << qint64(1048576) << 0 << Tries{};
    QTest::newRow("rejected tries go down the list")
        << quint64(256) << quint64(kUnlimited) << qint64(500000) << 99 << Tries{500000, 184320, 65536, 10240};
    // 65536 and 10240 drop out because they lie below the soft limit of 70000.
    QTest::newRow("only candidates that still raise the soft limit")
        << quint64(70000) << quint64(kUnlimited) << qint64(500000) << 99 << Tries{500000, 184320};
    QTest::newRow("failed query targets 184320")
        << quint64(256) << quint64(kUnlimited) << qint64(-1) << 0 << Tries{184320};
    // 500000 and 184320 both shrink to the hard limit of 30000. The first try is refused and the
    // second accepted, so the list stops at two.
    QTest::newRow("capped duplicates are tried once each while they raise")
        << quint64(256) << quint64(30000) << qint64(500000) << 1 << Tries{30000, 30000};
}

void TestSystemTuning::candidates()
{
    QFETCH(quint64, soft);
    QFETCH(quint64, hard);
    QFETCH(qint64, systemMaximum);
    QFETCH(int, acceptFrom);
    QFETCH(Tries, expected);

    int attempt = 0;
    const Tries tried = SystemTuning::raiseOpenFileLimit(
        {soft, hard}, systemMaximum >= 0 ? std::optional<std::int64_t>(systemMaximum) : std::nullopt,
        [&](std::uint64_t) { return attempt++ >= acceptFrom; });
    QCOMPARE(tried, expected);
}

void TestSystemTuning::childProcessRisesToItsHardLimit_data()
{
    QTest::addColumn<QStringList>("limits");
    QTest::addColumn<QString>("expected");

    QTest::newRow("hard limit below the target") << QStringList{"256", "20000"} << "20000 20000";
    QTest::newRow("soft already at the hard limit") << QStringList{"20000", "20000"} << "20000 20000";
    // 300 is below even the smallest candidate, 10240, so the result comes from capping at the
    // hard limit.
    QTest::newRow("low hard limit") << QStringList{"100", "300"} << "300 300";
}

void TestSystemTuning::childProcessRisesToItsHardLimit()
{
    QFETCH(QStringList, limits);
    QFETCH(QString, expected);

    QProcess probe;
    probe.start(TestPaths::given("FILE_LIMIT_PROBE"), limits);
    // Also false when the probe could not be started; the limit is ten seconds.
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), expected);
}

QUILLFERN_TEST_MAIN(TestSystemTuning)
#include "TestSystemTuning.moc"
