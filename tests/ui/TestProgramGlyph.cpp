/*
 * Pins down how ProgramGlyph turns a program name into a coloured tile with a letter. The name's
 * UTF-8 bytes are hashed, the hash modulo 360 gives the hue, and the hue gives the tint that the
 * tile is painted with. The early tests check these static steps one by one against values worked
 * out by hand; the later ones build the widget, render it into an image and read single pixels. A
 * change to the hash or the modulus would give programs other colours and fail the worked
 * examples.
 */
#include "support/Screenshots.h"
#include "support/TestMain.h"

#include "ui/design/DesignSystem.h"
#include "ui/screens/common/ProgramGlyph.h"

#include <QGridLayout>

class TestProgramGlyph : public QObject
{
    Q_OBJECT

private slots:
    void init() { DesignSystem::setForcedScheme(Scheme::light); }
    void cleanup() { DesignSystem::setForcedScheme(std::nullopt); }

    void hashAndHueOfTheWorkedExamples_data();
    void hashAndHueOfTheWorkedExamples();
    void hueDependsOnTheBytesOnly();
    void tintHasTheGlyphsSaturationAndBrightness();
    void initialIsTheFirstCharacterUpperCased_data();
    void initialIsTheFirstCharacterUpperCased();
    void tileProportions_data();
    void tileProportions();
    void tileIsTintedWithRoundedCorners();
    void screenshots();
};

void TestProgramGlyph::hashAndHueOfTheWorkedExamples_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint64>("hash");
    // The hash modulo 360, that is the hue in whole degrees.
    QTest::addColumn<int>("remainder");
    // No byte is added, so the hash stays 5381, and 5381 - 14 * 360 = 341.
    QTest::newRow("the empty text keeps the start value") << QString() << quint64(5381) << 341;
    // Each step is hash * 33 + byte: 5381 becomes 177670 with 'a' (97), 5863208 with 'b' and
    // 193485963 with 'c'. Modulo 360 that leaves 3.
    QTest::newRow("abc") << QStringLiteral("abc") << quint64(193485963) << 3;
    // The bytes are 195 and 132: 5381 * 33 + 195 = 177768, then 177768 * 33 + 132 = 5866476.
    QTest::newRow("Ä counts its two UTF-8 bytes") << QStringLiteral("Ä") << quint64(5866476) << 276;
    // The hash first exceeds 64 bits at the eleventh letter. Unsigned arithmetic drops the
    // overflow, and the remainder is taken from the wrapped value, so a wider or signed type would
    // change the hue.
    QTest::newRow("thirteen a wrap past 2^64")
        << QString(13, QLatin1Char('a')) << quint64(10489111718802097106ULL) << 146;
}

void TestProgramGlyph::hashAndHueOfTheWorkedExamples()
{
    QFETCH(QString, text);
    QFETCH(quint64, hash);
    QFETCH(int, remainder);
    QCOMPARE(ProgramGlyph::nameHash(text.toUtf8()), hash);
    // Dividing by 360.0 keeps this in floating point; an integer division would give 0 for each
    // remainder.
    QCOMPARE(ProgramGlyph::hue(text), remainder / 360.0);
}

void TestProgramGlyph::hueDependsOnTheBytesOnly()
{
    // Same text, same hue; letter case is other bytes and so, here, another hue.
    QCOMPARE(ProgramGlyph::hue(QStringLiteral("Foo")), ProgramGlyph::hue(QStringLiteral("Foo")));
    QCOMPARE(ProgramGlyph::hue(QStringLiteral("Foo")), 201 / 360.0);
    QCOMPARE(ProgramGlyph::hue(QStringLiteral("foo")), 129 / 360.0);
    // A long name wraps many times and still lands on one of the 360 steps below 1.
    const QString longName = QStringLiteral("Microsoft Visual C++ 2015-2022 Redistributable (x64) – 14.38.33135");
    const double hue = ProgramGlyph::hue(longName);
    QVERIFY(hue >= 0 && hue < 1);
    // The hue is a whole number of degrees divided by 360, so multiplying back gives a whole
    // number again. QCOMPARE compares doubles with a small tolerance, which absorbs the rounding.
    QCOMPARE(hue * 360, std::round(hue * 360));
}

void TestProgramGlyph::tintHasTheGlyphsSaturationAndBrightness()
{
    const QColor tint = ProgramGlyph::tint(QStringLiteral("abc"));
    // QColor stores its components with limited precision, so they are compared as whole degrees
    // and percent. The 3 is the remainder of "abc" above.
    QCOMPARE(qRound(tint.hsvHueF() * 360), 3);
    QCOMPARE(qRound(tint.hsvSaturationF() * 100), 42);
    QCOMPARE(qRound(tint.valueF() * 100), 72);
    // The tint itself is opaque; the 22 % seen in the rendered tile comes from painting.
    QCOMPARE(tint.alphaF(), 1.0f);
}

void TestProgramGlyph::initialIsTheFirstCharacterUpperCased_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    QTest::newRow("lower-case letter") << QStringLiteral("notepad") << QStringLiteral("N");
    QTest::newRow("digit unchanged") << QStringLiteral("7-Zip") << QStringLiteral("7");
    QTest::newRow("symbol unchanged") << QStringLiteral("#develop") << QStringLiteral("#");
    QTest::newRow("precomposed accent") << QStringLiteral("élan") << QStringLiteral("É");
    // The first character is what a reader sees as one, here two UTF-16 units. Taking just the
    // first unit would lose the accent.
    QTest::newRow("base letter and combining accent stay one")
        << QStringLiteral("e\u0301lan") << QStringLiteral("E\u0301");
    // Upper-casing by a Turkish locale would give a dotted capital I.
    QTest::newRow("locale-independent i") << QStringLiteral("istanbul") << QStringLiteral("I");
    QTest::newRow("empty name shows no letter") << QString() << QString();
}

void TestProgramGlyph::initialIsTheFirstCharacterUpperCased()
{
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QCOMPARE(ProgramGlyph::initial(name), initial);
}

void TestProgramGlyph::tileProportions_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("radius");
    QTest::addColumn<double>("letter");
    // Both measures scale with the tile: 32 * 0.28 = 8.96 for the radius and 32 * 0.46 = 14.72 for
    // the letter.
    QTest::newRow("row glyph") << 32.0 << 8.96 << 14.72;
    QTest::newRow("editor glyph") << 38.0 << 10.64 << 17.48;
}

void TestProgramGlyph::tileProportions()
{
    QFETCH(double, size);
    QFETCH(double, radius);
    QFETCH(double, letter);
    QCOMPARE(ProgramGlyph::cornerRadius(size), radius);
    QCOMPARE(ProgramGlyph::letterSize(size), letter);
    ProgramGlyph glyph(QStringLiteral("Foo"), size);
    QCOMPARE(glyph.size(), QSize(int(size), int(size)));
}

void TestProgramGlyph::tileIsTintedWithRoundedCorners()
{
    // An empty name draws no letter, which leaves the middle pixel showing the plain fill.
    ProgramGlyph glyph(QString(), 32);
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared before rendering on top.
    image.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the widget's background from filling the corners,
    // which the first check needs to be transparent.
    glyph.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor tint = ProgramGlyph::tint(QString());
    // The corner lies outside the rounded square; the middle is the tint at 22 %, no letter.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    const QColor middle = image.pixelColor(16, 16);
    // Alpha is stored in 256 steps: 22 % becomes 56 of 255, or 21.96 %, hence the rounding.
    QCOMPARE(qRound(middle.alphaF() * 100), 22);
    // At 22 % the stored colour keeps few bits: its hue lies within a few degrees of the tint's.
    QVERIFY2(std::abs(middle.hsvHue() - tint.hsvHue()) <= 5,
        qPrintable(QStringLiteral("%1 vs %2").arg(middle.hsvHue()).arg(tint.hsvHue())));
    // The border along the inside of the edge is stronger than the fill.
    QVERIFY(image.pixelColor(0, 16).alpha() > middle.alpha());
}

void TestProgramGlyph::screenshots()
{
    // The list mixes capitals, a digit, a lower-case and an accented first letter, and an empty
    // name for the tile without a letter.
    const QStringList names {QStringLiteral("Notepad++"), QStringLiteral("7-Zip"), QStringLiteral("audacity"),
        QStringLiteral("Éditeur"), QStringLiteral("GIMP 2"), QString(), QStringLiteral("Paint.NET"),
        QStringLiteral("winamp")};
    const auto [light, dark] = TestSupport::saveScreenshots(QStringLiteral("ProgramGlyph"),
        [&names] {
            auto* gallery = new QWidget();
            gallery->setAutoFillBackground(true);
            // The layout makes the glyphs children of the gallery, so deleting the gallery frees
            // them too.
            auto* grid = new QGridLayout(gallery);
            grid->setSpacing(14);
            for (qsizetype i = 0; i < names.size(); ++i) {
                // One column per name, with the 32 size above the 38 size for comparison.
                grid->addWidget(new ProgramGlyph(names[i], 32), 0, int(i));
                grid->addWidget(new ProgramGlyph(names[i], 38), 1, int(i));
            }
            return gallery;
        },
        {420, 120});
    QVERIFY(!light.isNull());
    // Equal pictures would mean that the scheme had no effect on the drawing.
    QVERIFY(light != dark);
}

QUILLFERN_TEST_MAIN(TestProgramGlyph)
#include "TestProgramGlyph.moc"
