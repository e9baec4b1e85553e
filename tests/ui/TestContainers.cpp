/*
 * Renders cards, surfaces, shadows, rims and headings and checks mainly their pixels and geometry,
 * along with the line breaks of one text widget. The light scheme is forced around each test, so
 * colours read from a picture can be compared with palette colours resolved for that scheme. Two
 * kinds of picture are used: a render of the whole window, where everything is blended, and a
 * widget's own pixels, where the alpha is still readable. The shadow tests also depend on a
 * process-wide count of images and a process-wide switch, so they compare differences or put the
 * switch back.
 */
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/Card.h"
#include "ui/design/Depth.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/LeadingText.h"
#include "ui/design/Palette.h"
#include "ui/design/Section2.h"
#include "ui/design/Shadows.h"
#include "ui/design/Surface.h"

#include <QPainter>
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A window of one plain colour that holds the widget under test with a margin around it, so
// pixels outside the widget show what it draws beyond its bounds.
struct Stage {
    // Owns the layout and the widgets added to it, so their pointers are valid as long as the
    // Stage lives.
    QWidget window;
    QVBoxLayout* layout;

    // The colour is picked once, here, from the scheme in force. A test that wants the dark one
    // has to force it before it builds the Stage.
    explicit Stage(int margin = 0)
    {
        window.setAutoFillBackground(true);
        QPalette p = window.palette();
        p.setColor(
            QPalette::Window, DesignSystem::scheme() == Scheme::dark ? QColor(40, 40, 40) : QColor(236, 236, 236));
        window.setPalette(p);
        layout = new QVBoxLayout(&window);
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->setSpacing(0);
    }
};

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

} // namespace

class TestContainers : public QObject
{
    Q_OBJECT

private slots:
    void init() { DesignSystem::setForcedScheme(Scheme::light); }
    // Qt Test calls this after a failed test too, so a forced scheme cannot reach the next one.
    void cleanup() { DesignSystem::setForcedScheme(std::nullopt); }

    void cardSpansTheWidthWithItsBorderInside_data();
    void cardSpansTheWidthWithItsBorderInside();
    void stackedCardsDoNotOverlap();
    void surfaceEdgeStripFollowsTheCorners();
    void surfaceShadowOnlyWhenRaised_data();
    void surfaceShadowOnlyWhenRaised();
    void shadowImagesAreReused();
    void keptShadowLooksLikeTheStretchedOne_data();
    void keptShadowLooksLikeTheStretchedOne();
    void rimSwapsWithTheAppearance();
    void sectionHeading();
    void aLeadingHyphenStaysWithItsWord();
};

void TestContainers::cardSpansTheWidthWithItsBorderInside_data()
{
    QTest::addColumn<bool>("emphasised");
    QTest::newRow("plain") << false;
    QTest::newRow("emphasised") << true;
}

void TestContainers::cardSpansTheWidthWithItsBorderInside()
{
    QFETCH(bool, emphasised);

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(16, 11, emphasised);
    auto* content = new QWidget();
    content->setFixedSize(40, 20);
    card->contentLayout()->addWidget(content, 0, Qt::AlignLeft);
    column->addWidget(card);
    // The stretch takes up the spare height, so the card keeps its own height and does not fill
    // all 120 pixels.
    column->addStretch();
    const QImage image = TestSupport::render(&window, {300, 120});

    QCOMPARE(card->width(), 300);
    // The content sits at (16, 16), exactly the first constructor argument: the border takes
    // nothing from the padding.
    QCOMPARE(content->geometry().topLeft(), QPoint(16, 16));
    const QImage own = TestSupport::ownPixels(card);
    // The border lies on the card's outermost pixel row, inside its bounds; the fill is inside it.
    const QColor border = (emphasised ? Palette::lineStrong : Palette::line).resolve(Scheme::light);
    const QColor fill = (emphasised ? Palette::surfaceStrong : Palette::surface).resolve(Scheme::light);
    QVERIFY(alphaAt(own, 150, 0) > 0);
    QVERIFY(alphaAt(own, 150, own.height() - 1) > 0);
    // Column 150 is clear of the content, which covers x 16 to 55. An alpha equal to that of the
    // fill means it was painted once, with nothing laid over it.
    QCOMPARE(alphaAt(own, 150, own.height() / 2), fill.alpha());
    // In the light scheme the border darkens the window more than the fill does, so row 0 must be
    // darker than row 8.
    QVERIFY(qGray(image.pixel(150, 0)) < qGray(image.pixel(150, 8)));
    QVERIFY(border.alpha() > 0);
}

void TestContainers::stackedCardsDoNotOverlap()
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* upper = new Card(10, 11, false);
    auto* lower = new Card(10, 11, false);
    column->addWidget(upper);
    column->addWidget(lower);
    TestSupport::render(&window, {200, 80});
    // QRect::bottom() is the last row inside, hence the 1. A card at top 0 with height 40 has
    // bottom 39, and the next must start at 40.
    QCOMPARE(upper->geometry().bottom() + 1, lower->geometry().top());
    // Each border is drawn within its own card, so the seam shows two hairlines.
    const QImage upperImage = TestSupport::ownPixels(upper);
    const QImage lowerImage = TestSupport::ownPixels(lower);
    // Compares the last row with one three rows further in, where there is only fill; the border
    // adds to the alpha on the edge.
    QVERIFY(qAlpha(upperImage.pixel(100, upperImage.height() - 1))
        > qAlpha(upperImage.pixel(100, upperImage.height() - 4)));
    QVERIFY(qAlpha(lowerImage.pixel(100, 0)) > qAlpha(lowerImage.pixel(100, 3)));
}

void TestContainers::surfaceEdgeStripFollowsTheCorners()
{
    Stage stage;
    auto* surface = new Surface(12, 15, false, Palette::accent);
    surface->setFixedHeight(100);
    stage.layout->addWidget(surface);
    TestSupport::render(&stage.window, {300, 100});
    const QImage image = TestSupport::ownPixels(surface);
    const QColor accent = Palette::accent.resolve(Scheme::light);
    // Red and blue may differ by less than 30 levels from the accent. The alpha limit of 200
    // rejects pixels that the strip covers only in part, as at a rounded corner.
    auto isAccent = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - accent.red()) < 30 && std::abs(c.blue() - accent.blue()) < 30 && c.alpha() > 200;
    };
    QVERIFY(isAccent(1, 50));
    QVERIFY(isAccent(2, 50));
    QVERIFY(!isAccent(4, 50)); // exactly 3 wide
    QVERIFY(!isAccent(1, 0)); // the corner cuts the strip's end off
    QVERIFY(!isAccent(1, 99));

    Stage plainStage;
    auto* plain = new Surface(12, 15, false);
    plain->setFixedHeight(100);
    plainStage.layout->addWidget(plain);
    TestSupport::render(&plainStage.window, {300, 100});
    const QImage plainImage = TestSupport::ownPixels(plain);
    // Without an accent the pixel near the left edge has the same alpha as the middle, so no strip
    // is drawn there.
    QCOMPARE(plainImage.pixelColor(2, 50).alpha(), plainImage.pixelColor(150, 50).alpha());
}

void TestContainers::surfaceShadowOnlyWhenRaised_data()
{
    QTest::addColumn<bool>("raised");
    QTest::newRow("raised: shadow and stronger rim") << true;
    QTest::newRow("flat: no shadow") << false;
}

void TestContainers::surfaceShadowOnlyWhenRaised()
{
    QFETCH(bool, raised);

    // The margin leaves room around the panel for a shadow to show, and it makes the panel 300 - 2
    // * 30 = 240 wide.
    Stage stage(30);
    auto* surface = new Surface(18, 15, raised);
    surface->setFixedHeight(60);
    stage.layout->addWidget(surface);
    const QImage image = TestSupport::render(&stage.window, {300, 120});

    QCOMPARE(surface->hasShadow(), raised);
    QCOMPARE(surface->rimStrength(), raised ? 1.25 : 1.0);
    // Below the panel, outside its bounds, the shadow darkens the window; it takes no room.
    QCOMPARE(surface->geometry(), QRect(30, 30, 240, 60));
    // The panel covers rows 30 to 89, so row 95 lies just below it, while row 118 is close to the
    // window's lower edge, where a shadow has faded. Raised, the two must differ by more than 4
    // grey levels; flat, they must be equal.
    const int below = qGray(image.pixel(150, 95));
    const int far = qGray(image.pixel(150, 118));
    if (raised)
        QVERIFY2(below < far - 4, qPrintable(QStringLiteral("%1 vs %2").arg(below).arg(far)));
    else
        QCOMPARE(below, far);
}

void TestContainers::shadowImagesAreReused()
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    for (int i = 0; i < 3; ++i)
        column->addWidget(new Surface(10, 13, true));
    // The counter runs for the whole process and earlier tests may have added to it, so what
    // counts is the difference. It can even be 0 if matching images exist already, which is why
    // the check below is an upper limit.
    const int before = Shadows::imagesMadeForTesting();
    TestSupport::render(&window, {300, 300});
    const int afterFirst = Shadows::imagesMadeForTesting();
    // The panels grow with the window, and the images made for the first size must still serve
    // them.
    window.resize(500, 400);
    TestSupport::render(&window);
    QVERIFY(afterFirst - before <= 2); // one per shadow layer, shared by all panels of that radius
    QCOMPARE(Shadows::imagesMadeForTesting(), afterFirst);
}

void TestContainers::keptShadowLooksLikeTheStretchedOne_data()
{
    QTest::addColumn<QRectF>("panel");
    QTest::addColumn<QPointF>("moved");
    QTest::addColumn<double>("opacity");
    QTest::newRow("whole pixels") << QRectF(40, 30, 220, 90) << QPointF() << 1.0;
    QTest::newRow("between pixels") << QRectF(40.4, 30.7, 220.5, 90.25) << QPointF() << 1.0;
    // The translation puts the left edge at 20 + 17.5 = 37.5, so the painter's offset brings in
    // half a pixel although the panel itself has whole numbers.
    QTest::newRow("moved painter") << QRectF(20, 10, 180, 60) << QPointF(17.5, 23) << 1.0;
    QTest::newRow("half faded") << QRectF(40, 30, 220, 90) << QPointF() << 0.5;
    QTest::newRow("faded out: nothing") << QRectF(40, 30, 220, 90) << QPointF() << 0.0;
    // Two corners of radius 12 need 24 pixels, but the panel is 12 by 9, so the corners cannot all
    // be drawn at full size.
    QTest::newRow("smaller than its corners") << QRectF(60, 50, 12, 9) << QPointF() << 1.0;
}

void TestContainers::keptShadowLooksLikeTheStretchedOne()
{
    QFETCH(QRectF, panel);
    QFETCH(QPointF, moved);
    QFETCH(double, opacity);
    const Shadows::Layer layer {0.35, 24, QPointF(0, 6)};
    // Draws the same shadow with keeping switched on or off and returns the second picture. The
    // switch applies to the whole process, so it is turned on again before returning, ready for
    // the tests that follow.
    auto draw = [&](bool keep) {
        Shadows::setKeepingFinishedForTesting(keep);
        QImage image;
        // Twice: the second picture comes from what the first drawing kept.
        for (int i = 0; i < 2; ++i) {
            // Each round starts on a new white image; drawing twice on the same one would darken
            // the shadow.
            image = QImage(320, 200, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.translate(moved);
            painter.setOpacity(opacity);
            Shadows::paintRoundedRect(painter, panel, 12, layer);
        }
        Shadows::setKeepingFinishedForTesting(true);
        return image;
    };
    const QImage stretched = draw(false);
    const QImage kept = draw(true);
    int worst = 0;
    bool anyShadow = false;
    for (int y = 0; y < kept.height(); ++y)
        for (int x = 0; x < kept.width(); ++x) {
            // The largest grey difference over all pixels. One level is allowed for rounding, so a
            // single pixel that is off by two fails the row.
            worst = std::max(worst, std::abs(qGray(kept.pixel(x, y)) - qGray(stretched.pixel(x, y))));
            anyShadow = anyShadow || qGray(kept.pixel(x, y)) < 250;
        }
    QVERIFY2(worst <= 1, qPrintable(QString::number(worst)));
    // Two empty pictures would match perfectly, so this also demands that a shadow is there,
    // darker than 250 on white, unless the opacity is 0.
    QCOMPARE(anyShadow, opacity > 0);
}

void TestContainers::rimSwapsWithTheAppearance()
{
    QWidget window;
    window.setAutoFillBackground(true);
    auto* target = new QWidget(&window);
    target->setGeometry(0, 0, 120, 80);
    // Created before a scheme is forced and then rendered under both, so it must pick up the
    // change by itself.
    auto* rim = new Depth::RimShape(12, 1.0, target);
    // The rim covers its whole target; without this attribute it would take the clicks meant for
    // what lies beneath.
    QVERIFY(rim->testAttribute(Qt::WA_TransparentForMouseEvents));

    DesignSystem::setForcedScheme(Scheme::dark);
    QImage dark = TestSupport::render(&window, {120, 80});
    // Nobody in the test sets the rim's geometry: it has to take on the size of its target.
    QCOMPARE(rim->geometry(), target->rect());
    // Dark: light catches the top edge and fades downwards.
    QVERIFY(qGray(dark.pixel(60, 0)) > qGray(dark.pixel(60, 79)) + 10);

    DesignSystem::setForcedScheme(Scheme::light);
    QImage light = TestSupport::render(&window);
    // Light: darker towards the bottom edge.
    QVERIFY(qGray(light.pixel(60, 79)) < qGray(light.pixel(60, 0)) - 5);
}

void TestContainers::sectionHeading()
{
    auto* accessory = new QPushButton(QStringLiteral("Alle"));
    Section2 plain(QStringLiteral("Spiele"));
    // Without a subtitle there is no label, so the pointer must be tested before use.
    QVERIFY(!plain.subtitleLabel());

    const QString longSubtitle = QStringLiteral("Eine lange Erklärung, die in einem schmalen Fenster über mehrere "
                                                "Zeilen umbrechen muss, statt abgeschnitten zu werden.");
    Section2 section(QStringLiteral("Einstellungen"), longSubtitle, accessory);
    auto* body = new QWidget();
    body->setFixedHeight(30);
    section.addContent(body);
    TestSupport::render(&section, {320, 200});

    QCOMPARE(section.subtitleLabel()->text(), longSubtitle);
    // The height of one line in the label's own font. Twice that is the proof that the text
    // wrapped at this width.
    const int oneLine = QFontMetrics(section.subtitleLabel()->font()).height();
    QVERIFY(section.subtitleLabel()->height() >= 2 * oneLine);
    QCOMPARE(section.titleLabel()->font().weight(), QFont::DemiBold);
    // The accessory sits at the trailing end, beside the title, not beside the subtitle.
    QCOMPARE(accessory->geometry().right(), section.width() - 1);
    const int titleMiddle = section.titleLabel()->geometry().center().y();
    // Two pixels of tolerance, since centres of odd and even heights cannot meet exactly.
    QVERIFY(std::abs(accessory->geometry().center().y() - titleMiddle) <= 2);
    QVERIFY(section.subtitleLabel()->geometry().right() < accessory->geometry().left());
    // The content starts 12 px under the heading.
    QCOMPARE(body->geometry().top(), section.subtitleLabel()->geometry().bottom() + 1 + 12);
}

void TestContainers::aLeadingHyphenStaysWithItsWord()
{
    // The welcome page's sentence, at every width it may get: "und -" never ends a line.
    const QString sentence = QStringLiteral(
        "Quillfern richtet einmalig alles ein, was dafür nötig ist — Laufzeitumgebung und Windows-Umgebung. Danach "
        "startest du Windows-Programme und -Spiele wie jede andere App.");
    LeadingText text(sentence, Typography::font(TextStyle::body), Foreground::secondary, 3, Qt::AlignHCenter);
    // Whatever keeps the hyphen and its word together must not show up in the text handed back.
    QCOMPARE(text.text(), sentence);
    // Every pixel width is tried, because a bad break may appear at just a few of them.
    for (int width = 120; width <= 460; ++width) {
        const QStringList lines = text.linesAt(width);
        // Blanks are left out on both sides, as they may vanish at a line break. All else must
        // survive in order, so a lost word or an inserted joining character fails here.
        QCOMPARE(lines.join(QString()).remove(u' '), QString(sentence).remove(u' '));
        // A line may end in "Windows-", where the hyphen follows a letter. It may not end in a
        // hyphen after a blank, nor consist of a hyphen alone.
        for (const QString& line : lines)
            QVERIFY2(!line.endsWith(QStringLiteral(" -")) && line != QStringLiteral("-"),
                qPrintable(QStringLiteral("%1: %2").arg(width).arg(line)));
    }
    // A hyphen inside a word still breaks as usual, and one before a blank is no word part.
    LeadingText joined(QStringLiteral("Windows-Programme - und"), Typography::font(TextStyle::body),
        Foreground::secondary, 3);
    // At a width of 1000 the whole text fits on one line and must come back unchanged, blanks
    // around the hyphen included.
    QCOMPARE(joined.linesAt(1000), QStringList {QStringLiteral("Windows-Programme - und")});
}

QUILLFERN_TEST_MAIN(TestContainers)
#include "TestContainers.moc"
