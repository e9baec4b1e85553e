/*
 * Checks the catalogue of costly render features in three ways: which entries fit an engine and
 * graphics API, how evidence is judged, and how it is worded. The lookup rows compare three lists
 * drawn from the same catalogue, in its order. The evidence tests build measured and reasoned
 * evidence by hand. The wording test also reads the first and last catalogue entries, so
 * reordering the catalogue affects it.
 */
#include "planning/RenderCost.h"
#include "steam/GameFingerprint.h"
#include "support/TestMain.h"

#include <QLocale>

// Which features a game's plan switches off on its own and which it offers to try.
class TestRenderCost : public QObject
{
    Q_OBJECT

private slots:
    void catalogueQueries_data();
    void catalogueQueries();
    void gainBoundary_data();
    void gainBoundary();
    void summaryUnderGermanLocale();
};

namespace {

// Keeps the order of the list, so the comparisons check the sequence as well as the membership.
QStringList ids(const QList<RenderCost>& costs)
{
    QStringList list;
    for (const RenderCost& cost : costs)
        list.append(cost.id);
    return list;
}

} // namespace

void TestRenderCost::catalogueQueries_data()
{
    QTest::addColumn<GameEngineKind>("engine");
    QTest::addColumn<RenderAPI>("api");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QStringList>("automatic");
    QTest::addColumn<QStringList>("worthTesting");

    // Being a candidate is not enough for action: Nanite is switched off outright, ray tracing is
    // merely offered, and the two entries between them appear in neither list.
    QTest::newRow("Unreal 5 on Direct3D 12") << GameEngineKind::unreal5 << RenderAPI::d3d12
                                             << QStringList {"ue5.nanite", "ue5.vsm", "ue5.lumen", "ue.raytracing"}
                                             << QStringList {"ue5.nanite"} << QStringList {"ue.raytracing"};
    QTest::newRow("Unreal 5 on Direct3D 11: every entry needs 12")
        << GameEngineKind::unreal5 << RenderAPI::d3d11 << QStringList {} << QStringList {} << QStringList {};
    QTest::newRow("Unreal 4 on Direct3D 12 has none")
        << GameEngineKind::unreal4 << RenderAPI::d3d12 << QStringList {} << QStringList {} << QStringList {};
    QTest::newRow("Unity has none") << GameEngineKind::unity << RenderAPI::d3d12 << QStringList {} << QStringList {}
                                    << QStringList {};
}

void TestRenderCost::catalogueQueries()
{
    QFETCH(GameEngineKind, engine);
    QFETCH(RenderAPI, api);
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, automatic);
    QFETCH(QStringList, worthTesting);

    // Only the engine is filled in; the API is passed separately and the rest of the fingerprint
    // keeps its defaults.
    GameFingerprint fingerprint;
    fingerprint.engine = engine;
    QCOMPARE(ids(RenderCost::candidates(fingerprint, api)), candidates);
    QCOMPARE(ids(RenderCost::automaticallyDisabled(fingerprint, api)), automatic);
    QCOMPARE(ids(RenderCost::worthTesting(fingerprint, api)), worthTesting);
}

void TestRenderCost::gainBoundary_data()
{
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");
    QTest::addColumn<bool>("largeGain");

    // 12.0 / 10.0 rounds to the same double as the literal 1.2, so an inclusive comparison holds
    // without a tolerance.
    QTest::newRow("exactly 1.2 counts") << 10.0 << 12.0 << true;
    QTest::newRow("1.19 does not") << 100.0 << 119.0 << false;
    QTest::newRow("slower without the feature") << 48.8 << 46.5 << false;
    // There is no ratio to a baseline of 0, and it must not pass as an infinite gain.
    QTest::newRow("nothing measured before") << 0.0 << 48.8 << false;
}

void TestRenderCost::gainBoundary()
{
    QFETCH(double, before);
    QFETCH(double, after);
    QFETCH(bool, largeGain);
    const auto evidence = RenderCost::Evidence::measured(before, after, QStringLiteral("Testspiel"));
    QCOMPARE(evidence.showsLargeGain(), largeGain);
    // Reasoned evidence has no figures, so it must not count as a large gain.
    QVERIFY(!RenderCost::Evidence::reasoned(QStringLiteral("vermutlich")).showsLargeGain());
}

void TestRenderCost::summaryUnderGermanLocale()
{
    // A German locale writes 3,4; the summary must keep the decimal point it is documented with.
    const QLocale previous;
    // The default locale applies to the whole process. It is put back before the comparisons,
    // since a failing one would leave the slot early.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString measured = RenderCost::all().first().evidence.summary();
    const QString zero = RenderCost::Evidence::measured(0, 30, QStringLiteral("Leerlauf")).summary();
    const QString reasoned = RenderCost::all().last().evidence.summary();
    QLocale::setDefault(previous);

    // 48.8 / 3.4 is about 14.35, shown as 14.4.
    QCOMPARE(measured, QStringLiteral("gemessen an Satisfactory: 3.4 → 48.8 Bilder/s (14.4×)"));
    // With a baseline of 0 the factor is written as 0.0 instead of infinity.
    QCOMPARE(zero, QStringLiteral("gemessen an Leerlauf: 0.0 → 30.0 Bilder/s (0.0×)"));
    QCOMPARE(reasoned,
        QStringLiteral("begründet, aber ungemessen — auf diesem Gerät nicht nachgemessen, weil ein M3 "
                       "Max Hardware-Raytracing hat. Auf M1/M2 wäre der Gewinn vermutlich groß."));
}

QUILLFERN_TEST_MAIN(TestRenderCost)
#include "TestRenderCost.moc"
