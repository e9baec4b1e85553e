/*
 * Checks the supporter page: the layout of its two tiers, the pages its two buttons open, and a
 * screenshot. The support address can come from the remote configuration, which a test supplies by
 * writing the cached document into Defaults and reloading RemoteConfig before it builds the
 * screen. The terms address is the same in either case.
 */
#include "ui/screens/supporter/SupporterScreen.h"

#include "platform/Defaults.h"
#include "remote/RemoteConfig.h"
#include "support/PrivateHome.h"
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/TextLabel.h"

#include <QJsonDocument>
#include <QJsonObject>

// The support page: its two ways to contribute and the two pages it opens.
class TestSupporterScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DesignSystem::install(); }
    void init();

    void theTiersStandSideBySideAndFillTheRow();
    void supportOpensTheConfiguredPageAndTermsTheFixedOne_data();
    void supportOpensTheConfiguredPageAndTermsTheFixedOne();
    void screenshots();
};

void TestSupporterScreen::init()
{
    // The stored values are cleared before RemoteConfig rereads them. Otherwise the address cached
    // by one data row would still be in force in the next.
    TestSupport::PrivateHome::reset();
    RemoteConfig::shared().reloadForTesting();
}

void TestSupporterScreen::theTiersStandSideBySideAndFillTheRow()
{
    SupporterScreen screen;
    TestSupport::render(&screen, {828, 520});
    const QList<QWidget*> tiers = screen.tierCards();
    QCOMPARE(tiers.size(), 2);
    // The order of the list matters: the highlighted one-time amount comes first, the monthly one
    // second.
    QCOMPARE(tiers[0]->property("highlighted").toBool(), true);
    QCOMPARE(tiers[1]->property("highlighted").toBool(), false);
    QCOMPARE(tiers[0]->findChild<TextLabel*>(QStringLiteral("tierAmount"))->text(), QStringLiteral("ab 5 €"));
    QCOMPARE(tiers[1]->findChild<TextLabel*>(QStringLiteral("tierAmount"))->text(), QStringLiteral("ab 5 €/Monat"));
    // Side by side, 12 apart, together as wide as the page.
    QCOMPARE(tiers[0]->geometry().top(), tiers[1]->geometry().top());
    QCOMPARE(tiers[0]->width(), tiers[1]->width());
    // QRect::right() is the last pixel inside the card, so the free space between two cards is the
    // difference less 1.
    QCOMPARE(tiers[1]->geometry().left() - tiers[0]->geometry().right() - 1, 12);
    // With equal widths this leaves 408 for each card: 408 + 12 + 408 = 828.
    QCOMPARE(tiers[0]->width() + tiers[1]->width() + 12, 828);
    // The tier cards are not buttons.
    QVERIFY(tiers[0]->findChildren<QAbstractButton*>().isEmpty());
    QCOMPARE(
        screen.supportButton()->toolTip(), QStringLiteral("Öffnet die Website. Zahlungsdaten sieht Quillfern nie."));
}

void TestSupporterScreen::supportOpensTheConfiguredPageAndTermsTheFixedOne_data()
{
    QTest::addColumn<std::optional<QString>>("configured");
    QTest::addColumn<QString>("support");
    // An empty optional means that nothing is written to the cache, so the address built into the
    // program must be used.
    QTest::newRow("built-in page") << std::optional<QString>()
                                   << QStringLiteral("https://quillfern.app/unterstuetzen.html");
    QTest::newRow("configured page") << std::optional(QStringLiteral("https://quillfern.app/spenden/"))
                                     << QStringLiteral("https://quillfern.app/spenden/");
}

void TestSupporterScreen::supportOpensTheConfiguredPageAndTermsTheFixedOne()
{
    QFETCH(std::optional<QString>, configured);
    QFETCH(QString, support);
    if (configured) {
        // The cached document has the form the configuration expects: a schema number, and the
        // addresses in an object of their own.
        const QJsonObject document {{QStringLiteral("schema"), 1},
            {QStringLiteral("adressen"), QJsonObject {{QStringLiteral("unterstuetzen"), *configured}}}};
        Defaults::shared().setData(QStringLiteral("config.cache"), QJsonDocument(document).toJson());
        // The document and its date are stored together, and both before the reload, which is what
        // makes them take effect.
        Defaults::shared().setDate(QStringLiteral("config.cacheDate"), QDateTime::currentDateTimeUtc());
        RemoteConfig::shared().reloadForTesting();
    }
    TestSupport::RecordingWorkspace workspace;
    SupporterScreen screen;
    TestSupport::render(&screen, {828, 520});
    QTest::mouseClick(screen.supportButton(), Qt::LeftButton);
    QTest::mouseClick(screen.termsButton(), Qt::LeftButton);
    // One list checks the targets and their order: support was clicked first, the terms second.
    // The extra parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(workspace.openedUrls,
        (QList<QUrl> {QUrl(support), QUrl(QStringLiteral("https://quillfern.app/nutzungsbedingungen.html"))}));
}

void TestSupporterScreen::screenshots()
{
    const auto [light, dark] = TestSupport::saveScreenshots(
        QStringLiteral("supporter-screen"), [] { return new SupporterScreen; }, QSize(828, 520));
    QCOMPARE(light.size(), QSize(828, 520));
}

QUILLFERN_TEST_MAIN(TestSupporterScreen)

#include "TestSupporterScreen.moc"
