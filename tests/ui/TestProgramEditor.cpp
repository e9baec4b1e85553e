/*
 * Drives a ProgramEditor through its widgets, typing and clicking as a user would, and checks what
 * reaches its save callback. Sheet builds the editor around the fixture from program() and
 * collects the saved programs in a list, so a test reads the outcome from that list, the dialog
 * result and the window's visibility. Fields and buttons are found by object name, which ties
 * these tests to the names the editor sets. The trimming of blanks is tested on the static
 * function alone, without a window.
 */
#include "support/Screenshots.h"
#include "support/TestMain.h"

#include "ui/design/DesignSystem.h"
#include "ui/screens/common/ProgramGlyph.h"
#include "ui/screens/programs/ProgramEditor.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTimeZone>

namespace {

// Builds a new fixture per call, so a test may change its copy freely. Arguments and working
// folder are filled in, so that replacing or clearing them makes a visible difference.
WindowsProgram program()
{
    WindowsProgram p = WindowsProgram::make(
        QStringLiteral("Notepad++"), QStringLiteral("C:\\Program Files\\Notepad++\\notepad++.exe"), true);
    p.arguments = QStringLiteral("-multiInst");
    p.workingDirectory = QStringLiteral("C:\\Program Files\\Notepad++");
    // Fixed dates in UTC keep the fixture the same between calls and independent of the machine's
    // clock and time zone.
    p.addedAt = QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9), QTimeZone::utc());
    p.lastUsedAt = QDateTime(QDate(2025, 2, 3), QTime(9, 0, 0), QTimeZone::utc());
    return p;
}

// The editor, shown, with every call of its save recorded.
struct Sheet {
    // Declared before the editor, so it exists before the callback can run and is destroyed after
    // the editor. The callback holds the this pointer, so a Sheet has to stay where it was built.
    QList<WindowsProgram> saved;
    ProgramEditor editor;

    explicit Sheet(const WindowsProgram& p = program())
        : editor(p, [this](const WindowsProgram& edited) { saved.append(edited); })
    {
        editor.show();
        // Lets pending show and layout events run before a test sends keys or clicks.
        QCoreApplication::processEvents();
    }

    // Searches by type and object name at any depth below the editor and gives null if nothing
    // matches.
    QLineEdit* field(const char* name) { return editor.findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QAbstractButton* button(const char* name) { return editor.findChild<QAbstractButton*>(QString::fromLatin1(name)); }
    // Replaces the field's text as the user would: select all, type.
    void type(const char* name, const QString& text)
    {
        QLineEdit* edit = field(name);
        edit->setFocus();
        edit->selectAll();
        // keyClicks sends nothing for an empty text and would leave the old text selected, so
        // Backspace deletes it instead.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }
};

} // namespace

// Qt Test runs a slot once per row of its _data namesake, with init and cleanup around each run.
// As Q_OBJECT stands in a .cpp file, the .moc include at the end is needed to compile in the
// meta-object code.
class TestProgramEditor : public QObject
{
    Q_OBJECT

private slots:
    // The forced scheme outlives a single test, so light is set before each run and lifted again
    // in cleanup.
    void init() { DesignSystem::setForcedScheme(Scheme::light); }
    void cleanup() { DesignSystem::setForcedScheme(std::nullopt); }

    void savedNameLosesOnlySurroundingBlanks_data();
    void savedNameLosesOnlySurroundingBlanks();
    void saveHandsOverTheWholeDraftOnce();
    void clearingTheWorkingFolderStoresNone_data();
    void clearingTheWorkingFolderStoresNone();
    void cancelAndEscapeDropTheDraft();
    void returnInAnyFieldSaves_data();
    void returnInAnyFieldSaves();
    void headerFollowsTheNameAndShowsTheWholePath();
    void screenshots();
};

void TestProgramEditor::savedNameLosesOnlySurroundingBlanks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("spaces around go") << QStringLiteral("  Foo  ") << QStringLiteral("Foo");
    QTest::newRow("tab and no-break space go") << QStringLiteral("\tFoo\u00A0") << QStringLiteral("Foo");
    QTest::newRow("ideographic space goes") << QStringLiteral("\u3000Foo") << QStringLiteral("Foo");
    QTest::newRow("inner blanks stay") << QStringLiteral(" Foo  Bar ") << QStringLiteral("Foo  Bar");
    // The line break is kept and shields whatever follows it; the space at the end still goes.
    QTest::newRow("line breaks are no blanks") << QStringLiteral("\nFoo ") << QStringLiteral("\nFoo");
    // Trimming would leave an empty name here, so the text comes back unchanged: three spaces in,
    // three out.
    QTest::newRow("only blanks stay as typed") << QStringLiteral("   ") << QStringLiteral("   ");
    QTest::newRow("empty stays empty") << QString() << QString();
}

void TestProgramEditor::savedNameLosesOnlySurroundingBlanks()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(ProgramEditor::savedName(typed), stored);
}

void TestProgramEditor::saveHandsOverTheWholeDraftOnce()
{
    Sheet sheet;
    sheet.type("name", QStringLiteral("  Foo  "));
    sheet.type("arguments", QStringLiteral(" /silent  -x "));
    QTest::mouseClick(sheet.button("save"), Qt::LeftButton);

    QCOMPARE(sheet.saved.size(), 1);
    WindowsProgram expected = program();
    // The id is taken from the saved program because expected comes from a separate program()
    // call. The check against the draft's id below makes up for it.
    expected.id = sheet.saved[0].id;
    expected.name = QStringLiteral("Foo");
    // Unlike the name, the arguments keep their blanks at both ends and the double one inside.
    expected.arguments = QStringLiteral(" /silent  -x ");
    QCOMPARE(sheet.saved[0], expected);
    QCOMPARE(sheet.saved[0].id, sheet.editor.draft().id);
    QCOMPARE(sheet.editor.result(), int(QDialog::Accepted));
    QVERIFY(!sheet.editor.isVisible());
    // A second press (Return racing the click) stores nothing more.
    sheet.editor.save();
    QCOMPARE(sheet.saved.size(), 1);
}

void TestProgramEditor::clearingTheWorkingFolderStoresNone_data()
{
    QTest::addColumn<QString>("typed");
    // An optional tells "no folder" from an empty string: a save that stored an empty string would
    // fail the first row.
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::newRow("emptied field: no working folder") << QString() << std::optional<QString>();
    QTest::newRow("blanks around are kept")
        << QStringLiteral(" C:\\Arbeit ") << std::optional<QString>(QStringLiteral(" C:\\Arbeit "));
}

void TestProgramEditor::clearingTheWorkingFolderStoresNone()
{
    QFETCH(QString, typed);
    QFETCH(std::optional<QString>, stored);
    Sheet sheet;
    sheet.type("workingDirectory", typed);
    QTest::mouseClick(sheet.button("save"), Qt::LeftButton);
    QCOMPARE(sheet.saved.size(), 1);
    QCOMPARE(sheet.saved[0].workingDirectory, stored);
}

// Each way of leaving gets its own Sheet and edits a field first, so an empty list shows that a
// real change was dropped.
void TestProgramEditor::cancelAndEscapeDropTheDraft()
{
    {
        Sheet sheet;
        sheet.type("name", QStringLiteral("Anders"));
        QTest::mouseClick(sheet.button("cancel"), Qt::LeftButton);
        QVERIFY(sheet.saved.isEmpty());
        QCOMPARE(sheet.editor.result(), int(QDialog::Rejected));
        QVERIFY(!sheet.editor.isVisible());
    }
    {
        Sheet sheet;
        sheet.type("arguments", QStringLiteral("/x"));
        // The key goes to the field being edited, not to the dialog, so Escape has to work from
        // inside a field.
        QTest::keyClick(sheet.field("arguments"), Qt::Key_Escape);
        QVERIFY(sheet.saved.isEmpty());
        QVERIFY(!sheet.editor.isVisible());
    }
}

void TestProgramEditor::returnInAnyFieldSaves_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("name") << QStringLiteral("name");
    QTest::newRow("arguments") << QStringLiteral("arguments");
    QTest::newRow("working folder") << QStringLiteral("workingDirectory");
}

void TestProgramEditor::returnInAnyFieldSaves()
{
    QFETCH(QString, field);
    Sheet sheet;
    // The pointer from qPrintable is valid until the end of the full statement, which covers the
    // whole call.
    sheet.type(qPrintable(field), QStringLiteral("X "));
    QTest::keyClick(sheet.field(qPrintable(field)), Qt::Key_Return);
    // A count of one also rules out a Return that saves twice, through the field and through a
    // default button.
    QCOMPARE(sheet.saved.size(), 1);
    QCOMPARE(sheet.editor.result(), int(QDialog::Accepted));
}

void TestProgramEditor::headerFollowsTheNameAndShowsTheWholePath()
{
    WindowsProgram p = program();
    p.windowsPath = QStringLiteral("C:\\Program Files (x86)\\Ein sehr langer Herstellername GmbH\\Noch ein "
                                   "Unterordner\\Und noch einer\\werkzeug.exe");
    Sheet sheet(p);
    auto* glyph = sheet.editor.findChild<ProgramGlyph*>();
    QCOMPARE(glyph->name(), QStringLiteral("Notepad++"));
    QCOMPARE(glyph->tileSize(), 38.0);
    sheet.type("name", QStringLiteral("zettel"));
    // Nothing has been saved yet: the glyph follows the name while it is typed.
    QCOMPARE(glyph->name(), QStringLiteral("zettel"));
    QCOMPARE(ProgramGlyph::initial(glyph->name()), QStringLiteral("Z"));

    // The path is read-only, held whole for selecting and copying, and scrolled to its end.
    QLineEdit* path = sheet.field("path");
    QVERIFY(path->isReadOnly());
    QCOMPARE(path->text(), p.windowsPath);
    // Makes sure the path really overflows the field; with one that fits, the cursor check below
    // would say nothing about scrolling.
    QVERIFY(path->fontMetrics().horizontalAdvance(p.windowsPath) > path->width());
    // This is the position after the last character. A line edit keeps its cursor in view, so the
    // end with the file name is what shows.
    QCOMPARE(path->cursorPosition(), p.windowsPath.size());
    path->selectAll();
    QCOMPARE(path->selectedText(), p.windowsPath);
    // The long path must not widen the dialog.
    QCOMPARE(sheet.editor.width(), 520);
}

void TestProgramEditor::screenshots()
{
    WindowsProgram p = program();
    p.windowsPath = QStringLiteral("C:\\Program Files (x86)\\Ein sehr langer Herstellername GmbH\\Werkzeuge\\"
                                   "Unterordner\\werkzeug.exe");
    p.workingDirectory.reset();
    const auto [light, dark] = TestSupport::saveScreenshots(QStringLiteral("ProgramEditor"),
        [&p] {
            // The callback is empty because nothing is saved while the pictures are taken.
            auto* editor = new ProgramEditor(p, [](const WindowsProgram&) {});
            return editor;
        },
        {});
    QVERIFY(!light.isNull());
    // No size is passed above, so this is the editor's own width, the same 520 as in the header
    // test.
    QCOMPARE(light.width(), 520);
}

QUILLFERN_TEST_MAIN(TestProgramEditor)
#include "TestProgramEditor.moc"
