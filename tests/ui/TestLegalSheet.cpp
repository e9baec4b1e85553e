/*
 * Follows the legal texts from resource file to screen and checks the consent switches on the same
 * sheet. A resource file is read as a string, LegalMarkdown::render turns the string into blocks
 * of styled runs, and the sheet or plainText() turns the blocks into visible text with a blank
 * line after each block. The consent tests work through the sheet's own buttons and then read the
 * shared Consent and Defaults objects, so they count on a fresh state at their start. The
 * resources directory is process-wide as well: init() and cleanup() lift its override around the
 * tests, while the temporary folder behind it is shared by them.
 */
#include "ui/screens/legal/LegalView.h"

#include "app/AppFixture.h"
#include "app/AppWindow.h"
#include "app/ContentView.h"
#include "engine/EngineManager.h"
#include "platform/Paths.h"
#include "prefix/BottleManager.h"
#include "remote/Analytics.h"
#include "remote/AppInfo.h"
#include "remote/Consent.h"
#include "steam/ArtworkStore.h"
#include "support/Engines.h"
#include "support/Files.h"
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/design/CheckToggle.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/legal/LegalDocument.h"
#include "ui/screens/legal/LegalMarkdown.h"
#include "ui/screens/onboarding/OnboardingView.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QUrlQuery>

using LegalMarkdown::Block;
using LegalMarkdown::Run;

// QTest stores the cells of a data table by meta type; this lets addColumn and QFETCH carry a list
// of blocks as one cell of the Markdown table.
Q_DECLARE_METATYPE(QList<Block>)

namespace {

// Gives the text alone and leaves the style flags to the defaults in Run, which the expected
// tables take to mean unstyled text.
Run plain(const QString& text)
{
    return Run {text};
}

// The flags go into Run by position, so their order here has to stay the order of its members. Two
// swapped booleans would still compile: styled("d", false, false, true) is struck text, not code.
Run styled(const QString& text, bool bold, bool italic = false, bool strike = false, bool code = false)
{
    return Run {text, bold, italic, strike, code};
}

// Level 0 marks ordinary text; headings carry 1 and up.
Block paragraph(QList<Run> runs)
{
    return Block {0, std::move(runs)};
}

// An empty text gives a heading with no runs at all, not one with a single empty run. The
// difference counts, because markdown() compares the number of runs: for a lone "##" it expects
// zero.
Block heading(int level, const QString& text)
{
    return Block {level, text.isEmpty() ? QList<Run> {} : QList<Run> {plain(text)}};
}

// Compares the whole caption, down to the single ellipsis character in "Zustimmung widerrufen…",
// and gives null when none fits. The tests click the result directly, so the captions they pass
// must be the ones the sheet uses.
DesignButton* button(QWidget* in, const QString& text)
{
    for (DesignButton* candidate : in->findChildren<DesignButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

} // namespace

// The legal documents, their Markdown, and the legal sheet with its consent switches, against the
// real consent store and artwork store.
class TestLegalSheet : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first widget of any test is created.
    void initTestCase() { DesignSystem::install(); }
    // QTest calls this pair around every row of a data table too, so rows start as independently
    // as whole tests do.
    void init();
    void cleanup();

    void documentsNameTheirResourcesAndPages();
    void everyDocumentIsShippedAndShownFromItsResource();
    void anUnreadableResourceShowsWhereTheTextLives_data();
    void anUnreadableResourceShowsWhereTheTextLives();
    void markdown_data();
    void markdown();
    void headingsAndEmphasisGetTheirType();
    void theSheetOpensAtItsInitialDocument();
    void theBrowserButtonOpensTheSelectedPage();
    void switchesWriteTheirConsentAtOnce();
    void switchingArtworkOffClearsTheCacheOnce();
    void revokingCanBeCancelled();
    void revokingResetsTheConsentsAndBringsBackTheOnboarding();
    void problemReportAndReturn();
    void screenshots();

private:
    // Lives as long as the test object, so files written by one test are still there for the next
    // one. Tests that need a file to be absent have to remove it themselves.
    QTemporaryDir m_resources;
};

void TestLegalSheet::init()
{
    AppFixture::reset();
    // Starts on the texts shipped with the build; the first half of
    // everyDocumentIsShippedAndShownFromItsResource() reads exactly those.
    Paths::setResourcesDirectoryForTesting(std::nullopt);
}

void TestLegalSheet::cleanup()
{
    // A failed QCOMPARE or QVERIFY leaves the test function early, so the override is lifted here
    // and not at the end of the tests that set it.
    Paths::setResourcesDirectoryForTesting(std::nullopt);
    AppFixture::settle();
}

void TestLegalSheet::documentsNameTheirResourcesAndPages()
{
    // Titles and pages are paired with LegalDocuments::all() by index, so this also fixes the
    // order of the documents: "Datenschutz" at 1 belongs to "datenschutz.html" at 1.
    const QStringList titles {QStringLiteral("Nutzungsbedingungen"), QStringLiteral("Datenschutz"),
        QStringLiteral("Impressum"), QStringLiteral("Lizenzen"), QStringLiteral("Widerruf")};
    const QStringList pages {QStringLiteral("nutzungsbedingungen.html"), QStringLiteral("datenschutz.html"),
        QStringLiteral("impressum.html"), QStringLiteral("lizenzen.html"), QStringLiteral("widerruf.html")};
    const QList<LegalDocument> all = LegalDocuments::all();
    // Checked before the loop, which uses the same index on both lists; a sixth document would
    // otherwise read past their ends.
    QCOMPARE(all.size(), 5);
    for (qsizetype i = 0; i < all.size(); ++i) {
        QCOMPARE(LegalDocuments::title(all[i]), titles[i]);
        // The title doubles as the raw value, so reading it back must lead to the same document.
        QCOMPARE(RawValue::fromString<LegalDocument>(titles[i]), std::optional(all[i]));
        // Resolving follows the rules for relative URLs: the page is added after the last slash of
        // the root, and whatever stands behind that slash would be replaced.
        QCOMPARE(LegalDocuments::webURL(all[i]), AppInfo::serverRoot().resolved(QUrl(pages[i])));
        // The comparison above would also hold if both sides were relative, so the address is
        // checked for being complete as well.
        QVERIFY(LegalDocuments::webURL(all[i]).isValid() && !LegalDocuments::webURL(all[i]).isRelative());
    }
    // Titles name documents exactly as written.
    QVERIFY(!RawValue::fromString<LegalDocument>(QStringLiteral("impressum")));
    QVERIFY(!RawValue::fromString<LegalDocument>(QStringLiteral("Impressum.md")));
}

// Works in two halves: first the shipped texts, then short texts written to a temporary folder,
// whose exact wording the sheet can be compared with.
void TestLegalSheet::everyDocumentIsShippedAndShownFromItsResource()
{
    // The build's own texts: each one loads and starts with its own heading.
    for (LegalDocument document : LegalDocuments::all()) {
        const QString text = LegalDocuments::text(document);
        // text() reports a failure in its result, as a German sentence, so the absence of that
        // sentence is the proof that the file was read. On failure the path is printed.
        QVERIFY2(!text.startsWith(QStringLiteral("Dieser Text konnte nicht geladen werden.")),
            qPrintable(LegalDocuments::resourcePath(document)));
        const QList<Block> blocks = LegalMarkdown::render(text);
        QVERIFY(!blocks.isEmpty());
        // Level 1 as the first block means that the text opens with a line of one number sign.
        QCOMPARE(blocks.first().headingLevel, 1);
    }

    // Each document from its own file, shown in the sheet.
    Paths::setResourcesDirectoryForTesting(m_resources.path());
    // The override has to be set before this loop, because resourcePath() is asked where to write.
    // Each text names its own document, so two mixed-up files would show at once.
    for (LegalDocument document : LegalDocuments::all())
        TestSupport::writeFile(LegalDocuments::resourcePath(document),
            ("# " + LegalDocuments::title(document) + "\n\nText von **" + LegalDocuments::title(document) + "**.")
                .toUtf8());
    LegalView sheet(LegalDocument::imprint);
    // The stars around the bold word are gone, and both blocks, heading and paragraph, end in a
    // blank line.
    QCOMPARE(sheet.shownText(), QStringLiteral("Impressum\n\nText von Impressum.\n\n"));
    // Goes through the list as a user would; the text must change with the selection in the sheet
    // that is already open.
    sheet.listRow(LegalDocument::withdrawal)->click();
    QCOMPARE(sheet.selection(), LegalDocument::withdrawal);
    QCOMPARE(sheet.shownText(), QStringLiteral("Widerruf\n\nText von Widerruf.\n\n"));
}

// The "missing" and "empty" rows have the same bytes, none; only the second column tells an absent
// file from a file without content.
void TestLegalSheet::anUnreadableResourceShowsWhereTheTextLives_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("shown"); // "fallback" or the text itself
    QTest::newRow("missing") << QByteArray() << false << "fallback";
    // The literal is split because a hex escape takes as many hex digits as follow: written in one
    // piece, the "e" would become part of \xdf. The bytes spell "Grüße" in Latin-1, where \xfc
    // cannot begin a UTF-8 character.
    QTest::newRow("not UTF-8") << QByteArray("Gr\xfc\xdf"
                                             "e")
                               << true << "fallback";
    // In UTF-8 \xc3 opens a character of two bytes, and the second one is not there. A half-read
    // text is refused whole, not shown up to the cut.
    QTest::newRow("cut inside a character") << QByteArray("Gr\xc3") << true << "fallback";
    // An empty file is readable, so it gives an empty column and not the fallback.
    QTest::newRow("empty: an empty column") << QByteArray() << true << "";
    QTest::newRow("UTF-8 as it is") << QByteArray("Grüße") << true << "Grüße";
}

void TestLegalSheet::anUnreadableResourceShowsWhereTheTextLives()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, present);
    QFETCH(QString, shown);
    Paths::setResourcesDirectoryForTesting(m_resources.path());
    const QString path = LegalDocuments::resourcePath(LegalDocument::privacy);
    // The folder is shared: everyDocumentIsShippedAndShownFromItsResource() writes a privacy text
    // to it, and so do the rows here. Without the removal the "missing" row would find one of
    // those.
    QFile::remove(path);
    if (present)
        TestSupport::writeFile(path, bytes);

    const QString text = LegalDocuments::text(LegalDocument::privacy);
    if (shown == QStringLiteral("fallback")) {
        // Built from the current server root, so the sentence is compared with whatever address
        // the app would use. The file name follows %1 directly, which needs a root that ends in a
        // slash.
        const QString expected = QStringLiteral("Dieser Text konnte nicht geladen werden.\n\nDie jeweils gültige "
                                                "Fassung steht unter %1datenschutz.html.")
                                     .arg(AppInfo::serverRoot().toString());
        QCOMPARE(text, expected);
        LegalView sheet(LegalDocument::privacy);
        // Two paragraphs and two blank lines make four blocks; the last line break opens an empty
        // fifth one.
        QCOMPARE(sheet.documentView()->document()->blockCount(), 5); // two paragraphs, a blank line after each
        QVERIFY(sheet.shownText().startsWith(QStringLiteral("Dieser Text konnte nicht geladen werden.\n\n")));
    } else {
        QCOMPARE(text, shown);
        LegalView sheet(LegalDocument::privacy);
        // An empty file yields no blocks, and therefore not even the blank line that follows a
        // block.
        QCOMPARE(sheet.shownText(), shown.isEmpty() ? QString() : shown + QStringLiteral("\n\n"));
    }
}

// Each row gives a source and the blocks it must become. Together the rows pin a small dialect:
// blocks are separated by two line feeds in direct succession, headings are literal, and what is
// not recognised stays as typed.
void TestLegalSheet::markdown_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QList<Block>>("blocks");

    // The third line feed belongs to neither block and must not turn into a space in front of
    // "Zwei".
    QTest::newRow("three line feeds still make two blocks")
        << QStringLiteral("Eins\n\n\nZwei") << QList<Block> {paragraph({plain("Eins")}), paragraph({plain("Zwei")})};
    QTest::newRow("an empty block adds nothing")
        << QStringLiteral("\n\nEins\n\n   \n\n") << QList<Block> {paragraph({plain("Eins")})};
    // The line of spaces stays inside the block. It joins "Eins" with one space, and since it ends
    // in more than one space itself, it then breaks the line: a space followed by U+2028.
    QTest::newRow("a line of spaces does not separate blocks")
        << QStringLiteral("Eins\n   \nZwei") << QList<Block> {paragraph({plain("Eins \u2028Zwei")})};
    // In "\r\n\r\n" no two line feeds touch, so nothing separates the lines; they join as one
    // block.
    QTest::newRow("CR LF line ends make one block")
        << QStringLiteral("Eins\r\n\r\nZwei") << QList<Block> {paragraph({plain("Eins Zwei")})};
    // The same rule lets the heading take in the text after it, because both lines are one block.
    QTest::newRow("CR LF with a heading: one heading")
        << QStringLiteral("# Titel\r\n\r\nText") << QList<Block> {heading(1, QStringLiteral("Titel Text"))};
    QTest::newRow("a heading's second line joins it")
        << QStringLiteral("# Erste\nZweite") << QList<Block> {heading(1, QStringLiteral("Erste Zweite"))};
    QTest::newRow("a number sign right before a word")
        << QStringLiteral("#Wort") << QList<Block> {heading(1, QStringLiteral("Wort"))};
    QTest::newRow("three number signs") << QStringLiteral("### Klein")
                                        << QList<Block> {heading(3, QStringLiteral("Klein"))};
    // The empty second argument becomes an empty text, for which heading() expects no runs.
    QTest::newRow("two number signs alone: an empty heading") << QStringLiteral("##") << QList<Block> {heading(2, {})};
    QTest::newRow("a heading shows Markdown literally")
        << QStringLiteral("## Ganz **fett**") << QList<Block> {heading(2, QStringLiteral("Ganz **fett**"))};
    // U+2028 is the Unicode line separator. It breaks the line within the block, so the number of
    // blocks stays one.
    QTest::newRow("two spaces at a line's end break the line")
        << QStringLiteral("Eins  \nZwei") << QList<Block> {paragraph({plain("Eins\u2028Zwei")})};
    QTest::newRow("lines without them join with one space")
        << QStringLiteral("Eins\nZwei") << QList<Block> {paragraph({plain("Eins Zwei")})};
    QTest::newRow("indented lines are ordinary text")
        << QStringLiteral("\t    Eingerückt\n  weiter") << QList<Block> {paragraph({plain("Eingerückt weiter")})};
    // A new run starts wherever the style changes, and the plain spaces between the styled words
    // count too: eight runs in all.
    QTest::newRow("bold, italic, struck, code")
        << QStringLiteral("a **b** *c* ~~d~~ `e`")
        << QList<Block> {paragraph({plain("a "), styled("b", true), plain(" "), styled("c", false, true), plain(" "),
               styled("d", false, false, true), plain(" "), styled("e", false, false, false, true)})};
    QTest::newRow("code keeps Markdown literally")
        << QStringLiteral("`**x**`") << QList<Block> {paragraph({styled("**x**", false, false, false, true)})};
    // The expected result is a single plain run, so the address is part of the sentence and has no
    // style of its own.
    QTest::newRow("a link shows its text and address, nothing more")
        << QStringLiteral("Siehe [Website](https://quillfern.app/) jetzt")
        << QList<Block> {paragraph({plain("Siehe Website (https://quillfern.app/) jetzt")})};
    QTest::newRow("markup stays text") << QStringLiteral("<b>fett</b> <img src=x>")
                                       << QList<Block> {paragraph({plain("<b>fett</b> <img src=x>")})};
    QTest::newRow("unpaired delimiters stay as they are") << QStringLiteral(
        "2 * 3 = 6, snake_case und **offen") << QList<Block> {paragraph({plain("2 * 3 = 6, snake_case und **offen")})};
    QTest::newRow("escaped delimiters") << QStringLiteral("\\*kein\\* Stern")
                                        << QList<Block> {paragraph({plain("*kein* Stern")})};
    // The two lines still join with one space, as ordinary lines do, and the quote sign lands in
    // the middle of the text.
    QTest::newRow("lists and quotes stay literal")
        << QStringLiteral("- eins\n> zwei") << QList<Block> {paragraph({plain("- eins > zwei")})};
}

// Compares from coarse to fine, from the number of blocks to level, text and runs, so the first
// failure names the most telling difference.
void TestLegalSheet::markdown()
{
    QFETCH(QString, markdown);
    QFETCH(QList<Block>, blocks);
    const QList<Block> rendered = LegalMarkdown::render(markdown);
    // A mismatch ends the test here, which keeps the indexing below within both lists. The same
    // goes for the number of runs further down.
    QCOMPARE(rendered.size(), blocks.size());
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        QCOMPARE(rendered[i].headingLevel, blocks[i].headingLevel);
        QCOMPARE(rendered[i].text(), blocks[i].text());
        QCOMPARE(rendered[i].runs.size(), blocks[i].runs.size());
        for (qsizetype r = 0; r < blocks[i].runs.size(); ++r)
            QVERIFY2(rendered[i].runs[r] == blocks[i].runs[r], qPrintable(rendered[i].runs[r].text));
    }
    // Every block is followed by a blank line.
    QString expected;
    for (const Block& block : blocks)
        expected += block.text() + QStringLiteral("\n\n");
    // Derived from the expected blocks, so every row of the table also covers the plain text: two
    // blocks "Eins" and "Zwei" must give "Eins\n\nZwei\n\n".
    QCOMPARE(LegalMarkdown::plainText(rendered), expected);
}

// Looks at the fonts in the filled document, not at the run flags, since this is where levels and
// emphasis become visible.
void TestLegalSheet::headingsAndEmphasisGetTheirType()
{
    QTextDocument document;
    LegalMarkdown::fill(&document, LegalMarkdown::render(QStringLiteral("# Groß\n\n### Klein\n\nText **fett**")));
    // Heading, blank, heading, blank, paragraph, blank, and the empty block after the last break.
    QCOMPARE(document.blockCount(), 7);
    // The format of the character at `offset` in the block: a cursor takes the one before it.
    auto fontAt = [&](int block, int offset) {
        // With a blank block after each block, the heading, the small heading and the paragraph
        // have the numbers 0, 2 and 4.
        const QTextBlock b = document.findBlockByNumber(block);
        QTextCursor cursor(b);
        cursor.setPosition(b.position() + offset + 1);
        return cursor.charFormat().font();
    };
    const QFont title = fontAt(0, 0);
    const QFont small = fontAt(2, 0);
    const QFont body = fontAt(4, 0);
    // In "Text fett" the letters of the first word and the space take offsets 0 to 4, so 5 is the
    // "f", the first bold letter.
    const QFont bold = fontAt(4, 5);
    QCOMPARE(title.weight(), QFont::Bold);
    QCOMPARE(small.weight(), QFont::DemiBold);
    // The weights differ too, but the size is what must fall as the level number rises.
    QVERIFY(title.pointSizeF() > small.pointSizeF());
    QCOMPARE(body.weight(), QFont::Normal);
    QCOMPARE(bold.weight(), QFont::Bold);
}

void TestLegalSheet::theSheetOpensAtItsInitialDocument()
{
    {
        // Built directly with a document; the inner scope destroys this sheet before the window
        // below opens its own.
        LegalView sheet(LegalDocument::licenses);
        QCOMPARE(sheet.selection(), LegalDocument::licenses);
        QVERIFY(sheet.listRow(LegalDocument::licenses)->isChecked());
        QCOMPARE(sheet.size(), QSize(860, 620));
    }
    // The menu's sheet opens at the terms, every time.
    AppWindow window;
    window.show();
    window.findChild<QAction*>(QStringLiteral("menu.legal"))->trigger();
    auto* sheet = window.findChild<LegalView*>();
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->selection(), LegalDocument::terms);
    sheet->listRow(LegalDocument::privacy)->click();
    // Closing the sheet does not delete it at once. The wait keeps the next findChild() from
    // returning the old sheet, which stands at the privacy text.
    sheet->accept();
    QTRY_VERIFY(!window.findChild<LegalView*>());
    // The "about" entry opens the same kind of sheet, and the choice made in the previous one must
    // not carry over.
    window.findChild<QAction*>(QStringLiteral("menu.about"))->trigger();
    QTRY_VERIFY(window.findChild<LegalView*>());
    QCOMPARE(window.findChild<LegalView*>()->selection(), LegalDocument::terms);
}

// Clicks the same button before and after a change of selection, so the address must be taken at
// the moment of the click and not when the sheet is built.
void TestLegalSheet::theBrowserButtonOpensTheSelectedPage()
{
    // Records the addresses the app asks to open, so the clicks can be compared without a browser.
    TestSupport::RecordingWorkspace workspace;
    LegalView sheet(LegalDocument::imprint);
    button(&sheet, QStringLiteral("Im Browser öffnen"))->click();
    sheet.listRow(LegalDocument::withdrawal)->click();
    button(&sheet, QStringLiteral("Im Browser öffnen"))->click();
    QCOMPARE(workspace.openedUrls,
        (QList<QUrl> {
            LegalDocuments::webURL(LegalDocument::imprint), LegalDocuments::webURL(LegalDocument::withdrawal)}));
}

// Every switch is clicked once from its default and the stored value is read back while the sheet
// is still open, which shows that no closing or confirming is needed.
void TestLegalSheet::switchesWriteTheirConsentAtOnce()
{
    LegalView sheet;
    Consent& consent = Consent::shared();
    // The title finds the switch, the key finds its stored value, and the last member is the state
    // before the first click. Only the statistics start switched off.
    struct Switch {
        const char* title;
        const char* key;
        bool byDefault;
    };
    for (const Switch& s : {Switch {"Anzeigenkarte in der Bibliothek zeigen", "consent.sponsors", true},
             Switch {"Täglich auf Aktualisierungen prüfen", "consent.updateCheck", true},
             Switch {"Titelbilder der Spiele laden", "consent.gameArtwork", true},
             Switch {"Anonyme Nutzungsstatistik senden (freiwillig)", "consent.analytics", false}}) {
        CheckToggle* toggle = sheet.toggle(QString::fromUtf8(s.title));
        QVERIFY2(toggle, s.title);
        QCOMPARE(toggle->isChecked(), s.byDefault);
        toggle->click();
        // Reads the stored key directly, not through Consent, and expects the opposite of the
        // default: true turns into false for the sponsors, false into true for the statistics.
        QCOMPARE(Defaults::shared().boolValue(QString::fromLatin1(s.key)), std::optional<bool>(!s.byDefault));
    }
    QVERIFY(!consent.showSponsors());
    QVERIFY(consent.analyticsEnabled());
    // The switches follow the store when it changes elsewhere.
    consent.setShowSponsors(true);
    QVERIFY(sheet.toggle(QStringLiteral("Anzeigenkarte in der Bibliothek zeigen"))->isChecked());
    // The statistics switch shows exactly what would be sent.
    auto* preview = sheet.findChild<QLabel*>(QStringLiteral("analyticsPreview"));
    QVERIFY(preview);
    QCOMPARE(preview->text(), Analytics::previewPayload());
}

// The click back on matters as much as the click off: only switching off may clear the cache.
void TestLegalSheet::switchingArtworkOffClearsTheCacheOnce()
{
    const QString cached = EngineManager::requireQuillfernDirectory() + QStringLiteral("/Artwork/220_portrait.jpg");
    TestSupport::writeFile(cached, "jpeg");
    LegalView sheet;
    // Attached before the first click, so the count covers both clicks.
    QSignalSpy cleared(&ArtworkStore::shared(), &ArtworkStore::imagesCleared);
    CheckToggle* artwork = sheet.toggle(QStringLiteral("Titelbilder der Spiele laden"));
    artwork->click();
    QVERIFY(!Consent::shared().gameArtworkEnabled());
    QCOMPARE(cleared.size(), 1);
    // Checked right after the click without waiting, so the file must be gone by the time the
    // click returns.
    QVERIFY(!QFileInfo::exists(cached));
    artwork->click();
    QVERIFY(Consent::shared().gameArtworkEnabled());
    QCOMPARE(cleared.size(), 1);
}

// Cancelling must leave all as it was. The settings are moved away from their defaults first,
// because a reset to defaults would otherwise go unnoticed.
void TestLegalSheet::revokingCanBeCancelled()
{
    Consent& consent = Consent::shared();
    consent.acceptLegal();
    consent.setAnalyticsEnabled(true);
    consent.setShowSponsors(false);
    LegalView sheet;
    sheet.show();
    button(&sheet, QStringLiteral("Zustimmung widerrufen…"))->click();
    QDialog* confirm = sheet.revokeConfirmation();
    QVERIFY(confirm && confirm->isVisible());
    // Its title is in the sheet, whole, not in a title bar that cuts it.
    auto* title = confirm->findChild<TextLabel*>(QStringLiteral("confirmTitle"));
    QCOMPARE(title->text(), QStringLiteral("Zustimmung widerrufen?"));
    QVERIFY(title->isVisible());
    // Compares the label's width with the width the full title needs; a shortened title would have
    // less room than that.
    QVERIFY(title->width() >= title->fontMetrics().horizontalAdvance(title->text()));
    // It says what happens, and that it happens now.
    const QString message = confirm->findChild<TextLabel*>(QStringLiteral("confirmMessage"))->text();
    QVERIFY(message.contains(QStringLiteral("sofort")));
    QVERIFY(!message.contains(QStringLiteral("nächsten Start")));
    QVERIFY(!qobject_cast<QMessageBox*>(confirm));
    QVERIFY(confirm->grab().save(TestSupport::screenshotsDirectory() + QStringLiteral("/legal-revoke-confirmation.png")));
    confirm->findChild<DesignButton*>(QStringLiteral("cancelRevoke"))->click();
    // The dialog goes away through the event loop, so its end is waited for, while the sheet below
    // it has to stay open.
    QTRY_VERIFY(!sheet.revokeConfirmation());
    QVERIFY(sheet.isVisible());
    // The version that acceptLegal() recorded; after a revocation it reads 0, as the next test
    // shows.
    QCOMPARE(consent.acceptedLegalVersion(), 4);
    QVERIFY(consent.analyticsEnabled());
    QVERIFY(!consent.showSponsors());
}

// The consents are all set against their defaults, so the checks at the end can tell reset from
// kept: statistics, sponsors and update check go back, the artwork switch stays off.
void TestLegalSheet::revokingResetsTheConsentsAndBringsBackTheOnboarding()
{
    Consent& consent = Consent::shared();
    consent.acceptLegal();
    consent.setAnalyticsEnabled(true);
    consent.setShowSponsors(false);
    consent.setUpdateCheckEnabled(false);
    consent.setGameArtworkEnabled(false);
    // Engines and a prefix with a registry file are in place before the window is made, and the
    // status is read after them. The window must start on the main stage, or the change of stage
    // would prove nothing.
    QVERIFY(TestSupport::installScriptEngines());
    TestSupport::writeFile(BottleManager::programHost() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    EngineManager::shared().refreshStatus();
    // Shortens the app's waiting times to a hundredth, so the changes of view do not slow the test
    // down.
    Timing::setScale(0.01);
    // The main window's start-up asks the server; here it finds none, at once.
    AppInfo::setServerRootForTesting(QStringLiteral("https://127.0.0.1:1/"));
    // Runs on an early exit too; otherwise later tests would keep this server address.
    auto restore = qScopeGuard([] { AppInfo::setServerRootForTesting(std::nullopt); });

    AppWindow window;
    window.show();
    QCOMPARE(window.contentView()->stage(), ContentView::Stage::main);
    window.findChild<QAction*>(QStringLiteral("menu.legal"))->trigger();
    auto* sheet = window.findChild<LegalView*>();
    QVERIFY(sheet);
    button(sheet, QStringLiteral("Zustimmung widerrufen…"))->click();
    QDialog* confirm = sheet->revokeConfirmation();
    QVERIFY(confirm);
    confirm->findChild<DesignButton*>(QStringLiteral("revoke"))->click();

    // From here on nothing is waited for until the last line: the reset and the change of stage
    // must be complete when the click returns.
    QCOMPARE(consent.acceptedLegalVersion(), 0);
    // The keys are removed, not set to zero, so the store looks as it did before the first
    // acceptance.
    QVERIFY(!Defaults::shared().contains(QStringLiteral("consent.legalVersion")));
    QVERIFY(!Defaults::shared().contains(QStringLiteral("consent.acceptedAt")));
    QVERIFY(!consent.analyticsEnabled());
    QVERIFY(consent.showSponsors());
    QVERIFY(consent.updateCheckEnabled());
    QVERIFY(!consent.gameArtworkEnabled()); // kept as it was
    QVERIFY(!window.showingLegal());
    // At once, not at the next start: the onboarding, on its welcome page.
    QCOMPARE(window.contentView()->stage(), ContentView::Stage::onboarding);
    auto* onboarding = qobject_cast<OnboardingView*>(window.contentView()->stageView());
    QVERIFY(onboarding);
    QCOMPARE(onboarding->step(), OnboardingView::Step::welcome);
    QTRY_VERIFY(!window.findChild<LegalView*>());
}

// The spy is attached before the report is asked for, so the single finished signal at the end
// also shows that the report did not close the sheet.
void TestLegalSheet::problemReportAndReturn()
{
    TestSupport::RecordingWorkspace workspace;
    LegalView sheet;
    QSignalSpy finished(&sheet, &QDialog::finished);
    sheet.show();
    button(&sheet, QStringLiteral("Problem melden…"))->click();
    // The problem report itself: on the clipboard, and a mail draft about a problem.
    QTRY_COMPARE(workspace.clipboard.size(), 1);
    QVERIFY(workspace.clipboard.first().startsWith(QStringLiteral("Quillfern-Bericht\n")));
    QCOMPARE(workspace.openedUrls.size(), 1);
    QCOMPARE(workspace.openedUrls.first().scheme(), QStringLiteral("mailto"));
    // The subject is percent-encoded in the address, so it is decoded before the comparison, and
    // only its end is pinned.
    QVERIFY(QUrlQuery(workspace.openedUrls.first())
                .queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded)
                .endsWith(QStringLiteral(") – Problem")));
    QVERIFY(sheet.isVisible());
    QTest::keyClick(&sheet, Qt::Key_Return);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!sheet.isVisible());
}

void TestLegalSheet::screenshots()
{
    for (LegalDocument document : {LegalDocument::terms, LegalDocument::licenses}) {
        // Hands over a way to build the sheet instead of a finished one. The document is captured
        // by value, so the builder does not depend on the loop variable.
        TestSupport::saveScreenshots(
            QStringLiteral("legal-sheet-") + LegalDocuments::title(document).toLower(),
            [document] { return new LegalView(document); }, QSize(860, 620));
    }
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// below it.
QUILLFERN_TEST_MAIN(TestLegalSheet)
#include "TestLegalSheet.moc"
