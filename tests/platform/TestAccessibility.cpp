/*
 * Checks when reduced motion is reported: from the animation factor in a kdeglobals file, or from
 * a value forced by a test. Each data row puts its own file in place, lifts the forced value and
 * compares the answer. The session bus is cut off first, so that a portal on the machine cannot
 * answer instead.
 */
#include "platform/Accessibility.h"
#include "support/TestMain.h"

#include <QStandardPaths>

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void kdeAnimationSpeed_data();
    void kdeAnimationSpeed();
    void testsCanForceIt();
};

void TestAccessibility::initTestCase()
{
    // No desktop portal answers here: the session bus address leads nowhere, so nothing is
    // started to provide one either.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillfern-test-bus");
}

void TestAccessibility::cleanup()
{
    Accessibility::setReduceMotionForTesting(std::nullopt);
}

void TestAccessibility::kdeAnimationSpeed_data()
{
    QTest::addColumn<QByteArray>("kdeglobals"); // empty: no file
    QTest::addColumn<bool>("reduced");

    QTest::newRow("no settings file") << QByteArray() << false;
    QTest::newRow("no animation speed") << QByteArray("[General]\nColorScheme=BreezeDark\n") << false;
    QTest::newRow("instant animations") << QByteArray("[General]\nfoo=1\n\n[KDE]\nAnimationDurationFactor=0\n") << true;
    QTest::newRow("slower animations") << QByteArray("[KDE]\nAnimationDurationFactor=2\n") << false;
    QTest::newRow("faster animations") << QByteArray("[KDE]\nAnimationDurationFactor=0.5\n") << false;
    // Qt's text-to-number conversions give 0 on failure, and a factor of 0 means reduced, so a
    // failed conversion has to be told apart from a real 0.
    QTest::newRow("a value that is no number") << QByteArray("[KDE]\nAnimationDurationFactor=schnell\n") << false;
}

void TestAccessibility::kdeAnimationSpeed()
{
    QFETCH(QByteArray, kdeglobals);
    QFETCH(bool, reduced);

    const QString path
        = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kdeglobals");
    // The rows share one path, so a file left by the row before would answer for the row that has
    // none.
    QFile::remove(path);
    if (!kdeglobals.isEmpty()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kdeglobals);
    }
    Accessibility::setReduceMotionForTesting(std::nullopt);
    QCOMPARE(Accessibility::reduceMotion(), reduced);
}

void TestAccessibility::testsCanForceIt()
{
    // Both values are forced, so at least one of them differs from what the desktop settings would
    // give.
    Accessibility::setReduceMotionForTesting(true);
    QVERIFY(Accessibility::reduceMotion());
    Accessibility::setReduceMotionForTesting(false);
    QVERIFY(!Accessibility::reduceMotion());
}

QUILLFERN_TEST_MAIN(TestAccessibility)
#include "TestAccessibility.moc"
