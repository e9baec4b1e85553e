/*
 * Checks the initials, placeholder hue, shimmer and picture loading of the artwork view. The rules
 * for text and colour are tested by calling static functions directly; for loading, a test
 * registers replies on the server, shows a view and polls until the store has settled.
 * initTestCase() starts the server before anything else, because the base address contains its
 * port; init() grants consent and empties the cache, and cleanup() resets what single tests
 * change. The loading tests use different app IDs, since the store remembers a failed game for the
 * rest of the run.
 */
#include "remote/HttpsFixture.h"

#include "platform/ReduceMotion.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "steam/ArtworkStore.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Shimmer.h"
#include "ui/screens/library/GameArtworkView.h"

#include <QBuffer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QTcpServer>

using Reply = TestSupport::TestServer::Reply;

// The artwork view against the real artwork store, fed by a local HTTPS server that stands in for
// Steam's content server.
class TestGameArtworkView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initials_data();
    void initials();
    void initialsShrinkBeforeTheyAreCut_data();
    void initialsShrinkBeforeTheyAreCut();
    void hueDependsOnlyOnTheKey();
    void fallsBackThroughItsKindsToTheNameHue();
    void shimmersOnlyWhileArtworkMayCome_data();
    void shimmersOnlyWhileArtworkMayCome();
    void aPictureThatCannotLoadEndsItsShimmer_data();
    void aPictureThatCannotLoadEndsItsShimmer();
    void emptyAppIDTakesItsHueFromTheNameAndAsksForNothing();
    void screenshots();

private:
    static QByteArray picture(const QColor& color);
    // Meaningful only after m_https.start(), when the port is known.
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_https.server().port()); }
    void serve(const QString& appID, const QString& file, const QColor& color);
    // The hue of the pixel a fifth into the view from its top-left corner, clear of the initials.
    static double hueAt(GameArtworkView& view);
    // Whether a drawn hue is the expected one: the placeholder is faint, so eight-bit colour
    // channels hold its hue only to a few degrees.
    static bool sameHue(double drawn, double expected);

    // One server for the whole run, so its request log and replies carry over from test to test.
    HttpsFixture m_https;
};

QByteArray TestGameArtworkView::picture(const QColor& color)
{
    // PNG is lossless, so a test can compare a drawn pixel with the exact colour it served.
    QImage image(60, 90, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void TestGameArtworkView::serve(const QString& appID, const QString& file, const QColor& color)
{
    // For app 4711 and header.jpg this registers /steam/apps/4711/header.jpg, the path below the
    // base set in initTestCase().
    m_https.server().setReply(
        QStringLiteral("/steam/apps/%1/%2").arg(appID, file), HttpsFixture::reply(200, picture(color), "image/png"));
}

double TestGameArtworkView::hueAt(GameArtworkView& view)
{
    const QImage image = TestSupport::render(&view);
    // In a 60 × 90 view this is the pixel at (12, 18).
    return image.pixelColor(image.width() / 5, image.height() / 5).hueF();
}

bool TestGameArtworkView::sameHue(double drawn, double expected)
{
    const double degrees = std::abs(drawn - expected) * 360;
    // Hue is a circle, so the shorter way round counts: 0.995 and 0.005 are 356.4 degrees apart
    // one way but 3.6 the other, and match.
    return std::min(degrees, 360 - degrees) <= 5;
}

void TestGameArtworkView::initTestCase()
{
    QVERIFY(m_https.start());
    // When this fails, Qt Test skips all the tests, which could not load anything without the
    // server.
    AppInfo::setServerRootForTesting(origin() + QLatin1Char('/'));
    ArtworkStore::setDefaultBaseForTesting(origin() + QStringLiteral("/steam/apps"));
}

void TestGameArtworkView::init()
{
    DesignSystem::setForcedScheme(Scheme::light);
    Consent::shared().acceptLegal();
    Consent::shared().setGameArtworkEnabled(true);
    // A picture cached by an earlier test would appear at once and hide the loading under test.
    ArtworkStore::shared().clearCache();
}

void TestGameArtworkView::cleanup()
{
    DesignSystem::setForcedScheme(std::nullopt);
    // The next test starts with reduced motion; the two shimmer tests set the value they need
    // themselves.
    ReduceMotion::setForTesting(true);
    // The offline row points the store at a closed port, which would otherwise stay in force for
    // the tests after it.
    ArtworkStore::setDefaultBaseForTesting(origin() + QStringLiteral("/steam/apps"));
}

void TestGameArtworkView::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    // Four words, of which the first two count: Night and Harbor give NH.
    QTest::newRow("colon ends a word") << QStringLiteral("Night Harbor: Second Tide") << QStringLiteral("NH");
    QTest::newRow("hyphen ends a word") << QStringLiteral("Star-Fall 2") << QStringLiteral("SF");
    // "Die" and "der" drop out, leaving Stadt and Tiere.
    QTest::newRow("German articles drop") << QStringLiteral("Die Stadt der Tiere") << QStringLiteral("ST");
    QTest::newRow("one word gives one letter") << QStringLiteral("Lanterns") << QStringLiteral("L");
    // With no word left after dropping, the raw name supplies up to two characters, in capitals;
    // the row with only separators ends in the same fallback.
    QTest::newRow("a stop word alone: its first two letters") << QStringLiteral("The") << QStringLiteral("TH");
    QTest::newRow("a one-letter stop word alone") << QStringLiteral("A") << QStringLiteral("A");
    QTest::newRow("only separators: the name's first two characters") << QStringLiteral("---") << QStringLiteral("--");
    QTest::newRow("empty name") << QString() << QString();
    // "THE" and "of" go, while "US" stays as an ordinary word, hence LU.
    QTest::newRow("stop words in any letter case") << QStringLiteral("THE Last of US") << QStringLiteral("LU");
    QTest::newRow("only whole words are stop words") << QStringLiteral("Theme Park") << QStringLiteral("TP");
    QTest::newRow("a leading stop word drops") << QStringLiteral("Of Mice") << QStringLiteral("M");
    QTest::newRow("runs of separators make no words") << QStringLiteral("  Half -- Life  ") << QStringLiteral("HL");
    // The e and its combining accent are two code units but one visible character. Taking just the
    // first unit would lose the accent.
    QTest::newRow("a letter keeps its combining mark")
        << QStringLiteral("e\u0301clair noir") << QStringLiteral("E\u0301N");
}

void TestGameArtworkView::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(GameArtworkView::initials(name), initials);
}

void TestGameArtworkView::initialsShrinkBeforeTheyAreCut_data()
{
    QTest::addColumn<QString>("initials");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("whole");
    // The detail sheet's header art is 52 wide: 36 inside the padding of 8.
    QTest::newRow("two wide letters in the detail sheet's art shrink") << QStringLiteral("MW") << 36.0 << true;
    QTest::newRow("NH in the detail sheet's art") << QStringLiteral("NH") << 36.0 << true;
    QTest::newRow("one letter keeps its size") << QStringLiteral("L") << 36.0 << true;
    QTest::newRow("at half size and still too wide, they are cut") << QStringLiteral("MW") << 14.0 << false;
}

void TestGameArtworkView::initialsShrinkBeforeTheyAreCut()
{
    QFETCH(QString, initials);
    QFETCH(double, width);
    QFETCH(bool, whole);
    // Returns the font together with the text, because either may change: the font shrinks first,
    // and the text is cut only when that is not enough.
    const auto [font, text] = GameArtworkView::fittedInitials(initials, width);
    if (whole)
        QCOMPARE(text, initials);
    else
        QVERIFY2(text.endsWith(QChar(0x2026)), qPrintable(text));
    // Holds for whole and cut text alike, with the ellipsis counted in the width.
    QVERIFY(QFontMetricsF(font).horizontalAdvance(text) <= width);
    // Never below half of the placeholder's 30.
    QVERIFY(QFontInfo(font).pixelSize() >= 15);
}

void TestGameArtworkView::hueDependsOnlyOnTheKey()
{
    // "abc" hashes to 193485963, which leaves 3 modulo 360.
    QCOMPARE(GameArtworkView::hue(QStringLiteral("abc"), QStringLiteral("Lanterns")), 3 / 360.0);
    // Another name with the same app ID gives the same hue: the name is ignored as long as there
    // is an ID.
    QCOMPARE(GameArtworkView::hue(QStringLiteral("abc"), QStringLiteral("Star-Fall 2")), 3 / 360.0);
    // With an empty ID the name becomes the key, so "abc" leads to the same hue from the other
    // argument.
    QCOMPARE(GameArtworkView::hue(QString(), QStringLiteral("abc")), 3 / 360.0);
    const auto [first, second] = GameArtworkView::placeholderColors(QStringLiteral("abc"), QString());
    // Both colours share the hue; the second is more transparent, 14 against 50 percent. Rounding
    // to whole percent absorbs the integer precision of QColor's channels.
    QCOMPARE(first.hsvHueF(), second.hsvHueF());
    QCOMPARE(qRound(first.hsvSaturationF() * 100), 34);
    QCOMPARE(qRound(first.valueF() * 100), 62);
    QCOMPARE(qRound(first.alphaF() * 100), 50);
    QCOMPARE(qRound(second.alphaF() * 100), 14);
}

void TestGameArtworkView::fallsBackThroughItsKindsToTheNameHue()
{
    // The server has only the wide header picture of game 4711: the cover falls back to it through
    // its two missing portrait files; the logo has nothing to fall back to.
    const QString appID = QStringLiteral("4711");
    serve(appID, QStringLiteral("header.jpg"), Qt::red);
    GameArtworkView portrait(appID, QStringLiteral("Lanterns"), ArtworkKind::portrait, 7, true);
    GameArtworkView logo(appID, QStringLiteral("Lanterns"), ArtworkKind::logo, 7, false);
    portrait.resize(60, 90);
    logo.resize(60, 90);
    // The cache is empty and the view not yet shown, so a picture at this point could not be the
    // one served above.
    QVERIFY(!portrait.showsPicture());
    portrait.show();
    logo.show();

    QTRY_VERIFY(portrait.showsPicture());
    QCOMPARE(TestSupport::render(&portrait).pixelColor(30, 45), QColor(Qt::red));
    ArtworkStore& store = ArtworkStore::shared();
    // Waits for the logo's answer first; while the request is pending, "no picture" would be true
    // without proving anything.
    QTRY_VERIFY(!store.isFetching(appID, ArtworkKind::logo));
    QVERIFY(!logo.showsPicture());
    // One request means that the missing logo was neither retried nor asked for twice.
    QVERIFY(m_https.server().requestCount(QStringLiteral("/steam/apps/4711/logo.png")) == 1);
    QVERIFY(sameHue(hueAt(logo), GameArtworkView::hue(appID, QStringLiteral("Lanterns"))));

    // Clearing the cache brings the placeholder back, in the same hue.
    store.clearCache();
    // Checked without polling: the view has to drop its picture as soon as the cache is cleared.
    QVERIFY(!portrait.showsPicture());
    // The view was built with a name and the expected hue without one, which agree because the app
    // ID decides.
    QVERIFY(sameHue(hueAt(portrait), GameArtworkView::hue(appID, QString())));
}

void TestGameArtworkView::shimmersOnlyWhileArtworkMayCome_data()
{
    QTest::addColumn<bool>("consent");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<bool>("shimmers");
    QTest::newRow("artwork allowed: the placeholder shimmers") << true << false << true;
    QTest::newRow("artwork consent withdrawn: it stands still") << false << false << false;
    QTest::newRow("reduce motion: it stands still") << true << true << false;
}

void TestGameArtworkView::shimmersOnlyWhileArtworkMayCome()
{
    QFETCH(bool, consent);
    QFETCH(bool, reduceMotion);
    QFETCH(bool, shimmers);
    ReduceMotion::setForTesting(reduceMotion);
    Consent::shared().setGameArtworkEnabled(consent);
    GameArtworkView view(QStringLiteral("9999"), QStringLiteral("Lanterns"), ArtworkKind::logo, 7, true);
    TestSupport::render(&view, QSize(60, 90));
    // Checked without waiting, because the shimmer ends once the store gives up on a game the
    // server does not know.
    QCOMPARE(view.isShimmering(), shimmers);
    // The Shimmer child itself must be absent, not merely stopped, when the placeholder stands
    // still.
    QCOMPARE(view.findChild<Shimmer*>() != nullptr, shimmers);
}

void TestGameArtworkView::aPictureThatCannotLoadEndsItsShimmer_data()
{
    QTest::addColumn<bool>("offline");
    QTest::newRow("the server has no picture of the game") << false;
    QTest::newRow("no network: every connection is refused") << true;
}

void TestGameArtworkView::aPictureThatCannotLoadEndsItsShimmer()
{
    QFETCH(bool, offline);
    // With reduced motion there would be no shimmer at all, and its end could not be observed.
    ReduceMotion::setForTesting(false);
    // Separate IDs, because a failure remembered from the first row would keep the second from
    // trying to load.
    const QString appID = offline ? QStringLiteral("5152") : QStringLiteral("5151");
    if (offline) {
        // Listening for a moment makes the system pick a free port; once it is closed again,
        // connections to it are refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        ArtworkStore::setDefaultBaseForTesting(QStringLiteral("https://127.0.0.1:%1/steam/apps").arg(closed));
    } else {
        // Every candidate is missing, and each answer takes a moment, so the loading can be seen.
        for (const QString& file : Artwork::candidates(ArtworkKind::portrait)) {
            Reply missing = HttpsFixture::reply(404, "not found", "text/plain");
            missing.delayMs = 400;
            m_https.server().setReply(QStringLiteral("/steam/apps/%1/%2").arg(appID, file), missing);
        }
    }
    ArtworkStore& store = ArtworkStore::shared();
    GameArtworkView view(appID, QStringLiteral("Lanterns"), ArtworkKind::portrait, 7, true);
    view.resize(60, 90);
    view.show();
    // Not polled: show() has to start the loading itself, before the event loop runs again.
    QVERIFY(store.isLoading(appID, ArtworkKind::portrait));
    // A refused connection may end the loading before a shimmer could be seen, so only the slow
    // server's row waits for one.
    if (!offline)
        QTRY_VERIFY(view.isShimmering());

    // The store gives up; the placeholder stays, standing still, and nothing runs for it any more.
    QTRY_VERIFY(!store.isLoading(appID, ArtworkKind::portrait));
    QVERIFY(!view.isShimmering());
    QVERIFY(!view.findChild<Shimmer*>());
    QVERIFY(!view.showsPicture());
    // The clock is asked for through a static function, not through this view, so a shimmer left
    // running elsewhere would also fail here.
    QTRY_VERIFY(!Shimmer::clockRuns());
    QVERIFY(sameHue(hueAt(view), GameArtworkView::hue(appID, QString())));
    // Asked again in this run, it is not fetched again and does not start to shimmer again.
    view.hide();
    view.show();
    QVERIFY(!view.isShimmering());
}

void TestGameArtworkView::emptyAppIDTakesItsHueFromTheNameAndAsksForNothing()
{
    GameArtworkView view(QString(), QStringLiteral("abc"), ArtworkKind::header, 7, false);
    view.resize(80, 40);
    // The name is the key here, and "abc" gives 3 degrees, as in hueDependsOnlyOnTheKey().
    QVERIFY(sameHue(hueAt(view), 3 / 360.0));
    QVERIFY(!ArtworkStore::shared().isFetching(QString(), ArtworkKind::header));
    // Nothing was asked for a game without an app id (other tests' fetches may still arrive).
    for (const auto& request : m_https.server().requests())
        QVERIFY2(!request.path.startsWith(QStringLiteral("/steam/apps//")), qPrintable(request.path));
    // The full name is exposed to assistive technology, although the placeholder draws only
    // initials.
    QCOMPARE(view.accessibleName(), QStringLiteral("abc"));
}

void TestGameArtworkView::screenshots()
{
    const QString appID = QStringLiteral("4712");
    serve(appID, QStringLiteral("library_600x900_2x.jpg"), QColor(70, 110, 190));
    {
        // Loads the picture into the store beforehand. The view goes away with this block, but the
        // cached picture remains for the row built below, which does not wait for loading.
        GameArtworkView warm(appID, QStringLiteral("Night Harbor: Second Tide"), ArtworkKind::portrait, 7, true);
        warm.show();
        QTRY_VERIFY(warm.showsPicture());
    }
    TestSupport::saveScreenshots(
        QStringLiteral("game-artwork"),
        [appID] {
            auto* row = new QWidget;
            auto* layout = new QHBoxLayout(row);
            // The widths add up to 520 for five covers, 184 for the wide one and 104 for two small
            // ones; seven gaps of 16 and both margins make 952, which fits the 980 requested
            // below. The height is 156 + 32 = 188 of 190.
            layout->setContentsMargins(16, 16, 16, 16);
            layout->setSpacing(16);
            const QList<QPair<QString, QString>> games {{appID, QStringLiteral("Night Harbor: Second Tide")},
                {QStringLiteral("1086940"), QStringLiteral("Night Harbor: Second Tide")},
                {QStringLiteral("620"), QStringLiteral("Die Stadt der Tiere")},
                {QStringLiteral("440"), QStringLiteral("Lanterns")}, {QString(), QStringLiteral("---")}};
            for (const auto& [id, name] : games) {
                auto* view = new GameArtworkView(id, name, ArtworkKind::portrait, 7, true, row);
                view->setFixedSize(104, 156);
                layout->addWidget(view);
            }
            auto* wide = new GameArtworkView(
                QStringLiteral("570"), QStringLiteral("Star-Fall 2"), ArtworkKind::header, 10, false, row);
            wide->setFixedSize(184, 86);
            layout->addWidget(wide, 0, Qt::AlignTop);
            // The detail sheet's header art, 52 × 78: two wide letters shrink, whole.
            for (const QString& name : {QStringLiteral("Mad World"), QStringLiteral("Night Harbor")}) {
                // The empty ID takes the hue from the name, so the two small covers can differ in
                // colour.
                auto* small = new GameArtworkView(QString(), name, ArtworkKind::portrait, 7, true, row);
                small->setFixedSize(52, 78);
                layout->addWidget(small, 0, Qt::AlignTop);
            }
            return row;
        },
        QSize(980, 190));
}

QUILLFERN_TEST_MAIN(TestGameArtworkView)
#include "TestGameArtworkView.moc"
