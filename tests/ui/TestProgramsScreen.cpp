/*
 * Drives the programs page offscreen of the real application flow: programs.json is written to
 * disk, the shared library is made to read it, and a page built on that library is checked through
 * its rows, buttons and editor. Page replaces the page's actions with recorders, so clicks leave
 * entries in lists instead of starting anything; the test with MainWindow goes through the
 * window's own wiring instead. The library is shared by the whole process, so init() rewrites the
 * file and reloads before a test, and cleanup() waits for a running scan and resets what a test
 * may have switched. Changes are made by click or directly on the library, then compared on the
 * page, in the library and in the file.
 */
#include "support/Files.h"
#include "support/RecordingWorkspace.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"

#include "app/MainWindow.h"
#include "app/ModelWiring.h"
#include "app/ViewTable.h"
#include "platform/Paths.h"
#include "programs/ProgramLibrary.h"
#include "ui/design/DesignButton.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/EmptyStateView.h"
#include "ui/design/Spinner.h"
#include "ui/design/Symbols.h"
#include "ui/design/TextLabel.h"
#include "ui/screens/common/ProgramGlyph.h"
#include "ui/screens/programs/ProgramEditor.h"
#include "ui/screens/programs/ProgramsScreen.h"

#include <QEnterEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimeZone>

using TestSupport::readBytes;
using TestSupport::writeFile;

namespace {

// The data root is dereferenced without a check, so the tests need an environment in which it
// resolves.
QString listPath()
{
    return *Paths::dataRoot() + QStringLiteral("/programs.json");
}

// One line of the list to be stored. An empty `daysSinceUse` means never started; a number is
// counted back from the moment store() runs, so the relative texts stay true on whatever day the
// tests run.
struct Fixture {
    QString name;
    QString path;
    bool discovered;
    std::optional<int> daysSinceUse;
};

// Eight programs as a user's list holds them: found ones and picked ones, two used lately, a host
// path outside the prefix and a path that ends in a backslash.
const QList<Fixture>& eight()
{
    // The count matters: eight is the smallest list that shows the search field, so removing one
    // entry hides it. Tests compare with 8 and 7 and rely on these names and paths, so a new entry
    // means going through them too.
    static const QList<Fixture> list {
        {QStringLiteral("Notepad++"), QStringLiteral("C:\\Program Files\\Notepad++\\notepad++.exe"), true, 1},
        {QStringLiteral("7-Zip File Manager"), QStringLiteral("C:\\Program Files\\7-Zip\\7zFM.exe"), true, 3},
        {QStringLiteral("Bildbetrachter"), QStringLiteral("C:\\Programme\\IrfanView\\i_view64.exe"), false, {}},
        {QStringLiteral("Audacity"), QStringLiteral("C:\\Program Files\\Audacity\\Audacity.exe"), true, {}},
        {QStringLiteral("Winamp"), QStringLiteral("/home/nutzer/Downloads/winamp.exe"), false, {}},
        {QStringLiteral("GIMP 2"), QStringLiteral("C:\\Program Files\\GIMP 2\\bin\\gimp-2.10.exe"), true, {}},
        {QStringLiteral("Paint.NET"), QStringLiteral("C:\\Program Files\\paint.net\\paintdotnet.exe"), false, {}},
        {QStringLiteral("Klassiker"), QStringLiteral("C:\\Spiele\\Alt\\"), true, {}},
    };
    return list;
}

// Reads the file anew at each call, so it shows what the library has written and not what it holds
// in memory. A missing or malformed file gives an empty array, which a size check then reports.
QJsonArray listOnDisk()
{
    return QJsonDocument::fromJson(readBytes(listPath())).array();
}

// Keeps the order of the rows, so comparing the result checks the order as well as the content.
QStringList names(const QList<ProgramRow*>& rows)
{
    QStringList result;
    for (const ProgramRow* row : rows)
        result.append(row->program().name);
    return result;
}

QStringList names(const QList<WindowsProgram>& programs)
{
    QStringList result;
    for (const WindowsProgram& program : programs)
        result.append(program.name);
    return result;
}

// Sends the enter event straight to the widget, so the result does not depend on where the real
// pointer is. sendEvent() returns after delivery, which lets a test check the hover state on the
// next line.
void hover(QWidget* widget)
{
    const QPointF inside(4, 4);
    QEnterEvent enter(inside, widget->mapTo(widget->window(), inside), widget->mapToGlobal(inside));
    QCoreApplication::sendEvent(widget, &enter);
}

void unhover(QWidget* widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

// Searches the whole subtree by object name and returns null when there is no match of that type.
// Names such as "name" occur in rows and in the editor alike, so pass the narrowest parent that
// holds the wanted widget.
template <typename T> T* child(const QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// Separators become a dash, so one list comparison covers texts, order and grouping.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

// Compares the full text, including the ellipsis character, and gives null when no item has it.
// The tests trigger the result directly, so a renamed item has to be renamed there too.
QAction* menuItem(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The page under test with the calls of its actions recorded, shown so hover and visibility are
// real.
struct Page {
    // Whole programs are kept, not just a call name, so a test can tell which one was started.
    QList<WindowsProgram> launched;
    QStringList calls;
    // Declared last and so destroyed first: the page's actions write to the two lists above, which
    // must outlive it.
    std::unique_ptr<ProgramsScreen> screen;

    explicit Page(bool busy = false)
    {
        // The actions capture `this`, so a Page has to stay where it was constructed; moving it
        // would leave them pointing at the old object.
        ProgramsScreen::Actions actions;
        actions.runInstaller = [this] { calls.append(QStringLiteral("runInstaller")); };
        actions.addManually = [this] { calls.append(QStringLiteral("addManually")); };
        actions.launch = [this](const WindowsProgram& program) { launched.append(program); };
        actions.openUninstaller = [this] { calls.append(QStringLiteral("openUninstaller")); };
        actions.openExplorer = [this] { calls.append(QStringLiteral("openExplorer")); };
        screen = std::make_unique<ProgramsScreen>(busy, std::move(actions));
        // Rendered at a fixed size before a test looks at it: isVisible() is true only for a
        // widget whose parents are shown as well.
        TestSupport::render(screen.get(), {760, 640});
    }

    // Looks the row up by the program's present name, so a renamed program is found under its new
    // name only. A row that is still shrinking away is no longer in rows() and gives null.
    ProgramRow* row(const QString& name) const
    {
        for (ProgramRow* row : screen->rows()) {
            if (row->program().name == name)
                return row;
        }
        return nullptr;
    }
    DesignButton* button(const char* name) const { return child<DesignButton>(screen.get(), name); }
    QLineEdit* searchField() const { return child<QLineEdit>(screen.get(), "search"); }
};

} // namespace

// QTest runs the private slots in the order of their declaration, with init() and cleanup() around
// each one, and around each data row where a slot has a `_data` partner.
class TestProgramsScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsTheVisibleProgramsInTheLibrarysOrder();
    void searchFieldFromEightProgramsOn();
    void search_data();
    void search();
    void aSearchStaysInForceWhenTheFieldGoes();
    void subtitleSaysTheFileAndTheLastStart_data();
    void subtitleSaysTheFileAndTheLastStart();
    void removingAFoundProgramOffersToShowItAgain();
    void removingAPickedProgramDeletesIt();
    void hoverShowsEditAndRemoveAndKeepsItsRowAcrossChanges();
    void withMotionARemovedRowShrinksAwayInItsPlace();
    void contextMenuOffersTheSameAndCopiesThePath();
    void busyDisablesStartsAndToolsOnly();
    void emptyListOffersInstallingAndPicking();
    void toolsCallTheWindowsActions();
    void rescanShowsItsProgressAndCannotBePressedMeanwhile();
    void editorSavesThroughTheLibrary();
    void cancelledEditChangesNothing();
    void theWindowsPageFollowsItsBusyKeyAndStartsThroughTheRunner();
    void screenshots();

private:
    ProgramLibrary& library() { return ProgramLibrary::shared(); }
    // Writes `programs` as programs.json and lets the library read it as a new process would.
    void store(const QList<Fixture>& programs);
};

// A failed comparison in here only leaves this function; the calling test runs on with the failure
// recorded.
void TestProgramsScreen::store(const QList<Fixture>& programs)
{
    QJsonArray array;
    const QDateTime now = QDateTime::currentDateTime();
    for (const Fixture& fixture : programs) {
        WindowsProgram program = WindowsProgram::make(fixture.name, fixture.path, fixture.discovered);
        // The same moment for all of them, so the date of adding cannot decide their order.
        program.addedAt = QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9), QTimeZone::utc());
        // With 1 the program was last used exactly a day before `now` and reads "gestern"; without
        // a number the field is left as make() set it, and the row shows no last start.
        if (fixture.daysSinceUse)
            program.lastUsedAt = now.addDays(-*fixture.daysSinceUse);
        array.append(program.toJson());
    }
    writeFile(listPath(), QJsonDocument(array).toJson());
    // The library still holds the list of the test before. Without the reload it would go on
    // working with that and the new file would have no effect.
    library().reloadForTesting();
    QCOMPARE(library().programs().size(), programs.size());
}

// The folder is emptied before store() writes to it; in the other order the new list would be
// deleted again.
void TestProgramsScreen::init()
{
    DesignSystem::setForcedScheme(Scheme::light);
    QDir(*Paths::dataRoot()).removeRecursively();
    store(eight());
}

// Runs after a failed test too, so one that stopped with motion switched on does not pass that on
// to the next.
void TestProgramsScreen::cleanup()
{
    ReduceMotion::setForTesting(true);
    DesignSystem::setForcedScheme(std::nullopt);
    // A scan works on the shared library, so it has to end here; otherwise its results could turn
    // up in the next test's list.
    QTRY_VERIFY(!library().isScanning());
    ModelWiring::resetForTesting();
}

void TestProgramsScreen::listsTheVisibleProgramsInTheLibrarysOrder()
{
    Page page;
    // This comparison alone would accept a wrong order in the library, since both sides would show
    // it. The next one therefore names the first three outright.
    QCOMPARE(names(page.screen->rows()), names(library().visible()));
    // Used one day ago, used three days ago, then a program never used. Audacity is fourth in the
    // stored list but comes before Bildbetrachter, so the file's order is not what counts.
    QCOMPARE(names(page.screen->rows()).mid(0, 3),
        (QStringList {QStringLiteral("Notepad++"), QStringLiteral("7-Zip File Manager"), QStringLiteral("Audacity")}));
    QVERIFY(!child<EmptyStateView>(page.screen.get(), "emptyState")->isVisible());
    // Every row shows its glyph at 32 and its path as tooltip.
    ProgramRow* row = page.row(QStringLiteral("Winamp"));
    QCOMPARE(row->findChild<ProgramGlyph*>()->tileSize(), 32.0);
    QCOMPARE(row->toolTip(), QStringLiteral("/home/nutzer/Downloads/winamp.exe"));
}

void TestProgramsScreen::searchFieldFromEightProgramsOn()
{
    Page page;
    QVERIFY(page.searchField()->isVisible());
    QCOMPARE(page.searchField()->placeholderText(), QStringLiteral("Suchen"));
    QCOMPARE(page.searchField()->maximumWidth(), 260);
    // Seven left: no field.
    library().remove(*std::find_if(library().programs().cbegin(), library().programs().cend(),
        [](const WindowsProgram& p) { return p.name == QStringLiteral("Paint.NET"); }));
    QCOMPARE(library().visible().size(), 7);
    QVERIFY(!page.searchField()->isVisible());
}

// The rows spell out what a search looks at: the program's name and the short form of its path,
// which is the piece after the last folder or, for a host path, the whole of it. Letter case does
// not matter.
void TestProgramsScreen::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("by name, any case") << QStringLiteral("AUDA") << QStringList {QStringLiteral("Audacity")};
    QTest::newRow("only the file name holds it, any case")
        << QStringLiteral("I_VIEW") << QStringList {QStringLiteral("Bildbetrachter")};
    QTest::newRow("a host path names itself whole")
        << QStringLiteral("downloads") << QStringList {QStringLiteral("Winamp")};
    QTest::newRow("a path ending in a backslash names its last folder")
        << QStringLiteral("ALT") << QStringList {QStringLiteral("Klassiker")};
    // Five of the stored paths contain this text, but only in their folders, so none may appear.
    QTest::newRow("not in the folders before the file name") << QStringLiteral("program files") << QStringList {};
    QTest::newRow("a trailing blank must match too")
        << QStringLiteral("gimp ") << QStringList {QStringLiteral("GIMP 2")};
    QTest::newRow("nothing matches: empty card") << QStringLiteral("zzz") << QStringList {};
}

// The text is typed key by key, so the list is filtered for every prefix on the way; the checks
// look at the final state.
void TestProgramsScreen::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    Page page;
    page.searchField()->setFocus();
    QTest::keyClicks(page.searchField(), text);
    QCOMPARE(page.screen->search(), text);
    QCOMPARE(names(page.screen->rows()), shown);
    // filtered() and the row widgets are compared separately, since a correct filter does not help
    // if the rows were not updated after it.
    QCOMPARE(names(page.screen->filtered()), shown);
    // No match keeps the card, without a message of its own.
    QVERIFY(child<QWidget>(page.screen.get(), "programList")->isVisible());
    QVERIFY(!child<EmptyStateView>(page.screen.get(), "emptyState")->isVisible());
    // Clearing the search shows everything again.
    page.screen->setSearch(QString());
    QCOMPARE(page.searchField()->text(), QString());
    QCOMPARE(page.screen->rows().size(), 8);
}

// With the field hidden the user cannot see the search text, yet the list must stay filtered by it
// instead of jumping back to the full list.
void TestProgramsScreen::aSearchStaysInForceWhenTheFieldGoes()
{
    Page page;
    QTest::keyClicks(page.searchField(), QStringLiteral("a"));
    const QStringList before = names(page.screen->rows());
    QVERIFY(before.contains(QStringLiteral("Paint.NET")));
    // Only GIMP 2 has no "a" in its name or file name, so seven of eight are shown. Were all eight
    // shown, the final comparison would also pass with a search that had been dropped.
    QVERIFY(before.size() < 8);
    library().remove(page.row(QStringLiteral("Paint.NET"))->program());
    QVERIFY(!page.searchField()->isVisible());
    QCOMPARE(page.screen->search(), QStringLiteral("a"));
    // Seven matches less the removed one: six rows are expected, in unchanged order, and GIMP 2
    // stays out.
    QStringList expected = before;
    expected.removeOne(QStringLiteral("Paint.NET"));
    QCOMPARE(names(page.screen->rows()), expected);
}

// The subtitle joins the short path and the last start with a middle dot; without a last start the
// dot goes as well. "C:\Spiele\Alt\" has nothing after its final backslash, so the piece before it
// is used, while a path without backslashes is kept whole.
void TestProgramsScreen::subtitleSaysTheFileAndTheLastStart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("used yesterday") << QStringLiteral("Notepad++") << QStringLiteral("notepad++.exe · zuletzt gestern");
    QTest::newRow("used three days ago") << QStringLiteral("7-Zip File Manager")
                                         << QStringLiteral("7zFM.exe · zuletzt vor 3 Tagen");
    QTest::newRow("never started: the file name only") << QStringLiteral("Audacity") << QStringLiteral("Audacity.exe");
    QTest::newRow("trailing backslash: the last piece") << QStringLiteral("Klassiker") << QStringLiteral("Alt");
    QTest::newRow("host path: the whole path")
        << QStringLiteral("Winamp") << QStringLiteral("/home/nutzer/Downloads/winamp.exe");
}

void TestProgramsScreen::subtitleSaysTheFileAndTheLastStart()
{
    QFETCH(QString, name);
    QFETCH(QString, subtitle);
    Page page;
    ProgramRow* row = page.row(name);
    // Stops here if no row has the name, before the pointer is used below.
    QVERIFY(row);
    QCOMPARE(child<TextLabel>(row, "name")->text(), name);
    QCOMPARE(child<TextLabel>(row, "subtitle")->text(), subtitle);
}

// A program found by a scan is only marked as hidden, since deleting its entry would let the next
// scan list it as new. The page then offers the way back with the number of hidden ones.
void TestProgramsScreen::removingAFoundProgramOffersToShowItAgain()
{
    Page page;
    DesignButton* unhide = page.button("unhide");
    QVERIFY(!unhide->isVisible());

    ProgramRow* row = page.row(QStringLiteral("Audacity"));
    // The button is visible only while its row is hovered, so the pointer has to enter first, as
    // it does for a user.
    hover(row);
    QTest::mouseClick(child<QAbstractButton>(row, "remove"), Qt::LeftButton);
    QVERIFY(!names(page.screen->rows()).contains(QStringLiteral("Audacity")));
    QVERIFY(unhide->isVisible());
    QCOMPARE(unhide->text(), QStringLiteral("1 ausgeblendet einblenden"));
    // Kept in the file as hidden, so a scan does not bring it back.
    const QJsonArray disk = listOnDisk();
    // Still eight entries: the row has gone from the page, not from the file.
    QCOMPARE(disk.size(), 8);
    QVERIFY(std::any_of(disk.begin(), disk.end(), [](const QJsonValue& v) {
        return v[QStringLiteral("name")].toString() == QStringLiteral("Audacity")
            && v[QStringLiteral("hidden")].toBool();
    }));

    QTest::mouseClick(unhide, Qt::LeftButton);
    QVERIFY(names(page.screen->rows()).contains(QStringLiteral("Audacity")));
    QCOMPARE(page.screen->rows().size(), 8);
    QVERIFY(!unhide->isVisible());
    QCOMPARE(library().hiddenCount(), 0);
}

// The counterpart for a program entered by hand: no scan put it there, so nothing has to be
// remembered. The file shrinks to seven entries and no offer to show it again appears.
void TestProgramsScreen::removingAPickedProgramDeletesIt()
{
    Page page;
    ProgramRow* row = page.row(QStringLiteral("Bildbetrachter"));
    hover(row);
    QTest::mouseClick(child<QAbstractButton>(row, "remove"), Qt::LeftButton);
    QCOMPARE(page.screen->rows().size(), 7);
    QVERIFY(!page.button("unhide")->isVisible());
    QCOMPARE(library().hiddenCount(), 0);
    QCOMPARE(listOnDisk().size(), 7);
}

void TestProgramsScreen::hoverShowsEditAndRemoveAndKeepsItsRowAcrossChanges()
{
    Page page;
    ProgramRow* row = page.row(QStringLiteral("GIMP 2"));
    auto* edit = child<DesignButton>(row, "edit");
    auto* remove = child<DesignButton>(row, "remove");
    QVERIFY(!edit->isVisible() && !remove->isVisible());
    hover(row);
    QVERIFY(row->isHovering());
    QVERIFY(edit->isVisible() && remove->isVisible());
    QCOMPARE(edit->text(), QStringLiteral("Bearbeiten"));
    QCOMPARE(remove->text(), QStringLiteral("Entfernen"));

    // Another program's start reorders the list; this row stays the same widget, still hovered.
    const WindowsProgram paint = page.row(QStringLiteral("Paint.NET"))->program();
    // Paint.NET had no last start. Marked as used now, it is more recent than Notepad++ from
    // yesterday and so moves to the top.
    library().markUsed(paint);
    QCOMPARE(page.screen->rows().first()->program().name, QStringLiteral("Paint.NET"));
    // Compares the pointers. A page that rebuilt its rows on each change would show the same texts
    // but lose the hover state and with it the buttons under the pointer.
    QCOMPARE(page.row(QStringLiteral("GIMP 2")), row);
    QVERIFY(row->isHovering() && edit->isVisible());
    QCOMPARE(child<TextLabel>(page.screen->rows().first(), "subtitle")->text(),
        QStringLiteral("paintdotnet.exe · zuletzt jetzt"));

    unhover(row);
    QVERIFY(!row->isHovering());
    QVERIFY(!edit->isVisible() && !remove->isVisible());
}

void TestProgramsScreen::withMotionARemovedRowShrinksAwayInItsPlace()
{
    // Before the page is built, so that everything it does runs with animation; the other tests
    // have changes take effect without it.
    ReduceMotion::setForTesting(false);
    Page page;
    ProgramRow* leaving = page.row(QStringLiteral("Bildbetrachter"));
    // The wrapper around the row. Its height is what the animation changes, so the full value has
    // to be taken before the removal.
    QWidget* entry = leaving->parentWidget();
    const int fullHeight = entry->height();
    // Positions within the card: the search field above it goes with the eighth program.
    auto* card = child<QWidget>(page.screen.get(), "programList");
    const auto top = [&](const QString& name) { return page.row(name)->mapTo(card, QPoint()).y(); };
    // GIMP 2 stands below the leaving row, so it moves up by exactly one wrapper height. With a
    // height of 50 and a start at 200, it must stay below 150 while the row shrinks and end at
    // 150.
    const int below = top(QStringLiteral("GIMP 2"));
    library().remove(leaving->program());

    // Gone from the list at once, but it shrinks where it stood before it goes.
    QCOMPARE(page.screen->rows().size(), 7);
    QVERIFY(!names(page.screen->rows()).contains(QStringLiteral("Bildbetrachter")));
    // The widget still exists while it shrinks, so it is disabled to keep clicks from reaching a
    // program that is no longer listed.
    QVERIFY(!leaving->isEnabled());
    QCoreApplication::processEvents();
    QVERIFY(entry->isVisible());
    QVERIFY(top(QStringLiteral("GIMP 2")) > below - fullHeight);
    // rows() dropped the row at once and cannot show when the widget goes. Counting the child
    // widgets can: eight while it shrinks, seven once it is deleted. From here on `leaving` and
    // `entry` must not be used.
    QTRY_VERIFY(page.screen->findChildren<ProgramRow*>().size() == 7);
    QCOMPARE(top(QStringLiteral("GIMP 2")), below - fullHeight);

    // Shown again: a new row grows in at its place in the order.
    library().unhideAll();
    QCOMPARE(library().hiddenCount(), 0);
    // A picked program is deleted on removal and unhiding cannot bring it back, so it is added
    // afresh. Index 3 is its old place, behind the two used programs and Audacity.
    library().add(WindowsProgram::make(QStringLiteral("Bildbetrachter"), QStringLiteral("C:\\bb.exe"), false));
    QCOMPARE(names(page.screen->rows()).at(3), QStringLiteral("Bildbetrachter"));
    // The wrapper grows over time, so the test waits for the full height instead of comparing at
    // once.
    QTRY_COMPARE(page.row(QStringLiteral("Bildbetrachter"))->parentWidget()->height(), fullHeight);
    ReduceMotion::setForTesting(true);
}

void TestProgramsScreen::contextMenuOffersTheSameAndCopiesThePath()
{
    // Created before the page, so it is in place when the menu copies the path and outlives the
    // page that uses it.
    TestSupport::RecordingWorkspace workspace;
    Page page;
    ProgramRow* row = page.row(QStringLiteral("GIMP 2"));
    // The caller owns the menu: the test deletes it at the end, after the last item was triggered.
    QMenu* menu = row->contextMenu();
    QCOMPARE(menuTexts(menu),
        (QStringList {QStringLiteral("Öffnen"), QStringLiteral("Bearbeiten…"), QStringLiteral("—"),
            QStringLiteral("Pfad kopieren"), QStringLiteral("Entfernen")}));

    menuItem(menu, QStringLiteral("Pfad kopieren"))->trigger();
    QCOMPARE(workspace.clipboard, QStringList {QStringLiteral("C:\\Program Files\\GIMP 2\\bin\\gimp-2.10.exe")});
    menuItem(menu, QStringLiteral("Öffnen"))->trigger();
    QCOMPARE(names(page.launched), QStringList {QStringLiteral("GIMP 2")});
    menuItem(menu, QStringLiteral("Bearbeiten…"))->trigger();
    QVERIFY(page.screen->editing());
    QCOMPARE(page.screen->editing()->name, QStringLiteral("GIMP 2"));
    // Closes the editor opened by the item before, so that the removal below acts on the row
    // alone.
    page.screen->setEditing(std::nullopt);
    menuItem(menu, QStringLiteral("Entfernen"))->trigger();
    // GIMP 2 was found by a scan, so the menu's removal hides it, just as the row's button does.
    QCOMPARE(library().hiddenCount(), 1);
    delete menu;
}

// Busy blocks what would start something in Windows. Editing and removing only change the list, so
// they stay available.
void TestProgramsScreen::busyDisablesStartsAndToolsOnly()
{
    Page page(true);
    QVERIFY(page.screen->isBusy());
    for (ProgramRow* row : page.screen->rows())
        QVERIFY(!child<QAbstractButton>(row, "open")->isEnabled());
    // The tool's name is passed as the message, since a failure inside the loop would not say
    // which button it was.
    for (const char* tool : {"uninstaller", "explorer", "addFile"})
        QVERIFY2(!page.button(tool)->isEnabled(), tool);
    ProgramRow* row = page.row(QStringLiteral("Notepad++"));
    hover(row);
    QVERIFY(child<QAbstractButton>(row, "edit")->isEnabled());
    QVERIFY(child<QAbstractButton>(row, "remove")->isEnabled());
    QMenu* menu = row->contextMenu();
    // This covers the item for opening as well: it stays enabled in the menu while the button for
    // the same thing in the row is disabled.
    for (QAction* action : menu->actions())
        QVERIFY(action->isEnabled());
    delete menu;
    QTest::mouseClick(child<QAbstractButton>(row, "open"), Qt::LeftButton);
    QVERIFY(page.launched.isEmpty());

    // The window's action ends: everything is enabled again, new rows included.
    page.screen->setBusy(false);
    for (ProgramRow* shown : page.screen->rows())
        QVERIFY(child<QAbstractButton>(shown, "open")->isEnabled());
    for (const char* tool : {"uninstaller", "explorer", "addFile"})
        QVERIFY2(page.button(tool)->isEnabled(), tool);
    // The state has to reach rows in two ways: setBusy() passes it to those that exist, and a row
    // created while the page is busy must take it over at once.
    page.screen->setBusy(true);
    library().add(WindowsProgram::make(QStringLiteral("Neu"), QStringLiteral("C:\\neu.exe"), false));
    QVERIFY(!child<QAbstractButton>(page.row(QStringLiteral("Neu")), "open")->isEnabled());
}

void TestProgramsScreen::emptyListOffersInstallingAndPicking()
{
    // Replaces the eight programs from init() before the page is built, so the page starts out
    // empty instead of becoming so.
    store({});
    Page page;
    auto* empty = child<EmptyStateView>(page.screen.get(), "emptyState");
    QVERIFY(empty->isVisible());
    QVERIFY(!child<QWidget>(page.screen.get(), "programList")->isVisible());
    QCOMPARE(empty->titleLabel()->text(), QStringLiteral("Noch keine Programme"));
    QCOMPARE(empty->messageLabel()->text(), QStringLiteral("Installiere ein Programm – es erscheint danach hier."));
    QCOMPARE(empty->symbolView()->symbolName(), QStringLiteral("square.dashed"));
    auto* install = page.button("emptyInstall");
    auto* add = page.button("emptyAdd");
    QCOMPARE(install->text(), QStringLiteral("Installieren…"));
    QCOMPARE(install->style(), DesignButton::Style::borderedProminent);
    QCOMPARE(add->text(), QStringLiteral("Programmdatei eintragen…"));
    QTest::mouseClick(install, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    // Comparing the whole list shows that each click made one call, in this order, and nothing
    // more.
    QCOMPARE(page.calls, (QStringList {QStringLiteral("runInstaller"), QStringLiteral("addManually")}));

    page.screen->setBusy(true);
    QVERIFY(!install->isEnabled() && !add->isEnabled());

    // A program arrives: the list replaces the empty page.
    library().add(WindowsProgram::make(QStringLiteral("Neu"), QStringLiteral("C:\\neu.exe"), false));
    QVERIFY(!empty->isVisible());
    QCOMPARE(names(page.screen->rows()), QStringList {QStringLiteral("Neu")});
    // One program is far below the eight from which the field appears.
    QVERIFY(!page.searchField()->isVisible());
}

void TestProgramsScreen::toolsCallTheWindowsActions()
{
    Page page;
    const struct {
        const char* name;
        const char* title;
        const char* symbol;
        const char* tooltip;
        const char* call;
    } tools[] = {
        {"uninstaller", "Software-Verwaltung", "trash", "Programme in Windows sauber deinstallieren",
            "openUninstaller"},
        {"explorer", "Laufwerk C:", "folder", "Laufwerk C: im Windows-Explorer öffnen", "openExplorer"},
        {"addFile", "Datei eintragen", "doc.badge.plus", "Eine .exe ohne Installation hinzufügen", "addManually"},
    };
    // After each click the latest call must be the tool's own, and the size check at the end
    // allows one call per click. Adding a file here calls the same action as the button on the
    // empty page.
    for (const auto& tool : tools) {
        DesignButton* button = page.button(tool.name);
        QCOMPARE(button->text(), QString::fromUtf8(tool.title));
        QCOMPARE(button->symbol(), QString::fromUtf8(tool.symbol));
        QCOMPARE(button->toolTip(), QString::fromUtf8(tool.tooltip));
        QCOMPARE(button->style(), DesignButton::Style::borderless);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(page.calls.constLast(), QString::fromUtf8(tool.call));
    }
    QCOMPARE(page.calls.size(), 3);
}

void TestProgramsScreen::rescanShowsItsProgressAndCannotBePressedMeanwhile()
{
    Page page;
    DesignButton* rescan = page.button("rescan");
    auto* spinner = page.screen->findChild<Spinner*>();
    QCOMPARE(rescan->text(), QStringLiteral("Neu durchsuchen"));
    QVERIFY(!spinner->isVisible());

    // What the page shows at the moment the scan starts (it may end before control returns).
    std::optional<QString> textWhileScanning;
    bool enabledWhileScanning = true;
    bool spinnerWhileScanning = false;
    // Qt calls slots in the order they were connected. The page was built first, so what it does
    // on this signal in connections of its own is done by the time the state is read here.
    const QMetaObject::Connection watch = connect(&library(), &ProgramLibrary::isScanningChanged, this, [&] {
        if (!library().isScanning())
            return;
        textWhileScanning = rescan->text();
        enabledWhileScanning = rescan->isEnabled();
        spinnerWhileScanning = spinner->isVisible();
        // A press meanwhile starts nothing.
        QTest::mouseClick(rescan, Qt::LeftButton);
    });
    // Counts the changes: one to scanning and one back. Had the press inside the handler started
    // another scan, there would be more than two.
    QSignalSpy scans(&library(), &ProgramLibrary::isScanningChanged);
    QTest::mouseClick(rescan, Qt::LeftButton);
    QTRY_VERIFY(!library().isScanning());
    // The handler refers to local variables while the library outlives this function, so a later
    // scan must not call it.
    disconnect(watch);
    QCOMPARE(scans.size(), 2);
    QCOMPARE(textWhileScanning, std::optional(QStringLiteral("Suche…")));
    QVERIFY(!enabledWhileScanning);
    QVERIFY(spinnerWhileScanning);
    QCOMPARE(rescan->text(), QStringLiteral("Neu durchsuchen"));
    QVERIFY(rescan->isEnabled());
    QVERIFY(!spinner->isVisible());
}

void TestProgramsScreen::editorSavesThroughTheLibrary()
{
    Page page;
    ProgramRow* row = page.row(QStringLiteral("Notepad++"));
    WindowsProgram before = row->program();
    // Gives the program a working folder before the editor opens, so there is something for the
    // edit to clear.
    before.workingDirectory = QStringLiteral("C:\\Program Files\\Notepad++");
    library().update(before);
    hover(row);
    QTest::mouseClick(child<QAbstractButton>(row, "edit"), Qt::LeftButton);
    ProgramEditor* editor = page.screen->editor();
    QVERIFY(editor);
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->windowModality(), Qt::WindowModal);
    // Compares the complete program, so the editor is known to have opened with the updated
    // version and not with the one from before the folder was set.
    QCOMPARE(page.screen->editing(), std::optional(before));

    auto* name = child<QLineEdit>(editor, "name");
    name->selectAll();
    // The blanks around the name are there to be cut off: "  Foo  " must be stored as "Foo".
    QTest::keyClicks(name, QStringLiteral("  Foo  "));
    auto* folder = child<QLineEdit>(editor, "workingDirectory");
    QCOMPARE(folder->text(), QStringLiteral("C:\\Program Files\\Notepad++"));
    folder->selectAll();
    // Emptying the field must lead to no folder at all, not to a folder with an empty name; the
    // check after saving and the one on the file both depend on it.
    QTest::keyClick(folder, Qt::Key_Backspace);
    QTest::mouseClick(child<QAbstractButton>(editor, "save"), Qt::LeftButton);

    // Editing ends at once with the click, but the editor widget goes later, so its end is waited
    // for.
    QVERIFY(!page.screen->editing());
    QTRY_VERIFY(!page.screen->editor());
    // Found by id, because the name is just what the edit changed.
    const WindowsProgram after = *std::find_if(library().programs().cbegin(), library().programs().cend(),
        [&before](const WindowsProgram& p) { return p.id == before.id; });
    QCOMPARE(after.name, QStringLiteral("Foo"));
    QVERIFY(!after.workingDirectory);
    QCOMPARE(after.windowsPath, before.windowsPath);
    // An edit does not count as a use, so the last start keeps its date and the program its place.
    QCOMPARE(after.lastUsedAt, before.lastUsedAt);
    QCOMPARE(child<TextLabel>(row, "name")->text(), QStringLiteral("Foo"));
    // The glyph takes the program's name too and has to follow a rename like the label does.
    QCOMPARE(row->findChild<ProgramGlyph*>()->name(), QStringLiteral("Foo"));
    // On disk: the trimmed name and no working folder key at all.
    const QJsonArray disk = listOnDisk();
    const auto stored = std::find_if(disk.begin(), disk.end(),
        [](const QJsonValue& v) { return v[QStringLiteral("name")].toString() == QStringLiteral("Foo"); });
    QVERIFY(stored != disk.end());
    QVERIFY(!stored->toObject().contains(QStringLiteral("workingDirectory")));
}

void TestProgramsScreen::cancelledEditChangesNothing()
{
    Page page;
    const QList<WindowsProgram> before = library().programs();
    // The raw bytes, so even a rewrite of the same programs in another form would be noticed.
    const QByteArray disk = readBytes(listPath());
    page.screen->setEditing(page.row(QStringLiteral("Audacity"))->program());
    ProgramEditor* first = page.screen->editor();
    // Another program's editor replaces the open one.
    page.screen->setEditing(page.row(QStringLiteral("Winamp"))->program());
    // `first` is only compared as a pointer; it must not be used once another editor has taken its
    // place.
    QVERIFY(page.screen->editor() != first);
    QCOMPARE(page.screen->editing()->name, QStringLiteral("Winamp"));
    ProgramEditor* editor = page.screen->editor();
    auto* name = child<QLineEdit>(editor, "name");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Anders"));
    QTest::mouseClick(child<QAbstractButton>(editor, "cancel"), Qt::LeftButton);
    QVERIFY(!page.screen->editing());
    QCOMPARE(library().programs(), before);
    QCOMPARE(readBytes(listPath()), disk);
    QCOMPARE(child<TextLabel>(page.row(QStringLiteral("Winamp")), "name")->text(), QStringLiteral("Winamp"));

    // An edit saved for a program that left the list meanwhile changes nothing.
    page.screen->setEditing(page.row(QStringLiteral("Bildbetrachter"))->program());
    editor = page.screen->editor();
    // The editor stays open with its program gone, so the edit can still be finished below.
    library().remove(*page.screen->editing());
    name = child<QLineEdit>(editor, "name");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Wieder da"));
    QTest::keyClick(name, Qt::Key_Return);
    // Eight less the removed one. A save that added its program again when it found none would
    // make it eight.
    QCOMPARE(library().programs().size(), 7);
    QVERIFY(!names(library().programs()).contains(QStringLiteral("Wieder da")));
}

void TestProgramsScreen::theWindowsPageFollowsItsBusyKeyAndStartsThroughTheRunner()
{
    MainWindow window;
    const ViewTable::MakePage make = ViewTable::shared().pages.value(Screen::programs);
    // A screen without an entry in the table gives an empty function, and calling that would
    // throw.
    QVERIFY(make);
    // The page alone on screen; the window stays hidden, so its start-up task does not run.
    std::unique_ptr<QWidget> built(make(window));
    auto* page = qobject_cast<ProgramsScreen*>(built.get());
    QVERIFY(page);
    TestSupport::render(page, {760, 640});
    QVERIFY(!page->isBusy());

    // Without an engine the start fails in the prefix preparation (a confirmed start is shown
    // with Debian's Wine in the main window's Wine test); while it runs, the page is busy.
    ProgramRow* row = page->rows().constLast();
    // Copied before the click, since the row's place and content may change while the start runs.
    const WindowsProgram program = row->program();
    QTest::mouseClick(child<QAbstractButton>(row, "open"), Qt::LeftButton);
    // Checked directly after the click: the window must be busy before control returns, or a
    // second click could start another program.
    QVERIFY(window.busy().has_value());
    QVERIFY(page->isBusy());
    QVERIFY(!child<QAbstractButton>(row, "open")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 60000);
    QVERIFY(child<QAbstractButton>(page->rows().constLast(), "open")->isEnabled());

    // A confirmed start counts as a use: the program moves to the top, said as just now.
    library().markUsed(program);
    QTRY_COMPARE(page->rows().first()->program().id, program.id);
    QVERIFY(child<TextLabel>(page->rows().first(), "subtitle")->text().endsWith(QStringLiteral(" · zuletzt jetzt")));
}

void TestProgramsScreen::screenshots()
{
    // The list, with one row hovered.
    const auto list = TestSupport::saveScreenshots(QStringLiteral("ProgramsScreen"),
        [] {
            // The actions are left empty, so this page is only for looking at; nothing on it may
            // be clicked.
            auto* page = new ProgramsScreen(false, {});
            page->setAutoFillBackground(true);
            page->setContentsMargins(26, 26, 26, 26);
            TestSupport::render(page, {760, 700});
            // The page has to be rendered first, since the hover position is mapped through its
            // window. Index 2 is Audacity, the third row.
            hover(page->rows().at(2));
            return page;
        },
        {760, 700});
    // Two identical pictures would mean that the two renderings of the page did not differ as they
    // should.
    QVERIFY(list.first != list.second);

    // Hidden programs and a search.
    library().remove(*std::find_if(library().programs().cbegin(), library().programs().cend(),
        [](const WindowsProgram& p) { return p.name == QStringLiteral("Audacity"); }));
    TestSupport::saveScreenshots(QStringLiteral("ProgramsScreen-search"),
        [] {
            // Built as busy, so the picture also shows the disabled buttons.
            auto* page = new ProgramsScreen(true, {});
            page->setAutoFillBackground(true);
            page->setContentsMargins(26, 26, 26, 26);
            // Of the seven visible programs five have a "p" in the name or file name;
            // Bildbetrachter and Klassiker drop out.
            page->setSearch(QStringLiteral("p"));
            return page;
        },
        {760, 460});

    // Only now, because the two pictures before need the filled list.
    store({});
    const auto empty = TestSupport::saveScreenshots(QStringLiteral("ProgramsScreen-empty"),
        [] {
            auto* page = new ProgramsScreen(false, {});
            page->setAutoFillBackground(true);
            page->setContentsMargins(26, 26, 26, 26);
            return page;
        },
        {760, 360});
    QVERIFY(!empty.first.isNull());
}

// The class with Q_OBJECT is defined in this source file, so the moc output is included below;
// without it the meta-object would be missing at link time.
QUILLFERN_TEST_MAIN(TestProgramsScreen)
#include "TestProgramsScreen.moc"
