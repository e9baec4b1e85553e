/*
 * Checks a text comparison that orders runs of digits by their value, as version numbers need.
 * Each pair is compared in both directions, so a result that depends on the order of the arguments
 * shows up.
 */
#include "remote/NumericText.h"
#include "support/TestMain.h"

class TestNumericText : public QObject
{
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
};

void TestNumericText::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");

    QTest::newRow("1.10 is above 1.9") << "1.10"
                                       << "1.9" << 1;
    QTest::newRow("1.9 is below 1.10") << "1.9"
                                       << "1.10" << -1;
    QTest::newRow("equal texts") << "1.4.2"
                                 << "1.4.2" << 0;
    QTest::newRow("2 is below 10") << "2"
                                   << "10" << -1;
    QTest::newRow("longer with equal start is above") << "1.0.1"
                                                      << "1.0" << 1;
    // A result of 0 therefore means equal rank, not identical text.
    QTest::newRow("leading zeros compare by value") << "1.01"
                                                    << "1.1" << 0;
    // The first number is ten times 2^64. Cut to 64 bits it would read as 0 and the second as the
    // largest value, which would reverse the order.
    QTest::newRow("numbers beyond 64 bits") << "1.184467440737095516160"
                                            << "1.184467440737095516159" << 1;
    QTest::newRow("letters compare by code") << "1.0b"
                                             << "1.0a" << 1;
    QTest::newRow("empty is below anything") << ""
                                             << "0" << -1;
}

void TestNumericText::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);

    const int result = NumericText::compare(a, b);
    // Only the sign counts: a result of 7 becomes 1 - 0 = 1, and -3 becomes 0 - 1 = -1.
    QCOMPARE((result > 0) - (result < 0), expected);
    const int reverse = NumericText::compare(b, a);
    QCOMPARE((reverse > 0) - (reverse < 0), -expected);
}

QUILLFERN_TEST_MAIN(TestNumericText)
#include "TestNumericText.moc"
