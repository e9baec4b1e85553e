/*
 * Pins which executable BottleManager picks as a game's main program. choice() builds a folder of
 * sparse files from each row, asks mainExecutable() and checks that anyExecutable() agrees on
 * whether there is one. The rows cover two stages: the top of the folder first, then the whole
 * tree when the top offers no candidate. The other tests cover the parts this rests on, namely the
 * name filter isHelperExe(), size(), and calls from several threads at once.
 */
#include "prefix/BottleManager.h"

#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr qint64 MB = 1048576;

// A file of `bytes` that takes no room on disk.
void sparseFile(const QString& path, qint64 bytes)
{
    // QFile::open() creates no folders, so the parents must exist first. A failed check here
    // leaves only this helper; the calling test is marked as failed but runs on.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(bytes));
}

// Where the file system's own order decides, the row names the candidates and the test asks the
// file system which one it lists first (or walks last).
const QString firstListed = QStringLiteral("<first listed of>");
// What follows either marker is a comma-separated list of candidates, which choice() cuts off and
// passes to the matching helper below.
const QString lastWalked = QStringLiteral("<last walked of>");

QString firstInListing(const QString& folder, const QStringList& names)
{
    // The order of a directory iterator is unspecified, so the expected name cannot be written
    // down in a row. It is read from the same folder that is being tested.
    for (const auto& entry : fs::directory_iterator(QFile::encodeName(folder).toStdString())) {
        const QString name = QFile::decodeName(entry.path().filename().c_str());
        if (names.contains(name))
            return name;
    }
    return {};
}

QString lastInWalk(const QString& folder, const QStringList& relativePaths)
{
    // Overwritten at each match, so the candidate the walk reaches last remains.
    QString last;
    for (const auto& entry : fs::recursive_directory_iterator(QFile::encodeName(folder).toStdString())) {
        const QString relative = QDir(folder).relativeFilePath(QFile::decodeName(entry.path().c_str()));
        if (relativePaths.contains(relative))
            last = relative;
    }
    return last;
}

} // namespace

// The scan lists a game only when this finds an executable, and the launch starts what it finds:
// an installer or a crash reporter chosen here is what the user's Play button starts.
class TestMainExecutable : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void isHelperExe_data();
    void isHelperExe();
    void sizeOfWhatHasNone();
    void runsOnWorkerThreads();
};

void TestMainExecutable::choice_data()
{
    QTest::addColumn<QString>("folder"); // the game's folder name
    QTest::addColumn<QStringList>("files"); // "relative/path:bytes"; a path ending in "/" is a folder
    QTest::addColumn<QString>("expected"); // relative; empty for none; or a tie rule and candidates

    QTest::newRow("the game's name beats an uninstaller")
        << "Hades" << QStringList {"Hades.exe:1000", "unins000.exe:9000000"} << "Hades.exe";
    // The sizes are 10 MB and 80 MB. Launcher.exe is not an auxiliary name, so size alone decides.
    QTest::newRow("without a name match the larger candidate")
        << "Foo" << QStringList {"Launcher.exe:10485760", "Game.exe:83886080"} << "Game.exe";
    // The comparison ignores case, and a name match outranks size: 10 bytes win over 9000000.
    QTest::newRow("a stem that merely contains the folder name matches at the top")
        << "MyGame" << QStringList {"Other.exe:9000000", "mygame-win64.exe:10"} << "mygame-win64.exe";
    QTest::newRow("of two equal candidates the first listed")
        << "Foo" << QStringList {"Alpha.exe:500", "Beta.exe:500"} << firstListed + "Alpha.exe,Beta.exe";
    // Beta.exe is a folder here, and a folder's size counts as 0, just like the empty file's. At
    // the top a size of 0 does not rule a candidate out, so whichever is listed first is expected.
    QTest::newRow("with no readable size the first listed")
        << "Foo" << QStringList {"Alpha.exe:0", "Beta.exe/"} << firstListed + "Alpha.exe,Beta.exe";
    QTest::newRow("upper-case names and extensions are accepted")
        << "Game" << QStringList {"GAME.EXE:10"} << "GAME.EXE";
    QTest::newRow("a hidden executable counts") << "Foo" << QStringList {".Foo.exe:10", "notes.txt:10"} << ".Foo.exe";
    QTest::newRow("auxiliary names are never chosen, even when larger")
        << "Foo" << QStringList {"SetupWizardGame.exe:90000000", "Small.exe:1"} << "Small.exe";

    // Both programs at the top are auxiliary, which is what sends the search into the tree. There
    // Foo.exe, with 10 bytes, beats 50000000 because its stem equals the game folder's name.
    QTest::newRow("only auxiliary programs at the top: the tree, by the game's name")
        << "Foo"
        << QStringList {"UnityCrashHandler64.exe:5000000", "setup.exe:5000000", "Binaries/Win64/Other.exe:50000000",
               "Binaries/Win64/Foo.exe:10"}
        << "Binaries/Win64/Foo.exe";
    QTest::newRow("in the tree a name equal to the holding folder's matches")
        << "Foo" << QStringList {"Data/Big.exe:50000000", "Game/Game.exe:10"} << "Game/Game.exe";
    QTest::newRow("in the tree the last of two name matches")
        << "Foo" << QStringList {"Game/Game.exe:10", "Tools/Tools.exe:10", "Data/Big.exe:5000"}
        << lastWalked + "Game/Game.exe,Tools/Tools.exe";
    // At the top this stem would match, as mygame-win64.exe does above. In the tree the stem must
    // be equal, so size decides, 20 bytes against 10.
    QTest::newRow("in the tree a stem that only contains the name does not match")
        << "Foo" << QStringList {"Bin/Foo-Win64.exe:10", "Bin/Large.exe:20"} << "Bin/Large.exe";
    QTest::newRow("in the tree the largest without a name match")
        << "Foo" << QStringList {"Bin/a.exe:1048576", "Bin/b.exe:3145728", "Tools/c.exe:2097152"} << "Bin/b.exe";
    // Unlike at the top, a candidate in the tree must have more than 0 bytes to win by size.
    QTest::newRow("in the tree empty executables are never the largest")
        << "Foo" << QStringList {"Bin/a.exe:0", "Bin/b.exe:0"} << "";
    // The stem equals the folder's name at both levels, yet neither file is chosen: the auxiliary
    // check comes before any name match.
    QTest::newRow("an anti-cheat name is auxiliary everywhere")
        << "Reactor" << QStringList {"Reactor.exe:90000000", "Bin/Reactor.exe:90000000"} << "";
    QTest::newRow("no executable at all") << "Foo" << QStringList {"data.pak:100", "Bin/readme.txt:10"} << "";
    // With no files listed, the game's folder is never created, and the answer must be none.
    QTest::newRow("a missing folder") << "Foo" << QStringList {} << "";
}

void TestMainExecutable::choice()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    const QString game = dir.filePath(folder);
    for (const QString& file : files) {
        // The size stands after the last colon: "Game.exe:83886080" gives the path Game.exe and
        // 83886080 bytes.
        const qsizetype colon = file.lastIndexOf(':');
        if (file.endsWith('/'))
            QVERIFY(QDir().mkpath(game + "/" + file));
        else
            sparseFile(game + "/" + file.left(colon), file.mid(colon + 1).toLongLong());
    }

    // The markers can be resolved only now, since the helpers read the folder that the loop above
    // has just filled.
    if (expected.startsWith(firstListed))
        expected = firstInListing(game, expected.mid(firstListed.size()).split(','));
    else if (expected.startsWith(lastWalked))
        expected = lastInWalk(game, expected.mid(lastWalked.size()).split(','));

    const std::optional<QString> chosen = BottleManager::mainExecutable(game);
    if (expected.isEmpty())
        QCOMPARE(chosen, std::nullopt);
    else
        QCOMPARE(chosen, game + "/" + expected);
    // A trailing slash names the same folder.
    QCOMPARE(BottleManager::mainExecutable(game + "/"), chosen);
    // The library scan's quick question gets the same yes or no.
    QCOMPARE(BottleManager::anyExecutable(game).has_value(), chosen.has_value());
}

void TestMainExecutable::isHelperExe_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("helper");

    QTest::newRow("an uninstaller") << "/g/unins000.exe" << true;
    QTest::newRow("a redistributable in capitals") << "/g/VC_REDIST.x64.exe" << true;
    QTest::newRow("a crash handler") << "/g/UnityCrashHandler64.exe" << true;
    QTest::newRow("a BattlEye service") << "/g/BEService_x64.exe" << true;
    QTest::newRow("a launcher installer") << "/g/Launcher_Installer.exe" << true;
    QTest::newRow("a fragment inside a game's name") << "/g/Reactor.exe" << true;
    QTest::newRow("a game") << "/g/Game.exe" << false;
    QTest::newRow("a launcher alone is a game's candidate") << "/g/Launcher.exe" << false;
    // The stem reaches up to the last dot, so it is "game.helper" here and the middle part is
    // still tested.
    QTest::newRow("only the last extension is left out") << "/g/game.helper.exe" << true;
    QTest::newRow("the extension itself is not tested") << "/g/Game.setup" << false;
    QTest::newRow("folder names are not tested") << "/g/redist/Game.exe" << false;
}

void TestMainExecutable::isHelperExe()
{
    QFETCH(QString, path);
    QFETCH(bool, helper);
    // The test creates none of these files, so the answer must come from the path's text alone.
    QCOMPARE(BottleManager::isHelperExe(path), helper);
}

void TestMainExecutable::sizeOfWhatHasNone()
{
    QTemporaryDir dir;
    sparseFile(dir.filePath("game.exe"), 12345);
    QCOMPARE(BottleManager::size(dir.filePath("game.exe")), 12345);
    QCOMPARE(BottleManager::size(dir.filePath("missing.exe")), 0);
    QCOMPARE(BottleManager::size(dir.path()), 0);
}

void TestMainExecutable::runsOnWorkerThreads()
{
    // The game library calls the rule from its worker threads, several games at once, and the
    // library scan from its own: each call must stand on its own.
    QTemporaryDir dir;
    QStringList games;
    for (int i = 0; i < 8; ++i) {
        const QString game = dir.filePath(QString("Game%1").arg(i));
        // Each game's own program is smaller than Big.exe, 1003 bytes against 5000 for Game3, so
        // only the name match gives the right answer. As the names differ from game to game, state
        // shared between calls would show up as a wrong path.
        sparseFile(game + "/Binaries/Win64/" + QString("Game%1.exe").arg(i), 1000 + i);
        sparseFile(game + "/Binaries/Win64/Big.exe", 5000);
        sparseFile(game + "/UnityCrashHandler64.exe", 9000);
        games.append(game);
    }
    // Declared after the temporary folder and so destroyed before it. The pool's destructor waits
    // for running calls, so the files outlive them even when a check below returns early.
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    QList<QFuture<std::optional<QString>>> results;
    for (const QString& game : games)
        results.append(QtConcurrent::run(&pool, &BottleManager::mainExecutable, game));
    // result() blocks until that call has finished, so the checks run in order on the test's own
    // thread.
    for (qsizetype i = 0; i < games.size(); ++i)
        QCOMPARE(results[i].result(), games[i] + QString("/Binaries/Win64/Game%1.exe").arg(i));
}

QUILLFERN_TEST_MAIN(TestMainExecutable)

#include "TestMainExecutable.moc"
