/*
 * Pins the limits at which a GPU load in percent and a number of busy cores become a bottleneck
 * verdict, using values just on either side of each limit.
 */
#include "planning/Bottleneck.h"
#include "support/TestMain.h"

class TestBottleneck : public QObject
{
    Q_OBJECT

private slots:
    void classification_data();
    void classification();
    void rawValues();
};

void TestBottleneck::classification_data()
{
    QTest::addColumn<double>("gpu");
    QTest::addColumn<double>("cores");
    QTest::addColumn<Bottleneck>("expected");

    QTest::newRow("GPU 85 % is the GPU whatever the CPU") << 85.0 << 6.0 << Bottleneck::gpu;
    QTest::newRow("GPU 84.9 % with many busy cores") << 84.9 << 6.0 << Bottleneck::balanced;
    // A CPU verdict needs both at least 2.5 cores and a GPU under 60 %: 2.4 cores at 59 % or 3
    // cores at 60 % are already balanced.
    QTest::newRow("GPU 59 % with 2.5 cores is the CPU") << 59.0 << 2.5 << Bottleneck::cpu;
    QTest::newRow("GPU 59 % with 2.4 cores") << 59.0 << 2.4 << Bottleneck::balanced;
    QTest::newRow("GPU 60 % with 3 cores is balanced") << 60.0 << 3.0 << Bottleneck::balanced;
    // Idle needs both values low, so 45 % with no cores, or 1.5 cores at 10 %, ends it.
    QTest::newRow("GPU 44 % with 1.4 cores is idle") << 44.0 << 1.4 << Bottleneck::idle;
    QTest::newRow("GPU 45 % with no cores is balanced") << 45.0 << 0.0 << Bottleneck::balanced;
    QTest::newRow("GPU 10 % with 1.5 cores is balanced") << 10.0 << 1.5 << Bottleneck::balanced;
}

void TestBottleneck::classification()
{
    QFETCH(double, gpu);
    QFETCH(double, cores);
    QFETCH(Bottleneck, expected);
    QCOMPARE(classifyBottleneck(gpu, cores), expected);
}

void TestBottleneck::rawValues()
{
    QCOMPARE(RawValue::fromString<Bottleneck>(u"balanced"), Bottleneck::balanced);
    // An unknown text gives an empty result instead of a fallback case.
    QVERIFY(!RawValue::fromString<Bottleneck>(u"GPU"));
    QVERIFY(advice(Bottleneck::idle).contains(QStringLiteral("„Volle Leistung“")));
}

QUILLFERN_TEST_MAIN(TestBottleneck)
#include "TestBottleneck.moc"
