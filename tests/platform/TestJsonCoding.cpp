/*
 * Checks the conversions JsonCoding offers: dates as ISO 8601 text, JSON documents to and from
 * bytes, seconds since a reference date, and UUIDs as text. The date and decoding tests run from
 * tables that mix accepted input with input that must yield no value. Some tests also send a value
 * out and back in, since what is written has to load again unchanged.
 */
#include "platform/JsonCoding.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

class TestJsonCoding : public QObject
{
    Q_OBJECT

private slots:
    void encodeDate_data();
    void encodeDate();
    void decodeDate_data();
    void decodeDate();
    void prettyOutputIsIndentedWithSortedKeys();
    void decodeIsStrict_data();
    void decodeIsStrict();
    void referenceDatesAndIdentifiers();
};

void TestJsonCoding::encodeDate_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("text");

    QTest::newRow("UTC whole seconds") << QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9), Qt::UTC)
                                       << "2025-01-31T14:05:09Z";
    // Cut off, not rounded: 9.999 seconds stay 09 instead of becoming 10.
    QTest::newRow("fraction is dropped") << QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9, 999), Qt::UTC)
                                         << "2025-01-31T14:05:09Z";
    // 02:30 at two hours ahead of UTC is 00:30 in UTC.
    QTest::newRow("other zone is written in UTC")
        << QDateTime(QDate(2025, 6, 1), QTime(2, 30, 0), QTimeZone(2 * 3600)) << "2025-06-01T00:30:00Z";
}

void TestJsonCoding::encodeDate()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, text);
    QCOMPARE(JsonCoding::encodeDate(date), text);
}

void TestJsonCoding::decodeDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: must not decode

    // The accepted rows all name this one moment: 13:00 less one hour, and 07:30 plus four and a
    // half hours, are both 12:00 UTC.
    const QDateTime noon(QDate(2025, 1, 31), QTime(12, 0, 0), Qt::UTC);
    QTest::newRow("Z") << "2025-01-31T12:00:00Z" << noon;
    QTest::newRow("positive offset") << "2025-01-31T13:00:00+01:00" << noon;
    QTest::newRow("negative offset") << "2025-01-31T07:30:00-04:30" << noon;
    // Fractions are refused outright rather than dropped, unlike in encodeDate.
    QTest::newRow("fractional seconds rejected") << "2025-01-31T12:00:00.5Z" << QDateTime();
    QTest::newRow("no zone rejected") << "2025-01-31T12:00:00" << QDateTime();
    QTest::newRow("date only rejected") << "2025-01-31" << QDateTime();
    QTest::newRow("month 13 rejected") << "2025-13-01T12:00:00Z" << QDateTime();
    QTest::newRow("trailing text rejected") << "2025-01-31T12:00:00Zx" << QDateTime();
    QTest::newRow("empty rejected") << "" << QDateTime();
}

void TestJsonCoding::decodeDate()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const auto decoded = JsonCoding::decodeDate(text);
    // An invalid date marks a row that must be refused. The return keeps the code below from
    // reading an empty optional.
    if (!expected.isValid()) {
        QVERIFY(!decoded);
        return;
    }
    QVERIFY(decoded);
    // Compared as moments, so the zone the decoded date carries does not matter.
    QCOMPARE(decoded->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    // A date survives a save and a new load with whole seconds.
    QCOMPARE(JsonCoding::decodeDate(JsonCoding::encodeDate(*decoded)), decoded);
}

void TestJsonCoding::prettyOutputIsIndentedWithSortedKeys()
{
    // The members are given out of order on both levels, because the nested object has to come out
    // sorted too.
    QJsonObject inner{{"to", "b"}, {"from", "a"}};
    QJsonObject entry{{"summary", "x"}, {"operation", QJsonObject{{"renamed", inner}}}, {"date", "2025-01-31T14:05:09Z"}};
    const QByteArray text = JsonCoding::encodePretty(QJsonArray{entry});
    const QList<QByteArray> lines = text.split('\n');
    // Fully spread out, this value takes 12 lines: two opening brackets, six members and four
    // closing brackets. Compact output would be a single line.
    QVERIFY(lines.size() > 8); // one member per line
    QVERIFY(text.indexOf("\"date\"") < text.indexOf("\"operation\""));
    QVERIFY(text.indexOf("\"operation\"") < text.indexOf("\"summary\""));
    QVERIFY(text.indexOf("\"from\"") < text.indexOf("\"to\""));
    QVERIFY(lines.at(1).startsWith(' '));
    QCOMPARE(JsonCoding::decode(text)->array().first().toObject(), entry);
}

void TestJsonCoding::decodeIsStrict_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decodes");

    QTest::newRow("object") << QByteArray("{\"a\": 1}") << true;
    QTest::newRow("array") << QByteArray("[1, 2]") << true;
    QTest::newRow("trailing garbage") << QByteArray("{\"a\": 1} x") << false;
    QTest::newRow("trailing comma") << QByteArray("{\"a\": 1,}") << false;
    // No bytes mean no document, not an empty one.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("html error page") << QByteArray("<html>500</html>") << false;
}

void TestJsonCoding::decodeIsStrict()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decodes);
    QCOMPARE(JsonCoding::decode(bytes).has_value(), decodes);
}

void TestJsonCoding::referenceDatesAndIdentifiers()
{
    // The zero point of the count is the start of 2001 in UTC.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    QCOMPARE(JsonCoding::referenceSeconds(reference), 0.0);
    QCOMPARE(JsonCoding::referenceSeconds(reference.addSecs(90)), 90.0);
    // 756000000.5 seconds are 756000000500 milliseconds; the half second survives here, unlike in
    // the text form.
    QCOMPARE(JsonCoding::fromReferenceSeconds(756000000.5).toMSecsSinceEpoch(),
             reference.toMSecsSinceEpoch() + 756000000500LL);

    // Read in lower case with braces, written in upper case without them.
    const QUuid uuid = QUuid::fromString(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
    QCOMPARE(JsonCoding::uuidText(uuid), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

QUILLFERN_TEST_MAIN(TestJsonCoding)
#include "TestJsonCoding.moc"
