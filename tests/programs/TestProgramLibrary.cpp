/*
 * Runs the shared ProgramLibrary against real files: its list in programs.json and made-up Wine
 * prefixes below the data root. A test puts program files or a ready-made list on disk, drives the
 * library through edits and awaited scans, then compares the list in memory, the file and the
 * signals sent. The library outlives the single test, so init empties the root and reloads before
 * each one. A list written straight to disk reaches the library only after a reload.
 */
#include "support/Await.h"
#include "support/BusyPool.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include "platform/FileWorkPool.h"
#include "platform/Paths.h"
#include "programs/ProgramLibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimeZone>

using TestSupport::readBytes;
using TestSupport::writeFile;

namespace {

QString dataRoot()
{
    return *Paths::dataRoot();
}

QString listPath()
{
    return dataRoot() + QStringLiteral("/programs.json");
}

QString prefixPath()
{
    return dataRoot() + QStringLiteral("/Bottles/Programs");
}

// A program file below the program prefix's drive_c.
void install(const QString& relative, const QString& prefix = prefixPath())
{
    writeFile(prefix + QStringLiteral("/drive_c/") + relative, "MZ program");
}

QJsonArray listOnDisk()
{
    // A missing file or text that is no JSON array also comes back as an empty array, so a size of
    // 0 here does not prove that a list was written.
    return QJsonDocument::fromJson(readBytes(listPath())).array();
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

QStringList names(const QList<WindowsProgram>& programs)
{
    QStringList result;
    for (const WindowsProgram& program : programs)
        result.append(program.name);
    return result;
}

// A fixed time with a quarter second makes the saved number predictable and shows that fractions
// survive; 0.25 is exact in binary, so the text has no rounding digits.
WindowsProgram stored(const QString& name, const QString& path, bool discovered)
{
    WindowsProgram program = WindowsProgram::make(name, path, discovered);
    program.addedAt = QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9, 250), QTimeZone::utc());
    return program;
}

// Writes the list as another writer would, compact, so a test can tell whether the library wrote.
QByteArray writeCompact(const QList<WindowsProgram>& programs)
{
    QJsonArray array;
    for (const WindowsProgram& program : programs)
        array.append(program.toJson());
    // The library saves indented text, so even a save of the very same records would change these
    // bytes.
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    writeFile(listPath(), bytes);
    return bytes;
}

} // namespace

class TestProgramLibrary : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void savesTheWholeListInStoredOrder();
    void entriesThatDoNotDecodeCostOnlyThemselves_data();
    void entriesThatDoNotDecodeCostOnlyThemselves();
    void scanAppendsFoundProgramsAndPublishesItsProgress();
    void aSecondScanWhileOneRunsReturnsAtOnce();
    void knownProgramsKeepTheirEditsAndAScanWithoutChangesWritesNothing();
    void scanPrunesDiscoveredRecordsOnly();
    void removingADiscoveredProgramHidesItUntilUnhidden();
    void removingAHandPickedProgramDeletesIt();
    void pickingAKnownPathShowsTheKnownRecord();
    void aFoundProgramBesideAHandPickedOneIsNotAdded();
    void updateAndMarkUsedActOnTheRecordWithTheId();
    void operationsOnUnknownIds();
    void visibleOrder_data();
    void visibleOrder();
    void theProgramPrefixIsSteamCXOnceBooted();

private:
    ProgramLibrary& library() { return ProgramLibrary::shared(); }
    // Stands in for a restart: what the library holds afterwards comes from the file, not from
    // earlier calls.
    void reload() { library().reloadForTesting(); }
};

void TestProgramLibrary::init()
{
    // The files go before the reload; the other way round the library would read the list of the
    // test before.
    QDir(dataRoot()).removeRecursively();
    // Fixed so that whatever follows the default locale does not vary with the machine running the
    // tests.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    reload();
    QCOMPARE(library().programs().size(), 0);
}

void TestProgramLibrary::savesTheWholeListInStoredOrder()
{
    WindowsProgram second = stored(QStringLiteral("Zweiter"), QStringLiteral("C:\\b.exe"), true);
    second.lastUsedAt = QDateTime(QDate(2025, 2, 1), QTime(8, 0, 0, 500), QTimeZone::utc());
    second.workingDirectory = QStringLiteral("C:\\Arbeit");
    second.hidden = true;
    // Given in lower case on purpose: the saved text below has the id in upper case.
    second.id = QUuid::fromString(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
    WindowsProgram first = stored(QStringLiteral("Erster"), QStringLiteral("/home/a/a.exe"), false);
    first.id = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    first.arguments = QStringLiteral("-fenster");

    library().add(first);
    library().add(second);
    // Times are seconds since the start of 2001 in UTC: 8796 whole days of 86400 seconds plus
    // 50709 for 14:05:09 give 760025109, and the 250 ms add .25. Keys are in alphabetical order,
    // and a lastUsedAt or workingDirectory that is not set is left out, not written as null. The
    // hidden record is saved like the other one.
    const QByteArray expected = R"([
    {
        "addedAt": 760025109.25,
        "arguments": "-fenster",
        "discovered": false,
        "hidden": false,
        "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
        "name": "Erster",
        "windowsPath": "/home/a/a.exe"
    },
    {
        "addedAt": 760025109.25,
        "arguments": "",
        "discovered": true,
        "hidden": true,
        "id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
        "lastUsedAt": 760089600.5,
        "name": "Zweiter",
        "windowsPath": "C:\\b.exe",
        "workingDirectory": "C:\\Arbeit"
    }
]
)";
    QCOMPARE(readBytes(listPath()), expected);

    reload();
    QCOMPARE(library().programs().size(), 2);
    // Whole records are compared after the reload, so a field lost in writing or in reading shows
    // up here.
    QVERIFY(library().programs()[0] == first);
    QVERIFY(library().programs()[1] == second);
}

void TestProgramLibrary::entriesThatDoNotDecodeCostOnlyThemselves_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("keptBeside");

    // Puts the entry under test between two good ones, so a row also shows that reading goes on
    // behind a bad entry: "drei" has to survive as well as "eins".
    const auto file = [](const char* middle) {
        return QByteArray(R"([{"addedAt": 1, "arguments": "", "discovered": false, "hidden": false,
            "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "eins", "windowsPath": "C:\\1.exe"},)")
            + middle + R"(, {"addedAt": 3, "arguments": "", "discovered": true, "hidden": true,
            "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E53", "name": "drei", "windowsPath": "C:\\3.exe"}])";
    };
    const QStringList outer {QStringLiteral("eins"), QStringLiteral("drei")};
    const QStringList all {QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei")};
    // Null counts as not set, so all three entries stay and no copy of the file is needed.
    QTest::newRow("a null lastUsedAt is no fault") << file(R"({"addedAt": 2, "arguments": "", "discovered": false,
        "hidden": false, "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E52", "name": "zwei", "windowsPath": "C:\\2.exe",
        "lastUsedAt": null})") << all << false;
    // addedAt is required, unlike lastUsedAt: the entry is dropped, not given a default time.
    QTest::newRow("an entry without addedAt") << file(R"({"arguments": "", "discovered": false, "hidden": false,
        "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E52", "name": "zwei", "windowsPath": "C:\\2.exe"})")
                                              << outer << true;
    QTest::newRow("an entry whose id is no UUID") << file(R"({"addedAt": 2, "arguments": "", "discovered": false,
        "hidden": false, "id": "zwei", "name": "zwei", "windowsPath": "C:\\2.exe"})")
                                                  << outer << true;
    QTest::newRow("an element that is no object") << file(R"("zwei")") << outer << true;
    QTest::newRow("an object instead of the array") << QByteArray(R"({"programs": []})") << QStringList() << true;
    // The length is passed because the constructor would otherwise stop at the leading zero byte
    // and the row would test an empty file.
    QTest::newRow("no JSON at all") << QByteArray("\x00\xff Müll", 9) << QStringList() << true;
    // An existing file of no bytes is unreadable too and gets its copy, although there is nothing
    // in it to rescue.
    QTest::newRow("an empty file") << QByteArray() << QStringList() << true;
}

void TestProgramLibrary::entriesThatDoNotDecodeCostOnlyThemselves()
{
    QFETCH(QByteArray, contents);
    QFETCH(QStringList, kept);
    QFETCH(bool, keptBeside);

    writeFile(listPath(), contents);
    reload();
    QCOMPARE(names(library().programs()), kept);
    QCOMPARE(readBytes(listPath()), contents); // reading writes nothing

    library().add(stored(QStringLiteral("neu"), QStringLiteral("C:\\neu.exe"), false));
    // The save writes just what was understood plus the new record: with "eins" and "drei" kept,
    // three entries. The bad one is now gone from the list itself, which is why the copy checked
    // next matters.
    QCOMPARE(listOnDisk().size(), kept.size() + 1);
    // The copy has to exist exactly when something in the file could not be read; a sound list
    // leaves none behind.
    QCOMPARE(exists(listPath() + QStringLiteral(".unreadable")), keptBeside);
    if (keptBeside) {
        QCOMPARE(readBytes(listPath() + QStringLiteral(".unreadable")), contents);
        // Kept once: a later save does not replace the kept copy with the repaired list.
        library().add(stored(QStringLiteral("noch einer"), QStringLiteral("C:\\n.exe"), false));
        QCOMPARE(readBytes(listPath() + QStringLiteral(".unreadable")), contents);
    }
}

void TestProgramLibrary::scanAppendsFoundProgramsAndPublishesItsProgress()
{
    install(QStringLiteral("Program Files/Foo/foo.exe"));
    install(QStringLiteral("Program Files (x86)/Bar/bar.exe"));
    // The spies are set up before the scan starts, because the first signals are sent during the
    // call itself.
    QSignalSpy scanning(&library(), &ProgramLibrary::isScanningChanged);
    QSignalSpy activity(&library(), &ProgramLibrary::activityChanged);
    QSignalSpy changed(&library(), &ProgramLibrary::programsChanged);

    QCoro::Task<> running = library().scan();
    // The task runs at once up to its first suspension, so the scan already shows as running
    // before anything is awaited.
    QVERIFY(library().isScanning());
    QCOMPARE(library().activity(), std::optional<QString>(QStringLiteral("Windows-Umgebung wird durchsucht…")));
    TestSupport::await(std::move(running));

    QVERIFY(!library().isScanning());
    QCOMPARE(library().activity(), std::nullopt);
    // Two signals each for the state and the text, one at the start and one at the end, but a
    // single programsChanged for both finds together.
    QCOMPARE(scanning.size(), 2);
    QCOMPARE(activity.size(), 2);
    QCOMPARE(changed.size(), 1);
    // Bar comes first although Foo was installed first; the finds of one scan do not follow the
    // order in which the files were made.
    QCOMPARE(names(library().programs()), QStringList({QStringLiteral("Bar"), QStringLiteral("Foo")}));
    QCOMPARE(library().programs()[0].windowsPath, QStringLiteral("C:\\Program Files (x86)\\Bar\\bar.exe"));
    QVERIFY(library().programs()[0].discovered);
    QCOMPARE(listOnDisk().size(), 2);

    // Found later, appended behind what is stored, whatever its name.
    install(QStringLiteral("Program Files/Aaa/aaa.exe"));
    TestSupport::await(library().scan());
    QCOMPARE(names(library().programs()),
        QStringList({QStringLiteral("Bar"), QStringLiteral("Foo"), QStringLiteral("Aaa")}));
}

void TestProgramLibrary::aSecondScanWhileOneRunsReturnsAtOnce()
{
    install(QStringLiteral("Program Files/Foo/foo.exe"));
    QSignalSpy changed(&library(), &ProgramLibrary::programsChanged);
    // The file-work threads are held, so the first scan is still running when the second is asked
    // for (on a loaded machine a free thread could otherwise finish it before the first scan suspends).
    std::optional<TestSupport::BusyPool> held(std::in_place, FileWorkPool::pool());
    // Without this check the test could pass by luck, with a free thread still able to do the
    // first scan's work.
    QVERIFY(held->isBusy());

    QCoro::Task<> first = library().scan();
    QCoro::Task<> second = library().scan();
    // The second call finishes without suspending, so it needs no await. The flag must still be
    // set after it, as it belongs to the first scan and the second must not clear it on its way
    // out.
    QVERIFY(second.isReady());
    QVERIFY(library().isScanning());
    QCOMPARE(library().programs().size(), 0);

    // The threads have to be let go before the await, or the first scan would never get its turn
    // and the test would hang.
    held.reset();
    TestSupport::await(std::move(first));
    // One signal and one record: the second call neither scanned again later nor added Foo twice.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(library().programs().size(), 1);
}

void TestProgramLibrary::knownProgramsKeepTheirEditsAndAScanWithoutChangesWritesNothing()
{
    install(QStringLiteral("Program Files/Foo/foo.exe"));
    TestSupport::await(library().scan());
    QCOMPARE(library().programs().size(), 1);
    // The edited copy keeps the id of the scanned record, which is how update and markUsed find
    // it.
    WindowsProgram edited = library().programs()[0];
    edited.name = QStringLiteral("Mein Foo");
    edited.arguments = QStringLiteral("-log");
    edited.workingDirectory = QStringLiteral("C:\\");
    library().update(edited);
    library().markUsed(edited);
    const WindowsProgram before = library().programs()[0];

    // No reload here: the library keeps the same records in memory, and the file differs from its
    // own output only in spacing. If the scan saved without need, the comparison at the end would
    // fail.
    const QByteArray untouched = writeCompact(library().programs());
    QSignalSpy changed(&library(), &ProgramLibrary::programsChanged);
    TestSupport::await(library().scan());
    QCOMPARE(changed.size(), 0);
    QCOMPARE(library().programs().size(), 1);
    QVERIFY(library().programs()[0] == before);
    QCOMPARE(readBytes(listPath()), untouched);
}

void TestProgramLibrary::scanPrunesDiscoveredRecordsOnly()
{
    install(QStringLiteral("Program Files/Internet Explorer/iexplore.exe"));
    install(QStringLiteral("Program Files/Foo/foo.exe"));
    install(QStringLiteral("Tools/tool.exe"));
    const QString outside = dataRoot() + QStringLiteral("/outside.exe");
    writeFile(outside, "MZ");
    // One record for each case. Dropped are Internet Explorer, though its file exists, and the two
    // discovered ones whose files are missing, hidden or not. Kept are Foo, both hand-picked ones
    // even where the file is missing, the discovered one with a host path outside the prefix, and
    // the one whose path is a folder. Eight go in and five remain.
    const QList<WindowsProgram> records {
        stored(QStringLiteral("Internet Explorer"),
            QStringLiteral("C:\\Program Files\\Internet Explorer\\iexplore.exe"), true),
        stored(QStringLiteral("Foo"), QStringLiteral("C:\\PROGRAM FILES\\Foo\\FOO.exe"), true),
        stored(QStringLiteral("Weg"), QStringLiteral("C:\\Program Files\\Weg\\weg.exe"), true),
        [] {
            WindowsProgram hidden = stored(QStringLiteral("Versteckt weg"), QStringLiteral("C:\\alt.exe"), true);
            // Hiding does not protect a discovered record: with its file gone it is dropped like a
            // visible one.
            hidden.hidden = true;
            return hidden;
        }(),
        stored(QStringLiteral("Steam"), QStringLiteral("C:\\Tools\\tool.exe"), false),
        stored(QStringLiteral("Von Hand weg"), QStringLiteral("C:\\fehlt.exe"), false),
        stored(QStringLiteral("Außerhalb"), outside, true),
        stored(QStringLiteral("Ordner"), QStringLiteral("C:\\Tools"), true),
    };
    writeCompact(records);
    // Without the reload the scan would work on the empty list left by init and there would be
    // nothing to prune.
    reload();

    TestSupport::await(library().scan());
    // Wine finds files without regard to case, so the stored Foo exists; the scan's find of it has
    // the same path without case and is not added.
    QCOMPARE(names(library().programs()),
        QStringList({QStringLiteral("Foo"), QStringLiteral("Steam"), QStringLiteral("Von Hand weg"),
            QStringLiteral("Außerhalb"), QStringLiteral("Ordner")}));
    QCOMPARE(listOnDisk().size(), 5); // a scan that only drops records writes
}

void TestProgramLibrary::removingADiscoveredProgramHidesItUntilUnhidden()
{
    install(QStringLiteral("Program Files/Foo/foo.exe"));
    install(QStringLiteral("Program Files/Bar/bar.exe"));
    TestSupport::await(library().scan());
    // Index 1 is Foo, as the scan lists Bar before it; the name check below guards this.
    const WindowsProgram foo = library().programs()[1];
    QCOMPARE(foo.name, QStringLiteral("Foo"));

    // A discovered record is hidden, not deleted: its file is still there, and the next scan would
    // bring a deleted one straight back.
    library().remove(foo);
    QCOMPARE(library().programs().size(), 2);
    QVERIFY(library().programs()[1].hidden);
    QCOMPARE(library().hiddenCount(), 1);
    QCOMPARE(names(library().visible()), QStringList {QStringLiteral("Bar")});
    QVERIFY(listOnDisk()[1].toObject().value(QStringLiteral("hidden")).toBool());

    // The hidden record still covers its path, so the scan finds Foo's file but adds no second
    // record and leaves the hidden mark alone.
    TestSupport::await(library().scan());
    QCOMPARE(library().hiddenCount(), 1);
    QCOMPARE(library().programs().size(), 2);

    library().unhideAll();
    QCOMPARE(library().hiddenCount(), 0);
    QCOMPARE(names(library().visible()), QStringList({QStringLiteral("Bar"), QStringLiteral("Foo")}));
    // The same id shows that this is the old record made visible again and not a new find.
    QVERIFY(library().programs()[1].id == foo.id);
    QVERIFY(!listOnDisk()[1].toObject().value(QStringLiteral("hidden")).toBool());
}

void TestProgramLibrary::removingAHandPickedProgramDeletesIt()
{
    install(QStringLiteral("Program Files/Foo/foo.exe"));
    // Built from a host path inside the prefix; the comparison at the end of the test shows that
    // it gets the same Windows path as a scan would give the file.
    const WindowsProgram picked
        = WindowsProgram::picked(prefixPath(), prefixPath() + QStringLiteral("/drive_c/Program Files/Foo/foo.exe"));
    library().add(picked);
    library().add(stored(QStringLiteral("Andere"), QStringLiteral("C:\\andere.exe"), false));
    TestSupport::await(library().scan());
    QCOMPARE(library().programs().size(), 2); // the find beside the picked one is not added

    // Deleted for good, as nobody but the user put it there, so it does not count as hidden
    // either.
    library().remove(picked);
    QCOMPARE(names(library().programs()), QStringList {QStringLiteral("Andere")});
    QCOMPARE(library().hiddenCount(), 0);
    QCOMPARE(listOnDisk().size(), 1);

    TestSupport::await(library().scan());
    // With no record left to cover the path, the scan adds Foo's file as a fresh discovered
    // record, behind "Andere" and with an id of its own.
    QCOMPARE(library().programs().size(), 2);
    const WindowsProgram found = library().programs()[1];
    QVERIFY(found.discovered);
    QVERIFY(found.id != picked.id);
    QCOMPARE(found.windowsPath, picked.windowsPath);
}

void TestProgramLibrary::pickingAKnownPathShowsTheKnownRecord()
{
    install(QStringLiteral("Program Files/Foo/foo.exe"));
    TestSupport::await(library().scan());
    const WindowsProgram found = library().programs()[0];
    library().remove(found);
    QCOMPARE(library().hiddenCount(), 1);

    // Differs from the known record in name, in the case of its path and in arguments, so the
    // checks below can tell which side each value came from.
    WindowsProgram picked
        = WindowsProgram::make(QStringLiteral("anders"), QStringLiteral("C:\\PROGRAM FILES\\foo\\FOO.EXE"), false);
    picked.arguments = QStringLiteral("-x");
    library().add(picked);

    QCOMPARE(library().programs().size(), 1);
    const WindowsProgram shown = library().programs()[0];
    // The pick is not added. The known record keeps its id, name, path and empty arguments, and
    // changes just its two marks, hidden and discovered.
    QVERIFY(shown.id == found.id);
    QCOMPARE(shown.name, found.name);
    QCOMPARE(shown.windowsPath, found.windowsPath);
    QCOMPARE(shown.arguments, QString());
    QVERIFY(!shown.hidden);
    QVERIFY(!shown.discovered); // counts as picked by hand from now on
    QVERIFY(!listOnDisk()[0].toObject().value(QStringLiteral("discovered")).toBool());

    // A discovered record handed in again only shows the known one.
    library().remove(shown);
    // The list is empty, with no hidden record left, because the pick has turned the record into a
    // hand-picked one and those are deleted.
    QCOMPARE(library().programs().size(), 0);
    library().add(found);
    library().remove(found);
    WindowsProgram again = found;
    // A new id leaves the path as the only link to the hidden record, so the match must be made by
    // path.
    again.id = QUuid::createUuid();
    library().add(again);
    QCOMPARE(library().programs().size(), 1);
    // Unlike a hand-picked record, a discovered one leaves this mark as it was.
    QVERIFY(library().programs()[0].discovered);
    QVERIFY(library().programs()[0].id == found.id);
}

void TestProgramLibrary::aFoundProgramBesideAHandPickedOneIsNotAdded()
{
    install(QStringLiteral("Program Files/Foo/foo.exe"));
    // The path differs in case from the one on disk, so an exact comparison would let the scan add
    // Foo a second time.
    WindowsProgram picked
        = WindowsProgram::make(QStringLiteral("Foo"), QStringLiteral("C:\\program files\\foo\\foo.exe"), false);
    library().add(picked);
    TestSupport::await(library().scan());
    QCOMPARE(library().programs().size(), 1);
    // The whole record is compared: the scan neither corrects the case of the stored path nor
    // marks the record as discovered.
    QVERIFY(library().programs()[0] == picked);
}

void TestProgramLibrary::updateAndMarkUsedActOnTheRecordWithTheId()
{
    const WindowsProgram a = stored(QStringLiteral("A"), QStringLiteral("C:\\a.exe"), false);
    const WindowsProgram b = stored(QStringLiteral("B"), QStringLiteral("C:\\b.exe"), true);
    library().add(a);
    library().add(b);

    WindowsProgram edited = b;
    edited.name = QStringLiteral("B neu");
    // The path changes as well, so the record can only be found by its id.
    edited.windowsPath = QStringLiteral("C:\\neu\\b.exe");
    edited.workingDirectory = QStringLiteral("C:\\neu");
    library().update(edited);
    QVERIFY(library().programs()[1] == edited);
    QVERIFY(library().programs()[0] == a);

    // Taken just before the call as a lower bound, since the exact time of use cannot be known.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // The argument merely names the record: a is const and stays without a time, so the result has
    // to be read from the library.
    library().markUsed(a);
    QVERIFY(library().programs()[0].lastUsedAt);
    QVERIFY(*library().programs()[0].lastUsedAt >= before);
    QCOMPARE(library().programs()[1].lastUsedAt, std::nullopt);

    reload();
    QVERIFY(library().programs()[1] == edited);
    QVERIFY(library().programs()[0].lastUsedAt);
}

void TestProgramLibrary::operationsOnUnknownIds()
{
    const WindowsProgram unknown = stored(QStringLiteral("X"), QStringLiteral("C:\\x.exe"), true);
    // An unknown id is ignored by both calls; neither adds the record handed in.
    library().update(unknown);
    library().markUsed(unknown);
    QVERIFY(!exists(listPath())); // nothing changed, nothing written

    library().unhideAll(); // an empty list is still written
    QCOMPARE(readBytes(listPath()).trimmed(), QByteArray("[\n]"));

    // The save just made would satisfy the next check, so its file has to go first.
    QFile::remove(listPath());
    library().remove(unknown);
    QVERIFY(exists(listPath())); // remove saves even when nothing changed
    // The record handed in is marked discovered, yet an unknown one is not taken in as hidden.
    QCOMPARE(library().programs().size(), 0);
}

void TestProgramLibrary::visibleOrder_data()
{
    QTest::addColumn<QStringList>("stored"); // name, or name@days-ago for a used one
    // Holds the entries without their @ and ! marks but with "#n". A trailing ! in the first
    // column makes the record hidden.
    QTest::addColumn<QStringList>("expected");
    // B was used today and A yesterday, so B leads in spite of its name; Alpha and zeta were never
    // used and follow by name.
    QTest::newRow("the used ones first, newest first, then by name")
        << QStringList {QStringLiteral("zeta"), QStringLiteral("Alpha"), QStringLiteral("A@1"), QStringLiteral("B@0")}
        << QStringList {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("Alpha"), QStringLiteral("zeta")};
    // By code point Ä, Ö and Ü would all come after Z. Here the umlaut decides only where the
    // letters are otherwise equal, as in apfel and Äpfel; Über precedes Uhr because b comes before
    // h.
    QTest::newRow("umlauts sort beside their letters")
        << QStringList {QStringLiteral("Zebra"), QStringLiteral("Öl"), QStringLiteral("Ofen"), QStringLiteral("Äpfel"),
               QStringLiteral("apfel"), QStringLiteral("Über"), QStringLiteral("Uhr")}
        << QStringList {QStringLiteral("apfel"), QStringLiteral("Äpfel"), QStringLiteral("Ofen"), QStringLiteral("Öl"),
               QStringLiteral("Über"), QStringLiteral("Uhr"), QStringLiteral("Zebra")};
    // The three names differ in case alone and count as equal, so the sort must be stable to keep
    // 1, 2, 3.
    QTest::newRow("names equal without case keep their stored order")
        << QStringList {QStringLiteral("foo#1"), QStringLiteral("bar"), QStringLiteral("FOO#2"),
               QStringLiteral("Foo#3")}
        << QStringList {
               QStringLiteral("bar"), QStringLiteral("foo#1"), QStringLiteral("FOO#2"), QStringLiteral("Foo#3")};
    // For b and a, used at the same moment, the name is no tie-breaker; it would put a first. Used
    // records fall back on their stored order.
    QTest::newRow("one moment of use keeps the stored order")
        << QStringList {QStringLiteral("b@2"), QStringLiteral("a@2"), QStringLiteral("c@3")}
        << QStringList {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")};
    QTest::newRow("hidden ones are left out")
        << QStringList {QStringLiteral("b"), QStringLiteral("a!")} << QStringList {QStringLiteral("b")};
}

void TestProgramLibrary::visibleOrder()
{
    // This local hides the helper function of the same name for the rest of the method, so the
    // records are made with WindowsProgram::make.
    QFETCH(QStringList, stored);
    QFETCH(QStringList, expected);

    // "#n" tells equal names apart in the result without taking part in the comparison.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<WindowsProgram> records;
    QHash<QUuid, QString> labels;
    for (QString entry : stored) {
        // The path takes the entry with all its marks, so records with equal names still have
        // different paths: C:\foo#1 and C:\FOO#2.
        WindowsProgram program = WindowsProgram::make(QString(), QStringLiteral("C:\\") + entry, false);
        if (entry.endsWith(QLatin1Char('!'))) {
            program.hidden = true;
            entry.chop(1);
        }
        const qsizetype at = entry.indexOf(QLatin1Char('@'));
        if (at >= 0) {
            // All entries count back from the same now, so b@2 and a@2 get exactly the same time,
            // which the row on equal moments relies on.
            program.lastUsedAt = now.addDays(-entry.mid(at + 1).toInt());
            entry.truncate(at);
        }
        // Stored before "#n" is cut from the name: "foo#1" becomes the label while the program is
        // called "foo". The id links the two, as it is saved with the record and survives the
        // reload.
        labels.insert(program.id, entry);
        program.name = entry.section(QLatin1Char('#'), 0, 0);
        records.append(program);
    }
    writeCompact(records);
    reload();

    QStringList shown;
    // Read back through the ids, since the names alone could not show which of three equal ones
    // came first.
    for (const WindowsProgram& program : library().visible())
        shown.append(labels.value(program.id));
    QCOMPARE(shown, expected);
}

void TestProgramLibrary::theProgramPrefixIsSteamCXOnceBooted()
{
    const QString steamCX = dataRoot() + QStringLiteral("/Bottles/SteamCX");
    // Both prefixes hold a program from the start, so the names in the list tell which of the two
    // was scanned.
    install(QStringLiteral("Program Files/Nur SteamCX/app.exe"), steamCX);
    install(QStringLiteral("Program Files/Nur Programs/app.exe"));

    TestSupport::await(library().scan());
    // The SteamCX folder and its drive_c already exist, but without system.reg the prefix does not
    // count as booted and Programs is still used.
    QCOMPARE(names(library().programs()), QStringList {QStringLiteral("Nur Programs")});

    // Wine keeps a prefix's registry in this file; its presence is what switches the library over,
    // with no reload in between.
    writeFile(steamCX + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    TestSupport::await(library().scan());
    // The Programs find is gone: its path now lies in SteamCX, where nothing is.
    QCOMPARE(names(library().programs()), QStringList {QStringLiteral("Nur SteamCX")});
}

QUILLFERN_TEST_MAIN(TestProgramLibrary)
#include "TestProgramLibrary.moc"
