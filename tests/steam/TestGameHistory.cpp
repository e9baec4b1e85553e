/*
 * Checks how play time per game adds up in the defaults store. begin() writes the start time under
 * one key and end() adds the session's minutes, as hours, under another. The tests call them in
 * that order or end() alone, and read the result both through hoursPlayed() and straight from the
 * store.
 */
#include "platform/Defaults.h"
#include "steam/GameHistory.h"
#include "support/TestMain.h"

#include <QDateTime>

namespace {
const QString kGame = QStringLiteral("1091500");
const QString kHours = QStringLiteral("history.1091500.hours");
const QString kLast = QStringLiteral("history.1091500.last");
} // namespace

class TestGameHistory : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so hours from one row are not added to the next.
    void init() { TestSupport::PrivateHome::reset(); }

    void sessionsAddUpFromOneMinuteOn_data();
    void sessionsAddUpFromOneMinuteOn();
    void beginStoresTheStartAsSecondsSince1970();
    void hoursAddToWhatAnEarlierVersionStored();
};

void TestGameHistory::sessionsAddUpFromOneMinuteOn_data()
{
    QTest::addColumn<QList<double>>("sessions");
    QTest::addColumn<std::optional<double>>("hours");

    QTest::newRow("half a minute is not counted") << QList<double> {0.5} << std::optional<double>();
    QTest::newRow("90 minutes on a new game") << QList<double> {90} << std::optional<double>(1.5);
    // 30 / 60 + 30 / 60 = 1.0, so the second session adds to the first and does not replace it.
    QTest::newRow("two sessions of 30 minutes") << QList<double> {30, 30} << std::optional<double>(1.0);
    // The limit applies to each session, not to the sum: 0.99 is dropped and 1 counts, giving 1/60
    // and not 1.99/60.
    QTest::newRow("exactly one minute counts") << QList<double> {0.99, 1} << std::optional<double>(1.0 / 60);
    QTest::newRow("no sessions") << QList<double> {} << std::optional<double>();
}

void TestGameHistory::sessionsAddUpFromOneMinuteOn()
{
    QFETCH(QList<double>, sessions);
    QFETCH(std::optional<double>, hours);

    GameHistory::begin(kGame);
    for (double minutes : sessions)
        GameHistory::end(kGame, minutes);
    Defaults::shared().reload();
    QCOMPARE(GameHistory::hoursPlayed(kGame), hours);
    QCOMPARE(Defaults::shared().real(kHours), hours); // a short session leaves no key at all
    QVERIFY(Defaults::shared().real(kLast)); // a start without hours still has none played
}

void TestGameHistory::beginStoresTheStartAsSecondsSince1970()
{
    // An older start is in place first, to show that begin() overwrites it.
    Defaults::shared().setReal(kLast, 1000);
    const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    GameHistory::begin(kGame);
    const double after = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    const auto last = Defaults::shared().real(kLast);
    QVERIFY(last);
    // One millisecond of slack on either side absorbs rounding of the stored real.
    QVERIFY2(*last >= before - 0.001 && *last <= after + 0.001, qPrintable(QString::number(*last, 'f', 3)));
    QVERIFY(!Defaults::shared().contains(kHours));
}

void TestGameHistory::hoursAddToWhatAnEarlierVersionStored()
{
    // Stored as an integer: 2 hours plus 30 minutes must give the real 2.5, not 2.
    Defaults::shared().setInteger(kHours, 2);
    GameHistory::end(kGame, 30);
    QCOMPARE(Defaults::shared().real(kHours), std::optional<double>(2.5));

    // Text reads as no hours at all, so the next session starts from zero: 60 minutes give 1.0 and
    // replace the text.
    Defaults::shared().setString(kHours, QStringLiteral("viel"));
    QCOMPARE(GameHistory::hoursPlayed(kGame), std::nullopt);
    GameHistory::end(kGame, 60);
    QCOMPARE(GameHistory::hoursPlayed(kGame), std::optional<double>(1.0));
}

QUILLFERN_TEST_MAIN(TestGameHistory)
#include "TestGameHistory.moc"
