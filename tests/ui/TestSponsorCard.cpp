/*
 * Puts a SponsorCard through its consent switch, its announcements and its buttons, and checks
 * what appears and which pages open. Tests that need an announcement write it as JSON into
 * Defaults through cache() and have the shared feed reread it; one test lets the card fetch from a
 * local HTTPS server instead. Defaults, Consent and SponsorFeed are shared by the whole process,
 * so init() returns them to a known start before each test and each data row. Cards built before a
 * change must follow it, and several checks read the result without running the event loop in
 * between.
 */
#include "ui/screens/library/SponsorCard.h"

#include "platform/Defaults.h"
#include "platform/ReduceMotion.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "remote/HttpsFixture.h"
#include "remote/SponsorFeed.h"
#include "support/PrivateHome.h"
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// Builds a complete announcement, then lays extra over it. QJsonObject::insert replaces the value
// of a key that already exists, so extra can add a field ("symbol") as well as override a default
// ("text", "action").
QJsonObject announcement(const QString& id, const QJsonObject& extra = {})
{
    QJsonObject a {
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), QStringLiteral("Sauberer Ton mit Hallwerk")},
        {QStringLiteral("text"), QStringLiteral("Das Mikrofon, das in jedes Spiel passt.")},
        {QStringLiteral("action"), QStringLiteral("Ansehen")},
        {QStringLiteral("url"), AppInfo::serverRoot().toString() + QStringLiteral("partner/") + id},
    };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        a.insert(it.key(), it.value());
    return a;
}

// The announcements as the feed's cache, read as a new process would read it.
void cache(const QList<QJsonObject>& announcements)
{
    QJsonArray array;
    for (const QJsonObject& a : announcements)
        array.append(a);
    // The order matters: the feed rereads the stored bytes, so they have to be in Defaults before
    // the reload. A call replaces the earlier announcements, it does not add to them.
    Defaults::shared().setData(QStringLiteral("sponsors.cache"), QJsonDocument(array).toJson());
    SponsorFeed::shared().reloadForTesting();
}

} // namespace

// The one advertisement of the app: when it shows, what it shows, and what its controls do.
class TestSponsorCard : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, ahead of the first init(), so the design system is in place before a
    // card is built.
    void initTestCase() { DesignSystem::install(); }
    void init();

    void tintColors_data();
    void tintColors();
    void theSymbolIsOnlyANameOfTheTable();
    void shownWhileConsentAndAnnouncementBothExist();
    void hidingAdsInThePopoverHidesCardAndPopover();
    void thePopoverHangsUnderTheCardInsideTheWindow();
    void theActionOpensTheSponsorPage();
    void anAmpersandInTheActionMakesNoShortcut();
    void hoverOnlyStrengthensTheBorder();
    void aLongSentenceWraps();
    void comingOnScreenRefreshesTheFeed();
    void screenshots();
};

void TestSponsorCard::init()
{
    // The private home is reset first, because the two reloads below reread stored values. In the
    // other order, consent or announcements left by the previous test would be picked up again.
    TestSupport::PrivateHome::reset();
    ReduceMotion::setForTesting(true);
    Consent::shared().reloadForTesting();
    SponsorFeed::shared().reloadForTesting();
}

// An empty color stands for "no usable tint", where the caller falls back to the accent. The rows
// fix the rule: marks at either end are dropped, and exactly six hexadecimal digits have to
// remain.
void TestSponsorCard::tintColors_data()
{
    QTest::addColumn<std::optional<QString>>("tint");
    QTest::addColumn<std::optional<QColor>>("color");
    // The expected value by hand: 0x1E is 30, 0x90 is 144 and 0xFF is 255.
    const std::optional<QColor> dodger = QColor(30, 144, 255);
    QTest::newRow("#1E90FF") << std::optional<QString>("#1E90FF") << dodger;
    QTest::newRow("1e90ff") << std::optional<QString>("1e90ff") << dodger;
    QTest::newRow("##1E90FF") << std::optional<QString>("##1E90FF") << dodger;
    QTest::newRow("1E90FF# (trailing marks too)") << std::optional<QString>("1E90FF#") << dodger;
    // Without the mark, "1E90F" has five digits. It is turned down, not padded, just as the eight
    // digits of the next row are not cut to six.
    QTest::newRow("five digits: accent") << std::optional<QString>("#1E90F") << std::optional<QColor>();
    QTest::newRow("eight digits: accent") << std::optional<QString>("#1E90FFAA") << std::optional<QColor>();
    QTest::newRow("not hexadecimal: accent") << std::optional<QString>("#GG0000") << std::optional<QColor>();
    // Six characters long, so a length check alone lets it pass, and number parsers commonly
    // accept a leading plus. The row makes sure that the characters themselves are checked.
    QTest::newRow("a sign: accent") << std::optional<QString>("+1E90F") << std::optional<QColor>();
    QTest::newRow("absent: accent") << std::optional<QString>() << std::optional<QColor>();
}

void TestSponsorCard::tintColors()
{
    QFETCH(std::optional<QString>, tint);
    QFETCH(std::optional<QColor>, color);
    // tintColor() is static, so no card or feed is needed. Two empty optionals compare equal,
    // which is how the accent rows pass.
    QCOMPARE(SponsorCard::tintColor(tint), color);
}

void TestSponsorCard::theSymbolIsOnlyANameOfTheTable()
{
    // This announcement has no "symbol" field, so the card has to supply its own default name.
    cache({announcement(QStringLiteral("a"))});
    SponsorCard plain;
    QCOMPARE(plain.tileSymbol()->symbolName(), QStringLiteral("megaphone.fill"));

    // A name that looks like a path is a name outside the table: the neutral glyph, no file.
    const QString path = TestSupport::PrivateHome::path() + QStringLiteral("/icon.png");
    cache({announcement(QStringLiteral("b"), {{QStringLiteral("symbol"), path}})});
    SponsorCard odd;
    // The tile keeps the name as it was sent, so this line alone says nothing about the glyph that
    // is drawn. The two checks below settle that.
    QCOMPARE(odd.tileSymbol()->symbolName(), path);
    QVERIFY(!Symbols::isKnown(path));
    // Comparing with a second unknown name proves that both end at the same fallback, without
    // tying the test to the fallback's own name.
    QCOMPARE(Symbols::materialName(path), Symbols::materialName(QStringLiteral("no.such.symbol")));
}

// A single card lives through the whole test and is built while the feed is empty. It therefore
// has to react to the feed and to the consent by itself; reading both once in the constructor
// would not be enough.
void TestSponsorCard::shownWhileConsentAndAnnouncementBothExist()
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* card = new SponsorCard(&page);
    layout->addWidget(card);
    // The stretch takes up the spare height, so that the card's height is its own wish and not
    // what the page has left over. Without it the check for 0 would depend on how the layout
    // shares out 300 pixels.
    layout->addStretch(1);
    TestSupport::render(&page, {700, 300});
    // Nothing cached, nothing fetched: no card, no room.
    QVERIFY(!card->isShowingCard());
    QCOMPARE(card->height(), 0);

    cache({announcement(QStringLiteral("a"))});
    // No event loop runs between cache() and this check, so the card must have updated within the
    // reload. isVisible() also needs the page itself to be on screen.
    QVERIFY(card->panel()->isVisible());
    QCOMPARE(card->titleLabel()->text(), QStringLiteral("Sauberer Ton mit Hallwerk"));
    QCOMPARE(card->actionButton()->text(), QStringLiteral("Ansehen"));

    // The announcement is not touched here. Only the consent changes, so the panel's return two
    // lines down shows that the card still had something to show.
    Consent::shared().setShowSponsors(false);
    QVERIFY(!card->panel()->isVisible());
    Consent::shared().setShowSponsors(true);
    QVERIFY(card->panel()->isVisible());
}

void TestSponsorCard::hidingAdsInThePopoverHidesCardAndPopover()
{
    // Stands in for the desktop and records the addresses to be opened. It is set up before the
    // first click, so that the privacy link ends in openedUrls.
    TestSupport::RecordingWorkspace workspace;
    cache({announcement(QStringLiteral("a"))});
    SponsorCard card;
    TestSupport::render(&card, {700, 140});
    QCOMPARE(card.infoButton()->toolTip(), QStringLiteral("Warum sehe ich das?"));
    QTest::mouseClick(card.infoButton(), Qt::LeftButton);
    QWidget* popover = card.infoPopover();
    // The pointer is tested first, since infoPopover() can be null; the end of this test relies on
    // exactly that.
    QVERIFY(popover && popover->isVisible());
    QCOMPARE(popover->width(), 380);
    // The labels are collected and searched by content, so the test does not depend on their order
    // or nesting.
    QStringList texts;
    for (TextLabel* label : popover->findChildren<TextLabel*>())
        texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("Warum sehe ich Werbung?")));
    QVERIFY(texts.contains(QStringLiteral("Sie wird direkt von quillfern.app geladen. Es ist kein Werbenetzwerk "
                                          "eingebunden, du wirst nicht wiedererkannt, und es werden keine Daten über "
                                          "dich weitergegeben. Die Anzeige ist für alle gleich.")));

    for (DesignButton* link : popover->findChildren<DesignButton*>()) {
        if (link->text() == QStringLiteral("Datenschutzerklärung"))
            link->click();
    }
    QCOMPARE(workspace.openedUrls, QList<QUrl> {QUrl(QStringLiteral("https://quillfern.app/datenschutz.html"))});

    auto* hide = popover->findChild<QCheckBox*>(QStringLiteral("hideAds"));
    // The box reads the other way round from the consent: unchecked means ads are shown. Clicking
    // it checks it and thereby sets showSponsors() to false.
    QVERIFY(!hide->isChecked());
    hide->click();
    QVERIFY(!Consent::shared().showSponsors());
    QVERIFY(!card.panel()->isVisible());
    // The panel must be gone at once, but the popover may need the event loop before it has closed
    // and infoPopover() gives null. Hence the retrying check here and the plain one above.
    QTRY_VERIFY(!card.infoPopover());
    // The feed and its announcement stay: turning the consent on again brings the card back.
    Consent::shared().setShowSponsors(true);
    QVERIFY(card.panel()->isVisible());
}

void TestSponsorCard::thePopoverHangsUnderTheCardInsideTheWindow()
{
    // The card in a narrow column at the window's trailing edge, as on the library page: a popover
    // centred on the (i) button would hang half outside the window.
    cache({announcement(QStringLiteral("a"))});
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    // The numbers for a window 900 wide: with 10 at the right edge the card covers x 530 to 889
    // and its middle is at 710. A popover 380 wide, centred there, covers 520 to 899 and just
    // fits.
    row->setContentsMargins(0, 20, 10, 0);
    row->addStretch(1);
    auto* card = new SponsorCard(&window);
    card->setFixedWidth(360);
    row->addWidget(card, 0, Qt::AlignTop);
    TestSupport::render(&window, {900, 500});
    QTest::mouseClick(card->infoButton(), Qt::LeftButton);
    QWidget* popover = card->infoPopover();
    QVERIFY(popover && popover->isVisible());

    // A top-level window's geometry() is in screen coordinates, so the window's rectangle is
    // mapped to the screen before the two are compared.
    const QRect frame(window.mapToGlobal(QPoint(0, 0)), window.size());
    const QRect shown = popover->geometry();
    // QRect::right() is the last pixel inside, left + width - 1. Both sides use it, so an equal
    // value still means the popover fits.
    QVERIFY2(shown.left() >= frame.left() && shown.right() <= frame.right(),
        qPrintable(QStringLiteral("popover %1..%2, window %3..%4")
                       .arg(shown.left())
                       .arg(shown.right())
                       .arg(frame.left())
                       .arg(frame.right())));
    // Its top edge lies on the card's lower edge, the arrow's tip under the card's middle.
    const QPoint middle = card->mapToGlobal(QPoint(card->width() / 2, card->height()));
    // card->height() is the first row below the card, so equality means the popover neither
    // overlaps the card nor leaves a gap.
    QCOMPARE(shown.top(), middle.y());
    // arrowX counts from the popover's own left edge. Adding that edge gives the tip on screen,
    // which must stay under the card's middle wherever the popover ends up.
    QCOMPARE(shown.left() + popover->property("arrowX").toInt(), middle.x());
    popover->close();
}

void TestSponsorCard::theActionOpensTheSponsorPage()
{
    TestSupport::RecordingWorkspace workspace;
    cache({announcement(QStringLiteral("mic"))});
    SponsorCard card;
    TestSupport::render(&card, {700, 140});
    QTest::mouseClick(card.actionButton(), Qt::LeftButton);
    // The whole list is compared, so a click that opened the page twice would fail too.
    QCOMPARE(workspace.openedUrls, QList<QUrl> {QUrl(QStringLiteral("https://quillfern.app/partner/mic"))});
}

void TestSponsorCard::anAmpersandInTheActionMakesNoShortcut()
{
    // The environment does deliver mnemonics: an ordinary button titled "Q&A" is pressed by Alt+A.
    {
        // The control half of the test: without proof that Alt+A works here, the zero count
        // further down could simply mean that no shortcut is delivered. The braces end the
        // window's life, and with it its claim on Alt+A, before the card is tested.
        QWidget window;
        auto* plain = new QPushButton(QStringLiteral("Q&A"), &window);
        QSignalSpy pressed(plain, &QPushButton::pressed);
        window.show();
        window.activateWindow();
        // Shortcuts are matched for the active window, so the key may be sent only once activation
        // has arrived.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(pressed.size(), 1);
    }

    // The sponsor's action text comes from the server: it is shown as it is and claims no key.
    cache({announcement(QStringLiteral("mic"), {{QStringLiteral("action"), QStringLiteral("Q&A ansehen")}})});
    SponsorCard card;
    TestSupport::render(&card, {700, 140});
    card.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&card));
    QCOMPARE(card.actionButton()->text(), QStringLiteral("Q&A ansehen"));
    QCOMPARE(card.actionButton()->accessibleName(), QStringLiteral("Q&A ansehen"));
    // A QAbstractButton takes its shortcut from an "&" in its text when the text is set; "Q&A
    // ansehen" would normally yield Alt+A. An empty shortcut here shows that this has been undone
    // or avoided while text() still returns the raw string.
    QVERIFY(card.actionButton()->shortcut().isEmpty());
    // A mnemonic would press the button within the key's own delivery.
    QSignalSpy pressed(card.actionButton(), &QAbstractButton::pressed);
    QTest::keyClick(&card, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(pressed.size(), 0);
    QVERIFY(!card.actionButton()->isDown());
    // The "&" is measured as a character of the title, not dropped as a marker.
    const QFontMetricsF metrics(Typography::system(13, QFont::Medium));
    QVERIFY(card.actionButton()->sizeHint().width() >= metrics.horizontalAdvance(QStringLiteral("Q&A ansehen")));
}

void TestSponsorCard::hoverOnlyStrengthensTheBorder()
{
    cache({announcement(QStringLiteral("a"))});
    SponsorCard card;
    TestSupport::render(&card, {700, 140});
    // Kept to show at the end of the hover that the stronger border does not resize the panel.
    const QSize before = card.panel()->size();
    // The pointer may rest where the card came up: it leaves first.
    QEvent away(QEvent::Leave);
    // sendEvent() delivers before it returns, so the state can be read on the next line. The
    // events go to the panel, which is the widget the hover belongs to.
    QCoreApplication::sendEvent(card.panel(), &away);
    QVERIFY(!card.isHovering());
    QCOMPARE(card.borderOpacity(), 0.25);
    QEnterEvent enter(
        QPointF(10, 10), card.panel()->mapToGlobal(QPointF(10, 10)), card.panel()->mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(card.panel(), &enter);
    QVERIFY(card.isHovering());
    QCOMPARE(card.borderOpacity(), 0.45);
    QCOMPARE(card.panel()->size(), before);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card.panel(), &leave);
    QCOMPARE(card.borderOpacity(), 0.25);
}

void TestSponsorCard::aLongSentenceWraps()
{
    const QString sentence = QStringLiteral(
        "Ein sehr langer Satz über ein Mikrofon, das in jedes Spiel passt, Störgeräusche herausfiltert, "
        "ohne Treiber auskommt und sich mit einem Dreh an jede Stimme anpasst.");
    cache({announcement(QStringLiteral("a"), {{QStringLiteral("text"), sentence}})});
    SponsorCard card;
    TestSupport::render(&card, {600, 200});
    TextLabel* text = card.textLabel();
    QCOMPARE(text->text(), sentence);
    QVERIFY(text->wordWrap());
    // At least two line heights proves the wrap; the next check proves that the label is tall
    // enough for the full sentence at its width, so no line is cut off.
    QVERIFY(text->height() >= 2 * text->fontMetrics().height());
    QVERIFY(text->height() >= text->heightForWidth(text->width()));
}

void TestSponsorCard::comingOnScreenRefreshesTheFeed()
{
    HttpsFixture https;
    QVERIFY(https.start());
    // The address ends in a slash, as announcement() and the line with "partner/neu" need it to.
    // The root is switched before the announcement is built and before a card exists.
    const QString root = https.server().url(QStringLiteral("/")).toString();
    AppInfo::setServerRootForTesting(root);
    Consent::shared().acceptLegal();
    QJsonObject fetched = announcement(QStringLiteral("neu"));
    // A title different from the helper's default, so the final check can tell that the text came
    // from the server.
    fetched.insert(QStringLiteral("title"), QStringLiteral("Frisch geladen"));
    fetched.insert(QStringLiteral("url"), root + QStringLiteral("partner/neu"));
    // The reply has the same shape as the cache: an array of announcements, here with one entry.
    https.server().setReply(
        QStringLiteral("/sponsors.json"), HttpsFixture::reply(200, QJsonDocument(QJsonArray {fetched}).toJson()));

    SponsorCard card;
    // init() left the feed empty and the card is built but not shown. The zero proves that
    // construction alone sends no request.
    QCOMPARE(https.server().requestCount(QStringLiteral("/sponsors.json")), 0);
    // Showing the card, while it still shows nothing, asks the feed.
    card.show();
    // The request travels through the event loop, hence the retries. The panel appears only after
    // the reply has been read, so it gets a wait of its own.
    QTRY_COMPARE(https.server().requestCount(QStringLiteral("/sponsors.json")), 1);
    QTRY_VERIFY(card.panel()->isVisible());
    QCOMPARE(card.titleLabel()->text(), QStringLiteral("Frisch geladen"));
    // Gives the built-in root back, because the local server ends with this test and later
    // announcements take their address from the root.
    AppInfo::setServerRootForTesting(std::nullopt);
}

void TestSponsorCard::screenshots()
{
    cache({announcement(QStringLiteral("a"),
        {{QStringLiteral("tint"), QStringLiteral("#E0662E")},
            {QStringLiteral("symbol"), QStringLiteral("sparkles")}})});
    const auto [light, dark] = TestSupport::saveScreenshots(
        QStringLiteral("sponsor-card"),
        [] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(26, 26, 26, 26);
            column->addWidget(new SponsorCard(page));
            column->addStretch(1);
            return page;
        },
        QSize(828, 200));
    QCOMPARE(light.size(), QSize(828, 200));
    // Pixel (3, 3) lies within the margin of 26, so it shows the page's background and not the
    // card. A lower grey value there proves that the second picture really is in the dark scheme.
    QVERIFY(qGray(dark.pixel(3, 3)) < qGray(light.pixel(3, 3)));

    // The popover, on its own.
    cache({announcement(QStringLiteral("a"))});
    TestSupport::saveScreenshots(
        QStringLiteral("sponsor-card-info"),
        [] {
            // The popover belongs to a card, so a card is shown and asked for it through
            // showInfo(), without a mouse click.
            auto* card = new SponsorCard;
            card->resize(700, 140);
            card->show();
            card->showInfo();
            QWidget* popover = card->infoPopover();
            // The popover has to leave the card before the card is made its child further down;
            // otherwise each would be the other's ancestor. As a plain widget it can then be
            // rendered like an ordinary page.
            popover->setParent(nullptr);
            popover->setWindowFlags(Qt::Widget);
            // The popover is shown as the screenshot's widget; the card goes with it.
            card->setParent(popover);
            // Now a child of the popover, the card would otherwise be drawn on top of it in the
            // picture.
            card->hide();
            return popover;
        },
        QSize(380, 330));
}

// The Q_OBJECT class is defined in a .cpp, so the code moc generates for it has to be included
// below the class.
QUILLFERN_TEST_MAIN(TestSponsorCard)

#include "TestSponsorCard.moc"
