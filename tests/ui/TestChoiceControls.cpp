/*
 * Exercises the choice widgets of the design system with simulated clicks and keys, then checks
 * the state, signals, stored values and pixels that result. A test builds its widget on the spot,
 * renders it when sizes or visibility matter, acts on it and reads the outcome back through the
 * widget's own getters. The tests share two pieces of global state, the reduce-motion switch and
 * the stored defaults, and init() puts both back to a known start. With motion reduced, results
 * are compared right after the action; with motion on, the QTRY macros wait for the animation to
 * arrive.
 */
#include "platform/Defaults.h"
#include "platform/ReduceMotion.h"
#include "support/PrivateHome.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/AdvancedSection.h"
#include "ui/design/CrossfadeText.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Eyebrow.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Palette.h"
#include "ui/design/PressableStyle.h"
#include "ui/design/SegmentedChoice.h"
#include "ui/design/StatementCard.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/design/Typography.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <memory>

namespace {

// Value, title and symbol name of each option. The tests address segments by this order, 0 to 2.
// The third title is by far the longest, so a layout that sized segments by their text would fail
// the equal-width check in segmentClickUpdatesTheSelection().
QList<SegmentedChoice::Option> profiles()
{
    return {{QStringLiteral("proven"), QStringLiteral("Bewährt"), QStringLiteral("checkmark.shield")},
        {QStringLiteral("experimental"), QStringLiteral("Experimentell"), QStringLiteral("flask")},
        {QStringLiteral("extra"), QStringLiteral("Ein sehr langer Titel, der nicht passt"),
            QStringLiteral("bolt.fill")}};
}

// Clicks at a point of `top` the way a person does: on the widget that lies there.
void clickAt(QWidget* top, QPoint point)
{
    // childAt() returns null where no child widget lies, for instance on an area that the top
    // widget paints itself; the click then goes to the top widget.
    QWidget* target = top->childAt(point);
    if (!target)
        target = top;
    // mouseClick() expects the position in the target's own coordinates. For a child placed at
    // (140, 0), the point (210, 20) of the top widget becomes (70, 20).
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(top, point));
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is no test
// of its own: it fills the table for the slot it is named after, which then runs once per row.
class TestChoiceControls : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so a row never
    // sees a section state stored by the row before it.
    void init()
    {
        // Highlights, fades and openings then jump to their end values, which lets a test compare
        // them directly after a click. A test that turns motion on need not turn it off again, as
        // the next init() does so.
        ReduceMotion::setForTesting(true);
        TestSupport::PrivateHome::reset();
        // The reload has to follow the reset, so that the shared object, which outlives the single
        // test, reads the fresh home.
        Defaults::shared().reload();
    }

    void segmentClickUpdatesTheSelection();
    void selectionMatchingNoOptionHighlightsNothing();
    void segmentHighlightMovesWithMotion();
    void explanationFadesBetweenTexts();
    void sectionStartsClosedAndRemembersBeingOpened();
    void sectionsWithOneKeyStayInStep();
    void sectionKeys_data();
    void sectionKeys();
    void summaryOnlyWhileClosed();
    void aClickEndsTheKeyboardFocusRing_data();
    void aClickEndsTheKeyboardFocusRing();
    void statementCardVariants_data();
    void statementCardVariants();
    void pressedButtonShrinks_data();
    void pressedButtonShrinks();
    void eyebrowIsUpperCase_data();
    void eyebrowIsUpperCase();
    void symbolsByName_data();
    void symbolsByName();
    void everySymbolOfTheTableIsOneGlyph();
};

void TestChoiceControls::segmentClickUpdatesTheSelection()
{
    SegmentedChoice choice(profiles(), QStringLiteral("proven"), QStringLiteral("Erprobte Einstellungen."));
    // Counts over the whole test: two clicks change the selection and one does not, so the size
    // goes 1, then 2, and stays at 2.
    QSignalSpy chosen(&choice, &SegmentedChoice::selectionChanged);
    // Rendering gives the widget its size; segmentRect() needs that to hand out rectangles that
    // can be clicked.
    TestSupport::render(&choice, {420, 120});
    QCOMPARE(choice.highlight(0), 1.0);

    clickAt(&choice, choice.segmentRect(1).center());
    QCOMPARE(choice.selection(), QStringLiteral("experimental"));
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("experimental"));
    // Reduce motion: the highlight moves at once.
    QCOMPARE(choice.highlight(0), 0.0);
    QCOMPARE(choice.highlight(1), 1.0);

    // A click anywhere on the segment counts, also near its edge; the segments share the width.
    const QRect third = choice.segmentRect(2);
    // bottomRight() of a QRect is the last pixel inside it, not the first one outside. With left
    // 280 and width 140 it is x 419, so the click lands on x 418, still within the segment.
    clickAt(&choice, third.bottomRight() - QPoint(1, 1));
    QCOMPARE(choice.selection(), QStringLiteral("extra"));
    QCOMPARE(choice.segmentRect(0).width(), third.width());
    // Clicking the selected segment again reports nothing new.
    clickAt(&choice, third.center());
    QCOMPARE(chosen.size(), 2);
}

void TestChoiceControls::selectionMatchingNoOptionHighlightsNothing()
{
    // A value that is not in the list is accepted and does not fall back to the first option. A
    // click afterwards works as it does from a valid selection.
    SegmentedChoice choice(profiles(), QStringLiteral("unbekannt"));
    TestSupport::render(&choice, {420, 80});
    for (int i = 0; i < 3; ++i)
        QCOMPARE(choice.highlight(i), 0.0);
    clickAt(&choice, choice.segmentRect(2).center());
    QCOMPARE(choice.selection(), QStringLiteral("extra"));
    QCOMPARE(choice.highlight(2), 1.0);
}

void TestChoiceControls::segmentHighlightMovesWithMotion()
{
    // Has to come before setSelection(), because init() has switched motion off and the highlight
    // would otherwise jump.
    ReduceMotion::setForTesting(false);
    SegmentedChoice choice(profiles(), QStringLiteral("proven"));
    TestSupport::render(&choice, {420, 80});
    choice.setSelection(QStringLiteral("experimental"));
    // Read before the event loop runs again, so the animation cannot have finished. QTRY_COMPARE
    // then keeps processing events until the value is reached, and fails after its timeout.
    QVERIFY(choice.highlight(1) < 1.0);
    QTRY_COMPARE(choice.highlight(1), 1.0);
    // Compared without waiting: once the new segment is fully lit, the old one must already be
    // fully dark.
    QCOMPARE(choice.highlight(0), 0.0);
}

void TestChoiceControls::explanationFadesBetweenTexts()
{
    SegmentedChoice choice(profiles(), QStringLiteral("proven"));
    // The label is looked up by type and must exist even though no explanation was passed in,
    // since the test holds on to this pointer through all the changes of text.
    auto* explanation = choice.findChild<CrossfadeText*>();
    QVERIFY(explanation);
    TestSupport::render(&choice, {420, 120});
    // Checked after the render on purpose: isVisible() is false for any child of a window that is
    // not shown, so an earlier check would prove nothing.
    QVERIFY(!explanation->isVisible());

    choice.setExplanation(QStringLiteral("Erprobte Einstellungen."));
    QVERIFY(explanation->isVisible());
    QCOMPARE(explanation->progress(), 1.0); // reduce motion: no fade

    ReduceMotion::setForTesting(false);
    choice.setExplanation(QStringLiteral("Neue Schalter, noch ohne Gewähr."));
    // Replacing one text by another starts the fade anew, so the progress falls below 1 although
    // it stood there a moment ago.
    QVERIFY(explanation->progress() < 1.0);
    QTRY_COMPARE(explanation->progress(), 1.0);
    choice.setExplanation(std::nullopt);
    // The old text fades out before the line goes away.
    QVERIFY(explanation->isVisible());
    QTRY_VERIFY(!explanation->isVisible());
}

void TestChoiceControls::sectionStartsClosedAndRemembersBeingOpened()
{
    // Held by a pointer so that the section can be destroyed halfway through the test and a second
    // one made with the same key.
    auto section = std::make_unique<AdvancedSection>(
        QStringLiteral("Energiemodus"), QStringLiteral("Automatisch"), QStringLiteral("power"));
    auto* content = new QLabel(QStringLiteral("Inhalt"));
    section->addContent(content);
    TestSupport::render(section.get(), {300, 200});
    QVERIFY(!section->isExpanded());
    QVERIFY(!section->body()->isVisible());

    QTest::mouseClick(section->header(), Qt::LeftButton);
    QVERIFY(section->isExpanded());
    QVERIFY(content->isVisible());
    // The optional tells a stored false from no value at all; comparing it with a filled optional
    // fails in both cases.
    QCOMPARE(Defaults::shared().boolValue(QStringLiteral("ui.expanded.power")), std::optional<bool>(true));

    // Gone and made again (a page visited anew, a restart): still open.
    section.reset();
    // Makes Defaults read its store again, so the next section finds the state that was written
    // and not one left in memory.
    Defaults::shared().reload();
    AdvancedSection again(QStringLiteral("Energiemodus"), std::nullopt, QStringLiteral("power"));
    QVERIFY(again.isExpanded());
    QCOMPARE(again.openness(), 1.0);
}

void TestChoiceControls::sectionsWithOneKeyStayInStep()
{
    // Two sections share a key and the third has its own. The third shows that a change travels by
    // key and does not reach every section.
    AdvancedSection first(QStringLiteral("Nachschlagen"), std::nullopt, QStringLiteral("guides"));
    AdvancedSection second(QStringLiteral("Nachschlagen"), std::nullopt, QStringLiteral("guides"));
    AdvancedSection other(QStringLiteral("Technische Details"), std::nullopt, QStringLiteral("technical"));
    QSignalSpy followed(&second, &AdvancedSection::expandedChanged);
    first.setExpanded(true);
    QVERIFY(second.isExpanded());
    // Exactly one signal: the follower announces the change, but the two sections must not keep
    // answering each other.
    QCOMPARE(followed.size(), 1);
    QVERIFY(!other.isExpanded());
    second.toggle();
    QVERIFY(!first.isExpanded());
    // Closing stores false under the key; it does not remove the entry. The toggle came from the
    // second section, so the link works in both directions.
    QCOMPARE(Defaults::shared().boolValue(QStringLiteral("ui.expanded.guides")), std::optional<bool>(false));
}

void TestChoiceControls::sectionKeys_data()
{
    QTest::addColumn<QString>("storageKey");
    QTest::addColumn<QString>("defaultsKey");
    // The prefix is added when it is not there yet: shadercache becomes ui.expanded.shadercache,
    // while the next row shows that it is not put in front twice.
    QTest::newRow("a bare name joins the family") << "shadercache"
                                                  << "ui.expanded.shadercache";
    QTest::newRow("a whole key stays as it is") << "ui.expanded.gameargs"
                                                << "ui.expanded.gameargs";
}

void TestChoiceControls::sectionKeys()
{
    QFETCH(QString, storageKey);
    QFETCH(QString, defaultsKey);
    QCOMPARE(AdvancedSection::defaultsKey(storageKey), defaultsKey);
    // A stored value that is not a Bool counts as absent: closed.
    Defaults::shared().setString(defaultsKey, QStringLiteral("ja"));
    // Built after the string is stored, because a section takes its state from the defaults when
    // it is constructed.
    AdvancedSection section(QStringLiteral("Eigene Startargumente"), std::nullopt, storageKey);
    QCOMPARE(section.key(), defaultsKey);
    QVERIFY(!section.isExpanded());
}

void TestChoiceControls::summaryOnlyWhileClosed()
{
    AdvancedSection section(
        QStringLiteral("Nachschlagen"), QStringLiteral("7 häufige Fälle"), QStringLiteral("guides"));
    TestSupport::render(&section, {300, 120});
    QVERIFY(section.showsSummary());
    // Taken while the summary is still part of the header. Opening must make the header lower, and
    // closing must bring back exactly this height.
    const int closedHeight = section.header()->height();
    section.setExpanded(true);
    QVERIFY(!section.showsSummary());
    QVERIFY(section.header()->height() < closedHeight);

    ReduceMotion::setForTesting(false);
    section.setExpanded(false);
    // Waits for both the flag and the openness, since the flag alone says nothing about how far
    // the closing has got. The body is checked as hidden only once the openness is exactly 0.
    QTRY_VERIFY(!section.isExpanded() && section.openness() == 0.0);
    QVERIFY(!section.body()->isVisible());
    QCOMPARE(section.header()->height(), closedHeight);
}

void TestChoiceControls::aClickEndsTheKeyboardFocusRing_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("a section's header") << QStringLiteral("section");
    QTest::newRow("a footer link") << QStringLiteral("link");
    QTest::newRow("a bordered button") << QStringLiteral("button");
}

void TestChoiceControls::aClickEndsTheKeyboardFocusRing()
{
    QFETCH(QString, control);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Davor"), &window);
    column->addWidget(before);
    QWidget* target = nullptr;
    // Stays null for the section row. The code below uses that to choose how the ring is queried
    // and how many clicks are needed.
    DesignButton* button = nullptr;
    if (control == QStringLiteral("section")) {
        auto* section = new AdvancedSection(QStringLiteral("Energiemodus"), std::nullopt, QStringLiteral("power"), &window);
        section->addContent(new TextLabel(QStringLiteral("Inhalt"), Typography::font(TextStyle::body),
            Foreground::primary, TextLabel::Lines::one, section));
        column->addWidget(section);
        target = section->header();
    } else {
        button = new DesignButton(QStringLiteral("Impressum"),
            control == QStringLiteral("link") ? DesignButton::Style::link : DesignButton::Style::bordered, &window);
        column->addWidget(button, 0, Qt::AlignLeft);
        target = button;
    }
    TestSupport::render(&window, {300, 160});
    window.activateWindow();
    // Key focus needs an active window. Without the wait, focusWidget() could still be null when
    // the Tab key is sent.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto ringShown = [&] { return button ? button->showsKeyboardFocus() : FocusRing::shown(target); };
    // The reference picture is taken before the control gets the focus. After the last click the
    // control does have the focus, yet it must match this picture pixel for pixel.
    const QImage plain = target->grab().toImage();

    // The keyboard brings the focus: the control marks it.
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    // By default Qt tabs through widgets in the order they were created, so the target follows the
    // first button. A focusable widget created between the two would take the Tab instead.
    QCOMPARE(QApplication::focusWidget(), target);
    QVERIFY(ringShown());
    if (control == QStringLiteral("link")) {
        // A link has no room for a ring around its letters: its top rows stay as they are.
        const QImage focused = target->grab().toImage();
        // Just the top two rows are compared, so the link remains free to mark its focus further
        // down.
        QCOMPARE(focused.copy(0, 0, focused.width(), 2), plain.copy(0, 0, plain.width(), 2));
    }

    // A click on the control that has the focus already (twice on the header, which opens and
    // closes the section): the mouse is in charge, and the control looks as before the Tab.
    QTest::mouseClick(target, Qt::LeftButton);
    // One click would leave the section open and its header without the closed look. The second
    // click closes it again, and with motion reduced there is nothing to wait for.
    if (!button)
        QTest::mouseClick(target, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), target);
    QVERIFY(!ringShown());
    QCOMPARE(target->grab().toImage(), plain);
}

void TestChoiceControls::statementCardVariants_data()
{
    QTest::addColumn<bool>("prominent");
    QTest::addColumn<QString>("message");
    QTest::newRow("prominent, title alone") << true << QString();
    QTest::newRow("plain with a message") << false << QStringLiteral("Dieses Spiel startet über Steam.");
}

void TestChoiceControls::statementCardVariants()
{
    QFETCH(bool, prominent);
    QFETCH(QString, message);

    // Forced before the card is drawn, as the tile is compared with the light colour below. It is
    // lifted right after the render because a failing check returns from the function at once and
    // would leave the scheme set for later tests.
    DesignSystem::setForcedScheme(Scheme::light);
    StatementCard card(
        QStringLiteral("checkmark.seal.fill"), QStringLiteral("Bereit"), message, Palette::ok, prominent);
    const QImage image = TestSupport::render(&card, {360, 90});
    DesignSystem::setForcedScheme(std::nullopt);

    // An empty message creates no label at all, so messageLabel() may be null and has to be tested
    // before use.
    QCOMPARE(card.messageLabel() != nullptr, !message.isEmpty());
    QCOMPARE(card.symbolView()->symbolName(), QStringLiteral("checkmark.seal.fill"));
    // Comparing with the flag covers both rows: white when prominent, and some other colour when
    // not.
    QVERIFY((card.symbolView()->color() == SystemColors::white) == prominent);
    // The tile's corner region: full tint when prominent, a faint tint otherwise.
    const QColor tile = image.pixelColor(15 + 4, 15 + 19);
    const QColor ok = Palette::ok.resolve(Scheme::light);
    if (prominent)
        QVERIFY(std::abs(tile.green() - ok.green()) < 4 && std::abs(tile.red() - ok.red()) < 4);
    else
        QVERIFY(tile.green() > 200);
    QCOMPARE(card.titleLabel()->font().weight(), QFont::DemiBold);
}

void TestChoiceControls::pressedButtonShrinks_data()
{
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("reduce motion: jumps") << true;
    QTest::newRow("motion: springs") << false;
}

void TestChoiceControls::pressedButtonShrinks()
{
    QFETCH(bool, reduceMotion);
    ReduceMotion::setForTesting(reduceMotion);
    QPushButton button(QStringLiteral("Übernehmen"));
    PressableStyle::apply(&button, 0.972);
    TestSupport::render(&button, {120, 30});
    QCOMPARE(PressableStyle::currentScale(&button), 1.0);
    QTest::mousePress(&button, Qt::LeftButton);
    // The jump must be complete when mousePress() returns, so this branch does not wait. The
    // spring gets time to settle and a tolerance of 1e-6.
    if (reduceMotion)
        QCOMPARE(PressableStyle::currentScale(&button), 0.972);
    else
        QTRY_VERIFY(std::abs(PressableStyle::currentScale(&button) - 0.972) < 1e-6);
    // Measured while the button is held down. That it equals the size after release shows that the
    // scale changes the drawing and not the geometry.
    const QSize pressedSize = button.size();
    QTest::mouseRelease(&button, Qt::LeftButton);
    QTRY_COMPARE(PressableStyle::currentScale(&button), 1.0);
    QCOMPARE(button.size(), pressedSize); // the layout never moves
}

void TestChoiceControls::eyebrowIsUpperCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Zustand") << "Zustand"
                             << "ZUSTAND";
    // One letter becomes two, which a conversion that maps character by character cannot produce.
    QTest::newRow("sharp s becomes two capitals") << "ß"
                                                  << "SS";
    QTest::newRow("umlauts") << "Größe über"
                             << "GRÖSSE ÜBER";
    // Upper casing by Turkish rules would turn the i into a dotted capital; the expected text has
    // the plain I.
    QTest::newRow("dotted i stays plain in every language") << "Hinweis"
                                                            << "HINWEIS";
}

void TestChoiceControls::eyebrowIsUpperCase()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    Eyebrow eyebrow(text);
    // The capitals are in the text itself; they are not left to a font setting, which would keep
    // the original string here.
    QCOMPARE(eyebrow.text(), shown);
    // QFont keeps the spacing in steps of 1/64, so 1.1 comes back as 70/64 = 1.09375. The
    // difference of about 0.006 is within the tolerance.
    QVERIFY(std::abs(eyebrow.font().letterSpacing() - 1.1) < 0.01);
    QCOMPARE(eyebrow.font().weight(), QFont::DemiBold);
    QVERIFY(eyebrow.color() == Foreground::tertiary);
}

void TestChoiceControls::symbolsByName_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("material");
    QTest::newRow("gamecontroller") << "gamecontroller" << true << "sports_esports";
    QTest::newRow("xmark.octagon.fill") << "xmark.octagon.fill" << true << "dangerous";
    QTest::newRow("cpu") << "cpu" << true << "memory";
    // isKnown() and materialName() answer separately: an unknown name is reported as such and
    // still gets a glyph that can be drawn.
    QTest::newRow("unknown name: neutral glyph") << "zauberstab" << false << "crop_square";
    QTest::newRow("a path is only a name") << "/usr/share/icons/hicolor/index.theme" << false << "crop_square";
}

void TestChoiceControls::symbolsByName()
{
    QFETCH(QString, symbol);
    QFETCH(bool, known);
    QFETCH(QString, material);
    QCOMPARE(Symbols::isKnown(symbol), known);
    QCOMPARE(Symbols::materialName(symbol), material);
    SymbolView view(symbol, 16, Palette::accent);
    // The view keeps the name it was given, even when it draws the neutral glyph in its place.
    QCOMPARE(view.property("symbolName").toString(), symbol);
    // Every glyph of the table exists in the font: a ligature the font lacks would be drawn as
    // its letters, many times wider than one symbol.
    const QFontMetricsF metrics(Symbols::font(16));
    // For example, crop_square is eleven letters long, far beyond one and a half boxes when
    // spelled out.
    QVERIFY(metrics.horizontalAdvance(Symbols::materialName(symbol)) < Symbols::boxSize(16) * 1.5);
}

void TestChoiceControls::everySymbolOfTheTableIsOneGlyph()
{
    // Checked first because with a substitute font the names would be measured as letters, and the
    // loop would blame a symbol instead of the font.
    QVERIFY(DesignSystem::fontsAvailable());
    const QFontMetricsF metrics(Symbols::font(16));
    for (const QString& symbol : Symbols::knownSymbols())
        QVERIFY2(
            metrics.horizontalAdvance(Symbols::materialName(symbol)) < Symbols::boxSize(16) * 1.5, qPrintable(symbol));
}

// The class with Q_OBJECT is defined in a .cpp file, so the generated meta-object code has to be
// included below, after the class.
QUILLFERN_TEST_MAIN(TestChoiceControls)
#include "TestChoiceControls.moc"
