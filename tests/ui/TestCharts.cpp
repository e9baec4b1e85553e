/*
 * Sparkline, metric tile and comparison bars are checked in two ways: their static functions
 * against worked numbers, and the rendered widgets by pixels, rectangles and size hints. init()
 * fixes reduced motion and the light appearance for each test and data row, so colours are known
 * and new values apply at once. Tests about animation turn motion on themselves, look at the state
 * straight after the change and then wait for its end. The gallery puts all three kinds into one
 * page for screenshots in both appearances.
 */
#include "platform/ReduceMotion.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/AuroraBackground.h"
#include "ui/design/ComparisonBars.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/MetricTile.h"
#include "ui/design/Palette.h"
#include "ui/design/Sparkline.h"
#include "ui/design/TextLabel.h"

#include <QGridLayout>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The rows (y) of a column of the image that are not white.
QList<int> inkRows(const QImage& image, int x)
{
    // Grey values from 250 up count as white, so the faintest traces of smoothing are no ink. The
    // rows are collected downwards: first() is the highest inked row, and an untouched column
    // gives an empty list.
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 250)
            rows.append(y);
    return rows;
}

QList<ComparisonBars::Row> sampleRows()
{
    // The highlighted 71.5 is the largest value and so sets the scale; 58 fills about 81 % of its
    // track and 0 shows the shortest bar. The text at the end of a row is given separately and is
    // not formatted from the value.
    return {{QStringLiteral("a"), QStringLiteral("60 Hz"), 58.0, QStringLiteral("58 B/s"), false},
        {QStringLiteral("b"), QStringLiteral("Jetzt"), 71.5, QStringLiteral("71,5 B/s"), true},
        {QStringLiteral("c"), QStringLiteral("Ohne"), 0.0, QStringLiteral("—"), false}};
}

} // namespace

class TestCharts : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Needed again before each test, since the animation tests leave motion switched on.
        ReduceMotion::setForTesting(true);
        DesignSystem::setForcedScheme(Scheme::light);
    }
    // Qt Test calls this after a failed check too, so the forced appearance does not leak into a
    // later test.
    void cleanup() { DesignSystem::setForcedScheme(std::nullopt); }

    void sparklineWithoutASeriesDrawsOnlyTheBaseline_data();
    void sparklineWithoutASeriesDrawsOnlyTheBaseline();
    void sparklineSpansTheWidthAndClampsValues();
    void filledSparklineFadesDownwards();
    void tileWithoutUnitAndFootnote();
    void tileValueRollsInWithMotion();
    void barsAreRelativeToTheLargestAndAtLeastSixWide_data();
    void barsAreRelativeToTheLargestAndAtLeastSixWide();
    void barsWithoutRowsDrawNothing();
    void onlyHighlightedRowsAreStrong();
    void barsGlideToNewValues();
    void gallery();
};

void TestCharts::sparklineWithoutASeriesDrawsOnlyTheBaseline_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("maximum");
    // Two separate reasons leave no line to draw: fewer than two values, or a maximum that cannot
    // serve as a scale.
    QTest::newRow("no value") << QList<double> {} << 100.0;
    QTest::newRow("one value") << QList<double> {42} << 100.0;
    QTest::newRow("maximum 0") << QList<double> {10, 20, 30} << 0.0;
    QTest::newRow("negative maximum") << QList<double> {10, 20} << -5.0;
    // Every ordering comparison with NaN is false, so a test for "maximum <= 0" alone would let
    // this row through.
    QTest::newRow("maximum not a number") << QList<double> {10, 20} << std::nan("");
}

void TestCharts::sparklineWithoutASeriesDrawsOnlyTheBaseline()
{
    QFETCH(QList<double>, values);
    QFETCH(double, maximum);
    // The decision and the geometry are checked together, because they must agree on when there is
    // no line.
    QVERIFY(!Sparkline::drawsLine(values, maximum));
    QVERIFY(Sparkline::points(values, maximum, {200, 26}).isEmpty());
    // Filling is switched on deliberately: without a line there must be no filled area either.
    Sparkline line(values, maximum, Palette::accent, 1.6, true);
    const QImage image = TestSupport::renderOnWhite(&line, {200, 26});
    // Only the hairline one pixel above the bottom edge, in the line colour; nothing above it.
    for (int x : {0, 100, 199}) {
        // The image has rows 0 to 25, so a first inked row of 24 or more leaves ink only in the
        // last two. The columns are both edges and the middle, which shows that the baseline spans
        // the width.
        const QList<int> rows = inkRows(image, x);
        QVERIFY2(!rows.isEmpty() && rows.first() >= 24, qPrintable(QString::number(x)));
    }
    const QRgb hairline = image.pixel(100, 25);
    // Above 200 the hairline is faint, and with red and blue less than 12 apart it is nearly
    // neutral; a clearly tinted line would fail.
    QVERIFY(qGray(hairline) > 200 && std::abs(qRed(hairline) - qBlue(hairline)) < 12);
}

void TestCharts::sparklineSpansTheWidthAndClampsValues()
{
    const QSizeF size(200, 50);
    const QList<QPointF> two = Sparkline::points({0, 100}, 100, size);
    QCOMPARE(two.size(), 2);
    // The scale leaves room at both ends. At a height of 50 the value 0 lies at y = 49 and the
    // maximum at 50 * 0.06 - 1 = 2, so the full range covers 47 px.
    QCOMPARE(two.at(0), QPointF(0, 49));
    QCOMPARE(two.at(1), QPointF(200, 50 * 0.06 - 1));
    const QList<QPointF> clamped = Sparkline::points({250, -30, std::nan(""), INFINITY}, 100, size);
    QCOMPARE(clamped.at(0).y(), two.at(1).y()); // above the maximum: drawn at the maximum
    QCOMPARE(clamped.at(1).y(), two.at(0).y()); // negative: drawn at 0
    QCOMPARE(clamped.at(2).y(), two.at(0).y()); // not a number: drawn at 0
    // Infinity is treated like a value above the maximum, unlike NaN, which goes to the bottom.
    QCOMPARE(clamped.at(3).y(), two.at(1).y());
    // Four values are spread evenly over 200 px, so the last one ends exactly at the right edge
    // whatever its value.
    QCOMPARE(clamped.at(3).x(), 200.0);
}

void TestCharts::filledSparklineFadesDownwards()
{
    // Equal values give a flat line, so differences down one column come from the fill and not
    // from a slope.
    Sparkline line({50, 50, 50}, 100, Palette::accent, 1.6, true);
    const QImage image = TestSupport::renderOnWhite(&line, {200, 100});
    // The line lies at 53 px; under it the fill is strongest near the line and fades towards the bottom.
    const int nearLine = qGray(image.pixel(100, 58));
    const int nearBottom = qGray(image.pixel(100, 97));
    QVERIFY2(nearLine < nearBottom - 15, qPrintable(QStringLiteral("%1 %2").arg(nearLine).arg(nearBottom)));
    QVERIFY(qGray(image.pixel(100, 30)) >= 254); // nothing above the line
    Sparkline bare({50, 50, 50}, 100, Palette::accent, 1.6, false);
    // Row 75 lies well below the line; that it stays pure white without a fill shows that the
    // shading above is the fill's doing.
    QCOMPARE(qGray(TestSupport::renderOnWhite(&bare, {200, 100}).pixel(100, 75)), 255);
}

void TestCharts::tileWithoutUnitAndFootnote()
{
    MetricTile plain(
        QStringLiteral("Bildrate"), QStringLiteral("58"), std::nullopt, {50, 55, 58}, 120, Palette::accent);
    // Rendered at exactly its preferred height, so no spare space can shift the sparkline before
    // its position is measured.
    TestSupport::render(&plain, {220, plain.sizeHint().height()});
    QVERIFY(!plain.unit());
    QVERIFY(!plain.footnoteLabel()->isVisible());
    QCOMPARE(plain.sparkline()->height(), 26);
    // Without a footnote the tile ends with the sparkline and its 12 px margin.
    QCOMPARE(plain.sparkline()->geometry().bottom() + 1 + 12, plain.sizeHint().height());

    MetricTile full(QStringLiteral("Leistung"), QStringLiteral("14,2"), QStringLiteral("W"), {12, 14}, 30,
        Palette::warn, QStringLiteral("Akku: 3 h 10 min"));
    TestSupport::render(&full, {220, 130});
    QVERIFY(full.footnoteLabel()->isVisible());
    QCOMPARE(full.footnoteLabel()->lines(), TextLabel::Lines::one);
    QVERIFY(full.sizeHint().height() > plain.sizeHint().height());
}

void TestCharts::tileValueRollsInWithMotion()
{
    MetricTile tile(QStringLiteral("Bildrate"), QStringLiteral("58"), QStringLiteral("B/s"), {}, 120, Palette::accent);
    TestSupport::render(&tile, {220, 110});
    tile.setValue(QStringLiteral("61"));
    // value() names the new value from the start, even while the old one is still rolling out.
    QCOMPARE(tile.value(), QStringLiteral("61"));
    QCOMPARE(tile.valueTransition(), 1.0); // reduce motion: at once

    ReduceMotion::setForTesting(false);
    tile.setValue(QStringLiteral("64"));
    QVERIFY(tile.valueTransition() < 1.0);
    QTRY_COMPARE(tile.valueTransition(), 1.0);
}

void TestCharts::barsAreRelativeToTheLargestAndAtLeastSixWide_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QList<double>>("widths"); // on a 200 px track
    // Width is value / maximum * track: 50 / 100 * 200 = 100 and 100 / 100 * 200 = 200. The 0
    // would give no bar and is raised to 6.
    QTest::newRow("largest fills the track, 0 keeps 6")
        << QList<double> {50, 100, 0} << 100.0 << QList<double> {100, 200, 6};
    // The small lower bound keeps the division defined when there is nothing but zeros.
    QTest::newRow("all zero: maximum 0.001, every bar 6") << QList<double> {0, 0} << 0.001 << QList<double> {6, 6};
    QTest::newRow("negative shows as the minimum") << QList<double> {-20, 10} << 10.0 << QList<double> {6, 200};
    // NaN must not spoil the search for the maximum either, which stays 4 here.
    QTest::newRow("not a number counts as 0") << QList<double> {std::nan(""), 4} << 4.0 << QList<double> {6, 200};
}

void TestCharts::barsAreRelativeToTheLargestAndAtLeastSixWide()
{
    QFETCH(QList<double>, values);
    QFETCH(double, maximum);
    QFETCH(QList<double>, widths);
    QList<ComparisonBars::Row> rows;
    for (qsizetype i = 0; i < values.size(); ++i)
        rows.append({QString::number(i), QStringLiteral("R%1").arg(i), values.at(i), QString(), false});
    QCOMPARE(ComparisonBars::maximum(rows), maximum);
    for (qsizetype i = 0; i < values.size(); ++i)
        QCOMPARE(ComparisonBars::barWidth(values.at(i), maximum, 200), widths.at(i));

    ComparisonBars bars(rows, Palette::accent);
    // The width is the sum of label column, gap, track, gap and value column, 350 in all, which
    // leaves the track exactly the 200 px the expected widths assume.
    TestSupport::render(&bars, {58 + 9 + 200 + 9 + 74, 60});
    for (int i = 0; i < values.size(); ++i) {
        QCOMPARE(bars.trackRect(i).width(), 200.0);
        // The widget must arrive at the same widths as the static function. Under reduced motion
        // they are final right after rendering.
        QCOMPARE(bars.barRect(i).width(), widths.at(i));
    }
}

void TestCharts::barsWithoutRowsDrawNothing()
{
    // No rows give 1, not the 0.001 of rows that are all zero.
    QCOMPARE(ComparisonBars::maximum({}), 1.0);
    ComparisonBars bars({}, Palette::accent);
    QCOMPARE(bars.sizeHint().height(), 0);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(&bars);
    // The stretch takes up the 50 px of the window, so the bars get only the height they ask for.
    column->addStretch();
    TestSupport::render(&window, {300, 50});
    QCOMPARE(bars.height(), 0);
    column->removeWidget(&bars);
    // removeWidget() leaves the parent in place. The window is destroyed before bars and would
    // delete it as a child, although it lives on the stack, so it has to be detached first.
    bars.setParent(nullptr);
}

void TestCharts::onlyHighlightedRowsAreStrong()
{
    ComparisonBars bars(sampleRows(), Palette::accent);
    const QImage image = TestSupport::renderOnWhite(&bars, {360, 60});
    const QRectF plainBar = bars.barRect(0);
    const QRectF strongBar = bars.barRect(1);
    QCOMPARE(strongBar.width(), bars.trackRect(1).width()); // 71.5 is the largest
    // The highlighted bar runs from the colour into spectrum2; the plain one is the faint colour.
    const QColor accent = Palette::accent.resolve(Scheme::light);
    // Sampled 3 px inside each end, away from the smoothed edge but still close to the end colours
    // of the gradient.
    const QRgb start = image.pixel(int(strongBar.left() + 3), int(strongBar.center().y()));
    const QRgb end = image.pixel(int(strongBar.right() - 3), int(strongBar.center().y()));
    QVERIFY(std::abs(qRed(start) - accent.red()) < 15);
    QVERIFY(qRed(end) > qRed(start) + 40);
    const QRgb faint = image.pixel(int(plainBar.center().x()), int(plainBar.center().y()));
    QVERIFY(qGray(faint) > qGray(start) + 40);
    // Text darkness: the highlighted label is drawn stronger than the plain ones.
    auto darkest = [&](int row) {
        // Searches the 58 px label column at the height of the row's track and keeps the lowest
        // grey value. Starting from white, a row without text would yield 255.
        int least = 255;
        const QRectF track = bars.trackRect(row);
        for (int y = int(track.top()); y < int(track.bottom()); ++y)
            for (int x = 0; x < 58; ++x)
                least = std::min(least, qGray(image.pixel(x, y)));
        return least;
    };
    QVERIFY(darkest(1) < darkest(0) - 30);
}

void TestCharts::barsGlideToNewValues()
{
    ReduceMotion::setForTesting(false);
    ComparisonBars bars(sampleRows(), Palette::accent);
    TestSupport::render(&bars, {360, 60});
    // At a width of 360 the track is 360 - 150 = 210 px, so this bar starts at about 58 / 71.5 *
    // 210 = 170 px.
    const double before = bars.barRect(0).width();
    QList<ComparisonBars::Row> rows = sampleRows();
    // The new value equals the present maximum. The scale therefore stays as it was, and this
    // bar's target is the full track.
    rows[0].value = 71.5;
    bars.setRows(rows);
    QVERIFY(bars.barRect(0).width() < bars.trackRect(0).width());
    QTRY_COMPARE(bars.barRect(0).width(), bars.trackRect(0).width());
    // Makes sure the bar had some distance to cover; starting at full width, the glide would prove
    // nothing.
    QVERIFY(before < bars.trackRect(0).width());
}

void TestCharts::gallery()
{
    DesignSystem::install();
    auto make = [] {
        auto* background = new AppBackground();
        // The background drifts with the clock, so a fixed moment keeps the pictures the same from
        // run to run.
        background->setClock([] { return QDateTime(QDate(2025, 5, 1), QTime(12, 0), QTimeZone::utc()); });
        auto* grid = new QGridLayout(background);
        grid->setContentsMargins(24, 24, 24, 24);
        grid->setSpacing(16);
        const QList<double> fps {52, 58, 61, 57, 60, 62, 59, 61, 63, 60, 58, 61};
        grid->addWidget(new MetricTile(QStringLiteral("Bildrate"), QStringLiteral("61"), QStringLiteral("B/s"), fps,
                            120, Palette::accent, QStringLiteral("Ziel: 60 B/s")),
            0, 0);
        grid->addWidget(new MetricTile(QStringLiteral("Leistung"), QStringLiteral("14,2"), QStringLiteral("W"),
                            {9, 11, 14, 13, 15, 14, 14.2}, 30, Palette::warn),
            0, 1);
        grid->addWidget(new MetricTile(QStringLiteral("Grafikkern"), QStringLiteral("—"), std::nullopt, {}, 100,
                            Palette::spectrum2, QStringLiteral("Noch keine Messung")),
            0, 2);
        grid->addWidget(new Sparkline({3, 8, 4, 12, 9, 15, 11, 18}, 20, Palette::ok, 2, false), 1, 0);
        // 140 exceeds the maximum of 100 and shows the clamped line, while the single value in the
        // next cell shows the bare baseline.
        grid->addWidget(new Sparkline({140, 30}, 100, Palette::bad, 1.6, true), 1, 1);
        grid->addWidget(new Sparkline({5}, 10, Palette::accent, 1.6, true), 1, 2);
        grid->setRowMinimumHeight(1, 40);
        grid->addWidget(new ComparisonBars(sampleRows(), Palette::accent), 2, 0, 1, 3);
        // The empty last row takes the spare height, so the charts above are not stretched.
        grid->setRowStretch(3, 1);
        // The cast sets the lambda's return type, which would otherwise be deduced as the
        // background's own class.
        return static_cast<QWidget*>(background);
    };
    const auto [light, dark] = TestSupport::saveScreenshots(QStringLiteral("charts"), make, {760, 330});
    QVERIFY(light != dark);
}

QUILLFERN_TEST_MAIN(TestCharts)
#include "TestCharts.moc"
