/*
 * Checks the drawings that illustrate settings pages in two ways: by comparing the rectangles and
 * points they report with worked values, and by rendering them to images and looking for colours
 * inside those same rectangles. Most pixel checks rest on two helpers, one asking whether a
 * rectangle holds anything but background, the other counting pixels near a given colour. Reduced
 * motion and the light scheme are forced before every test, so sampled colours can be compared
 * with the light palette. A last test lays the illustrations out together and saves them as
 * screenshots in light and dark.
 */
#include "platform/ReduceMotion.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/AuroraBackground.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Palette.h"
#include "ui/design/TextLabel.h"
#include "ui/illustrations/BatteryCurveDrawing.h"
#include "ui/illustrations/BlackScreenDrawing.h"
#include "ui/illustrations/FrameCadenceDrawing.h"
#include "ui/illustrations/IllustrationView.h"
#include "ui/illustrations/MetalFXDrawing.h"
#include "ui/illustrations/PipelineDrawing.h"
#include "ui/illustrations/ShaderWarmupDrawing.h"

#include <QGridLayout>
#include <QTimeZone>

// Qt's meta type system must know the enum before addColumn and QFETCH can store and fetch it as
// test data. The macro has to stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(Illustration)

namespace {

// How far a pixel is from a colour (largest channel difference).
int distance(QRgb pixel, const QColor& color)
{
    // The largest difference, not the sum, is what tolerances elsewhere mean: a tolerance of 40
    // lets red, green and blue each be off by up to 40. Alpha is ignored.
    return std::max({std::abs(qRed(pixel) - color.red()), std::abs(qGreen(pixel) - color.green()),
        std::abs(qBlue(pixel) - color.blue())});
}

// True when some pixel of the rectangle differs from the background colour at `background`.
bool hasInk(const QImage& image, const QRectF& rect, QRgb background, int tolerance = 24)
{
    // toAlignedRect() rounds outward to whole pixels, so up to a pixel beyond a fractional edge is
    // searched too. Callers that expect an empty area therefore start a little away from
    // neighbouring shapes. Clipping to the image keeps pixel() within valid coordinates.
    const QRect area = rect.toAlignedRect().intersected(image.rect());
    // QRect::bottom() and right() name the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (distance(image.pixel(x, y), QColor(background)) > tolerance)
                return true;
    // Also the answer for a rectangle wholly outside the image, since the clipped area is then
    // empty. A "no ink" check says something only if its rectangle lies on the image.
    return false;
}

// Counts pixels near a wanted colour, where hasInk looks for pixels far from an unwanted one.
// Antialiased edges blend with the ground and may fall outside the tolerance, so callers ask for a
// minimum count rather than an exact one.
int inkCount(const QImage& image, const QRectF& rect, const QColor& color, int tolerance)
{
    int count = 0;
    const QRect area = rect.toAlignedRect().intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (distance(image.pixel(x, y), color) <= tolerance)
                ++count;
    return count;
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, which supplies its rows. As the class with Q_OBJECT lives in a .cpp file, moc's output is
// included at the end.
class TestIllustrations : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init() before each test and each data row, so a test that changes the
        // motion setting, as the cadence dot test does, cannot affect the next one.
        ReduceMotion::setForTesting(true);
        DesignSystem::setForcedScheme(Scheme::light);
    }
    void cleanup() { DesignSystem::setForcedScheme(std::nullopt); }

    void rawValues_data();
    void rawValues();
    void viewHasTheDrawingsHeightAndTheFullWidth_data();
    void viewHasTheDrawingsHeightAndTheFullWidth();
    void narrowViewWrapsTheCaptionNotTheCard();
    void pipelineHasThreeChevronsAndAccentOnlyAtTheThirdStation();
    void metalFXChipsShrinkThenCut();
    void blackScreenBoxes();
    void shaderSeriesSpanTheChart();
    void shortSeriesDrawNoLine();
    void cadenceDotMovesOnlyWhenAnimatedWithMotion_data();
    void cadenceDotMovesOnlyWhenAnimatedWithMotion();
    void cadenceMarksStayAtLeastThreeWide();
    void batteryBars();
    void gallery();
};

void TestIllustrations::rawValues_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<std::optional<Illustration>>("illustration");
    QTest::addColumn<int>("height");
    QTest::newRow("translationPipeline") << "translationPipeline" << std::optional(Illustration::translationPipeline)
                                         << 118;
    QTest::newRow("metalFXBridge") << "metalFXBridge" << std::optional(Illustration::metalFXBridge) << 118;
    QTest::newRow("blackScreen") << "blackScreen" << std::optional(Illustration::blackScreen) << 118;
    QTest::newRow("shaderWarmup") << "shaderWarmup" << std::optional(Illustration::shaderWarmup) << 122;
    QTest::newRow("frameCadence") << "frameCadence" << std::optional(Illustration::frameCadence) << 132;
    QTest::newRow("batteryCurve") << "batteryCurve" << std::optional(Illustration::batteryCurve) << 122;
    // These three rows pin down that matching is exact: a different case, an empty text and a
    // trailing blank all give no illustration. Their height of 0 is a filler, as rawValues()
    // returns before comparing it.
    QTest::newRow("capital first letter is none") << "FrameCadence" << std::optional<Illustration>() << 0;
    QTest::newRow("empty text is none") << "" << std::optional<Illustration>() << 0;
    QTest::newRow("other text is none") << "frameCadence " << std::optional<Illustration>() << 0;
}

void TestIllustrations::rawValues()
{
    QFETCH(QString, raw);
    QFETCH(std::optional<Illustration>, illustration);
    QFETCH(int, height);
    // Together with the toString() check below, this proves a round trip: text to enum value and
    // back to the same text.
    QCOMPARE(RawValue::fromString<Illustration>(raw), illustration);
    // Must come before the lines below, which dereference the optional.
    if (!illustration)
        return;
    QCOMPARE(RawValue::toString(*illustration), raw);
    QCOMPARE(Illustrations::drawingHeight(*illustration), height);
    QVERIFY(!Illustrations::caption(*illustration).isEmpty());
}

void TestIllustrations::viewHasTheDrawingsHeightAndTheFullWidth_data()
{
    QTest::addColumn<Illustration>("illustration");
    for (const Illustration illustration : RawValue::allCases<Illustration>())
        QTest::newRow(qPrintable(RawValue::toString(illustration))) << illustration;
}

void TestIllustrations::viewHasTheDrawingsHeightAndTheFullWidth()
{
    QFETCH(Illustration, illustration);
    IllustrationView view(illustration, true);
    const QImage image = TestSupport::render(&view, {520, 220});
    QCOMPARE(view.card()->height(), Illustrations::drawingHeight(illustration));
    QCOMPARE(view.card()->width(), 520);
    QCOMPARE(view.drawing()->geometry(), view.card()->rect());
    QCOMPARE(view.captionLabel()->text(), Illustrations::caption(illustration));
    QCOMPARE(view.captionLabel()->textFormat(), Qt::PlainText);
    // QRect::bottom() is the last row inside the card, so + 1 gives the first row below it and 8
    // is the gap. A card at the top with height 118 has bottom 117, which puts the caption at 126.
    QCOMPARE(view.captionLabel()->geometry().top(), view.card()->geometry().bottom() + 1 + 8);
    // The card's hairline border lies on its outermost pixels.
    QVERIFY(qGray(image.pixel(260, 0)) < qGray(image.pixel(260, 3)));
}

void TestIllustrations::narrowViewWrapsTheCaptionNotTheCard()
{
    IllustrationView wide(Illustration::blackScreen, false);
    TestSupport::render(&wide, {600, 200});
    IllustrationView narrow(Illustration::blackScreen, false);
    TestSupport::render(&narrow, {180, 260});
    // Measured with the caption's own font, so the limits below count text lines whatever font is
    // installed: under two line heights means one line, three or more means the text has wrapped.
    const int line = QFontMetrics(narrow.captionLabel()->font()).height();
    QCOMPARE(narrow.card()->height(), wide.card()->height());
    QVERIFY(wide.captionLabel()->height() < 2 * line);
    QVERIFY(narrow.captionLabel()->height() >= 3 * line);
    QCOMPARE(narrow.captionLabel()->text(), Illustrations::caption(Illustration::blackScreen));
}

void TestIllustrations::pipelineHasThreeChevronsAndAccentOnlyAtTheThirdStation()
{
    PipelineDrawing drawing(PipelineDrawing::standardStations());
    const QSize size(560, 118);
    const QImage image = TestSupport::renderOnWhite(&drawing, size);
    const PipelineDrawing::Geometry g = drawing.geometry(size);
    // The sizes are compared first because a failed QCOMPARE leaves the test, which keeps the at()
    // calls below within their lists. Four stations have three gaps between them.
    QCOMPARE(g.badges.size(), 4);
    QCOMPARE(g.chevrons.size(), 3);

    const QRgb white = qRgb(255, 255, 255);
    // A chevron between every pair of neighbours, each between their columns ...
    for (int i = 0; i < 3; ++i) {
        QVERIFY(hasInk(image, g.chevrons.at(i), white, 8));
        // The 0.01 absorbs floating point rounding where a chevron touches its column exactly.
        QVERIFY(g.chevrons.at(i).left() >= g.columns.at(i).right() - 0.01);
        QVERIFY(g.chevrons.at(i).right() <= g.columns.at(i + 1).left() + 0.01);
    }
    // ... and nothing after the last station.
    QVERIFY(!hasInk(
        image, QRectF(g.columns.last().right() + 1, 0, size.width() - g.columns.last().right() - 1, 118), white, 8));

    // The badge's fill, sampled inside its corner away from the symbol.
    for (int i = 0; i < 4; ++i) {
        const QRectF badge = g.badges.at(i);
        const QRgb fill = image.pixel(int(badge.left() + 5), int(badge.center().y()));
        // A neutral fill has nearly equal red and blue and so stays under the margin of 12; a blue
        // tint exceeds it. Comparing with the position checks both ways: the highlighted badge
        // must be tinted and the others must not.
        const bool accented = qBlue(fill) > qRed(fill) + 12;
        QCOMPARE(accented, i == PipelineDrawing::highlightedPosition);
        // Insetting by 10 leaves the badge's rim out, so what is counted is the symbol drawn in
        // full accent colour, not the paler fill.
        const int accentInk
            = inkCount(image, badge.adjusted(10, 10, -10, -10), Palette::accent.resolve(Scheme::light), 40);
        QCOMPARE(accentInk > 10, i == PipelineDrawing::highlightedPosition);
    }
}

void TestIllustrations::metalFXChipsShrinkThenCut()
{
    MetalFXDrawing drawing(MetalFXDrawing::standardRows());
    const MetalFXDrawing::Geometry g = drawing.geometry({520, 118});
    QCOMPARE(g.leftChips.size(), 3);
    // Fixed arrow width, equal chips on both sides and a 14 pixel margin at each edge: at width
    // 520 the right chip ends at 506.
    QCOMPARE(g.arrows.at(0).width(), 26.0);
    QCOMPARE(g.leftChips.at(0).width(), g.rightChips.at(0).width());
    QCOMPARE(g.leftChips.at(0).left(), 14.0);
    QCOMPARE(g.rightChips.at(0).right(), 520.0 - 14);
    // Rows keep one line height whatever the width: the text shrinks and is cut, never wraps.
    const MetalFXDrawing::Geometry narrow = drawing.geometry({200, 118});
    QCOMPARE(narrow.leftChips.at(0).height(), g.leftChips.at(0).height());
    const QImage image = TestSupport::renderOnWhite(&drawing, {200, 118});
    // Even at width 200 the last row's right chip must still draw something rather than vanish.
    QVERIFY(hasInk(image, narrow.rightChips.at(2), qRgb(255, 255, 255)));
    QCOMPARE(MetalFXDrawing::minimumTextScale, 0.8);
}

void TestIllustrations::blackScreenBoxes()
{
    BlackScreenDrawing drawing;
    const QSize size(520, 118);
    const QImage image = TestSupport::renderOnWhite(&drawing, size);
    const BlackScreenDrawing::Geometry g = drawing.geometry(size);
    // The two boxes share the remaining width equally, with 18 pixels of margin outside them, so
    // at width 520 the right one ends at 502.
    QCOMPARE(g.gameScreen.width(), g.screenScreen.width());
    // The stop sign keeps its natural width at every size; the boxes take the rest.
    QCOMPARE(drawing.geometry({300, 118}).stop.width(), g.stop.width());
    QCOMPARE(g.gameScreen.left(), 18.0);
    QCOMPARE(g.screenScreen.right(), 520.0 - 18);

    const QColor accent = Palette::accent.resolve(Scheme::light);
    // Left: an accent-tinted screen with the picture symbol; right: dark, without it.
    const QRgb leftFill = image.pixel(int(g.gameScreen.left() + 4), int(g.gameScreen.center().y()));
    // Two conditions, because blue over red alone would also accept a dark blue: the grey value
    // above 150 demands a light tint.
    QVERIFY(qBlue(leftFill) > qRed(leftFill) + 20 && qGray(leftFill) > 150);
    QVERIFY(inkCount(image, g.gameScreen.adjusted(6, 6, -6, -6), accent, 40) > 10);
    const QRgb rightFill = image.pixel(int(g.screenScreen.left() + 4), int(g.screenScreen.center().y()));
    QVERIFY(qGray(rightFill) < 90);
    // Exactly zero is required here, while the same inset and tolerance on the left box must find
    // more than 10 pixels. That makes the picture symbol the difference between the two.
    QCOMPARE(inkCount(image, g.screenScreen.adjusted(6, 6, -6, -6), accent, 40), 0);
    // The stop sign is in the bad colour.
    QVERIFY(inkCount(image, g.stop, Palette::bad.resolve(Scheme::light), 40) > 10);
}

void TestIllustrations::shaderSeriesSpanTheChart()
{
    const QRectF chart = ShaderWarmupDrawing::chartRect({500, 122});
    // The series is spread over the full chart width, first value on the left edge and last on the
    // right, whatever the number of values.
    const QList<QPointF> first = ShaderWarmupDrawing::points(ShaderWarmupDrawing::standardFirstRun(), chart);
    QCOMPARE(first.size(), 20);
    QCOMPARE(first.first().x(), chart.left());
    QCOMPARE(first.last().x(), chart.right());
    // 1 lies a tenth below the top, 0 on the bottom; the dips of the first run go deep.
    QCOMPARE(ShaderWarmupDrawing::points({1.0, 0.0}, chart).at(0).y(), chart.top() + chart.height() * 0.1);
    QCOMPARE(ShaderWarmupDrawing::points({1.0, 0.0}, chart).at(1).y(), chart.bottom());
    // Vertical coordinates grow downward, so a larger y than the centre means a low value. The
    // later run must stay within the top fifth instead.
    QVERIFY(first.at(1).y() > chart.center().y());
    for (const QPointF& p : ShaderWarmupDrawing::points(ShaderWarmupDrawing::standardLaterRun(), chart))
        QVERIFY(p.y() < chart.top() + chart.height() * 0.2);

    ShaderWarmupDrawing drawing(ShaderWarmupDrawing::standardFirstRun(), ShaderWarmupDrawing::standardLaterRun());
    const QImage image = TestSupport::renderOnWhite(&drawing, {500, 122});
    // Only the lower half is searched. The later run never gets there, so warn-coloured pixels in
    // it come from the first run's dips.
    QVERIFY(
        inkCount(image, chart.adjusted(0, chart.height() / 2, 0, 0), Palette::warn.resolve(Scheme::light), 40) > 20);
}

void TestIllustrations::shortSeriesDrawNoLine()
{
    // A line needs two points; an empty series and a single value both give an empty list, so the
    // drawing has nothing to connect.
    QVERIFY(ShaderWarmupDrawing::points({}, QRectF(0, 0, 100, 50)).isEmpty());
    QVERIFY(ShaderWarmupDrawing::points({0.5}, QRectF(0, 0, 100, 50)).isEmpty());
    ShaderWarmupDrawing drawing({0.5}, {});
    const QImage image = TestSupport::renderOnWhite(&drawing, {500, 122});
    const QRectF chart = ShaderWarmupDrawing::chartRect({500, 122});
    QVERIFY(!hasInk(image, chart, qRgb(255, 255, 255), 8));
    // The legend still shows both entries.
    const QRectF legend(0, chart.bottom() + 1, 500, 122 - chart.bottom() - 1);
    QVERIFY(inkCount(image, legend, Palette::warn.resolve(Scheme::light), 40) > 3);
    QVERIFY(inkCount(image, legend, Palette::ok.resolve(Scheme::light), 40) > 3);
}

void TestIllustrations::cadenceDotMovesOnlyWhenAnimatedWithMotion_data()
{
    QTest::addColumn<bool>("animated");
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<bool>("dot");
    QTest::addColumn<bool>("moves");
    // The columns separate whether a dot is drawn from whether it moves. Reduced motion keeps the
    // dot but holds it still; only a drawing that is not animated has none.
    QTest::newRow("animated, motion allowed: dots sweep") << true << false << true << true;
    QTest::newRow("animated, reduce motion: dots rest at the start") << true << true << true << false;
    QTest::newRow("not animated: marks only") << false << false << false << false;
}

void TestIllustrations::cadenceDotMovesOnlyWhenAnimatedWithMotion()
{
    QFETCH(bool, animated);
    QFETCH(bool, reduceMotion);
    QFETCH(bool, dot);
    QFETCH(bool, moves);

    // Overrides the value init() has set, and comes before the drawing is constructed.
    ReduceMotion::setForTesting(reduceMotion);
    FrameCadenceDrawing drawing(animated);
    const QSize size(500, 132);
    const QImage first = TestSupport::renderOnWhite(&drawing, size);
    QCOMPARE(drawing.isMoving(), false); // off screen again after drawing
    // The third row (6 marks) leaves room for the dot between its marks.
    const QRectF track = FrameCadenceDrawing::trackRect(size, 2);
    const QRectF start = FrameCadenceDrawing::dotRect(track, 0.0);
    const QColor ok = Palette::ok.resolve(Scheme::light);
    // Shrinking the dot's rectangle by a pixel on each side avoids its soft edge and neighbouring
    // marks.
    QCOMPARE(inkCount(first, start.adjusted(1, 1, -1, -1), ok, 60) > 0, dot);

    QWidget window;
    // Parented before the window is shown, so that show() makes the child visible too; isMoving()
    // is then expected to follow the row.
    drawing.setParent(&window);
    drawing.setGeometry(QRect(QPoint(0, 0), size));
    window.resize(size);
    window.show();
    QCOMPARE(drawing.isMoving(), moves);
    if (moves) {
        // QTRY_VERIFY keeps processing events until the condition holds or its time runs out,
        // which lets the animation run. The range from 0.2 to 0.8 keeps the dot well clear of the
        // start, which is checked for emptiness below.
        QTRY_VERIFY(drawing.phase() > 0.2 && drawing.phase() < 0.8);
        // Phase and picture are taken back to back, with no event processing requested between
        // them, so the dot is looked for where it was drawn.
        const double phase = drawing.phase();
        const QImage later = drawing.grab().toImage();
        const QRectF there = FrameCadenceDrawing::dotRect(track, phase);
        QVERIFY(inkCount(later, there.adjusted(1, 1, -1, -1), ok, 60) > 0);
        // The start is empty again (between the first mark and the second).
        QCOMPARE(inkCount(later, start.adjusted(1, 1, -1, -1), ok, 60), 0);
    } else {
        QCOMPARE(drawing.phase(), 0.0);
    }
    // The window is declared later and so destroyed first, and a QWidget deletes its children. The
    // drawing lives on the stack and has to be detached before that.
    drawing.setParent(nullptr);
}

void TestIllustrations::cadenceMarksStayAtLeastThreeWide()
{
    // Twelve marks on 20 pixels get about 1.67 each, and 0.42 of that is only 0.7, so the minimum
    // of 3 takes over.
    const QRectF narrow(14, 0, 20, 12);
    for (const QRectF& mark : FrameCadenceDrawing::markRects(narrow, 12))
        QCOMPARE(mark.width(), 3.0);
    const QList<QRectF> wide = FrameCadenceDrawing::markRects(QRectF(14, 0, 600, 12), 6);
    QCOMPARE(wide.size(), 6);
    // Six marks on 600 pixels get 100 each: a mark fills 42 of them, the next starts 100 further
    // on, and the first begins 10 inside the track, at 24.
    QCOMPARE(wide.at(0).width(), 0.42 * 100);
    QCOMPARE(wide.at(1).left() - wide.at(0).left(), 100.0);
    QCOMPARE(wide.at(0).left(), 14 + 10.0);
    // The first row's marks are lineStrong, its label the secondary colour.
    FrameCadenceDrawing drawing(false);
    const QImage image = TestSupport::renderOnWhite(&drawing, {500, 132});
    const QRectF firstMark = FrameCadenceDrawing::markRects(FrameCadenceDrawing::trackRect({500, 132}, 0), 12).at(0);
    const QRgb mark = image.pixel(firstMark.center().toPoint());
    // Bounded on both sides: below 250 shows that something was drawn on the white ground, above
    // 150 that it is a pale line colour.
    QVERIFY(qGray(mark) > 150 && qGray(mark) < 250);
    const QRectF okMark = FrameCadenceDrawing::markRects(FrameCadenceDrawing::trackRect({500, 132}, 2), 6).at(0);
    QVERIFY(distance(image.pixel(okMark.center().toPoint()), Palette::ok.resolve(Scheme::light)) < 10);
}

void TestIllustrations::batteryBars()
{
    const QList<QPair<int, double>> bars = BatteryCurveDrawing::bars();
    QCOMPARE(bars.size(), 5);
    QCOMPARE(bars.first().first, 120);
    QCOMPARE(bars.last(), qMakePair(30, 0.36));
    const QRectF track = BatteryCurveDrawing::trackRect({500, 122}, 0);
    QCOMPARE(BatteryCurveDrawing::barRect(track, 1.0).width(), track.width());
    // A bar starts from a base of 0.28 of the track and its value fills the remaining 0.72: 0.28 +
    // 0.72 * 0.36 = 0.5392. A value of 1 gives the whole track.
    QVERIFY(std::abs(BatteryCurveDrawing::barRect(track, 0.36).width() / track.width() - 0.5392) < 1e-9);
    QCOMPARE(BatteryCurveDrawing::baseRect(track).width(), 0.28 * track.width());

    BatteryCurveDrawing drawing;
    const QImage image = TestSupport::renderOnWhite(&drawing, {500, 122});
    // The 30 bar ends near 54 % of its track; beyond it only the empty ground.
    const QRectF last = BatteryCurveDrawing::trackRect({500, 122}, 4);
    const double end = last.left() + 0.5392 * last.width();
    // Both samples keep a few pixels away from the computed end, one from 6 to 2 before it and the
    // other from 3 beyond, so rounding and a soft edge cannot decide the result.
    QVERIFY(hasInk(image, QRectF(end - 6, last.top() + 2, 4, last.height() - 4), qRgb(255, 255, 255)));
    QVERIFY(!hasInk(image, QRectF(end + 3, last.top() + 2, 20, last.height() - 4), qRgb(255, 255, 255), 8));
}

void TestIllustrations::gallery()
{
    DesignSystem::install();
    auto make = [] {
        auto* background = new AppBackground();
        // A fixed time in UTC keeps anything the background derives from its clock the same on
        // every run and in every time zone.
        background->setClock([] { return QDateTime(QDate(2025, 5, 1), QTime(12, 0), QTimeZone::utc()); });
        auto* grid = new QGridLayout(background);
        grid->setContentsMargins(24, 24, 24, 24);
        grid->setHorizontalSpacing(24);
        grid->setVerticalSpacing(20);
        int i = 0;
        for (const Illustration illustration : RawValue::allCases<Illustration>()) {
            // Two columns, filled row by row: the fifth illustration (i = 4) lands in row 2,
            // column 0. The layout belongs to the background, which thereby becomes the parent of
            // the views.
            grid->addWidget(new IllustrationView(illustration, true), i / 2, i % 2, Qt::AlignTop);
            ++i;
        }
        // The six illustrations take rows 0 to 2; the empty row 3 takes up spare height, so the
        // others are not spread apart.
        grid->setRowStretch(3, 1);
        return static_cast<QWidget*>(background);
    };
    const auto [light, dark] = TestSupport::saveScreenshots(QStringLiteral("illustrations"), make, {1040, 600});
    // Identical pictures would mean that the scheme did not reach the drawing.
    QVERIFY(light != dark);
}

QUILLFERN_TEST_MAIN(TestIllustrations)
#include "TestIllustrations.moc"
