/*
 * Checks the design button and the spinner by what they report and what they paint: size hints,
 * click signals, single pixels and whether an animation runs. Each slot starts in a forced light
 * scheme and ends with the scheme released and reduced motion switched back on, so a slot may
 * change either without affecting the next. Widgets are rendered through the shared screenshot
 * support, which hands back images to sample. The last slot draws a whole sheet of controls in
 * both schemes and asks only that the two pictures differ.
 */
#include "support/Screenshots.h"
#include "support/TestMain.h"

#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Spinner.h"
#include "ui/design/TextField.h"
#include "ui/design/Typography.h"

#include <QGridLayout>
#include <QSignalSpy>

class TestDesignButton : public QObject
{
    Q_OBJECT

private slots:
    void init() { DesignSystem::setForcedScheme(Scheme::light); }
    // Also runs after a slot that failed. A failing QVERIFY leaves its slot at once, so
    // spinnerTurnsOnlyWithMotion could not be relied on to restore the motion switch itself.
    void cleanup()
    {
        DesignSystem::setForcedScheme(std::nullopt);
        ReduceMotion::setForTesting(true);
    }

    void sizeFollowsTitleSymbolAndControlSize();
    void pressesOnlyWhileEnabled();
    void looksDifferPerStyle();
    void spinnerTurnsOnlyWithMotion();
    void screenshots();
};

void TestDesignButton::sizeFollowsTitleSymbolAndControlSize()
{
    DesignButton plain(QStringLiteral("Laufwerk C:"), DesignButton::Style::borderless);
    DesignButton withSymbol(QStringLiteral("Laufwerk C:"), DesignButton::Style::borderless);
    withSymbol.setSymbol(QStringLiteral("folder"));
    QVERIFY(withSymbol.sizeHint().width() > plain.sizeHint().width());
    QCOMPARE(withSymbol.symbol(), QStringLiteral("folder"));

    DesignButton small(QStringLiteral("Öffnen"), DesignButton::Style::bordered);
    small.setControlSize(DesignButton::ControlSize::small);
    DesignButton large(QStringLiteral("Öffnen"), DesignButton::Style::bordered);
    large.setControlSize(DesignButton::ControlSize::large);
    QVERIFY(small.sizeHint().height() < large.sizeHint().height());
    QVERIFY(small.sizeHint().width() < large.sizeHint().width());
    // A link takes no more room than its text.
    DesignButton link(QStringLiteral("Entfernen"), DesignButton::Style::link);
    link.setTextFont(Typography::font(TextStyle::caption));
    // An exact comparison: padding of even one pixel fails it. The fractional advance is rounded
    // up, so a text 52.3 wide needs 53 pixels and is not cut at its last letter.
    QCOMPARE(link.sizeHint().width(),
        qCeil(QFontMetricsF(Typography::font(TextStyle::caption)).horizontalAdvance(QStringLiteral("Entfernen"))));
    QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
}

void TestDesignButton::pressesOnlyWhileEnabled()
{
    DesignButton button(QStringLiteral("Installieren…"), DesignButton::Style::borderedProminent);
    TestSupport::render(&button);
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
    // The spy keeps counting, so the second comparison with 1 means that the disabled button added
    // no signal.
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks.size(), 1);
}

void TestDesignButton::looksDifferPerStyle()
{
    // The prominent button is filled in the accent, the borderless one leaves its ground alone.
    DesignButton prominent(QStringLiteral("Sichern"), DesignButton::Style::borderedProminent);
    DesignButton borderless(QStringLiteral("Sichern"), DesignButton::Style::borderless);
    const QImage filled = TestSupport::render(&prominent);
    const QImage clear = TestSupport::render(&borderless);
    const QColor accent = Palette::accent.resolve(Scheme::light);
    // Despite the name, the point lies at half the height, three pixels in from the left edge.
    // There it meets the fill beside the title; a point in a real corner could fall outside a
    // rounded shape.
    const QColor corner = filled.pixelColor(3, filled.height() / 2);
    // The accent's hue (a little lighter while the pointer happens to rest over the button).
    QVERIFY2(std::abs(corner.hsvHue() - accent.hsvHue()) <= 3 && corner.alpha() == 255,
        qPrintable(corner.name() + QLatin1Char(' ') + accent.name()));
    QVERIFY(clear.pixelColor(1, 1) != accent);

    // Disabled, the same button is drawn faded.
    prominent.setEnabled(false);
    // The same widget is sampled at the same kind of point, so the enabled state is what accounts
    // for a different colour.
    const QImage faded = TestSupport::render(&prominent);
    QVERIFY(faded.pixelColor(3, faded.height() / 2) != corner);
}

void TestDesignButton::spinnerTurnsOnlyWithMotion()
{
    {
        // Relies on reduced motion being on, as cleanup of the preceding slots leaves it. The
        // inner scope destroys this spinner before motion is allowed, so it cannot start turning
        // later.
        Spinner still(12);
        TestSupport::render(&still);
        QVERIFY(!still.isAnimating());
    }
    ReduceMotion::setForTesting(false);
    Spinner turning(12);
    TestSupport::render(&turning);
    QVERIFY(turning.isAnimating());
    QCOMPARE(turning.size(), QSize(12, 12));
}

void TestDesignButton::screenshots()
{
    const auto [light, dark] = TestSupport::saveScreenshots(QStringLiteral("design-controls"),
        [] {
            auto* sheet = new QWidget();
            sheet->setAutoFillBackground(true);
            auto* grid = new QGridLayout(sheet);
            grid->setContentsMargins(20, 20, 20, 20);
            grid->setSpacing(14);
            const DesignButton::Style styles[] = {DesignButton::Style::borderedProminent, DesignButton::Style::bordered,
                DesignButton::Style::borderless, DesignButton::Style::link};
            const DesignButton::ControlSize sizes[] = {
                DesignButton::ControlSize::small, DesignButton::ControlSize::regular, DesignButton::ControlSize::large};
            // Rows are styles and columns are sizes. The bounds 4 and 3 must match the lengths of
            // the two arrays; column 3 is then free for the disabled button of the row's style.
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 3; ++c) {
                    auto* button = new DesignButton(QStringLiteral("Installieren…"), styles[r]);
                    button->setControlSize(sizes[c]);
                    if (c == 2)
                        button->setSymbol(QStringLiteral("plus"));
                    grid->addWidget(button, r, c, Qt::AlignLeft);
                }
                auto* disabled = new DesignButton(QStringLiteral("Gesperrt"), styles[r]);
                disabled->setEnabled(false);
                grid->addWidget(disabled, r, 3, Qt::AlignLeft);
            }
            // The buttons fill rows 0 to 3, so the fields go to row 4. Each spans two of the four
            // columns: the first 0 and 1, the second 2 and 3.
            auto* search = new TextField(TextField::Look::rounded);
            search->setPlaceholderText(QStringLiteral("Suchen"));
            grid->addWidget(search, 4, 0, 1, 2);
            auto* typed = new TextField(TextField::Look::rounded);
            typed->setText(QStringLiteral("Notepad"));
            grid->addWidget(typed, 4, 2, 1, 2);
            grid->addWidget(new Spinner(11), 5, 0, Qt::AlignLeft);
            return sheet;
        },
        {620, 300});
    // Equal pictures would mean that the scheme never reached the widgets.
    QVERIFY(light != dark);
}

QUILLFERN_TEST_MAIN(TestDesignButton)
#include "TestDesignButton.moc"
