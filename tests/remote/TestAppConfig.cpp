/*
 * Checks how the remote configuration is decoded, written back, cleaned of refused addresses and
 * queried. fromJson turns JSON into a record of optional fields or rejects the whole document;
 * sanitised() returns a copy whose refused addresses are absent; featureOn, url and applies then
 * answer from the record, with a default where a field is missing. Some tests feed JSON through
 * parsed(), others fill a record by hand to reach one field at a time. The server root is set for
 * the whole run because the host rules depend on it.
 */
#include "remote/AppConfig.h"
#include "remote/AppInfo.h"
#include "support/TestMain.h"

#include <QJsonDocument>

using Source = AppConfig::Source;
using SourceField = std::optional<Source> AppConfig::Engine::*;
using AddressField = std::optional<QString> AppConfig::Addresses::*;
using FeatureField = std::optional<bool> AppConfig::Features::*;

// Keeps no data of its own: each test builds its own configuration, and the server root is the one
// setting they share.
class TestAppConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyKeyIsReadAndWritten();
    void decode_data();
    void decode();
    void builtInDocument();
    void featureSwitches_data();
    void featureSwitches();
    void sanitiseEngineSource_data();
    void sanitiseEngineSource();
    void sanitisePage_data();
    void sanitisePage();
    void sanitiseArtworkBase_data();
    void sanitiseArtworkBase();
    void sanitiseKeepsTheRest();
    void url_data();
    void url();
    void noticeApplies_data();
    void noticeApplies();
    void noticeAppliesTodayToThisVersion();
};

namespace {

// Holds a value for each key that everyKeyIsReadAndWritten is to cover, so a key added to the
// format belongs here too. The switches alternate between true and false, which makes a mix-up of
// two neighbours show.
const QByteArray kFullDocument = R"({
  "schema": 2,
  "stand": "2026-12 Frühjahr",
  "engine": {
    "winecx": {"version": "26.1.0", "url": "https://github.com/x/winecx.tar.gz"},
    "staging": {"version": "11.10", "url": "https://objects.githubusercontent.com/x/staging.tar.xz"},
    "gptk": {"version": "3.0", "url": "https://quillfern.app/gptk.dmg"},
    "steamSetup": {"version": "1", "url": "https://cdn.akamai.steamstatic.com/client/installer/SteamSetup.exe"}
  },
  "funktionen": {"steam": true, "steamClient": false, "programme": true, "leistung": false,
                 "diagnose": true, "unterstuetzen": false, "anzeigen": true, "spielbilder": false},
  "hinweis": {"aktiv": true, "stufe": "warnung", "titel": "Wartung", "text": "Heute Abend Wartung.",
              "url": "https://quillfern.app/wartung.html", "ab": "2026-01-01", "bis": "2026-12-31",
              "minVersion": "1.0", "maxVersion": "2.0"},
  "adressen": {"hilfe": "https://quillfern.app/hilfe.html", "einrichtung": "https://quillfern.app/einrichtung.html",
               "technik": "https://quillfern.app/technik.html", "changelog": "https://quillfern.app/changelog.html",
               "unterstuetzen": "https://quillfern.app/unterstuetzen.html", "support": "mailto:support@quillfern.app"},
  "spielbilder": {"basis": "https://cdn.akamai.steamstatic.com/steam/apps"}
})";

// Decodes a document that the calling test takes to be valid, without sanitising it.
AppConfig parsed(const QByteArray& json)
{
    const auto config = AppConfig::fromJson(json);
    // QVERIFY returns from a void function and cannot be used here. qFatal ends the whole test
    // program, so the empty optional below is never dereferenced.
    if (!config)
        qFatal("test document does not decode: %s", json.constData());
    return *config;
}

} // namespace

void TestAppConfig::initTestCase()
{
    // The maker's web host in these tables.
    AppInfo::setServerRootForTesting(QStringLiteral("https://quillfern.app/"));
}

void TestAppConfig::cleanupTestCase()
{
    AppInfo::setServerRootForTesting(std::nullopt);
}

void TestAppConfig::everyKeyIsReadAndWritten()
{
    // Every key of the published format is read and written under its own spelling.
    const QJsonObject expected = QJsonDocument::fromJson(kFullDocument).object();
    const AppConfig config = parsed(kFullDocument);
    // Compared as JSON objects: spacing and key order do not matter, but a dropped key, an extra
    // one or a changed value does.
    QCOMPARE(config.toJson(), expected);
    QCOMPARE(config.stand, QStringLiteral("2026-12 Frühjahr"));
    QCOMPARE(config.engine->staging->version, QStringLiteral("11.10"));
    // The field is optional, so an absent switch would fail here as well; it must have been read
    // as false.
    QCOMPARE(config.funktionen->steamClient, false);
    QCOMPARE(config.hinweis->stufe, QStringLiteral("warnung"));
    QCOMPARE(config.adressen->support, QStringLiteral("mailto:support@quillfern.app"));
    QCOMPARE(config.spielbilder->basis, QStringLiteral("https://cdn.akamai.steamstatic.com/steam/apps"));
    // Decoding what was written gives the same document.
    QCOMPARE(AppConfig::fromJson(config.toJson()), std::optional<AppConfig>(config));
}

// Null and unknown keys are tolerated, but one known key with a value of the wrong type rejects
// the document as a whole, not just that field.
void TestAppConfig::decode_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");

    QTest::newRow("empty object") << QByteArray("{}") << true;
    // Null is accepted for a plain value, for a whole block and for a field inside a block.
    QTest::newRow("null values leave fields absent")
        << QByteArray(R"({"schema": null, "engine": null, "funktionen": {"leistung": null}})") << true;
    // The value of an unknown key is not checked either: a text among the switches does no harm.
    QTest::newRow("unknown keys are ignored")
        << QByteArray(R"({"neu": [1, 2], "funktionen": {"zukunft": "ja"}})") << true;
    // JSON has a single number type, so what counts is whether the value is whole: 1.0 passes, 1.5
    // below does not.
    QTest::newRow("schema written as 1.0 is the integer 1") << QByteArray(R"({"schema": 1.0})") << true;
    QTest::newRow("schema as text rejects the document") << QByteArray(R"({"schema": "1"})") << false;
    QTest::newRow("fractional schema rejects the document") << QByteArray(R"({"schema": 1.5})") << false;
    // 0 is not taken for false; a switch must be a JSON boolean.
    QTest::newRow("switch as number rejects the document") << QByteArray(R"({"funktionen": {"leistung": 0}})") << false;
    QTest::newRow("block of the wrong type rejects the document") << QByteArray(R"({"engine": []})") << false;
    // The space inside the host makes the address unparseable. Whether a well-formed address is
    // allowed is decided later, by sanitised().
    QTest::newRow("source url that is no URL rejects the document")
        << QByteArray(R"({"engine": {"staging": {"url": "https://exa mple.com/x"}}})") << false;
    QTest::newRow("empty page address rejects the document") << QByteArray(R"({"adressen": {"hilfe": ""}})") << false;
    // The bracket opens an IPv6 host that is never closed.
    QTest::newRow("notice url that is no URL rejects the document")
        << QByteArray(R"({"hinweis": {"url": "https://[nicht"}})") << false;
    // Decoding keeps the base as it stands; sanitiseArtworkBase shows the same text being dropped
    // later.
    QTest::newRow("artwork base is plain text") << QByteArray(R"({"spielbilder": {"basis": "kein Link"}})") << true;
    QTest::newRow("top-level array") << QByteArray("[]") << false;
    QTest::newRow("not JSON") << QByteArray("<html>Wartung</html>") << false;
    // The first 60 bytes break off before any closing brace.
    QTest::newRow("truncated JSON") << kFullDocument.left(60) << false;
}

void TestAppConfig::decode()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    // Looks only at whether a record comes out; the values are compared in
    // everyKeyIsReadAndWritten.
    QCOMPARE(AppConfig::fromJson(json).has_value(), valid);
}

void TestAppConfig::builtInDocument()
{
    const AppConfig& builtIn = AppConfig::builtIn();
    QCOMPARE(builtIn.schema, 1);
    // Absent fields are left out of the written JSON, not written as null, so the schema is all
    // that remains.
    QCOMPARE(builtIn.toJson(), QJsonObject({{QStringLiteral("schema"), 1}}));
    // An empty document behaves like the built-in one but carries no schema.
    const AppConfig empty = parsed("{}");
    QVERIFY(!empty.schema);
    QVERIFY(!(empty == builtIn));
    // Adding the schema makes the two equal, which proves it was their only difference.
    AppConfig withSchema = empty;
    withSchema.schema = 1;
    QCOMPARE(withSchema, builtIn);
    QCOMPARE(parsed(R"({"schema": 1})"), builtIn);
}

// The leistung column holds the switch under test, others the result expected of the remaining
// seven, so a switch that affects a neighbour is noticed.
void TestAppConfig::featureSwitches_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("leistung");
    QTest::addColumn<bool>("others");

    QTest::newRow("no block: every feature on") << QByteArray("{}") << true << true;
    QTest::newRow("false hides only the performance page")
        << QByteArray(R"({"funktionen": {"leistung": false}})") << false << true;
    QTest::newRow("null hides nothing") << QByteArray(R"({"funktionen": {"leistung": null}})") << true << true;
    QTest::newRow("true is on") << QByteArray(R"({"funktionen": {"leistung": true}})") << true << true;
}

void TestAppConfig::featureSwitches()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, leistung);
    QFETCH(bool, others);

    const AppConfig config = parsed(json);
    // The switch is chosen by member pointer. An absent block, an absent field and null all give
    // true; only an explicit false turns a feature off.
    QCOMPARE(config.featureOn(&AppConfig::Features::leistung), leistung);
    // Lists the switches one by one, so a new one has to be added here to be covered.
    for (FeatureField f : {&AppConfig::Features::steam, &AppConfig::Features::steamClient,
             &AppConfig::Features::programme, &AppConfig::Features::diagnose, &AppConfig::Features::unterstuetzen,
             &AppConfig::Features::anzeigen, &AppConfig::Features::spielbilder})
        QCOMPARE(config.featureOn(f), others);
}

// An engine source needs https and a host that equals an allowed one as a whole. Letter case and a
// port make no difference.
void TestAppConfig::sanitiseEngineSource_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("kept");

    QTest::newRow("https on the code-hosting site") << "https://github.com/q/w/releases/download/1/s.tar.xz" << true;
    QTest::newRow("https on its release-file host") << "https://objects.githubusercontent.com/x" << true;
    QTest::newRow("https on a content-network host") << "https://steamcdn-a.akamaihd.net/x" << true;
    QTest::newRow("https on the maker's web host") << "https://quillfern.app/engines/s.tar.xz" << true;
    QTest::newRow("scheme and host in capitals") << "HTTPS://GitHub.COM/q/s.tar.xz" << true;
    QTest::newRow("with a port") << "https://github.com:443/q/s.tar.xz" << true;
    QTest::newRow("plain http") << "http://github.com/q/s.tar.xz" << false;
    QTest::newRow("host outside the set") << "https://downloads.example.net/s.tar.xz" << false;
    // Hosts below an allowed one are refused here, unlike page addresses, where a host under the
    // web host passes.
    QTest::newRow("host under an allowed one") << "https://evil.github.com/s.tar.xz" << false;
    // The allowed name is only the beginning of a longer host, so comparing prefixes would wrongly
    // let it through.
    QTest::newRow("allowed host as a prefix") << "https://github.com.example.net/s.tar.xz" << false;
    QTest::newRow("allowed host text without a point") << "https://evilgithub.com/s.tar.xz" << false;
    // Text before the @ is user info; the real host follows it and is not allowed.
    QTest::newRow("allowed host as user info") << "https://github.com@example.net/s.tar.xz" << false;
    QTest::newRow("file address") << "file:///tmp/s.tar.xz" << false;
    // Without a scheme the text parses as a mere path, so there is no host to compare.
    QTest::newRow("no scheme") << "github.com/q/s.tar.xz" << false;
}

void TestAppConfig::sanitiseEngineSource()
{
    QFETCH(QString, url);
    QFETCH(bool, kept);

    // Each row runs through all four sources, so none of them can escape the rule.
    for (SourceField field : {&AppConfig::Engine::winecx, &AppConfig::Engine::staging, &AppConfig::Engine::gptk,
             &AppConfig::Engine::steamSetup}) {
        AppConfig config;
        // The block must exist before the next line writes through it; dereferencing an empty
        // optional is undefined.
        config.engine = AppConfig::Engine {};
        (*config.engine).*field = Source {QStringLiteral("11.10"), url};
        const AppConfig clean = config.sanitised();
        const std::optional<Source>& source = (*clean.engine).*field;
        // A refused address removes the address, not the source around it.
        QVERIFY(source.has_value());
        QCOMPARE(source->version, QStringLiteral("11.10")); // the version always stays
        QCOMPARE(source->url.has_value(), kept);
        // A kept address comes back letter for letter; the row in capitals is not rewritten in
        // lower case.
        if (kept)
            QCOMPARE(*source->url, url);
    }
}

// Pages follow a rule of their own: https on the web host, on a host below it or on the second
// domain, or any mailto address.
void TestAppConfig::sanitisePage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("kept");

    QTest::newRow("https on the web host") << "https://quillfern.app/hilfe.html" << true;
    QTest::newRow("scheme in capitals") << "HTTPS://quillfern.app/hilfe.html" << true;
    // The match needs the point before the web host, which is why the row ending in the same
    // letters without one is refused.
    QTest::newRow("a host under the web host") << "https://hilfe.quillfern.app/start" << true;
    QTest::newRow("the second web domain") << "https://" + AppInfo::secondWebDomain() + "/hilfe" << true;
    QTest::newRow("mailto, whatever follows") << "mailto:jemand@example.net" << true;
    QTest::newRow("MAILTO in capitals") << "MAILTO:jemand@example.net" << true;
    // The scheme may be in capitals but the host may not, whereas engine sources accept both.
    QTest::newRow("web host in capitals") << "https://QUILLFERN.APP/hilfe.html" << false;
    QTest::newRow("ends with the web host without a point") << "https://evilquillfern.app/hilfe.html" << false;
    // The second domain has to match exactly; a host below it is refused.
    QTest::newRow("a host under the second domain") << "https://www." + AppInfo::secondWebDomain() + "/" << false;
    QTest::newRow("plain http") << "http://quillfern.app/hilfe.html" << false;
    QTest::newRow("another host") << "https://example.net/hilfe.html" << false;
    QTest::newRow("web host as user info") << "https://quillfern.app@example.net/" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("file address") << "file:///etc/passwd" << false;
    // Without the two slashes the rest is a path, so there is no host to check.
    QTest::newRow("no host") << "https:hilfe.html" << false;
}

void TestAppConfig::sanitisePage()
{
    QFETCH(QString, address);
    QFETCH(bool, kept);
    // A kept address must come back unchanged, a refused one as an absent value and not as an
    // empty text.
    const std::optional<QString> expected = kept ? std::optional<QString>(address) : std::nullopt;

    for (AddressField field :
        {&AppConfig::Addresses::hilfe, &AppConfig::Addresses::einrichtung, &AppConfig::Addresses::technik,
            &AppConfig::Addresses::changelog, &AppConfig::Addresses::unterstuetzen, &AppConfig::Addresses::support}) {
        AppConfig config;
        config.adressen = AppConfig::Addresses {};
        (*config.adressen).*field = address;
        const AppConfig clean = config.sanitised();
        // The block stays even when its only address has been dropped.
        QVERIFY(clean.adressen.has_value());
        QCOMPARE((*clean.adressen).*field, expected);
    }

    // The link of a notice goes by the same rule as the pages. Losing it leaves the text in place,
    // so the notice can still be shown.
    AppConfig withNotice;
    withNotice.hinweis = AppConfig::Notice {};
    withNotice.hinweis->text = QStringLiteral("Text");
    withNotice.hinweis->url = address;
    const AppConfig clean = withNotice.sanitised();
    QCOMPARE(clean.hinweis->url, expected);
    QCOMPARE(clean.hinweis->text, QStringLiteral("Text"));
}

// The base goes by host and scheme as engine sources do: the third row has the path of the second
// but a host outside the set.
void TestAppConfig::sanitiseArtworkBase_data()
{
    QTest::addColumn<QString>("basis");
    QTest::addColumn<bool>("kept");

    QTest::newRow("https on the maker's web host") << "https://quillfern.app/steam/apps" << true;
    QTest::newRow("https on a content-network host") << "https://cdn.cloudflare.steamstatic.com/steam/apps" << true;
    QTest::newRow("same path outside the allowed set") << "https://images.example.net/steam/apps" << false;
    QTest::newRow("plain http") << "http://cdn.akamai.steamstatic.com/steam/apps" << false;
    QTest::newRow("allowed host as user info") << "https://cdn.akamai.steamstatic.com@example.net" << false;
    // Passes decoding, where the base is plain text, and is dropped here.
    QTest::newRow("text that forms no address") << "kein Link" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAppConfig::sanitiseArtworkBase()
{
    QFETCH(QString, basis);
    QFETCH(bool, kept);

    AppConfig config;
    config.spielbilder = AppConfig::Artwork {basis};
    const AppConfig clean = config.sanitised();
    QVERIFY(clean.spielbilder.has_value()); // the record stays
    QCOMPARE(clean.spielbilder->basis.has_value(), kept);
}

// Spoils two addresses in an otherwise allowed document and checks that the blocks and fields
// around them come through unchanged.
void TestAppConfig::sanitiseKeepsTheRest()
{
    AppConfig config = parsed(kFullDocument);
    // The host is allowed and only the scheme is wrong; the notice's link below is the reverse,
    // https on a host outside the set.
    config.engine->staging->url = QStringLiteral("http://github.com/x");
    config.hinweis->url = QStringLiteral("https://example.net/");
    const AppConfig clean = config.sanitised();
    QCOMPARE(clean.schema, config.schema);
    QCOMPARE(clean.stand, config.stand);
    QCOMPARE(clean.funktionen, config.funktionen);
    QCOMPARE(clean.engine->winecx, config.engine->winecx);
    QCOMPARE(clean.adressen, config.adressen);
    QCOMPARE(clean.spielbilder, config.spielbilder);
    // The expected notice is the original without its link, so a change to any other field of it
    // would show.
    AppConfig::Notice notice = *config.hinweis;
    notice.url.reset();
    QCOMPARE(clean.hinweis, std::optional<AppConfig::Notice>(notice));
    // Sanitising a clean document changes nothing.
    QCOMPARE(clean.sanitised(), clean);
}

// The fallback is expected at each level where something can be missing: the block, the source,
// its address, or an address that sanitising removed.
void TestAppConfig::url_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    const QString fallback = QStringLiteral("file:///opt/quillfern/wine-staging.tar.xz");
    QTest::newRow("no engine block") << QByteArray("{}") << fallback;
    // The other engine does have an address in this row, so it also shows that one engine's
    // address is not used for another.
    QTest::newRow("no staging source") << QByteArray(R"({"engine": {"winecx": {"url": "https://github.com/w"}}})")
                                       << fallback;
    QTest::newRow("source without url") << QByteArray(R"({"engine": {"staging": {"version": "11.10"}}})") << fallback;
    QTest::newRow("source with an allowed url")
        << QByteArray(R"({"engine": {"staging": {"url": "https://github.com/q/s.tar.xz"}}})")
        << "https://github.com/q/s.tar.xz";
    QTest::newRow("plain-http url falls back after sanitising")
        << QByteArray(R"({"engine": {"staging": {"version": "11.10", "url": "http://github.com/q/s.tar.xz"}}})")
        << fallback;
    QTest::newRow("url on a foreign host falls back after sanitising")
        << QByteArray(R"({"engine": {"staging": {"url": "https://example.net/s.tar.xz"}}})") << fallback;
}

void TestAppConfig::url()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);

    const QUrl fallback(QStringLiteral("file:///opt/quillfern/wine-staging.tar.xz"));
    // Sanitising comes before the question, so a refused address is already absent when url()
    // looks for it and the fallback takes its place.
    const AppConfig config = parsed(json).sanitised();
    QCOMPARE(config.url(&AppConfig::Engine::staging, fallback), QUrl(expected));
    // The other engine's source is read through its own field.
    const QUrl winecxFallback(QStringLiteral("file:///opt/quillfern/winecx.tar.gz"));
    const QUrl winecx = config.url(&AppConfig::Engine::winecx, winecxFallback);
    // Each optional is tested before the next is reached through it. This holds in the row that
    // names a winecx address; the others expect the fallback.
    const bool hasWinecx = config.engine && config.engine->winecx && config.engine->winecx->url;
    QCOMPARE(winecx, hasWinecx ? QUrl(*config.engine->winecx->url) : winecxFallback);
}

// A notice applies when it is active, has text, and both the day and the version lie within its
// bounds. Bounds are inclusive, and a missing one does not limit.
void TestAppConfig::noticeApplies_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("applies");

    // "Today" below is 2026-06-15.
    QTest::newRow("active with text and no bounds") << QByteArray(R"({"aktiv": true, "text": "T"})") << "1.0" << true;
    QTest::newRow("not active") << QByteArray(R"({"aktiv": false, "text": "T"})") << "1.0" << false;
    // A notice has to be switched on explicitly; a missing aktiv counts as off.
    QTest::newRow("aktiv absent") << QByteArray(R"({"text": "T"})") << "1.0" << false;
    // The dates enclose the test day by years, so the empty text alone can be the reason.
    QTest::newRow("empty text never applies")
        << QByteArray(R"({"aktiv": true, "text": "", "ab": "2020-01-01", "bis": "2030-01-01"})") << "1.0" << false;
    QTest::newRow("no text never applies") << QByteArray(R"({"aktiv": true, "titel": "T"})") << "1.0" << false;
    // Both ends count: a notice whose first and last day are the same is shown on that day.
    QTest::newRow("first and last day today")
        << QByteArray(R"({"aktiv": true, "text": "T", "ab": "2026-06-15", "bis": "2026-06-15"})") << "1.0" << true;
    QTest::newRow("last day yesterday") << QByteArray(R"({"aktiv": true, "text": "T", "bis": "2026-06-14"})") << "1.0"
                                        << false;
    QTest::newRow("first day tomorrow") << QByteArray(R"({"aktiv": true, "text": "T", "ab": "2026-06-16"})") << "1.0"
                                        << false;
    QTest::newRow("empty dates are no bounds")
        << QByteArray(R"({"aktiv": true, "text": "T", "ab": "", "bis": ""})") << "1.0" << true;
    // Versions compare number by number: 9 is less than 10, so 1.9 lies below the minimum.
    // Compared as text, "1.9" would come after "1.10" and the notice would apply.
    QTest::newRow("minVersion 1.10 and version 1.9")
        << QByteArray(R"({"aktiv": true, "text": "T", "minVersion": "1.10"})") << "1.9" << false;
    // The same pair from the other side: 1.9 is within a maximum of 1.10, though a text comparison
    // would put it above.
    QTest::newRow("maxVersion 1.10 and version 1.9")
        << QByteArray(R"({"aktiv": true, "text": "T", "maxVersion": "1.10"})") << "1.9" << true;
    QTest::newRow("version equal to both bounds")
        << QByteArray(R"({"aktiv": true, "text": "T", "minVersion": "1.4", "maxVersion": "1.4"})") << "1.4" << true;
    // 10 is greater than 4, so 1.10 exceeds 1.4; as text it would sort below and pass.
    QTest::newRow("version above maxVersion")
        << QByteArray(R"({"aktiv": true, "text": "T", "maxVersion": "1.4"})") << "1.10" << false;
}

void TestAppConfig::noticeApplies()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, version);
    QFETCH(bool, applies);

    // Wraps the row in a complete document, {"hinweis": {"aktiv": true, ...}}, so the notice goes
    // through the same decoder as a real one.
    const auto notice = parsed(QByteArray(R"({"hinweis": )") + json + "}").hinweis;
    QVERIFY(notice.has_value());
    // Day and version are passed in, so the rows give the same result whenever the test is run.
    QCOMPARE(notice->applies(QDate(2026, 6, 15), version), applies);
}

// Called without arguments, applies() takes the current day and the app's own version, which the
// tables above cannot show.
void TestAppConfig::noticeAppliesTodayToThisVersion()
{
    AppConfig::Notice notice;
    notice.aktiv = true;
    notice.text = QStringLiteral("Heute");
    // First and last day are both the current UTC date, and both version bounds the running
    // version, so any other day or version would fail.
    notice.ab = notice.bis = QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    notice.minVersion = notice.maxVersion = AppInfo::version();
    QVERIFY(notice.applies());
    // Only the upper bound changes, to one below the running version, so the refusal must come
    // from it.
    notice.maxVersion = QStringLiteral("0.0.1");
    QVERIFY(!notice.applies());
}

QUILLFERN_TEST_MAIN(TestAppConfig)
#include "TestAppConfig.moc"
