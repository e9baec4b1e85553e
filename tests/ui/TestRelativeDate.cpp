/*
 * Checks the German wording of relative dates: the table pairs a date with its expected text, and
 * the test measures each one against a fixed moment, so the clock plays no part.
 */
#include "support/TestMain.h"

#include "ui/design/RelativeDate.h"

class TestRelativeDate : public QObject
{
    Q_OBJECT

private slots:
    void namedForm_data();
    void namedForm();
};

void TestRelativeDate::namedForm_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("text");
    // A Wednesday afternoon in local time.
    const QDateTime now(QDate(2025, 3, 12), QTime(15, 30, 0));
    QTest::newRow("the same moment") << now << QStringLiteral("jetzt");
    QTest::newRow("half a second is still now") << now.addMSecs(-500) << QStringLiteral("jetzt");
    QTest::newRow("seconds") << now.addSecs(-45) << QStringLiteral("vor 45 Sekunden");
    // One second over the minute: the remainder is dropped, not rounded up.
    QTest::newRow("one minute") << now.addSecs(-61) << QStringLiteral("vor 1 Minute");
    QTest::newRow("minutes") << now.addSecs(-25 * 60) << QStringLiteral("vor 25 Minuten");
    QTest::newRow("one hour has no name") << now.addSecs(-3600) << QStringLiteral("vor 1 Stunde");
    // From 15:30 back to 16:30 the day before. The calendar day differs, but under 24 hours the
    // hours are named.
    QTest::newRow("23 hours are hours, across midnight too")
        << now.addSecs(-23 * 3600) << QStringLiteral("vor 23 Stunden");
    QTest::newRow("one day: gestern") << now.addDays(-1) << QStringLiteral("gestern");
    // 49 hours: two full days, the extra hour does not count.
    QTest::newRow("two days: vorgestern") << now.addDays(-2).addSecs(-3600) << QStringLiteral("vorgestern");
    QTest::newRow("three days") << now.addDays(-3) << QStringLiteral("vor 3 Tagen");
    QTest::newRow("six days") << now.addDays(-6) << QStringLiteral("vor 6 Tagen");
    QTest::newRow("a week: letzte Woche") << now.addDays(-7) << QStringLiteral("letzte Woche");
    // 15 days hold two full weeks and one day over.
    QTest::newRow("two weeks") << now.addDays(-15) << QStringLiteral("vor 2 Wochen");
    // From 12 February to 12 March 2025 are only 28 days, so the calendar month decides, not a
    // count of 30 days or four weeks.
    QTest::newRow("a month: letzten Monat") << now.addMonths(-1) << QStringLiteral("letzten Monat");
    QTest::newRow("months") << now.addMonths(-3).addDays(-2) << QStringLiteral("vor 3 Monaten");
    QTest::newRow("a year: letztes Jahr") << now.addYears(-1) << QStringLiteral("letztes Jahr");
    QTest::newRow("years") << now.addYears(-4) << QStringLiteral("vor 4 Jahren");
    QTest::newRow("tomorrow") << now.addDays(1) << QStringLiteral("morgen");
    QTest::newRow("the day after tomorrow") << now.addDays(2) << QStringLiteral("übermorgen");
    QTest::newRow("future days") << now.addDays(4) << QStringLiteral("in 4 Tagen");
    QTest::newRow("future minute") << now.addSecs(60) << QStringLiteral("in 1 Minute");
    QTest::newRow("next week") << now.addDays(8) << QStringLiteral("nächste Woche");
    // The same instant as in the row for three days, only expressed in UTC, so the text must not
    // change.
    QTest::newRow("a UTC date is said in local time") << now.addDays(-3).toUTC() << QStringLiteral("vor 3 Tagen");
}

void TestRelativeDate::namedForm()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, text);
    const QDateTime now(QDate(2025, 3, 12), QTime(15, 30, 0));
    QCOMPARE(RelativeDate::named(date, now), text);
}

QUILLFERN_TEST_MAIN(TestRelativeDate)
#include "TestRelativeDate.moc"
