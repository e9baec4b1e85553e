/*
 * Checks how design colours resolve for each scheme, how open widgets and the stored setting
 * follow a forced scheme, how labels treat their text, and that measured text widths and the menu
 * bar's overflow icon match what Qt itself delivers. The tests act on state shared by the whole
 * process: the forced scheme, the stored defaults and the application's style. cleanup() lifts the
 * forced scheme after every test, while the tests that touch the setting or the style put those
 * back themselves. Table-driven tests get their rows from the slot of the same name ending in
 * _data.
 */
#include "platform/Defaults.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/Card.h"
#include "ui/design/DesignStyle.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Palette.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QApplication>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolButton>

#include <memory>

namespace {

// The channels are given as fractions from 0 to 1, alpha last.
QColor rgba(double r, double g, double b, double a)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// The tolerance is about half an 8-bit step (1 / 255 ≈ 0.0039). It absorbs the three-decimal
// rounding of the expected values, yet a channel that is off by one whole step fails. Alpha is
// compared as well, because some colours differ between the schemes in nothing else.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.redF() - b.redF()) < 0.002 && std::abs(a.greenF() - b.greenF()) < 0.002
        && std::abs(a.blueF() - b.blueF()) < 0.002 && std::abs(a.alphaF() - b.alphaF()) < 0.002;
}

// The toolkit's own style, counting how often the overflow buttons' icon is asked of it.
class CountingStyle : public QProxyStyle
{
public:
    // The counter is shared with the test, because the application owns the style it is given and
    // may destroy it once another is set, while the test still reads the count afterwards.
    explicit CountingStyle(std::shared_ptr<int> asked)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
        , m_asked(std::move(asked))
    {
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        // Requests for other icons pass through uncounted. The method is const, but it changes the
        // integer behind the pointer, not the member.
        if (icon == SP_ToolBarHorizontalExtensionButton)
            ++*m_asked;
        return QProxyStyle::standardIcon(icon, option, widget);
    }

private:
    std::shared_ptr<int> m_asked;
};

} // namespace

class TestPalette : public QObject
{
    Q_OBJECT

private slots:
    // Without this, a scheme forced by one test or row would also decide the colours in the next.
    void cleanup() { DesignSystem::setForcedScheme(std::nullopt); }

    void resolvedColours_data();
    void resolvedColours();
    void noMatchResolvesToLight();
    void spectrumIsTheSameInBothAppearances();
    void widgetFollowsAForcedAppearanceWithoutRebuilding();
    void storedSettingForcesAnAppearance_data();
    void storedSettingForcesAnAppearance();
    void textIsPlainAndOneLineTextIsCut();
    void rememberedWidthsAreTheFontsOwn_data();
    void rememberedWidthsAreTheFontsOwn();
    void menuBarReadsItsOverflowIconWhenFirstDrawn_data();
    void menuBarReadsItsOverflowIconWhenFirstDrawn();
};

void TestPalette::resolvedColours_data()
{
    QTest::addColumn<DesignColor>("color");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("dark");
    QTest::addColumn<QColor>("light");

    QTest::newRow("accent") << Palette::accent << "qf.accent" << rgba(0.431, 0.525, 0.969, 1)
                            << rgba(0.290, 0.388, 0.847, 1);
    QTest::newRow("ok") << Palette::ok << "qf.ok" << rgba(0.310, 0.663, 0.498, 1) << rgba(0.184, 0.498, 0.357, 1);
    QTest::newRow("warn") << Palette::warn << "qf.warn" << rgba(0.788, 0.604, 0.275, 1) << rgba(0.608, 0.451, 0.153, 1);
    QTest::newRow("bad") << Palette::bad << "qf.bad" << rgba(0.788, 0.412, 0.369, 1) << rgba(0.663, 0.290, 0.251, 1);
    QTest::newRow("surface is faint white in dark, nearly opaque white in light")
        << Palette::surface << "qf.surface" << rgba(1, 1, 1, 0.035) << rgba(1, 1, 1, 0.8);
    QTest::newRow("surfaceStrong") << Palette::surfaceStrong << "qf.surfaceStrong" << rgba(1, 1, 1, 0.062)
                                   << rgba(1, 1, 1, 1);
    QTest::newRow("line is blue-grey in light")
        << Palette::line << "qf.line" << rgba(1, 1, 1, 0.09) << rgba(0.047, 0.055, 0.078, 0.11);
    QTest::newRow("lineStrong") << Palette::lineStrong << "qf.lineStrong" << rgba(1, 1, 1, 0.16)
                                << rgba(0.047, 0.055, 0.078, 0.19);
}

void TestPalette::resolvedColours()
{
    QFETCH(DesignColor, color);
    QFETCH(QString, name);
    QFETCH(QColor, dark);
    QFETCH(QColor, light);

    QCOMPARE(color.name(), name);
    // near() yields only true or false, so the resolved colour is printed as #AARRGGBB when a
    // check fails.
    QVERIFY2(near(color.resolve(Scheme::dark), dark), qPrintable(color.resolve(Scheme::dark).name(QColor::HexArgb)));
    QVERIFY2(near(color.resolve(Scheme::light), light), qPrintable(color.resolve(Scheme::light).name(QColor::HexArgb)));
}

void TestPalette::noMatchResolvesToLight()
{
    // Without a scheme the light value applies. The surface tells the two apart by alpha alone:
    // 0.8 in light, 0.035 in dark.
    QVERIFY(near(Palette::surface.resolve(std::nullopt), rgba(1, 1, 1, 0.8)));
    QVERIFY(near(Palette::accent.resolve(std::nullopt), Palette::accent.resolve(Scheme::light)));
}

void TestPalette::spectrumIsTheSameInBothAppearances()
{
    // Each colour is pinned to a number in one scheme and then compared across both, since
    // equality alone would also hold for two equally wrong values.
    QVERIFY(near(Palette::spectrum2.resolve(Scheme::dark), rgba(0.557, 0.482, 0.941, 1)));
    QCOMPARE(Palette::spectrum2.resolve(Scheme::dark), Palette::spectrum2.resolve(Scheme::light));
    QVERIFY(near(Palette::spectrum3.resolve(Scheme::light), rgba(0.706, 0.537, 0.894, 1)));
    QCOMPARE(Palette::spectrum3.resolve(Scheme::dark), Palette::spectrum3.resolve(Scheme::light));
}

void TestPalette::widgetFollowsAForcedAppearanceWithoutRebuilding()
{
    // Forced before the widgets exist, so that they start out dark whatever the desktop uses.
    DesignSystem::setForcedScheme(Scheme::dark);
    QWidget window;
    auto* card = new Card(8, 11, false, &window);
    card->setGeometry(0, 0, 200, 60);
    auto* label = new TextLabel(QStringLiteral("Zustand"), Typography::font(TextStyle::body), Foreground::secondary,
        TextLabel::Lines::wrap, card);

    const QImage dark = TestSupport::render(&window, {200, 60});
    QCOMPARE(DesignSystem::scheme(card), Scheme::dark);
    QVERIFY(near(Palette::surface.in(card), rgba(1, 1, 1, 0.035)));
    QCOMPARE(label->palette().color(QPalette::WindowText), Foreground::secondary.resolve(Scheme::dark));

    // The same widgets, switched while open: colours are resolved again and the card repaints.
    DesignSystem::setForcedScheme(Scheme::light);
    const QImage light = TestSupport::render(&window);
    QCOMPARE(DesignSystem::scheme(card), Scheme::light);
    QVERIFY(near(Palette::surface.in(card), rgba(1, 1, 1, 0.8)));
    QCOMPARE(label->palette().color(QPalette::WindowText), Foreground::secondary.resolve(Scheme::light));
    // The pixel lies within the 200 × 60 card. A gap of more than 100 grey levels out of 255 shows
    // that the background itself was painted anew, not merely the label's palette changed.
    QVERIFY(qGray(light.pixel(100, 50)) > qGray(dark.pixel(100, 50)) + 100);
}

void TestPalette::storedSettingForcesAnAppearance_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<std::optional<Scheme>>("forced");
    QTest::newRow("dark") << "dark" << std::optional<Scheme>(Scheme::dark);
    QTest::newRow("light") << "light" << std::optional<Scheme>(Scheme::light);
    // A value that is neither of the two known words leaves the scheme unforced, so the expected
    // optional is empty.
    QTest::newRow("anything else follows the desktop") << "Dunkel" << std::optional<Scheme>();
}

void TestPalette::storedSettingForcesAnAppearance()
{
    QFETCH(QString, stored);
    QFETCH(std::optional<Scheme>, forced);

    Defaults::shared().setString(QStringLiteral("ui.appearance"), stored);
    DesignSystem::install();
    // Removed before the first check, because a failing check leaves the function at once and the
    // setting would reach later tests. The forced scheme must therefore survive the removal:
    // install() has taken the value over.
    Defaults::shared().remove(QStringLiteral("ui.appearance"));
    QCOMPARE(DesignSystem::forcedScheme(), forced);
    // With nothing forced the scheme depends on the desktop, so there is no fixed value to expect.
    if (forced)
        QCOMPARE(DesignSystem::scheme(), *forced);
}

void TestPalette::textIsPlainAndOneLineTextIsCut()
{
    QWidget window;
    // The tags and the ampersand would be interpreted if the label guessed its format; as plain
    // text they appear as written. The text is far wider than the 60 px it gets.
    auto* label = new TextLabel(QStringLiteral("<b>Spiel</b> & ein sehr langer Name, der nicht passt"),
        Typography::font(TextStyle::caption), Foreground::primary, TextLabel::Lines::one, &window);
    label->setGeometry(0, 0, 60, label->sizeHint().height());
    TestSupport::render(&window, {60, 20});
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // The height came from the size hint, so a label that planned for wrapping would be taller
    // than one line of its font.
    QCOMPARE(label->height(), QFontMetrics(label->font()).height());
    // The minimum has to be below the text's full width, or a layout could not make the label
    // narrow enough to cut it.
    QVERIFY(label->minimumSizeHint().width() < 60);
}

void TestPalette::rememberedWidthsAreTheFontsOwn_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QFont>("other"); // measured in between, with the same text
    QTest::addColumn<QString>("text");

    // The two fonts of a row differ in weight, in size or in face, so widths remembered by text
    // alone, or by only part of the font, would be mixed up.
    QTest::newRow("a button's title, then the same title bolder")
        << Typography::system(13, QFont::Medium) << Typography::system(13, QFont::Bold) << QStringLiteral("Spielen");
    QTest::newRow("a caption, then the same caption larger")
        << Typography::system(10.5) << Typography::system(14) << QStringLiteral("Windows-Spiel · DX11");
    QTest::newRow("an ellipsis in body text, then in the monospaced face")
        << Typography::font(TextStyle::body) << Typography::monospaced(13) << QStringLiteral("…");
    QTest::newRow("no text") << Typography::font(TextStyle::body) << Typography::font(TextStyle::title)
                             << QString();
}

void TestPalette::rememberedWidthsAreTheFontsOwn()
{
    QFETCH(QFont, font);
    QFETCH(QFont, other);
    QFETCH(QString, text);

    // The second round asks for widths already measured in the first, with the other font measured
    // in between. Remembered values must equal fresh ones from Qt, both the fractional advance and
    // the whole-pixel one, which are rounded differently and must not be swapped.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(Typography::advance(font, text), QFontMetricsF(font).horizontalAdvance(text));
        QCOMPARE(Typography::pixelAdvance(font, text), QFontMetrics(font).horizontalAdvance(text));
        QCOMPARE(Typography::advance(other, text), QFontMetricsF(other).horizontalAdvance(text));
        QCOMPARE(Typography::pixelAdvance(other, text), QFontMetrics(other).horizontalAdvance(text));
    }
    // Guards the row itself: if both fonts gave the same width, a mix-up would go unnoticed. Empty
    // text is exempt, as its width is 0 in either font.
    if (!text.isEmpty())
        QVERIFY(Typography::advance(font, text) != Typography::advance(other, text));
}

void TestPalette::menuBarReadsItsOverflowIconWhenFirstDrawn_data()
{
    QTest::addColumn<bool>("styleReplaced");
    QTest::newRow("drawn under the style that made it") << false;
    QTest::newRow("drawn after the application got another style") << true;
}

void TestPalette::menuBarReadsItsOverflowIconWhenFirstDrawn()
{
    QFETCH(bool, styleReplaced);

    auto asked = std::make_shared<int>(0);
    // Set before the menu bar is created, so that the bar is built under the counting style.
    QApplication::setStyle(new DesignStyle(new CountingStyle(asked)));
    QMenuBar bar;
    // Qt creates this button inside the menu bar and gives it this object name; it shows the
    // entries that do not fit.
    auto* overflow = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    QVERIFY(overflow);
    // Building the bar must not ask the style for the icon, yet the button must already hold one
    // that is not null. Testing for null must not trigger the request either, or the count of 0
    // expected below would fail.
    QCOMPARE(*asked, 0);
    QVERIFY(!overflow->icon().isNull());

    if (styleReplaced)
        QApplication::setStyle(new DesignStyle);
    // Asking for a pixmap is the first drawing. The icon turns to the style in force at that
    // moment: the counting one is asked once if it is still set, and not at all if it was
    // replaced.
    const QImage drawn = overflow->icon().pixmap(16).toImage();
    QCOMPARE(*asked, styleReplaced ? 0 : 1);
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // In both rows the picture must equal the one Fusion delivers directly, so the late request
    // changes when the icon is read but not how it looks.
    QCOMPARE(drawn, fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16).toImage());
    // Later tests get a style without the counter again.
    QApplication::setStyle(new DesignStyle);
}

QUILLFERN_TEST_MAIN(TestPalette)
#include "TestPalette.moc"
