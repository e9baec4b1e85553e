/*
 * Checks the version, build number, web addresses and support mail that the application reports
 * about itself. Two overrides, one for the server root and one for the bundle's version and build,
 * let a test choose these facts. Both outlive a single test, so init() sets a known root and
 * cleanup() clears the two again. The page test also plants a configuration document in the
 * defaults and reloads RemoteConfig, because AppInfo takes configured page addresses from there.
 */
#include "platform/Defaults.h"
#include "remote/AppInfo.h"
#include "remote/RemoteConfig.h"
#include "remote/RemoteRequest.h"
#include "support/TestMain.h"

class TestAppInfo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void factsOfTheBuild();
    void versionLine_data();
    void versionLine();
    void webHostAsWritten();
    void pages_data();
    void pages();
    void supportMail();
};

// QtTest calls this before each data row as well as each plain test, so no row sees the stored
// configuration of another.
void TestAppInfo::init()
{
    TestSupport::PrivateHome::reset();
    AppInfo::setServerRootForTesting(QStringLiteral("https://quillfern.app/"));
}

void TestAppInfo::cleanup()
{
    AppInfo::setServerRootForTesting(std::nullopt);
    AppInfo::setBundleForTesting(std::nullopt);
}

void TestAppInfo::factsOfTheBuild()
{
    // Drops the root set by init(); with it in place the comparison with the compiled-in root
    // would see the test address.
    AppInfo::setServerRootForTesting(std::nullopt);
    QCOMPARE(AppInfo::version(), QStringLiteral(QUILLFERN_VERSION));
    QCOMPARE(AppInfo::build(), QStringLiteral(QUILLFERN_BUILD_NUMBER));
    QCOMPARE(AppInfo::serverRoot(), QUrl(QStringLiteral(QUILLFERN_SERVER_ROOT)));
    QVERIFY(AppInfo::serverRoot().toString().endsWith(QLatin1Char('/')));
    QVERIFY(!AppInfo::webHost().isEmpty());
    QVERIFY(AppInfo::copyright().startsWith(QStringLiteral("©")));
}

void TestAppInfo::versionLine_data()
{
    QTest::addColumn<std::optional<QString>>("version");
    QTest::addColumn<std::optional<QString>>("build");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("userAgent");

    QTest::newRow("version 1.4, build 212")
        << std::optional<QString>(QStringLiteral("1.4")) << std::optional<QString>(QStringLiteral("212"))
        << QStringLiteral("Version 1.4 · Vorschau (Build 212)") << QStringLiteral("Quillfern/1.4");
    // With neither fact present the expected text falls back to version 0.0 and build 0 instead of
    // leaving gaps.
    QTest::newRow("a build without version and build number")
        << std::optional<QString>() << std::optional<QString>() << QStringLiteral("Version 0.0 · Vorschau (Build 0)")
        << QStringLiteral("Quillfern/0.0");
}

void TestAppInfo::versionLine()
{
    QFETCH(std::optional<QString>, version);
    QFETCH(std::optional<QString>, build);
    QFETCH(QString, line);
    QFETCH(QString, userAgent);

    AppInfo::setBundleForTesting(AppInfo::BundleFacts {version, build});
    QCOMPARE(AppInfo::versionLine(), line);
    QCOMPARE(RemoteRequest::userAgent(), userAgent);
}

void TestAppInfo::webHostAsWritten()
{
    // QUrl turns hosts into lower case, so its host() cannot give the expected spelling. The port
    // 8443 is not part of the web host.
    AppInfo::setServerRootForTesting(QStringLiteral("https://Quillfern.App:8443/"));
    QCOMPARE(AppInfo::webHost(), QStringLiteral("Quillfern.App"));
    // The server root always ends in "/", so pages lie directly under it.
    AppInfo::setServerRootForTesting(QStringLiteral("https://quillfern.app/web"));
    // Resolved against a root without the closing slash, a relative page name would replace "web"
    // instead of lying below it.
    QCOMPARE(AppInfo::help(), QUrl(QStringLiteral("https://quillfern.app/web/hilfe.html")));
}

void TestAppInfo::pages_data()
{
    QTest::addColumn<QByteArray>("cached");
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("supportPage");

    QTest::newRow("no configuration") << QByteArray() << "https://quillfern.app/hilfe.html"
                                      << "https://quillfern.app/unterstuetzen.html";
    QTest::newRow("no adressen block") << QByteArray(R"({"stand": "x"})") << "https://quillfern.app/hilfe.html"
                                       << "https://quillfern.app/unterstuetzen.html";
    QTest::newRow("configured pages") << QByteArray(R"({"adressen": {"hilfe": "https://hilfe.quillfern.app/start",
                                       "unterstuetzen": "https://quillfern.app/spenden.html"}})")
                                      << "https://hilfe.quillfern.app/start"
                                      << "https://quillfern.app/spenden.html";
    // The rejected address leaves the built-in help page in use, and the support page was not
    // configured at all.
    QTest::newRow("plain-http help page removed by sanitising")
        << QByteArray(R"({"adressen": {"hilfe": "http://quillfern.app/hilfe-alt.html"}})")
        << "https://quillfern.app/hilfe.html"
        << "https://quillfern.app/unterstuetzen.html";
}

void TestAppInfo::pages()
{
    QFETCH(QByteArray, cached);
    QFETCH(QString, help);
    QFETCH(QString, supportPage);

    // The first row leaves the key absent, which is a different state from a stored empty value.
    if (!cached.isEmpty())
        Defaults::shared().setData(QStringLiteral("config.cache"), cached);
    // RemoteConfig is shared by all rows, so it has to read the defaults again after they were
    // changed.
    RemoteConfig::shared().reloadForTesting();

    QCOMPARE(AppInfo::help(), QUrl(help));
    QCOMPARE(AppInfo::supportPage(), QUrl(supportPage));
}

void TestAppInfo::supportMail()
{
    AppInfo::setBundleForTesting(AppInfo::BundleFacts {QStringLiteral("1.4"), QStringLiteral("212")});
    const QUrl mail = AppInfo::supportMailURL();
    QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
    // Spaces become %20 and the en dash its three UTF-8 bytes E2 80 93, while the parentheses stay
    // as they are.
    QCOMPARE(mail.toEncoded(),
        "mailto:" + AppInfo::supportMailAddress().toUtf8() + "?subject=Quillfern%201.4%20(212)%20%E2%80%93%20Support");
    QCOMPARE(mail.query(QUrl::FullyDecoded), QStringLiteral("subject=Quillfern 1.4 (212) – Support"));
}

QUILLFERN_TEST_MAIN(TestAppInfo)
#include "TestAppInfo.moc"
