/*
 * Checks the sheet that tells a player why an anti-cheat system refuses a game and which other
 * routes there are to play it. Each test builds its own sheet from a system, a subject and an
 * optional evidence text, finds the parts by object name and compares texts, colours and
 * visibility. Clicks and key presses go through QtTest, and a recording workspace collects the
 * addresses the sheet opens. Rows are addressed by index, so the order checked for Vanguard
 * (stream, mobile, konsole) is what the other tests build on.
 */
#include "planning/AntiCheat.h"
#include "remote/AppInfo.h"
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/gamedetail/AntiCheatSheet.h"
#include "ui/screens/common/MarkdownText.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>

class TestAntiCheatSheet : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each test function and each data row, so colours and screenshots do
    // not depend on the scheme of the desktop.
    void init() { DesignSystem::setForcedScheme(Scheme::light); }
    // Also runs after a failed check, so the forced scheme does not outlive the test that needed
    // it.
    void cleanup() { DesignSystem::setForcedScheme(std::nullopt); }

    // QtTest pairs this with the slot of the same name by the _data suffix; renaming one without
    // the other leaves the test without its rows.
    void headerAndEvidenceFollowTheSystem_data();
    void headerAndEvidenceFollowTheSystem();
    void routesComeInTheirOrderWithTheirBadges();
    void unfoldingShowsTheDetailAndTheAddress();
    void explanationShowsItsMarkdownAsType();
    void linksOpenTheirPagesAndNothingElseHappens();
    void returnClosesTheSheetAndLongContentScrolls();
    void screenshots();
};

namespace {

QString textOf(const QWidget& root, const char* name)
{
    auto* label = root.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

QList<RouteRow*> rows(const QWidget& sheet)
{
    // The order is that of the object tree, not of positions on screen. The sheet owns the rows,
    // so the pointers are good only while it lives.
    return sheet.findChildren<RouteRow*>();
}

} // namespace

void TestAntiCheatSheet::headerAndEvidenceFollowTheSystem_data()
{
    // Each row below must stream its values in exactly this order and with these types.
    QTest::addColumn<AntiCheatFinding>("finding");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("evidence");

    QTest::newRow("Vanguard for a game: hand, bad colour, its driver as evidence")
        << AntiCheatFinding::forGame(AntiCheat::vanguard, QStringLiteral("Beta Arena"))
        << QStringLiteral("hand.raised.slash.fill") << Palette::bad.name()
        << QStringLiteral("Läuft auf diesem Mac nicht") << QStringLiteral("vgk.sys");
    // Built directly with no evidence, so the sheet has to fall back to the system's display name,
    // here "Easy Anti-Cheat".
    QTest::newRow("Easy Anti-Cheat without evidence: people, warn colour, the system's name")
        << AntiCheatFinding {AntiCheat::easyAntiCheat, QStringLiteral("Fort Sandbox"), std::nullopt}
        << QStringLiteral("person.2.slash.fill") << Palette::warn.name()
        << QStringLiteral("Mehrspieler wird abgewiesen") << QStringLiteral("Easy Anti-Cheat");
    QTest::newRow("FACEIT installer: its file name is the evidence")
        << AntiCheatFinding::forInstaller(AntiCheat::faceit, QStringLiteral("FACEITInstaller_64.exe"))
        << QStringLiteral("hand.raised.slash.fill") << Palette::bad.name()
        << QStringLiteral("Läuft auf diesem Mac nicht") << QStringLiteral("FACEITInstaller_64.exe");
    QTest::newRow("BattlEye refuses multiplayer only")
        << AntiCheatFinding::forGame(AntiCheat::battlEye, QStringLiteral("Dune Outpost"))
        << QStringLiteral("person.2.slash.fill") << Palette::warn.name()
        << QStringLiteral("Mehrspieler wird abgewiesen") << markerFiles(AntiCheat::battlEye).value(0);
}

void TestAntiCheatSheet::headerAndEvidenceFollowTheSystem()
{
    QFETCH(AntiCheatFinding, finding);
    QFETCH(QString, symbol);
    QFETCH(QString, colour);
    QFETCH(QString, title);
    QFETCH(QString, evidence);

    AntiCheatSheet sheet(finding.antiCheat, finding.subject, finding.evidence);
    TestSupport::render(&sheet);
    QCOMPARE(sheet.size(), QSize(640, 640));
    auto* mark = sheet.findChild<SymbolView*>(QStringLiteral("antiCheatSymbol"));
    QVERIFY(mark);
    QCOMPARE(mark->symbolName(), symbol);
    // name() gives "#rrggbb", so a difference in alpha alone would go unnoticed.
    QCOMPARE(mark->color().name(), colour);
    QCOMPARE(textOf(sheet, "antiCheatTitle"), title);
    QCOMPARE(textOf(sheet, "antiCheatSubject"), finding.subject);
    QCOMPARE(textOf(sheet, "evidence"), evidence);
    auto* evidenceLabel = sheet.findChild<QLabel*>(QStringLiteral("evidence"));
    // The face the window names, not whatever the system's "monospace" alias picks today.
    QCOMPARE(QFontInfo(evidenceLabel->font()).family(), QStringLiteral("DejaVu Sans Mono"));
    QVERIFY(QFontInfo(evidenceLabel->font()).fixedPitch());
    QVERIFY(evidenceLabel->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(sheet.findChild<QLabel*>() != nullptr);
    // The explanation under the evidence names the system.
    bool named = false;
    // The label is recognised by its opening words, and one match is enough; other text put before
    // "Quillfern hat" breaks the check.
    for (const QLabel* label : sheet.findChildren<QLabel*>())
        named = named || label->text().startsWith(QStringLiteral("Quillfern hat ") + displayName(finding.antiCheat));
    QVERIFY(named);
}

void TestAntiCheatSheet::routesComeInTheirOrderWithTheirBadges()
{
    AntiCheatSheet vanguard(AntiCheat::vanguard, QStringLiteral("Beta Arena"), QStringLiteral("vgk.sys"));
    QStringList ids;
    QStringList badges;
    for (const RouteRow* row : rows(vanguard)) {
        ids << row->route().id;
        badges << RouteRow::badgeText(row->route().feasibility);
        QVERIFY(!row->isExpanded());
        // isHidden() rather than !isVisible(): this test never shows the sheet, and children of an
        // unshown window count as not visible even when unfolded.
        QVERIFY(row->detail()->isHidden());
    }
    QCOMPARE(ids, (QStringList {"stream", "mobile", "konsole"}));
    QCOMPARE(badges, (QStringList {"braucht Hardware", "angekündigt", "braucht Hardware"}));
    // Asked of the class directly, because none of the Vanguard routes carries the "works" badge.
    QCOMPARE(RouteRow::badgeColor(PlayRoute::Feasibility::works), Palette::ok);
    QCOMPARE(RouteRow::badgeColor(PlayRoute::Feasibility::needsHardware), Palette::accent);
    QCOMPARE(RouteRow::badgeColor(PlayRoute::Feasibility::announced), Palette::warn);

    AntiCheatSheet eac(AntiCheat::easyAntiCheat, QStringLiteral("Fort Sandbox"), std::nullopt);
    // Without this the three Vanguard ids would still stand in front of the new ones.
    ids.clear();
    for (const RouteRow* row : rows(eac))
        ids << row->route().id;
    QCOMPARE(ids, (QStringList {"einzelspieler", "stream"}));
}

void TestAntiCheatSheet::unfoldingShowsTheDetailAndTheAddress()
{
    AntiCheatSheet sheet(AntiCheat::vanguard, QStringLiteral("Beta Arena"), QStringLiteral("vgk.sys"));
    TestSupport::render(&sheet);
    const QList<RouteRow*> all = rows(sheet);
    // value() returns null for an index past the end, so a missing row fails the check below
    // instead of crashing.
    RouteRow* stream = all.value(0);
    RouteRow* console = all.value(2);
    QVERIFY(stream && console);

    QTest::mouseClick(stream->head(), Qt::LeftButton);
    QVERIFY(stream->isExpanded());
    // isVisible() is true only when all parents are shown too, so this covers the sheet as well as
    // the detail.
    QVERIFY(stream->detail()->isVisible());
    // Read straight after the click without waiting, so the angle must already be the final one.
    QCOMPARE(stream->chevronAngle(), 90.0);
    auto* link = stream->findChild<QAbstractButton*>(QStringLiteral("routeLink"));
    QVERIFY(link);
    QCOMPARE(link->text(), stream->route().url->host());
    // The comparison above would also pass if both host and text were empty; this rules that out.
    QVERIFY(!link->text().isEmpty());

    // The first row is left open on purpose: its next click folds it only if opening this row has
    // not already done so.
    QTest::mouseClick(console->head(), Qt::LeftButton);
    QVERIFY(console->detail()->isVisible());
    QVERIFY(!console->findChild<QAbstractButton*>(QStringLiteral("routeLink")));
    // Holds only while this route's detail contains no Markdown marks, since plainText() leaves
    // them out.
    QCOMPARE(
        console->findChild<MarkdownText*>(QStringLiteral("routeDetailText"))->plainText(), console->route().detail);

    // Folding again hides the detail and turns the chevron back.
    QTest::mouseClick(stream->head(), Qt::LeftButton);
    QVERIFY(!stream->isExpanded());
    QVERIFY(stream->detail()->isHidden());
    QCOMPARE(stream->chevronAngle(), 0.0);

    // The link shows the host alone, without scheme and path. A mailto address has no host, so the
    // general word "Öffnen" stands in.
    QCOMPARE(RouteRow::linkText(QUrl(QStringLiteral("https://moonlight-stream.org/x"))),
        QStringLiteral("moonlight-stream.org"));
    QCOMPARE(RouteRow::linkText(QUrl(QStringLiteral("mailto:someone"))), QStringLiteral("Öffnen"));
}

void TestAntiCheatSheet::explanationShowsItsMarkdownAsType()
{
    AntiCheatSheet sheet(AntiCheat::vanguard, QStringLiteral("Beta Arena"), std::nullopt);
    auto* why = sheet.findChild<MarkdownText*>(QStringLiteral("antiCheatWhy"));
    QVERIFY(why);
    // The marks become type: no asterisk or backtick is shown, the bold passages are bold.
    QVERIFY(!why->plainText().contains(QLatin1Char('*')));
    QVERIFY(!why->plainText().contains(QLatin1Char('`')));
    QVERIFY(why->plainText().contains(QStringLiteral("vgk.sys ist ein Kerneltreiber")));
    // The list is compared whole: wording, number and order of the bold passages must all match.
    QCOMPARE(why->boldPassages(),
        (QStringList {QStringLiteral("Systemstart"), QStringLiteral("TPM-2.0-Attestierung mit Secure Boot")}));
    QCOMPARE(why->textFormat(), Qt::RichText);
    QVERIFY(why->text().contains(QStringLiteral("<b>Systemstart</b>")));

    // Text of our own is escaped before it becomes type: a tag in it stays text.
    MarkdownText hostile(QStringLiteral("<img src=x> **fett**"), QFont(), Foreground::primary);
    // The asterisks disappear as marks while the tag stays readable; in text() the same tag
    // appears as "&lt;img src=x&gt;".
    QCOMPARE(hostile.plainText(), QStringLiteral("<img src=x> fett"));
    QVERIFY(hostile.text().startsWith(QStringLiteral("&lt;img src=x&gt;")));
}

void TestAntiCheatSheet::linksOpenTheirPagesAndNothingElseHappens()
{
    TestSupport::RecordingWorkspace workspace;
    AntiCheatSheet sheet(AntiCheat::vanguard, QStringLiteral("Beta Arena"), QStringLiteral("vgk.sys"));
    sheet.show();
    QTest::mouseClick(sheet.findChild<QAbstractButton*>(QStringLiteral("antiCheatHelp")), Qt::LeftButton);
    // Comparing the whole list also proves that the click opened exactly one page.
    QCOMPARE(workspace.openedUrls,
        QList<QUrl> {AppInfo::serverRoot().resolved(QUrl(QStringLiteral("hilfe/anticheat.html")))});
    QVERIFY(sheet.isVisible());

    RouteRow* mobile = rows(sheet).value(1);
    QTest::mouseClick(mobile->head(), Qt::LeftButton);
    TestSupport::render(&sheet);
    QTest::mouseClick(mobile->findChild<QAbstractButton*>(QStringLiteral("routeLink")), Qt::LeftButton);
    // Two in total: the link added one, and unfolding the row before it added none.
    QCOMPARE(workspace.openedUrls.size(), 2);
    QCOMPARE(workspace.openedUrls.last(), *mobile->route().url);
    QVERIFY(sheet.isVisible());

    QTest::mouseClick(sheet.findChild<QAbstractButton*>(QStringLiteral("antiCheatDone")), Qt::LeftButton);
    QVERIFY(!sheet.isVisible());
    // result() starts as Rejected, so a sheet that was merely hidden would fail here.
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
}

void TestAntiCheatSheet::returnClosesTheSheetAndLongContentScrolls()
{
    AntiCheatSheet sheet(AntiCheat::vanguard, QStringLiteral("Beta Arena"), QStringLiteral("vgk.sys"));
    TestSupport::render(&sheet);
    // All rows are unfolded to make the content taller than the sheet; a maximum above 0 then
    // means there is something to scroll.
    for (RouteRow* row : rows(sheet))
        QTest::mouseClick(row->head(), Qt::LeftButton);
    TestSupport::render(&sheet);
    auto* scroll = sheet.findChild<QScrollArea*>(QStringLiteral("antiCheatScroll"));
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);

    // Return closes the sheet wherever the focus rests, also on the link to the explanation.
    TestSupport::RecordingWorkspace workspace;
    sheet.findChild<QWidget*>(QStringLiteral("antiCheatHelp"))->setFocus();
    // Sent to the focused widget rather than to the sheet, so the link gets the first chance to
    // take the key. The empty list below shows that it did not open its page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(workspace.openedUrls.isEmpty());
    QVERIFY(!sheet.isVisible());
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
}

void TestAntiCheatSheet::screenshots()
{
    TestSupport::saveScreenshots(
        QStringLiteral("anticheat-sheet-vanguard"),
        [] {
            auto* sheet
                = new AntiCheatSheet(AntiCheat::vanguard, QStringLiteral("Beta Arena"), QStringLiteral("vgk.sys"));
            // Row 1 is the "mobile" route, unfolded directly because nothing has been shown yet
            // that could be clicked.
            sheet->findChildren<RouteRow*>().value(1)->setExpanded(true);
            return sheet;
        },
        QSize(640, 640));
    TestSupport::saveScreenshots(
        QStringLiteral("anticheat-sheet-eac"),
        [] {
            // The subject is long enough to show the cut after two lines, and the missing evidence
            // puts the system's name in its place.
            return new AntiCheatSheet(AntiCheat::easyAntiCheat,
                QStringLiteral("Ein Spiel mit einem sehr langen Namen, der unter dem Titel nach zwei Zeilen "
                               "abgeschnitten wird, weil er einfach nicht aufhören will"),
                std::nullopt);
        },
        QSize(640, 640));
}

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QUILLFERN_TEST_MAIN(TestAntiCheatSheet)
#include "TestAntiCheatSheet.moc"
