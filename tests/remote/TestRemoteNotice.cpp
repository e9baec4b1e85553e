/*
 * Checks how a notice from the remote configuration is shown, dismissed and remembered. Cases that
 * need a published notice start from applying(), change a key or two and hand the object to
 * publish(), which writes it to the cache in Defaults and lets RemoteConfig read it again;
 * RemoteNotice then answers from that configuration. Dismissing stores a fingerprint under
 * notice.dismissed, and that entry decides whether the same notice may show again. Defaults,
 * RemoteConfig and RemoteNotice are shared instances, so init() has to reset them before each
 * case. The fingerprint and warning cases skip this path and pass a plain AppConfig::Notice to
 * static functions.
 */
#include "platform/Defaults.h"
#include "remote/AppInfo.h"
#include "remote/RemoteConfig.h"
#include "remote/RemoteNotice.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QSignalSpy>

// QTest keeps the values of a data table by metatype, and several tables here have optional
// strings as columns.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestRemoteNotice : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before each test function and again before each data row, so no row sees
    // what another one stored.
    void init();
    void fingerprintIsTheSameInEveryRun_data();
    void fingerprintIsTheSameInEveryRun();
    void closedNoticeStaysClosedAfterARestart();
    void onlyTitleAndTextBringItBack_data();
    void onlyTitleAndTextBringItBack();
    void closingAnotherNoticeReplacesTheFingerprint();
    void noticeThatDoesNotApplyIsNotShown_data();
    void noticeThatDoesNotApplyIsNotShown();
    void warningStyle_data();
    void warningStyle();
    void headlineAndLink_data();
    void headlineAndLink();

private:
    // A notice that meets all conditions for being shown. Tests change single keys of it, so a
    // different result can be put down to that key.
    static QJsonObject applying();
    // Publishes a configuration with this notice, as a start with that cache would.
    static void publish(const std::optional<QJsonObject>& notice);
};

QJsonObject TestRemoteNotice::applying()
{
    // The dates run from 2020 to 2999 so that the day of the test run plays no part. There are no
    // version bounds here; the rows that need one add it.
    return QJsonObject {
        {QStringLiteral("aktiv"), true},
        {QStringLiteral("stufe"), QStringLiteral("info")},
        {QStringLiteral("titel"), QStringLiteral("Wartung")},
        {QStringLiteral("text"), QStringLiteral("Heute Abend ist der Server kurz nicht erreichbar.")},
        {QStringLiteral("url"), QStringLiteral("https://quillfern.app/wartung.html")},
        {QStringLiteral("ab"), QStringLiteral("2020-01-01")},
        {QStringLiteral("bis"), QStringLiteral("2999-12-31")},
    };
}

void TestRemoteNotice::publish(const std::optional<QJsonObject>& notice)
{
    // Without a notice the key hinweis is left out altogether, which is how a configuration
    // without any notice looks.
    QJsonObject document {{QStringLiteral("schema"), 1}};
    if (notice)
        document.insert(QStringLiteral("hinweis"), *notice);
    // The cache has to be written before the reload, which reads it. RemoteNotice is not touched
    // here: it has to follow the configuration by itself.
    Defaults::shared().setData(QStringLiteral("config.cache"), QJsonDocument(document).toJson());
    RemoteConfig::shared().reloadForTesting();
}

void TestRemoteNotice::init()
{
    // The reset comes before the reloads, so that they start from the emptied state. A fingerprint
    // left over from an earlier row would hide the next notice with the same title and text.
    TestSupport::PrivateHome::reset();
    AppInfo::setServerRootForTesting(QStringLiteral("https://quillfern.app/"));
    // Version 1.9 is what the version bounds in the tables below are measured against.
    AppInfo::setBundleForTesting(AppInfo::BundleFacts {QStringLiteral("1.9"), QStringLiteral("212")});
    RemoteConfig::shared().reloadForTesting();
    RemoteNotice::shared().reloadForTesting();
}

void TestRemoteNotice::fingerprintIsTheSameInEveryRun_data()
{
    QTest::addColumn<std::optional<QString>>("titel");
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<QString>("fingerprint");

    // Fixed values: a hash seeded afresh in every run could never match them.
    QTest::newRow("title and text") << std::optional<QString>("Wartung")
                                    << std::optional<QString>("Heute Abend ist der Server kurz nicht erreichbar.")
                                    << "-8840731278912303569--7376546485387796604";
    // If these values change, fingerprints already stored no longer match, and notices that were
    // dismissed before show up again.
    QTest::newRow("no title") << std::optional<QString>() << std::optional<QString>("Neu: Version 2.0")
                              << "-2039914840885289964-4182308257507347591";
}

void TestRemoteNotice::fingerprintIsTheSameInEveryRun()
{
    QFETCH(std::optional<QString>, titel);
    QFETCH(std::optional<QString>, text);
    QFETCH(QString, fingerprint);

    AppConfig::Notice notice;
    notice.titel = titel;
    notice.text = text;
    QCOMPARE(RemoteNotice::fingerprint(notice), fingerprint);
    // An absent title counts as the empty one.
    notice.titel = notice.titel.value_or(QString());
    // Only the row without a title tests this rule; in the other row value_or() changes nothing.
    QCOMPARE(RemoteNotice::fingerprint(notice), fingerprint);
}

void TestRemoteNotice::closedNoticeStaysClosedAfterARestart()
{
    RemoteNotice& model = RemoteNotice::shared();
    QSignalSpy changed(&model, &RemoteNotice::changed);
    publish(applying());
    // publish() reloads only RemoteConfig, so this signal shows that the model noticed the new
    // configuration. How often it is sent is left open.
    QVERIFY(changed.count() >= 1);
    QVERIFY(model.notice().has_value());
    QCOMPARE(model.notice()->titel, QStringLiteral("Wartung"));

    model.dismiss();
    QVERIFY(!model.notice());
    // The expected value comes from the configuration, because the model no longer hands out the
    // notice once it is dismissed.
    QCOMPARE(Defaults::shared().string(QStringLiteral("notice.dismissed")),
        RemoteNotice::fingerprint(*RemoteConfig::shared().values().hinweis));

    // A new process: the configuration and the model start again from the store.
    Defaults::shared().reload();
    RemoteConfig::shared().reloadForTesting();
    model.reloadForTesting();
    // The notice must still be in the configuration. Otherwise the next check would also pass when
    // the cache had been lost.
    QVERIFY(RemoteConfig::shared().values().hinweis.has_value());
    QVERIFY(!model.notice());
}

void TestRemoteNotice::onlyTitleAndTextBringItBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("shownAgain");

    // In the rows that expect false the changed notice still applies: 2021-05-05 is past and 9.0
    // is above 1.9. Only the stored fingerprint can be what keeps it hidden.
    QTest::newRow("another address") << "url" << QJsonValue("https://quillfern.app/anders.html") << false;
    QTest::newRow("another level") << "stufe" << QJsonValue("warnung") << false;
    QTest::newRow("other dates") << "ab" << QJsonValue("2021-05-05") << false;
    QTest::newRow("version bounds") << "maxVersion" << QJsonValue("9.0") << false;
    QTest::newRow("another title") << "titel" << QJsonValue("Wartung verschoben") << true;
    QTest::newRow("another text") << "text" << QJsonValue("Heute Nacht ist der Server kurz weg.") << true;
}

void TestRemoteNotice::onlyTitleAndTextBringItBack()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(bool, shownAgain);

    publish(applying());
    RemoteNotice::shared().dismiss();
    QJsonObject changed = applying();
    // Replaces the value from applying(), or adds the key where it has none, as with maxVersion.
    changed.insert(key, value);

    publish(changed);

    QCOMPARE(RemoteNotice::shared().notice().has_value(), shownAgain);
}

void TestRemoteNotice::closingAnotherNoticeReplacesTheFingerprint()
{
    RemoteNotice& model = RemoteNotice::shared();
    publish(applying());
    model.dismiss();
    QJsonObject second = applying();
    second.insert(QStringLiteral("titel"), QStringLiteral("Neue Version"));
    publish(second);
    // The new title gives a new fingerprint, so the dismissal of the first notice does not cover
    // this one.
    QVERIFY(model.notice());
    model.dismiss();
    QVERIFY(!model.notice());

    // Only one fingerprint is kept: the first notice shows again when it is published again.
    publish(applying());
    QVERIFY(model.notice());
}

void TestRemoteNotice::noticeThatDoesNotApplyIsNotShown_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");

    QTest::newRow("switched off") << "aktiv" << QJsonValue(false);
    QTest::newRow("empty text") << "text" << QJsonValue("");
    // Reckoned from the day of the run, in UTC. The start date stays in 2020, so only the end of
    // the range rules the notice out.
    QTest::newRow("last day was yesterday")
        << "bis" << QJsonValue(QDateTime::currentDateTimeUtc().date().addDays(-1).toString(Qt::ISODate));
    // Versions compare number by number: 10 is greater than 9, so 1.10 is later than the running
    // 1.9. Compared as text, 1.10 would come first and the notice would show.
    QTest::newRow("for later versions only") << "minVersion" << QJsonValue("1.10");
}

void TestRemoteNotice::noticeThatDoesNotApplyIsNotShown()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);

    QJsonObject notice = applying();
    notice.insert(key, value);
    publish(notice);
    RemoteNotice& model = RemoteNotice::shared();
    QVERIFY(!model.notice());
    // Nothing is shown, so nothing is closed.
    model.dismiss();
    // Relies on init() having emptied the store, so the entry could only come from the dismiss()
    // above.
    QVERIFY(!Defaults::shared().contains(QStringLiteral("notice.dismissed")));

    publish(std::nullopt);
    QVERIFY(!model.notice());
}

void TestRemoteNotice::warningStyle_data()
{
    QTest::addColumn<std::optional<QString>>("stufe");
    QTest::addColumn<bool>("warning");

    // Upper and lower case do not matter, but the whole word has to match: a shortened form or a
    // trailing space makes it an ordinary notice.
    QTest::newRow("Warnung") << std::optional<QString>("Warnung") << true;
    QTest::newRow("WARNUNG") << std::optional<QString>("WARNUNG") << true;
    QTest::newRow("warn") << std::optional<QString>("warn") << false;
    QTest::newRow("hinweis") << std::optional<QString>("hinweis") << false;
    QTest::newRow("Warnung with a space") << std::optional<QString>("Warnung ") << false;
    QTest::newRow("missing") << std::optional<QString>() << false;
}

void TestRemoteNotice::warningStyle()
{
    QFETCH(std::optional<QString>, stufe);
    QFETCH(bool, warning);

    AppConfig::Notice notice;
    notice.stufe = stufe;
    QCOMPARE(RemoteNotice::isWarning(notice), warning);
}

void TestRemoteNotice::headlineAndLink_data()
{
    QTest::addColumn<QJsonValue>("titel");
    QTest::addColumn<QJsonValue>("url");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("link");

    // Taken from applying() so that the expected headline follows when the text there is changed.
    const QString text = applying().value(QStringLiteral("text")).toString();
    QTest::newRow("title and link") << QJsonValue("Wartung") << QJsonValue("https://quillfern.app/w.html") << "Wartung"
                                    << "https://quillfern.app/w.html";
    // Undefined stands for a key that is left out of the notice, as headlineAndLink() does below.
    QTest::newRow("empty title: the text") << QJsonValue("") << QJsonValue(QJsonValue::Undefined) << text << "";
    QTest::newRow("no title: the text") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined)
                                        << text << "";
    // The server root set in init() decides which host a link may have. The notice itself is still
    // shown, only without its link.
    QTest::newRow("link to another host is removed")
        << QJsonValue("Wartung") << QJsonValue("https://example.net/w.html") << "Wartung"
        << "";
}

void TestRemoteNotice::headlineAndLink()
{
    QFETCH(QJsonValue, titel);
    QFETCH(QJsonValue, url);
    QFETCH(QString, headline);
    QFETCH(QString, link);

    QJsonObject notice = applying();
    // Both keys go first, so that a row with an undefined value really tests a missing key and not
    // the one from applying().
    notice.remove(QStringLiteral("titel"));
    notice.remove(QStringLiteral("url"));
    if (!titel.isUndefined())
        notice.insert(QStringLiteral("titel"), titel);
    if (!url.isUndefined())
        notice.insert(QStringLiteral("url"), url);
    publish(notice);

    const auto shown = RemoteNotice::shared().notice();
    QVERIFY(shown.has_value());
    QCOMPARE(RemoteNotice::headline(*shown), headline);
    // An absent link is compared as an empty QUrl.
    QCOMPARE(RemoteNotice::link(*shown).value_or(QUrl()), QUrl(link));
}

QUILLFERN_TEST_MAIN(TestRemoteNotice)
#include "TestRemoteNotice.moc"
