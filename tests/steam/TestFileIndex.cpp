/*
 * Builds small folder trees on disk and checks what FileIndex reports about them: which names it
 * records, which folders it leaves closed, and where its walk ends. A test lays out its tree in a
 * QTemporaryDir, constructs a const index over the finished tree, then queries it, so files must
 * exist before the index does. Lookups ignore case and folder paths are relative to the root,
 * while the stored file paths keep their spelling on disk. No state is shared between tests, and
 * the temporary folders vanish with their objects.
 */
#include "steam/FileIndex.h"

#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

using TestSupport::makeLink;
using TestSupport::writeFile;

// The index answers every question of the game scanner, so a wrong answer becomes a wrong engine
// or a missed anti-cheat; its bounds keep a scan of a huge game folder short.
class TestFileIndex : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests by name. A slot ending in _data is not a test of its
    // own: it fills the table for the slot with the same name, which then runs once per row.
    void aFolderThatCannotBeListedGivesAnEmptyIndex_data();
    void aFolderThatCannotBeListedGivesAnEmptyIndex();
    void queriesIgnoreLetterCase_data();
    void queriesIgnoreLetterCase();
    void recordsWhatItMayNotEnter();
    void foldersAtDepthTenAreRecordedButNotEntered();
    void theFirstFileOfANameWins();
    void linksAreFilesAndNeverFollowed();
    void stopsAfter40000Items();
};

namespace {

// Makes a file without content, because the tests that use it look only at names and locations.
// Callers pass nested paths without creating the folders first, so they rely on writeFile to do
// that.
void touch(const QString& path)
{
    writeFile(path, QByteArray());
}

} // namespace

void TestFileIndex::aFolderThatCannotBeListedGivesAnEmptyIndex_data()
{
    // The column name and type must match the QFETCH in the test. The plain literals below are
    // converted to QString by the row's stream operator.
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("a file, not a folder") << "file";
    QTest::newRow("empty folder") << "empty";
}

void TestFileIndex::aFolderThatCannotBeListedGivesAnEmptyIndex()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    // The row "missing" takes neither branch below, so this path is never created.
    QString root = dir.filePath(QStringLiteral("Game"));
    if (kind == QLatin1String("file"))
        writeFile(root, "MZ");
    else if (kind == QLatin1String("empty"))
        QDir().mkpath(root);

    const FileIndex index(root);
    QCOMPARE(index.root(), root);
    QVERIFY(index.byName().isEmpty());
    QVERIFY(index.directories().isEmpty());
    QVERIFY(index.topLevelDirectories().isEmpty());
    // The root is not an entry of its own index, not even when it is a file named Game.
    QVERIFY(!index.containsFileNamed(QStringLiteral("Game")));
    // With nothing recorded, even an empty argument must find no match.
    QVERIFY(!index.containsExtension(QString()));
    QVERIFY(!index.containsSuffix(QString()));
    QVERIFY(!index.containsPrefix(QString()));
    QVERIFY(index.pathsForFileNames({QStringLiteral("Game")}).isEmpty());
}

void TestFileIndex::queriesIgnoreLetterCase_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("expected");

    QTest::newRow("file, other case") << "file"
                                      << "UnityPlayer.DLL" << true;
    QTest::newRow("file in a subfolder") << "file"
                                         << "eossdk-win64-shipping.dll" << true;
    QTest::newRow("file, absent") << "file"
                                  << "d3d12core.dll" << false;
    // The file on disk is ÜBERBLICK.DLL, so folding only A to Z would miss it.
    QTest::newRow("file, letters beyond ASCII") << "file"
                                                << "überblick.dll" << true;
    QTest::newRow("a folder is not a file") << "file"
                                            << "Engine" << false;
    QTest::newRow("extension") << "extension"
                               << "UPROJECT" << true;
    // The tree holds a file named just esm. Without a dot it has a name but no extension.
    QTest::newRow("a bare name is no extension") << "extension"
                                                 << "esm" << false;
    QTest::newRow("suffix of a file name") << "suffix"
                                           << "-WIN64-Shipping.exe" << true;
    // Suffixes and prefixes are tested against folder paths too, not only file names: this one
    // matches the folder Game_Data.
    QTest::newRow("suffix of a folder path") << "suffix"
                                             << "game_data" << true;
    QTest::newRow("suffix, absent") << "suffix"
                                    << ".resources" << false;
    QTest::newRow("prefix of a file name") << "prefix"
                                           << "RE_CHUNK_" << true;
    // A folder path is compared from the root, so engine/bin matches Engine/Binaries although it
    // ends in the middle of a component.
    QTest::newRow("prefix of a folder path") << "prefix"
                                             << "engine/bin" << true;
    QTest::newRow("prefix, absent") << "prefix"
                                    << "frostbite" << false;
    QTest::newRow("directory, other case") << "directory"
                                           << "ENGINE/Binaries/win64" << true;
    QTest::newRow("directory, a file's path") << "directory"
                                              << "Engine/Binaries/Win64/MyGame-Win64-Shipping.exe" << false;
    // Win64 exists only as Engine/Binaries/Win64, and a directory query needs that whole relative
    // path.
    QTest::newRow("directory, a bare inner name") << "directory"
                                                  << "Win64" << false;
}

void TestFileIndex::queriesIgnoreLetterCase()
{
    QFETCH(QString, query);
    QFETCH(QString, argument);
    QFETCH(bool, expected);

    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("Engine/Binaries/Win64/MyGame-Win64-Shipping.exe")));
    touch(dir.filePath(QStringLiteral("Engine/Binaries/ThirdParty/EOSSDK/EOSSDK-Win64-Shipping.dll")));
    touch(dir.filePath(QStringLiteral("MyGame.uproject")));
    touch(dir.filePath(QStringLiteral("esm")));
    touch(dir.filePath(QStringLiteral("Sprachen/ÜBERBLICK.DLL")));
    touch(dir.filePath(QStringLiteral("re_chunk_000.pak")));
    touch(dir.filePath(QStringLiteral("Game_Data/Plugins/x86_64/unityplayer.dll")));
    const FileIndex index(dir.path());

    // A new query word in the table needs its own branch here; otherwise the answer stays false
    // whatever the index holds.
    bool answer = false;
    if (query == QLatin1String("file"))
        answer = index.containsFileNamed(argument);
    else if (query == QLatin1String("extension"))
        answer = index.containsExtension(argument);
    else if (query == QLatin1String("suffix"))
        answer = index.containsSuffix(argument);
    else if (query == QLatin1String("prefix"))
        answer = index.containsPrefix(argument);
    else if (query == QLatin1String("directory"))
        answer = index.containsDirectory(argument);
    QCOMPARE(answer, expected);
}

void TestFileIndex::recordsWhatItMayNotEnter()
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("Content/Paks/pakchunk0.pak")));
    touch(dir.filePath(QStringLiteral("MyGame/Content/Movies/intro.bk2")));
    touch(dir.filePath(QStringLiteral("MyGame/Binaries/Win64/MyGame.exe")));
    touch(dir.filePath(QStringLiteral("_CommonRedist/DirectX/DXSETUP.exe")));
    touch(dir.filePath(QStringLiteral("Tools/Helper.app/Contents/Info.plist")));
    // The upper-case ending shows that packages are recognised regardless of case.
    touch(dir.filePath(QStringLiteral("Tools/Overlay.BUNDLE/inner.dll")));
    touch(dir.filePath(QStringLiteral(".hidden/secret.dll")));
    touch(dir.filePath(QStringLiteral("MyGame/.cache.dll")));
    const FileIndex index(dir.path());

    // Asset folders and packages are known as folders; their contents are not.
    QVERIFY(index.containsDirectory(QStringLiteral("content")));
    QVERIFY(index.containsDirectory(QStringLiteral("mygame/content")));
    QVERIFY(index.containsDirectory(QStringLiteral("_commonredist")));
    QVERIFY(index.containsDirectory(QStringLiteral("tools/helper.app")));
    QVERIFY(index.containsDirectory(QStringLiteral("tools/overlay.bundle")));
    QVERIFY(!index.containsDirectory(QStringLiteral("content/paks")));
    QVERIFY(!index.containsDirectory(QStringLiteral("tools/helper.app/contents")));
    for (const char* name : {"pakchunk0.pak", "intro.bk2", "dxsetup.exe", "info.plist", "inner.dll"})
        QVERIFY2(!index.containsFileNamed(QLatin1String(name)), name);
    // Hidden items are never indexed.
    QVERIFY(!index.containsFileNamed(QStringLiteral("secret.dll")));
    QVERIFY(!index.containsFileNamed(QStringLiteral(".cache.dll")));
    QVERIFY(!index.containsDirectory(QStringLiteral(".hidden")));

    // Keys are lower case, but the value is the absolute path as spelled on disk. It also shows
    // that MyGame was entered although its Content folder was not.
    QCOMPARE(index.byName().value(QStringLiteral("mygame.exe")),
        dir.filePath(QStringLiteral("MyGame/Binaries/Win64/MyGame.exe")));
    // The walk order is not fixed, so the list is sorted first. The sort is case-sensitive, which
    // puts the underscore after the capital letters.
    QStringList topLevel = index.topLevelDirectories();
    topLevel.sort();
    QCOMPARE(topLevel, (QStringList {"Content", "MyGame", "Tools", "_CommonRedist"}));
}

void TestFileIndex::foldersAtDepthTenAreRecordedButNotEntered()
{
    QTemporaryDir dir;
    QStringList components;
    for (int depth = 1; depth <= 11; ++depth)
        components.append(QStringLiteral("d%1").arg(depth));
    // A direct child of the root has depth 1. The first nine components end in d9, so this file is
    // at depth 10, as is the folder d10 used next. The contents of d10 would be at depth 11.
    touch(dir.filePath(components.mid(0, 9).join(QLatin1Char('/')) + QStringLiteral("/at-depth-10.dll")));
    touch(dir.filePath(components.mid(0, 10).join(QLatin1Char('/')) + QStringLiteral("/inside-depth-10.dll")));
    touch(dir.filePath(components.join(QLatin1Char('/')) + QStringLiteral("/too-deep.dll")));
    const FileIndex index(dir.path());

    QVERIFY(index.containsFileNamed(QStringLiteral("at-depth-10.dll")));
    QVERIFY(index.containsDirectory(components.mid(0, 10).join(QLatin1Char('/'))));
    QVERIFY(!index.containsDirectory(components.join(QLatin1Char('/'))));
    QVERIFY(!index.containsFileNamed(QStringLiteral("inside-depth-10.dll")));
    QVERIFY(!index.containsFileNamed(QStringLiteral("too-deep.dll")));
}

void TestFileIndex::theFirstFileOfANameWins()
{
    // Whichever top-level folder the walk enters first holds the file that is kept.
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("Alpha/Binaries/Win64/Game.exe")));
    touch(dir.filePath(QStringLiteral("Beta/GAME.EXE")));
    const FileIndex index(dir.path());

    QCOMPARE(index.topLevelDirectories().size(), 2);
    // Folder listing order differs between file systems, so the expected winner is read from the
    // index instead of being assumed to be Alpha. This relies on topLevelDirectories keeping the
    // order of the walk.
    const QString first = index.topLevelDirectories().first();
    const QString kept = index.byName().value(QStringLiteral("game.exe"));
    QVERIFY2(kept.startsWith(dir.filePath(first) + QLatin1Char('/')), qPrintable(kept));
    // A name that is not found adds nothing to the result, not even an empty entry.
    QCOMPARE(index.pathsForFileNames({QStringLiteral("missing.dll"), QStringLiteral("Game.Exe")}), QStringList {kept});
}

void TestFileIndex::linksAreFilesAndNeverFollowed()
{
    // The target lives in a separate tree, so vgk.sys could enter the index only through the link.
    QTemporaryDir outside;
    touch(outside.filePath(QStringLiteral("Elsewhere/vgk.sys")));
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("Game/Game.exe")));
    makeLink(outside.filePath(QStringLiteral("Elsewhere")), dir.filePath(QStringLiteral("Game/Linked")));
    // Resolves to the root itself, so following it would walk the same tree again and again.
    makeLink(QStringLiteral(".."), dir.filePath(QStringLiteral("Game/Loop")));
    const FileIndex index(dir.path());

    QVERIFY(index.containsFileNamed(QStringLiteral("linked")));
    QVERIFY(index.containsFileNamed(QStringLiteral("loop")));
    QVERIFY(!index.containsDirectory(QStringLiteral("game/linked")));
    QVERIFY(!index.containsFileNamed(QStringLiteral("vgk.sys")));
    // The exact set proves that neither link was recorded as a folder under any path.
    QCOMPARE(index.directories(), QSet<QString> {QStringLiteral("game")});
}

void TestFileIndex::stopsAfter40000Items()
{
    QTemporaryDir dir;
    for (int folder = 0; folder < 50; ++folder) {
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("Data%1").arg(folder)));
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(path)));
        for (int file = 0; file < 1000; ++file) {
            // Numbers run on across folders, so folder 3, file 7 becomes asset3007.bin. Repeated
            // names would share one key in byName, and the sum below would fall short of the items
            // visited.
            const QByteArray name = path + "/asset" + QByteArray::number(folder * 1000 + file) + ".bin";
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
    }
    const FileIndex index(dir.path());
    // The tree holds 50 folders and 50000 files, 50050 items in all, so the limit must stay below
    // that for this test to reach it. Folders count towards the limit as well as files.
    QCOMPARE(index.byName().size() + index.directories().size(), qsizetype(FileIndex::maximumItems));
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
QUILLFERN_TEST_MAIN(TestFileIndex)
#include "TestFileIndex.moc"
