/*
 * Checks how the user's consents are read from the defaults, written back and revoked. Consent is
 * one shared object that keeps its values in memory, so a test that writes keys directly has to
 * call reloadForTesting() before it looks at the getters. The tests that use the setters go the
 * other way and check both the object and the stored keys. The legal version is a number, and the
 * tests treat 4 as the current one.
 */
#include "platform/Defaults.h"
#include "remote/Consent.h"
#include "support/TestMain.h"

#include <QSignalSpy>

class TestConsent : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void freshInstallation();
    void storedValues_data();
    void storedValues();
    void switchesAreStoredAtOnce();
    void acceptLegal();
    void revokeAll();
};

void TestConsent::init()
{
    // The order matters: a reload before the reset would bring the previous test's values back
    // into the shared object.
    TestSupport::PrivateHome::reset();
    Consent::shared().reloadForTesting();
}

void TestConsent::freshInstallation()
{
    const Consent& consent = Consent::shared();
    // Zero means that nothing was accepted, which is why a fresh installation does not count as an
    // update to an existing user.
    QCOMPARE(consent.acceptedLegalVersion(), 0);
    QCOMPARE(consent.showSponsors(), true);
    QCOMPARE(consent.analyticsEnabled(), false);
    QCOMPARE(consent.updateCheckEnabled(), true);
    QCOMPARE(consent.gameArtworkEnabled(), true);
    QCOMPARE(consent.isUpdateToExistingUser(), false);
    // Reading the consents writes nothing.
    QVERIFY(Defaults::shared().keys(QStringLiteral("consent.")).isEmpty());
}

// Each row stores a single key, so the remaining columns expect the defaults: legal version 0,
// analytics off, sponsors on.
void TestConsent::storedValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("legalVersion");
    QTest::addColumn<bool>("existingUser");
    QTest::addColumn<bool>("analytics");
    QTest::addColumn<bool>("sponsors");

    QTest::newRow("older legal version 3: update to an existing user")
        << "consent.legalVersion" << QVariant(qlonglong(3)) << 3 << true << false << true;
    QTest::newRow("legal version 1 is an existing user too")
        << "consent.legalVersion" << QVariant(qlonglong(1)) << 1 << true << false << true;
    // Equal to the version that acceptLegal() stores, so there is nothing new to accept and no
    // update is reported.
    QTest::newRow("current legal version 4")
        << "consent.legalVersion" << QVariant(qlonglong(4)) << 4 << false << false << true;
    // Cut to 32 bits these would read as 4: no text this app wrote, so nothing is accepted.
    QTest::newRow("legal version beyond the integer range is not accepted")
        << "consent.legalVersion" << QVariant(qlonglong((1LL << 32) + 4)) << 0 << false << false << true;
    // The stored number is -4294967292. A check against the upper limit alone would let it
    // through.
    QTest::newRow("legal version below the integer range is not accepted")
        << "consent.legalVersion" << QVariant(qlonglong(-(1LL << 32) + 4)) << 0 << false << false << true;
    // A value of the wrong type is not converted: the text "true" must not switch analytics on.
    QTest::newRow("analytics as text reads as off")
        << "consent.analytics" << QVariant(QStringLiteral("true")) << 0 << false << false << true;
    QTest::newRow("analytics stored on") << "consent.analytics" << QVariant(true) << 0 << false << true << true;
    QTest::newRow("sponsors stored off") << "consent.sponsors" << QVariant(false) << 0 << false << false << false;
    // The same rule in the other direction: a stored number 0 is not taken for false, so sponsors
    // keep their default.
    QTest::newRow("sponsors as a number reads as on")
        << "consent.sponsors" << QVariant(qlonglong(0)) << 0 << false << false << true;
}

void TestConsent::storedValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(int, legalVersion);
    QFETCH(bool, existingUser);
    QFETCH(bool, analytics);
    QFETCH(bool, sponsors);

    Defaults& defaults = Defaults::shared();
    // The setter has to match the type held by the variant. Storing everything as text would turn
    // the valid rows into wrong-type rows.
    switch (stored.typeId()) {
    case QMetaType::Bool:
        defaults.setBool(key, stored.toBool());
        break;
    case QMetaType::LongLong:
        defaults.setInteger(key, stored.toLongLong());
        break;
    // Takes the text row. A row of any further type would end up here and be stored as text too,
    // so it would need its own case.
    default:
        defaults.setString(key, stored.toString());
    }
    Consent& consent = Consent::shared();
    consent.reloadForTesting();
    QCOMPARE(consent.acceptedLegalVersion(), legalVersion);
    QCOMPARE(consent.isUpdateToExistingUser(), existingUser);
    QCOMPARE(consent.analyticsEnabled(), analytics);
    QCOMPARE(consent.showSponsors(), sponsors);
}

// Each switch is set to the opposite of its default, so a setter that stored nothing would show
// up.
void TestConsent::switchesAreStoredAtOnce()
{
    Consent& consent = Consent::shared();
    QSignalSpy artworkChanged(&consent, &Consent::gameArtworkEnabledChanged);

    consent.setShowSponsors(false);
    consent.setAnalyticsEnabled(true);
    consent.setUpdateCheckEnabled(false);
    consent.setGameArtworkEnabled(false);

    // The spy watches the artwork signal alone; the other three setters must not raise it.
    QCOMPARE(artworkChanged.count(), 1);
    Defaults& defaults = Defaults::shared();
    QCOMPARE(defaults.boolValue(QStringLiteral("consent.sponsors")), false);
    QCOMPARE(defaults.boolValue(QStringLiteral("consent.analytics")), true);
    QCOMPARE(defaults.boolValue(QStringLiteral("consent.updateCheck")), false);
    QCOMPARE(defaults.boolValue(QStringLiteral("consent.gameArtwork")), false);

    // A new process reads the same.
    defaults.reload();
    // The defaults were read again first; without this second reload the getters would merely
    // repeat what the setters left in memory.
    consent.reloadForTesting();
    QCOMPARE(consent.showSponsors(), false);
    QCOMPARE(consent.analyticsEnabled(), true);
    QCOMPARE(consent.updateCheckEnabled(), false);
    QCOMPARE(consent.gameArtworkEnabled(), false);
}

void TestConsent::acceptLegal()
{
    Consent& consent = Consent::shared();
    Defaults& defaults = Defaults::shared();
    QSignalSpy versionChanged(&consent, &Consent::acceptedLegalVersionChanged);

    consent.acceptLegal();
    QCOMPARE(consent.acceptedLegalVersion(), 4);
    QCOMPARE(versionChanged.count(), 1);
    QCOMPARE(defaults.integer(QStringLiteral("consent.legalVersion")), 4);
    QVERIFY(defaults.date(QStringLiteral("consent.acceptedAt")).has_value());

    // Accepting again records the time of the second call.
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addDays(-30);
    // Moves the stored time back 30 days. Otherwise the time of the first call, only moments old,
    // could pass for that of the second.
    defaults.setDate(QStringLiteral("consent.acceptedAt"), earlier);
    // One second of slack allows for a stored date that is less precise than the clock.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    consent.acceptLegal();
    const auto acceptedAt = defaults.date(QStringLiteral("consent.acceptedAt"));
    QVERIFY(acceptedAt.has_value());
    QVERIFY2(*acceptedAt >= before, qPrintable(acceptedAt->toString(Qt::ISODate)));
    QCOMPARE(consent.isUpdateToExistingUser(), false);
}

// Every value is first moved away from its default, so that the checks afterwards can tell a real
// reset from a value that was never changed.
void TestConsent::revokeAll()
{
    Consent& consent = Consent::shared();
    Defaults& defaults = Defaults::shared();
    consent.acceptLegal();
    consent.setShowSponsors(false);
    consent.setUpdateCheckEnabled(false);
    consent.setAnalyticsEnabled(true);
    consent.setGameArtworkEnabled(false);

    consent.revokeAll();

    QCOMPARE(consent.acceptedLegalVersion(), 0);
    QCOMPARE(consent.showSponsors(), true);
    QCOMPARE(consent.updateCheckEnabled(), true);
    QCOMPARE(consent.analyticsEnabled(), false);
    QCOMPARE(consent.gameArtworkEnabled(), false); // the artwork switch keeps its value
    // The two legal keys are removed altogether, whereas the three switches that are reset stay in
    // the store with their default values written out.
    QVERIFY(!defaults.contains(QStringLiteral("consent.legalVersion")));
    QVERIFY(!defaults.contains(QStringLiteral("consent.acceptedAt")));
    QCOMPARE(defaults.boolValue(QStringLiteral("consent.sponsors")), true);
    QCOMPARE(defaults.boolValue(QStringLiteral("consent.updateCheck")), true);
    QCOMPARE(defaults.boolValue(QStringLiteral("consent.analytics")), false);
    QCOMPARE(defaults.boolValue(QStringLiteral("consent.gameArtwork")), false);
}

QUILLFERN_TEST_MAIN(TestConsent)
#include "TestConsent.moc"
