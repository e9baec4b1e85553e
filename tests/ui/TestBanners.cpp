/*
 * Qt Test cases put the activity banner, the remote notice banner and the legal footer on screen
 * as real widgets and check what they show and what a click does. A notice travels the way it
 * would at a start: it is written to the shared Defaults as a cached document, RemoteConfig
 * reloads it, and the banner takes it from there. That state belongs to the whole process, so
 * init() begins each test and each data row with a reset home, reloaded configuration and reduced
 * motion. With reduced motion a change lands at once; tests about animation turn motion on and
 * wait for the end.
 */
#include "ui/screens/shell/ActivityBanner.h"

#include "platform/Defaults.h"
#include "platform/ReduceMotion.h"
#include "remote/AppInfo.h"
#include "remote/RemoteConfig.h"
#include "remote/RemoteNotice.h"
#include "support/PrivateHome.h"
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/CrossfadeText.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Presence.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/legal/LegalFooter.h"
#include "ui/screens/shell/RemoteNoticeBanner.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace {

// The notice of a cached configuration document, as a new process would restore it.
void publishNotice(const std::optional<QJsonObject>& notice)
{
    // Without a notice the document still holds its schema, so the "no notice" row tests a
    // readable configuration that lacks the entry, not a missing one.
    QJsonObject document {{QStringLiteral("schema"), 1}};
    if (notice)
        document.insert(QStringLiteral("hinweis"), *notice);
    // Both entries must be stored before the reload, which is the step that brings them into the
    // shared configuration. A banner that already exists follows the reload too, and later tests
    // depend on that.
    Defaults::shared().setData(QStringLiteral("config.cache"), QJsonDocument(document).toJson());
    Defaults::shared().setDate(QStringLiteral("config.cacheDate"), QDateTime::currentDateTimeUtc());
    RemoteConfig::shared().reloadForTesting();
}

// Starts from an active notice and lays the given fields over it. insert() replaces an existing
// key, so a field named aktiv would win over the default.
QJsonObject notice(const QJsonObject& fields)
{
    QJsonObject n {{QStringLiteral("aktiv"), true}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        n.insert(it.key(), it.value());
    return n;
}

// An address the notice accepts: with it the Mehr button appears, while the example.org row below
// loses its button.
const QString kStatusPage = QStringLiteral("https://quillfern.app/status.html");

} // namespace

// The three banners of the main column's top and end: what runs, the maker's notice, the legal
// footer.
class TestBanners : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, ahead of the first init(), so the design system is installed before any banner is
    // built.
    void initTestCase() { DesignSystem::install(); }
    void init();

    void activityBarIsIndeterminateUntilProgressIsKnown_data();
    void activityBarIsIndeterminateUntilProgressIsKnown();
    void activityTextCrossFadesOnlyWithMotion();

    void noticeShowsOnlyWhatApplies_data();
    void noticeShowsOnlyWhatApplies();
    void noticeMarkupIsShownAsText();
    void closingANoticeKeepsItClosedUntilItsWordsChange();
    void moreOpensTheNoticeAddress();
    void noticeSlidesInAndOutWithMotion();

    void everyFooterLinkAsksForTheLegalSheet();
    void screenshots();
};

void TestBanners::init()
{
    // The reset comes before the two reloads, so that they read the new state and not what the
    // previous test stored, such as a dismissed notice.
    TestSupport::PrivateHome::reset();
    // This also takes back the motion that some tests switch on and leave on.
    ReduceMotion::setForTesting(true);
    RemoteConfig::shared().reloadForTesting();
    RemoteNotice::shared().reloadForTesting();
}

// Activity ----------------------------------------------------------------------------------------

void TestBanners::activityBarIsIndeterminateUntilProgressIsKnown_data()
{
    QTest::addColumn<std::optional<double>>("progress");
    QTest::addColumn<bool>("filled");
    QTest::newRow("unknown: indeterminate") << std::optional<double>() << false;
    QTest::newRow("0.5: half a bar") << std::optional(0.5) << true;
    // A measured 0.0 is a known value and must select the progress bar. Testing the number instead
    // of the optional would confuse it with the first row.
    QTest::newRow("nothing yet, but measured: an empty bar") << std::optional(0.0) << true;
}

void TestBanners::activityBarIsIndeterminateUntilProgressIsKnown()
{
    QFETCH(std::optional<double>, progress);
    QFETCH(bool, filled);
    // A fixed appearance gives the accent one definite value for the pixel comparison further
    // down.
    DesignSystem::setForcedScheme(Scheme::light);
    ActivityBanner banner(QStringLiteral("Spiele-Engine wird geladen…"), std::nullopt);
    TestSupport::render(&banner, {500, 80});
    // The banner was built and rendered without progress, so this checks the switch on a live
    // widget and not just the constructor.
    banner.setProgress(progress);
    QCOMPARE(banner.showsProgressBar(), filled);
    // The bars are found by object name, so these names have to stay in step with the banner. Both
    // bars exist in either state and only their visibility changes, which is why the other one can
    // be asked as well.
    QWidget* bar
        = banner.findChild<QWidget*>(filled ? QStringLiteral("progressBar") : QStringLiteral("indeterminateBar"));
    QVERIFY(bar && bar->isVisible());
    QVERIFY(!banner.findChild<QWidget*>(filled ? QStringLiteral("indeterminateBar") : QStringLiteral("progressBar"))
                 ->isVisible());
    if (progress == std::optional(0.5)) {
        // Accent up to the middle, the track after it.
        const QImage image = bar->grab().toImage();
        const int y = image.height() / 2;
        const QColor accent = Palette::accent.in(bar);
        // At 0.5 the edge lies at half the width. Samples at 25 % and 75 % are well clear of it,
        // so a pixel of rounding at the edge cannot upset the check.
        const QColor left = image.pixelColor(int(image.width() * 0.25), y);
        const QColor right = image.pixelColor(int(image.width() * 0.75), y);
        QCOMPARE(left.rgb(), accent.rgb());
        QVERIFY(right.rgb() != accent.rgb());
    }
    DesignSystem::setForcedScheme(std::nullopt);
}

void TestBanners::activityTextCrossFadesOnlyWithMotion()
{
    ActivityBanner banner(QStringLiteral("Eins"), std::nullopt);
    TestSupport::render(&banner, {500, 80});
    banner.setText(QStringLiteral("Zwei"));
    QCOMPARE(banner.text(), QStringLiteral("Zwei"));
    // A progress of 1.0 means the fade is over. Under reduced motion that holds directly after
    // setText(), without the event loop running.
    QCOMPARE(banner.textView()->progress(), 1.0);

    ReduceMotion::setForTesting(false);
    banner.setText(QStringLiteral("Drei"));
    // This has to be read before control returns to the event loop, while the fade is still under
    // way. QTRY_COMPARE then runs the loop until the fade has ended.
    QVERIFY(banner.textView()->progress() < 1.0);
    QTRY_COMPARE(banner.textView()->progress(), 1.0);
}

// Notice ------------------------------------------------------------------------------------------

void TestBanners::noticeShowsOnlyWhatApplies_data()
{
    QTest::addColumn<std::optional<QJsonObject>>("document");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<bool>("more");
    const QJsonObject base {{QStringLiteral("titel"), QStringLiteral("Neue Fassung")},
        {QStringLiteral("text"), QStringLiteral("Quillfern 1.5 ist da.")}};
    // Each row changes a single field of an otherwise complete, active notice, so a failing row
    // points at the field responsible.
    auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject n = notice(base);
        n.insert(key, value);
        return std::optional(n);
    };
    QTest::newRow("no notice") << std::optional<QJsonObject>() << false << false << QString() << false;
    QTest::newRow("switched off") << with(QStringLiteral("aktiv"), false) << false << false << QString() << false;
    // The notice is still switched on here; the end date alone hides it.
    QTest::newRow("over yesterday") << with(QStringLiteral("bis"), QStringLiteral("2001-01-01")) << false << false
                                    << QString() << false;
    QTest::newRow("Warnung is a warning") << with(QStringLiteral("stufe"), QStringLiteral("Warnung")) << true << true
                                          << QStringLiteral("Neue Fassung") << false;
    QTest::newRow("WARNUNG is a warning") << with(QStringLiteral("stufe"), QStringLiteral("WARNUNG")) << true << true
                                          << QStringLiteral("Neue Fassung") << false;
    // The level is matched as a whole word regardless of case: Warnung and WARNUNG count, the
    // shortened warn does not and falls back to information.
    QTest::newRow("warn is information") << with(QStringLiteral("stufe"), QStringLiteral("warn")) << true << false
                                         << QStringLiteral("Neue Fassung") << false;
    QTest::newRow("hinweis is information") << with(QStringLiteral("stufe"), QStringLiteral("hinweis")) << true << false
                                            << QStringLiteral("Neue Fassung") << false;
    QTest::newRow("no level is information")
        << std::optional(notice(base)) << true << false << QStringLiteral("Neue Fassung") << false;
    // With an empty title the headline falls back to the text, so headline and tooltip say the
    // same in this row.
    QTest::newRow("empty headline: the text") << with(QStringLiteral("titel"), QString()) << true << false
                                              << QStringLiteral("Quillfern 1.5 ist da.") << false;
    QTest::newRow("with an address: Mehr")
        << with(QStringLiteral("url"), kStatusPage) << true << false << QStringLiteral("Neue Fassung") << true;
    // An unacceptable address costs the notice only its button; the words are still shown.
    QTest::newRow("an address elsewhere is dropped: no Mehr")
        << with(QStringLiteral("url"), QStringLiteral("https://example.org/")) << true << false
        << QStringLiteral("Neue Fassung") << false;
}

void TestBanners::noticeShowsOnlyWhatApplies()
{
    QFETCH(std::optional<QJsonObject>, document);
    QFETCH(bool, shown);
    QFETCH(bool, warning);
    QFETCH(QString, headline);
    QFETCH(bool, more);
    // Published before the banner is built, so this covers the state a banner picks up when it is
    // created.
    publishNotice(document);
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    // The banner is a child of a frame so that it can stay hidden while its window is shown.
    // isVisible() is true only when the parents are visible too, hence the frame is rendered
    // before the check.
    auto* banner = new RemoteNoticeBanner(&frame);
    layout->addWidget(banner);
    layout->addStretch(1);
    TestSupport::render(&frame, {700, 120});
    QCOMPARE(banner->isVisible(), shown);
    // For a hidden notice the remaining columns are mere fillers and must not be compared.
    if (!shown)
        return;
    QCOMPARE(banner->isWarning(), warning);
    QCOMPARE(banner->icon()->symbolName(),
        warning ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("info.circle"));
    QVERIFY(banner->icon()->color() == (warning ? Palette::warn : Palette::accent));
    QCOMPARE(banner->headline()->text(), headline);
    // The tooltip carries the text even where the headline shows the title; otherwise the text
    // would not be reachable from the banner.
    QCOMPARE(banner->headline()->toolTip(), QStringLiteral("Quillfern 1.5 ist da."));
    QCOMPARE(banner->moreButton()->isVisible(), more);
    QCOMPARE(banner->closeButton()->toolTip(), QStringLiteral("Hinweis ausblenden"));
}

void TestBanners::noticeMarkupIsShownAsText()
{
    const QString markup = QStringLiteral("<b>Wartung</b> <a href=\"file:///etc/passwd\">hier</a>");
    // Title and text both contain markup because they end up in different places, the label and
    // the tooltip, and each needs its own protection.
    publishNotice(notice({{QStringLiteral("titel"), markup}, {QStringLiteral("text"), QStringLiteral("<i>x</i>")}}));
    RemoteNoticeBanner banner;
    TestSupport::render(&banner, {900, 40});
    QCOMPARE(banner.headline()->text(), markup);
    QCOMPARE(banner.headline()->textFormat(), Qt::PlainText);
    QVERIFY(!banner.headline()->openExternalLinks());
    // The tooltip shows the text as written: Qt would draw a tooltip that looks like markup as
    // markup, so it carries the escaped text.
    QTextDocument tooltip;
    // Reading the tooltip as HTML imitates what Qt does with it. Escaped text comes back as the
    // literal <i>x</i>, whereas unescaped markup would come back as a bare x.
    tooltip.setHtml(banner.headline()->toolTip());
    QCOMPARE(tooltip.toPlainText(), QStringLiteral("<i>x</i>"));
    // Text without markup passes through unchanged, with nothing wrapped around it.
    QCOMPARE(TextLabel::plainToolTip(QStringLiteral("Heute Abend.")), QStringLiteral("Heute Abend."));
}

void TestBanners::closingANoticeKeepsItClosedUntilItsWordsChange()
{
    const QJsonObject first = notice({{QStringLiteral("titel"), QStringLiteral("Wartung")},
        {QStringLiteral("text"), QStringLiteral("Heute Abend.")}, {QStringLiteral("url"), kStatusPage}});
    publishNotice(first);
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    auto* banner = new RemoteNoticeBanner(&frame);
    layout->addWidget(banner);
    TestSupport::render(&frame, {700, 80});
    QVERIFY(banner->isVisible());
    // Motion is reduced here, so the banner is gone as soon as the click returns and the next
    // check needs no waiting.
    QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
    QVERIFY(!banner->isVisible());
    // The dismissal has to reach the stored defaults as well as memory, or the notice would return
    // with the next start.
    QCOMPARE(Defaults::shared().string(QStringLiteral("notice.dismissed")),
        std::optional(RemoteNotice::shared().dismissed()));

    // Only the address, the level and the dates changed: still closed.
    QJsonObject moved = first;
    moved.insert(QStringLiteral("url"), QStringLiteral("https://quillfern.app/anders.html"));
    moved.insert(QStringLiteral("stufe"), QStringLiteral("warnung"));
    // The end date lies far ahead on purpose. An expired notice would be hidden anyway, and the
    // check would say nothing about the dismissal.
    moved.insert(QStringLiteral("bis"), QStringLiteral("2999-12-31"));
    publishNotice(moved);
    QVERIFY(!banner->isVisible());

    // New words: a new notice.
    QJsonObject reworded = moved;
    // Built on the moved notice, so the text is the only difference. One changed wording is enough
    // to bring the notice back, even with the title as before.
    reworded.insert(QStringLiteral("text"), QStringLiteral("Heute Abend ab 22 Uhr."));
    publishNotice(reworded);
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->headline()->toolTip(), QStringLiteral("Heute Abend ab 22 Uhr."));
}

void TestBanners::moreOpensTheNoticeAddress()
{
    // Collects the addresses that are opened, so it has to exist before the click.
    TestSupport::RecordingWorkspace workspace;
    publishNotice(notice({{QStringLiteral("text"), QStringLiteral("Neu")}, {QStringLiteral("url"), kStatusPage}}));
    RemoteNoticeBanner banner;
    TestSupport::render(&banner, {700, 40});
    QTest::mouseClick(banner.moreButton(), Qt::LeftButton);
    // Comparing the whole list also proves that one click opens the address exactly once.
    QCOMPARE(workspace.openedUrls, QList<QUrl> {QUrl(kStatusPage)});
}

void TestBanners::noticeSlidesInAndOutWithMotion()
{
    ReduceMotion::setForTesting(false);
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    auto* banner = new RemoteNoticeBanner(&frame);
    layout->addWidget(banner);
    TestSupport::render(&frame, {700, 80});
    // The banner starts out hidden in a window already on screen, so publishing the notice is a
    // real entrance with something to animate.
    QVERIFY(!banner->isVisible());

    publishNotice(notice({{QStringLiteral("text"), QStringLiteral("Neu")}}));
    QVERIFY(banner->isVisible());
    // Visible comes first and progress follows: the banner is shown from the start of the slide,
    // not at its end.
    QVERIFY(Presence::of(banner)->progress() < 1);
    QTRY_COMPARE(Presence::of(banner)->progress(), 1.0);

    banner->closeButton()->click();
    // Still drawn while it leaves, with the last notice's words.
    QVERIFY(banner->isVisible());
    QCOMPARE(banner->headline()->text(), QStringLiteral("Neu"));
    QTRY_VERIFY(!banner->isVisible());
}

// Legal footer ------------------------------------------------------------------------------------

void TestBanners::everyFooterLinkAsksForTheLegalSheet()
{
    int asked = 0;
    // All links share this one callback, so the count shows that each click got through but not
    // which link sent it.
    LegalFooter footer([&] { ++asked; });
    TestSupport::render(&footer, {828, 60});
    QStringList titles;
    for (DesignButton* link : footer.links()) {
        titles << link->text();
        QTest::mouseClick(link, Qt::LeftButton);
    }
    // The comparison covers the order of the links as well as their wording.
    QCOMPARE(titles, (QStringList {"Impressum", "Datenschutz", "Nutzungsbedingungen", "Lizenzen"}));
    QCOMPARE(asked, 4);
    QCOMPARE(footer.findChild<TextLabel*>(QStringLiteral("copyright"))->text(), AppInfo::copyright());
    QCOMPARE(footer.findChild<TextLabel*>(QStringLiteral("versionLine"))->text(), AppInfo::versionLine());
    // The copyright line is never cut.
    auto* copyright = footer.findChild<TextLabel*>(QStringLiteral("copyright"));
    QVERIFY(copyright->width() >= copyright->sizeHint().width());
}

void TestBanners::screenshots()
{
    // Published before the pictures are taken, because the builder below creates a notice banner
    // that shows what is current at that moment.
    publishNotice(notice({{QStringLiteral("stufe"), QStringLiteral("warnung")},
        {QStringLiteral("titel"), QStringLiteral("Wartung am Server heute Abend")},
        {QStringLiteral("text"), QStringLiteral("Downloads sind zwischen 22 und 23 Uhr nicht möglich.")},
        {QStringLiteral("url"), kStatusPage}}));
    const auto [light, dark] = TestSupport::saveScreenshots(
        QStringLiteral("banners"),
        [] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(26, 26, 26, 26);
            column->setSpacing(24);
            column->addWidget(new ActivityBanner(QStringLiteral("Spiel wird gestartet…"), std::nullopt, page));
            // A known share next to the banner without one puts both kinds of bar into the
            // picture.
            column->addWidget(new ActivityBanner(QStringLiteral("Spiele-Engine wird geladen… 62 %"), 0.62, page));
            column->addWidget(new RemoteNoticeBanner(page));
            column->addWidget(new LegalFooter([] {}, page));
            column->addStretch(1);
            return page;
        },
        QSize(880, 420));
    QCOMPARE(light.size(), QSize(880, 420));
    // Pixel (5, 5) lies within the 26 px margin, so only the ground of the two appearances is
    // compared and no banner can interfere.
    QVERIFY(qGray(dark.pixel(5, 5)) < qGray(light.pixel(5, 5)));
}

// The Q_OBJECT class is declared in a .cpp file, so the output of moc has to be included here,
// after the class is complete.
QUILLFERN_TEST_MAIN(TestBanners)

#include "TestBanners.moc"
