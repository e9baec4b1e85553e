/*
 * Checks that Format::fixed writes a double with a set number of decimals, rounding by the exact
 * binary value and sending true halves to the even digit. Every row is compared twice: under the
 * locale in force, and after both Qt's default locale and the C library's numeric locale are asked
 * to go German.
 */
#include "platform/Format.h"
#include "support/TestMain.h"

#include <clocale>

class TestFormat : public QObject
{
    Q_OBJECT

private slots:
    void fixed_data();
    void fixed();
};

void TestFormat::fixed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");

    QTest::newRow("half rounds to even below") << 58.5 << 0 << "58";
    QTest::newRow("half rounds to even above") << 59.5 << 0 << "60";
    QTest::newRow("2.5 gives 2") << 2.5 << 0 << "2";
    QTest::newRow("0.5 gives 0") << 0.5 << 0 << "0";
    QTest::newRow("1.5 gives 2") << 1.5 << 0 << "2";
    // 0.125 is exact in binary, so it is a true half and goes to the even 2.
    QTest::newRow("binary value decides 0.125") << 0.125 << 2 << "0.12";
    // The nearest double to 2.675 lies slightly below it, so this is no half and rounds down.
    QTest::newRow("binary value decides 2.675") << 2.675 << 2 << "2.67";
    QTest::newRow("one digit") << 12.34 << 1 << "12.3";
    QTest::newRow("padding zeros") << 3.0 << 2 << "3.00";
    QTest::newRow("negative") << -1.25 << 1 << "-1.2";
    QTest::newRow("negative zero keeps its sign") << -0.4 << 0 << "-0";
    QTest::newRow("large") << 1234567.0 << 0 << "1234567";
    QTest::newRow("nan") << qQNaN() << 1 << "nan";
    QTest::newRow("infinity") << qInf() << 0 << "inf";
}

void TestFormat::fixed()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, expected);

    QCOMPARE(Format::fixed(value, digits), expected);

    // A German locale must not turn the point into a comma.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the string behind the pointer.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QCOMPARE(Format::fixed(value, digits), expected);
    std::setlocale(LC_NUMERIC, saved.c_str());
    QLocale::setDefault(before);
}

QUILLFERN_TEST_MAIN(TestFormat)
#include "TestFormat.moc"
