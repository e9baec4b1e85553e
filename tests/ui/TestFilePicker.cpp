/*
 * Checks the file picker through the QFileDialog it opens: the entries listed, the paths that
 * reach the callback, and the window it belongs to. init() fills the downloads folder with test
 * files, and a test then calls FilePicker::choose(), which returns while the dialog is still open,
 * so the test can find the dialog and operate it. listed() reads the names from the dialog's list
 * view, and openPicker() finds a dialog that has no parent window. cleanup() closes a picker left
 * open and flushes pending deletions, so the next test does not find an old one.
 */
#include "ui/screens/shell/FilePicker.h"

#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/TestMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QSortFilterProxyModel>
#include <QStandardPaths>

namespace {

// The file names the open picker lists in its folder.
QStringList listed(QFileDialog* dialog)
{
    QStringList names;
    // This is the object name inside Qt's own dialog. A native dialog has no such child, and the
    // result would be an empty list.
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!view)
        return names;
    // The folder is read in the background, so an early call may return too few names; the listing
    // test polls for that reason.
    QAbstractItemModel* model = view->model();
    // Rows are counted below the view's root, which is the folder on display; an invalid index
    // would give the model's top level instead.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row)
        names << model->index(row, 0, root).data().toString();
    // Plain string order puts capitals first: SETUP.EXE comes before setup.exe, as the expected
    // list has it.
    names.sort();
    return names;
}

// Skips hidden dialogs, because a rejected one may still exist until its deferred deletion is
// processed.
QFileDialog* openPicker()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

// The one file picker: what it lists, what it hands on, and how it is shown.
class TestFilePicker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsEverySpellingOfTheExtensions();
    void handsOnOnlyFilesWithAnAllowedExtension_data();
    void handsOnOnlyFilesWithAnAllowedExtension();
    void cancellingCallsNothing();
    void opensAsASheetOfItsWindowOrApplicationModal();

private:
    QString m_downloads;
};

void TestFilePicker::init()
{
    // Done before the path is asked for, so that m_downloads is read with the private home in
    // place.
    TestSupport::PrivateHome::reset();
    m_downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // The listing test expects both setup.exe and SETUP.EXE, so the file system must tell upper
    // and lower case apart.
    for (const char* name : {"setup.exe", "SETUP.EXE", "Patch.Msi", "liesmich.txt", "archiv.exe.zip"})
        TestSupport::writeFile(m_downloads + QLatin1Char('/') + QLatin1String(name), "MZ");
    QDir().mkpath(m_downloads + QStringLiteral("/Ordner"));
}

void TestFilePicker::cleanup()
{
    if (QFileDialog* dialog = openPicker())
        dialog->reject();
    // Runs pending deleteLater() calls at once, since no event loop gets a turn between tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFilePicker::listsEverySpellingOfTheExtensions()
{
    QWidget window;
    window.show();
    FilePicker::choose(&window, QStringLiteral("Installationsprogramm auswählen"),
        {QStringLiteral("exe"), QStringLiteral("msi")}, [](QString) {});
    QFileDialog* dialog = window.findChild<QFileDialog*>();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Installationsprogramm auswählen"));
    QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Auswählen"));
    // Canonical paths, so a symbolic link on the way to the folder does not make equal folders
    // look different.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(m_downloads).canonicalPath());
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    // Folders are listed to move through; of the files only those with the extensions.
    QTRY_COMPARE(listed(dialog), (QStringList {"Ordner", "Patch.Msi", "SETUP.EXE", "setup.exe"}));
}

void TestFilePicker::handsOnOnlyFilesWithAnAllowedExtension_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("handed");
    QTest::newRow("setup.exe") << QStringLiteral("setup.exe") << true;
    QTest::newRow("an upper-case extension: SETUP.EXE") << QStringLiteral("SETUP.EXE") << true;
    QTest::newRow("mixed case: Patch.Msi") << QStringLiteral("Patch.Msi") << true;
    QTest::newRow("a text file is refused") << QStringLiteral("liesmich.txt") << false;
    QTest::newRow("only the last extension counts") << QStringLiteral("archiv.exe.zip") << false;
}

void TestFilePicker::handsOnOnlyFilesWithAnAllowedExtension()
{
    QFETCH(QString, file);
    QFETCH(bool, handed);
    QWidget window;
    window.show();
    // A list, so a callback that runs twice would fail the comparison as well.
    QStringList chosen;
    FilePicker::choose(&window, QStringLiteral("Installationsprogramm auswählen"),
        {QStringLiteral("exe"), QStringLiteral("msi")}, [&](QString path) { chosen << path; });
    QFileDialog* dialog = window.findChild<QFileDialog*>();
    QVERIFY(dialog);
    // Selecting by path also works for files the list filters out, which lets the refused rows
    // reach the extension check.
    dialog->selectFile(m_downloads + QLatin1Char('/') + file);
    // QFileDialog::accept() is protected, so it is invoked by name. The call runs synchronously,
    // and the callback is expected to have run when it returns.
    QMetaObject::invokeMethod(dialog, "accept");
    QCOMPARE(chosen, handed ? QStringList {m_downloads + QLatin1Char('/') + file} : QStringList {});
}

void TestFilePicker::cancellingCallsNothing()
{
    QWidget window;
    window.show();
    int calls = 0;
    FilePicker::choose(&window, QStringLiteral("Game Porting Toolkit (DMG) auswählen"), {QStringLiteral("dmg")},
        [&](QString) { ++calls; });
    QFileDialog* dialog = window.findChild<QFileDialog*>();
    dialog->selectFile(m_downloads + QStringLiteral("/setup.exe"));
    dialog->reject();
    QCOMPARE(calls, 0);
    // The picker goes away with its choice.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window.findChild<QFileDialog*>());
}

void TestFilePicker::opensAsASheetOfItsWindowOrApplicationModal()
{
    QWidget window;
    // A nested widget is passed, but the picker must attach to the window around it.
    auto* inner = new QWidget(&window);
    window.show();
    FilePicker::choose(inner, QStringLiteral("Programmdatei auswählen"), {QStringLiteral("exe")}, [](QString) {});
    QFileDialog* sheet = window.findChild<QFileDialog*>();
    QVERIFY(sheet);
    QCOMPARE(sheet->parentWidget(), &window);
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    // Closed first, so that openPicker() below cannot return this sheet.
    sheet->reject();

    FilePicker::choose(nullptr, QStringLiteral("Programmdatei auswählen"), {QStringLiteral("exe")}, [](QString) {});
    // Without a parent the dialog can only be found among the top-level widgets.
    QFileDialog* alone = openPicker();
    QVERIFY(alone);
    QCOMPARE(alone->parentWidget(), nullptr);
    QCOMPARE(alone->windowModality(), Qt::ApplicationModal);
    alone->reject();
}

QUILLFERN_TEST_MAIN(TestFilePicker)

#include "TestFilePicker.moc"
