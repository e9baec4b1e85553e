/*
 * Checks how WebAddress splits a text into scheme and host, and which hosts its two rules accept.
 * Qt Test calls each test slot once per row of the _data slot of the same name, after initTestCase
 * has set the server root that the isOnWebHost rows are written for. The expected values treat a
 * host as exact text: parse hands capitals back as written, and a host that differs from the
 * wanted one only in case is not accepted.
 */
#include "remote/AppInfo.h"
#include "remote/WebAddress.h"
#include "support/TestMain.h"

class TestWebAddress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void parse_data();
    void parse();
    void isOnWebHost_data();
    void isOnWebHost();
    void hostRule_data();
    void hostRule();
};

void TestWebAddress::initTestCase()
{
    AppInfo::setServerRootForTesting(QStringLiteral("https://quillfern.app/"));
}

void TestWebAddress::cleanupTestCase()
{
    // Qt Test calls this after the last row even when rows have failed.
    AppInfo::setServerRootForTesting(std::nullopt);
}

void TestWebAddress::parse_data()
{
    // QFETCH looks the columns up by name and type at run time, so a renamed or retyped column
    // breaks parse() without a compile error.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");

    QTest::newRow("host keeps its capitals") << "HTTPS://QuillFern.App/hilfe.html" << true << "HTTPS"
                                             << "QuillFern.App";
    QTest::newRow("port and user info are not the host") << "https://user:pw@quillfern.app:8443/x" << true << "https"
                                                         << "quillfern.app";
    QTest::newRow("user info that looks like a host") << "https://quillfern.app@evil.example/x" << true << "https"
                                                      << "evil.example";
    // The authority ends at '#'. Looking for '@' before cutting off the fragment would give
    // quillfern.app as the host.
    QTest::newRow("fragment that looks like user info") << "https://evil.example#@quillfern.app" << true << "https"
                                                        << "evil.example";
    QTest::newRow("ipv6 without brackets") << "https://[::1]:8443/" << true << "https"
                                           << "::1";
    // Without "//" there is no authority, so the '@' does not make a host here.
    QTest::newRow("mailto has no host") << "mailto:hilfe@quillfern.app" << true << "mailto"
                                        << "";
    // A valid result only means that the text could be split. Scheme and host can both be empty,
    // so a caller has to look at them too.
    QTest::newRow("no scheme") << "quillfern.app/hilfe" << true << ""
                               << "";
    // The C++ escape yields one backslash. Browsers read it as '/' and would go to evil.example,
    // while a reader that cuts at '@' would see quillfern.app.
    QTest::newRow("backslash is refused") << "https://evil.example\\@quillfern.app/" << false << ""
                                          << "";
    QTest::newRow("white space is refused") << "https://quillfern.app /x" << false << ""
                                            << "";
    QTest::newRow("tab is refused") << "https://quillfern.app\t/x" << false << ""
                                    << "";
    // %2E is an encoded point: decoded, this host would equal quillfern.app.
    QTest::newRow("percent-encoded host is refused") << "https://quillfern%2Eapp/" << false << ""
                                                     << "";
    QTest::newRow("empty text") << "" << false << ""
                                << "";
}

void TestWebAddress::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, scheme);
    QFETCH(QString, host);

    const auto parts = WebAddress::parse(text);
    // QCOMPARE leaves the slot on a mismatch. For a refused text the scheme and host columns are
    // never compared and are mere fillers.
    QCOMPARE(parts.has_value(), valid);
    if (parts) {
        QCOMPARE(parts->scheme, scheme);
        QCOMPARE(parts->host, host);
    }
}

void TestWebAddress::isOnWebHost_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("the web host") << "https://quillfern.app/x" << true;
    // Case is ignored in the scheme but counts in the host, as the capitals rows below show.
    QTest::newRow("scheme in capitals") << "HTTPS://quillfern.app/x" << true;
    QTest::newRow("a host under it") << "https://hilfe.quillfern.app/x" << true;
    // The maker's pages and releases take the host as written.
    QTest::newRow("host in capitals") << "https://QUILLFERN.APP/x" << false;
    QTest::newRow("host in mixed case") << "https://QuillFern.app/x" << false;
    QTest::newRow("host with a trailing point") << "https://quillfern.app./x" << false;
    QTest::newRow("a look-alike host") << "https://evil-quillfern.app/x" << false;
    // User info plays no part in either direction; the last row is the reverse case.
    QTest::newRow("another host as user info") << "https://evil.example@quillfern.app/x" << true;
    QTest::newRow("ends with the host text without a point") << "https://evilquillfern.app/x" << false;
    QTest::newRow("the host as a prefix of another") << "https://quillfern.app.evil.example/x" << false;
    QTest::newRow("plain http") << "http://quillfern.app/x" << false;
    QTest::newRow("web host as user info") << "https://quillfern.app@evil.example/x" << false;
}

void TestWebAddress::isOnWebHost()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(WebAddress::isOnWebHost(text), expected);
}

void TestWebAddress::hostRule_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("expected");

    // Hosts {"dl.example.org"}, domains {"example.net"}; texts compare as given.
    QTest::newRow("a listed host") << "dl.example.org" << true;
    // A listed host matches as a whole name only, whereas a listed domain also covers the names
    // under it.
    QTest::newRow("a host under a listed host") << "x.dl.example.org" << false;
    QTest::newRow("a domain") << "example.net" << true;
    QTest::newRow("a host under a domain") << "www.example.net" << true;
    QTest::newRow("a look-alike of a domain") << "evil-example.net" << false;
    QTest::newRow("a domain's letters without a point") << "badexample.net" << false;
    QTest::newRow("a domain as the beginning of another") << "example.net.evil.example" << false;
    QTest::newRow("a trailing point") << "example.net." << false;
    QTest::newRow("capitals") << "EXAMPLE.NET" << false;
    QTest::newRow("mixed case") << "Dl.Example.org" << false;
    // parse gives an empty host for texts such as a mailto address, and that must match neither
    // list.
    QTest::newRow("no host") << "" << false;
}

void TestWebAddress::hostRule()
{
    QFETCH(QString, host);
    QFETCH(bool, expected);
    QCOMPARE(WebAddress::isAllowedHost(host, {QStringLiteral("dl.example.org")}, {QStringLiteral("example.net")}),
        expected);
}

QUILLFERN_TEST_MAIN(TestWebAddress)
#include "TestWebAddress.moc"
