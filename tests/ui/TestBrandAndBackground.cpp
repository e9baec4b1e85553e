#include "platform/ReduceMotion.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/AuroraBackground.h"
#include "ui/design/BrandMark.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Palette.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimeZone>

#include <cmath>
#include <memory>

namespace {

QDateTime moment(qint64 secondsSince2001)
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(secondsSince2001);
}

// The whole picture at `size`, drawn directly at the time term the widget shows for `at`.
QImage picture(QSize size, Scheme scheme, const QDateTime& at)
{
    const double step = AuroraBackground::termStep(size);
    const double term = std::floor(AuroraBackground::timeTerm(at) / step) * step;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    AuroraBackground::paintPicture(painter, QRectF(QPointF(0, 0), size), scheme, term);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The largest difference of one colour channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// What `widget`'s window last handed to the window system: its backing store, not a fresh
// rendering of the widget.
QImage onScreen(QWidget* widget)
{
    return widget->screen()->grabWindow(widget->winId()).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestBrandAndBackground : public QObject
{
    Q_OBJECT

private slots:
    void init() { ReduceMotion::setForTesting(true); }
    void cleanup() { DesignSystem::setForcedScheme(std::nullopt); }

    void markMeasures_data();
    void markMeasures();
    void markPaths();
    void plateOnlyWhenAsked();
    void theWidgetDrawsTheMarkOfItsSize();
    void backgroundIsAFunctionOfTheClock();
    void backgroundStandsStillUnderReduceMotion();
    void backgroundTicksOnlyOnScreenAndStopsUnderReduceMotion();
    void keptHazeFollowsSizeAndAppearance();
    void theWindowShowsThePicture_data();
    void theWindowShowsThePicture();
    void firstPictureDrawnBesideIsTheOneShown_data();
    void firstPictureDrawnBesideIsTheOneShown();
    void noWorkerOutlivesItsBackground();
    void aStepOfTheDriftCannotBeSeen();
    void lightHazeIsFainterAndBlobsFollowTheShorterSide();
};

void TestBrandAndBackground::markMeasures_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("plateRadius");
    QTest::addColumn<double>("plateBorder");
    QTest::addColumn<double>("stroke");
    QTest::newRow("64: one unit per point") << 64.0 << 14.5 << 1.5 << 1.76;
    QTest::newRow("26 (sidebar)") << 26.0 << 14.5 * 26 / 64 << 1.5 * 26 / 64 << 1.76 * 26 / 64;
    QTest::newRow("16: the border keeps its 0.5 minimum") << 16.0 << 3.625 << 0.5 << 0.44;
}

void TestBrandAndBackground::markMeasures()
{
    QFETCH(double, size);
    QFETCH(double, plateRadius);
    QFETCH(double, plateBorder);
    QFETCH(double, stroke);
    QCOMPARE(BrandMark::plateRadius(size), plateRadius);
    QCOMPARE(BrandMark::plateBorder(size), plateBorder);
    QCOMPARE(BrandMark::strokeWidth(size), stroke);
    BrandMark mark(size, true);
    QCOMPARE(mark.size(), QSize(qCeil(size), qCeil(size)));
}

void TestBrandAndBackground::markPaths()
{
    QVERIFY(BrandMark::path({}, 64).isEmpty());
    const QVector<BrandMark::Band>& bands = BrandMark::bands();
    QCOMPARE(bands.size(), 3);
    QCOMPARE(bands.at(0).opacity, 0.82);
    QCOMPARE(bands.at(1).opacity, 1.0);
    // The arrow points right on the middle line; the triangles mirror each other about it.
    const QRectF arrow = BrandMark::path(bands.at(1).points, 32).boundingRect();
    QCOMPARE(arrow.center().y(), 16.0);
    QCOMPARE(arrow.right(), 49.88 / 2);
    const QRectF upper = BrandMark::path(bands.at(0).points, 64).boundingRect();
    const QRectF lower = BrandMark::path(bands.at(2).points, 64).boundingRect();
    QCOMPARE(upper.top() + lower.bottom(), 64.0);
    QCOMPARE(upper.width(), lower.width());
}

void TestBrandAndBackground::plateOnlyWhenAsked()
{
    BrandMark bare(64, false);
    BrandMark plated(64, true);
    const QImage bareImage = TestSupport::ownPixels(&bare);
    const QImage platedImage = TestSupport::ownPixels(&plated);
    // Without the plate only the white shapes are drawn; the ground stays transparent.
    QCOMPARE(qAlpha(bareImage.pixel(5, 32)), 0);
    QCOMPARE(qAlpha(bareImage.pixel(58, 58)), 0);
    const QColor shape = bareImage.pixelColor(30, 32); // inside the arrow
    QCOMPARE(shape.alpha(), 255);
    QCOMPARE(shape.red(), 255);
    // The plate fills the square up to its rounded corners, dark.
    const QColor plate = platedImage.pixelColor(5, 32);
    QCOMPARE(plate.alpha(), 255);
    QVERIFY(plate.red() < 60);
    QCOMPARE(qAlpha(platedImage.pixel(0, 0)), 0); // the corner is rounded off
}

void TestBrandAndBackground::theWidgetDrawsTheMarkOfItsSize()
{
    for (const double size : {22.0, 26.0, 64.0}) {
        BrandMark mark(size, true);
        QImage direct(mark.size(), QImage::Format_ARGB32);
        direct.fill(Qt::transparent);
        QPainter painter(&direct);
        BrandMark::paint(painter, QPointF(0, 0), size, true);
        painter.end();
        QCOMPARE(TestSupport::ownPixels(&mark), direct);
    }
}

void TestBrandAndBackground::backgroundIsAFunctionOfTheClock()
{
    ReduceMotion::setForTesting(false);
    DesignSystem::setForcedScheme(Scheme::dark);
    AuroraBackground first, second, later;
    first.setClock([] { return moment(700'000'000); });
    second.setClock([] { return moment(700'000'000); });
    later.setClock([] { return moment(700'000'000 + 40); });
    const QImage a = TestSupport::render(&first, {320, 200});
    const QImage b = TestSupport::render(&second, {320, 200});
    const QImage c = TestSupport::render(&later, {320, 200});
    QCOMPARE(a, b);
    QVERIFY(a != c);
    QCOMPARE(AuroraBackground::timeTerm(moment(34)), 1.0);
}

void TestBrandAndBackground::backgroundStandsStillUnderReduceMotion()
{
    AuroraBackground early, late;
    early.setClock([] { return moment(1'000); });
    late.setClock([] { return moment(9'000'000); });
    QCOMPARE(TestSupport::render(&early, {300, 200}), TestSupport::render(&late, {300, 200}));
    // The still picture is the one for time 0: cloud 1 swung fully right, not yet up or down.
    const QVector<AuroraBackground::Blob> blobs = AuroraBackground::blobs({400, 300}, 0.0, Scheme::dark);
    QCOMPARE(blobs.size(), 3);
    QCOMPARE(blobs.at(0).centre, QPointF(400 * 0.25, 300 * 0.04));
    QVERIFY(!early.isTicking());
}

void TestBrandAndBackground::backgroundTicksOnlyOnScreenAndStopsUnderReduceMotion()
{
    ReduceMotion::setForTesting(false);
    AuroraBackground background;
    QVERIFY(!background.isTicking());
    background.resize(200, 100);
    background.show();
    QTRY_VERIFY(background.isTicking());
    background.hide();
    QVERIFY(!background.isTicking());
    background.show();
    QTRY_VERIFY(background.isTicking());
    // A minimised window shows no drift, and follows the clock again once restored.
    background.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!background.isTicking());
    background.setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(background.isTicking());
    ReduceMotion::setForTesting(true);
    QTRY_VERIFY(!background.isTicking());
}

void TestBrandAndBackground::keptHazeFollowsSizeAndAppearance()
{
    ReduceMotion::setForTesting(false);
    DesignSystem::setForcedScheme(Scheme::dark);
    const QDateTime at = moment(700'000'000);
    AuroraBackground background;
    background.setClock([at] { return at; });
    // Whatever the widget kept from before, it shows the picture of its present size and appearance.
    QVERIFY(
        largestDifference(TestSupport::render(&background, {320, 200}), picture({320, 200}, Scheme::dark, at)) <= 1);
    QVERIFY(
        largestDifference(TestSupport::render(&background, {180, 240}), picture({180, 240}, Scheme::dark, at)) <= 1);
    DesignSystem::setForcedScheme(Scheme::light);
    QVERIFY(largestDifference(TestSupport::render(&background), picture({180, 240}, Scheme::light, at)) <= 1);
    // A new clock is a new moment.
    const QDateTime later = moment(700'000'000 + 40);
    background.setClock([later] { return later; });
    QVERIFY(largestDifference(TestSupport::render(&background), picture({180, 240}, Scheme::light, later)) <= 1);
}

void TestBrandAndBackground::theWindowShowsThePicture_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestBrandAndBackground::theWindowShowsThePicture()
{
    QFETCH(bool, dark);
    const Scheme scheme = dark ? Scheme::dark : Scheme::light;
    ReduceMotion::setForTesting(false);
    DesignSystem::setForcedScheme(scheme);
    const QDateTime at = moment(700'000'000);
    AuroraBackground background;
    background.setClock([at] { return at; });
    background.resize(320, 200);
    // A widget over the background that repaints (a button under the pointer) has the background
    // repaint its own area only.
    QWidget over(&background);
    over.setGeometry(37, 41, 90, 60);
    background.show();
    QVERIFY(QTest::qWaitForWindowExposed(&background));
    background.repaint();
    QCOMPARE(onScreen(&background).size(), QSize(320, 200));
    QVERIFY(largestDifference(onScreen(&background), picture({320, 200}, scheme, at)) <= 2);
    over.repaint();
    QVERIFY(largestDifference(onScreen(&background), picture({320, 200}, scheme, at)) <= 2);
    background.resize(260, 240);
    background.repaint();
    QCOMPARE(onScreen(&background).size(), QSize(260, 240));
    QVERIFY(largestDifference(onScreen(&background), picture({260, 240}, scheme, at)) <= 2);
    over.repaint();
    QVERIFY(largestDifference(onScreen(&background), picture({260, 240}, scheme, at)) <= 2);
}

void TestBrandAndBackground::firstPictureDrawnBesideIsTheOneShown_data()
{
    QTest::addColumn<QSize>("shownAt");
    QTest::addColumn<QSize>("paintedAt");
    QTest::addColumn<bool>("appearanceChanges");
    QTest::newRow("as shown") << QSize(320, 200) << QSize(320, 200) << false;
    QTest::newRow("resized before the first paint") << QSize(320, 200) << QSize(260, 240) << false;
    QTest::newRow("appearance changed before the first paint") << QSize(320, 200) << QSize(320, 200) << true;
}

void TestBrandAndBackground::firstPictureDrawnBesideIsTheOneShown()
{
    QFETCH(QSize, shownAt);
    QFETCH(QSize, paintedAt);
    QFETCH(bool, appearanceChanges);
    ReduceMotion::setForTesting(false);
    DesignSystem::setForcedScheme(Scheme::dark);
    const QDateTime at = moment(700'000'000);
    AuroraBackground background;
    background.setClock([at] { return at; });
    background.resize(shownAt);
    // The worker starts drawing at the show; what changes before the first paint must win.
    background.show();
    background.resize(paintedAt);
    if (appearanceChanges)
        DesignSystem::setForcedScheme(Scheme::light);
    QVERIFY(QTest::qWaitForWindowExposed(&background));
    const QImage shown = background.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown.size(), paintedAt);
    QVERIFY(largestDifference(shown, picture(paintedAt, appearanceChanges ? Scheme::light : Scheme::dark, at)) <= 1);
}

void TestBrandAndBackground::noWorkerOutlivesItsBackground()
{
    // A window shown and closed at once (a start that is quit straight away): its background's
    // first picture must not be drawn on after the widget, and perhaps the application, is gone.
    ReduceMotion::setForTesting(false);
    int overlapped = 0;
    for (int i = 0; i < 20; ++i) {
        auto background = std::make_unique<AuroraBackground>();
        background->resize(1600, 1200);
        background->show();
        QElapsedTimer waited;
        waited.start();
        while (AuroraBackground::picturesBeingDrawnForTesting() == 0 && waited.elapsed() < 50)
            QThread::yieldCurrentThread();
        overlapped += AuroraBackground::picturesBeingDrawnForTesting() > 0 ? 1 : 0;
        background.reset();
        QCOMPARE(AuroraBackground::picturesBeingDrawnForTesting(), 0);
    }
    // The deletion met a worker at its picture at least once; otherwise the check proved nothing.
    QVERIFY(overlapped > 0);
}

void TestBrandAndBackground::aStepOfTheDriftCannotBeSeen()
{
    for (const QSizeF size : {QSizeF(1200, 800), QSizeF(400, 900), QSizeF(940, 880)}) {
        const double step = AuroraBackground::termStep(size);
        // The fastest blob moves by the step's drift, not further and not needlessly less.
        double fastest = 0;
        for (int i = 0; i < 400; ++i) {
            const double t = i * 0.0173;
            const QVector<AuroraBackground::Blob> now = AuroraBackground::blobs(size, t, Scheme::dark);
            const QVector<AuroraBackground::Blob> next = AuroraBackground::blobs(size, t + step, Scheme::dark);
            for (qsizetype b = 0; b < now.size(); ++b)
                fastest = std::max(fastest, QLineF(now.at(b).centre, next.at(b).centre).length());
        }
        QVERIFY2(fastest <= AuroraBackground::driftPerStep, qPrintable(QString::number(fastest)));
        QVERIFY2(fastest > AuroraBackground::driftPerStep / 2, qPrintable(QString::number(fastest)));
        // So soft is the haze that from one picture to the next no colour moves by more than four
        // levels of 255: the steps cannot be seen. (A drift of a single pixel already moves two, as
        // the haze is drawn at a quarter of the resolution.)
        for (const Scheme scheme : {Scheme::dark, Scheme::light}) {
            for (const double t : {0.0, 1.9, 4.4}) {
                QImage before(size.toSize(), QImage::Format_ARGB32_Premultiplied);
                QImage after(size.toSize(), QImage::Format_ARGB32_Premultiplied);
                QPainter a(&before);
                AuroraBackground::paintPicture(a, QRectF(QPointF(0, 0), size), scheme, t);
                a.end();
                QPainter b(&after);
                AuroraBackground::paintPicture(b, QRectF(QPointF(0, 0), size), scheme, t + step);
                b.end();
                const int difference = largestDifference(before, after);
                QVERIFY2(difference <= 4, qPrintable(QString::number(difference)));
            }
        }
    }
}

void TestBrandAndBackground::lightHazeIsFainterAndBlobsFollowTheShorterSide()
{
    const QSizeF wide(1000, 250);
    const QVector<AuroraBackground::Blob> dark = AuroraBackground::blobs(wide, 0.0, Scheme::dark);
    const QVector<AuroraBackground::Blob> light = AuroraBackground::blobs(wide, 0.0, Scheme::light);
    const double opacities[3] = {0.40, 0.28, 0.22};
    for (int i = 0; i < 3; ++i) {
        QVERIFY(std::abs(dark.at(i).color.alphaF() - opacities[i]) < 0.003);
        QVERIFY(std::abs(light.at(i).color.alphaF() - opacities[i] * 0.42) < 0.003);
    }
    QCOMPARE(dark.at(0).radius, 250 * 0.44);
    QCOMPARE(dark.at(2).centre.x(), 1000 * (0.50 + 0.11 * std::cos(4.3)));
    QCOMPARE(AuroraBackground::blurRadius(wide), 0.34 * 250);
    QVERIFY(dark.at(1).color.rgb() == Palette::spectrum2.resolve(Scheme::dark).rgb());
}

QUILLFERN_TEST_MAIN(TestBrandAndBackground)
#include "TestBrandAndBackground.moc"
