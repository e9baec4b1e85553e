/*
 * Exercises ShaderCache on a private home folder, where each executable's cache is a folder of
 * that name below one root. The tests follow a cache through its life: renameStem() reduces names
 * so that old and new ones can be compared, orphanedCache() uses such stems to find a cache left
 * under a former name, and adopt() moves it to the new one. state() and size() measure the result,
 * and staleDirectories() lists what no known executable claims. Sparse files stand in for the
 * shaders, as only names and sizes matter here.
 */
#include "prefix/ShaderCache.h"

#include "engine/QuillfernError.h"
#include "platform/PlatformError.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

constexpr qint64 MB = 1048576;

QString cacheRoot()
{
    // Requires root() to have a value; the optional is dereferenced unchecked.
    return *ShaderCache::root();
}

// A file of `bytes` that takes no room on disk, so that caches of hundreds of MB cost nothing.
void sparseFile(const QString& path, qint64 bytes)
{
    // This also creates the cache root when it is missing, so a test that needs no root must make
    // its check before the first call.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(bytes));
}

} // namespace

// The launch hands a cache over to a renamed executable before every start, and the diagnosis
// deletes what staleDirectories lists: a wrong stem loses a warm cache, a wrong stale list deletes
// a live one.
class TestShaderCache : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void rootLiesInTheUserCache();
    void renameStem_data();
    void renameStem();
    void stateMeasuresRegularFilesOnly();
    void stateLevels_data();
    void stateLevels();
    void orphanedCache_data();
    void orphanedCache();
    void adoptMovesTheOrphanToTheNewName();
    void adoptLeavesBothWhenTheNewNameHasACache();
    void adoptRefusesANameOutsideTheRoot();
    void adoptPassesOnAFailedMove();
    void staleDirectories();
};

void TestShaderCache::init()
{
    // Runs before each row, so a cache root made by one row is gone for the next. The checks for a
    // missing root depend on that.
    TestSupport::PrivateHome::reset();
}

void TestShaderCache::rootLiesInTheUserCache()
{
    QCOMPARE(ShaderCache::root(),
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)) + "/d3dm");
    QVERIFY(!QFileInfo::exists(cacheRoot())); // naming it creates nothing
}

void TestShaderCache::renameStem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stem");

    QTest::newRow("the Win64 shipping marker is cut") << "FactoryGame-Win64-Shipping.exe"
                                                      << "factorygame";
    QTest::newRow("a Steam suffix is dropped") << "GameSteam.exe"
                                               << "game";
    // The store suffix is looked for only once the markers are gone, and together the two steps
    // leave "play".
    QTest::newRow("markers first, then a store suffix after them") << "Play-Win64-Shipping-EGS.exe"
                                                                   << "play";
    // Nothing checks that the ending really is a store's: "forms" loses its last two letters. The
    // result has three letters, too few for orphanedCache() to match on.
    QTest::newRow("a name ending in a suffix loses it too") << "Forms.exe"
                                                            << "for";
    // "thingclientsteam" loses "steam" and then stops, although "client" is a suffix too, as the
    // last row shows.
    QTest::newRow("at most one store suffix goes") << "ThingClientSteam.exe"
                                                   << "thingclient";
    QTest::newRow("every marker cuts what the previous one left") << "Odd-Shipping-Win64.exe"
                                                                  << "odd";
    QTest::newRow("the Win32 shipping marker") << "Old-Win32-Shipping.exe"
                                               << "old";
    QTest::newRow("capitals and the extension in capitals") << "GAME.EXE"
                                                            << "game";
    QTest::newRow("no .exe ending keeps its extension") << "Game.bin"
                                                        << "game.bin";
    QTest::newRow("a name that is only a suffix leaves nothing") << "Client.exe"
                                                                 << "";
}

void TestShaderCache::renameStem()
{
    QFETCH(QString, name);
    QFETCH(QString, stem);
    QCOMPARE(ShaderCache::renameStem(name), stem);
}

void TestShaderCache::stateMeasuresRegularFilesOnly()
{
    // A default State stands for "nothing there", whether the root, the folder or a valid name is
    // missing.
    QCOMPARE(ShaderCache::state("Game.exe"), ShaderCache::State {}); // no root yet

    const QString cache = cacheRoot() + "/Game.exe";
    sparseFile(cache + "/a.bin", 3 * MB);
    sparseFile(cache + "/deep/er/b.bin", 2 * MB);
    sparseFile(cache + "/.hidden", MB);
    TestSupport::writeFile(cache + "/empty", {});
    // Neither a link to a big file nor a link to a folder adds anything, and the walk does not
    // follow a link out of the cache.
    sparseFile(cacheRoot() + "/Outside/huge.bin", 500 * MB);
    TestSupport::makeLink(cacheRoot() + "/Outside/huge.bin", cache + "/link.bin");
    TestSupport::makeLink(cacheRoot() + "/Outside", cache + "/deep/outside");

    const ShaderCache::State state = ShaderCache::state("Game.exe");
    // 3 + 2 + 1 MB from a.bin, b.bin and .hidden. The empty file adds no bytes but is counted,
    // which makes four files.
    QCOMPARE(state.megabytes, 6.0);
    QCOMPARE(state.files, 4);
    QCOMPARE(state.level, 0);
    QCOMPARE(ShaderCache::size(cache), (ShaderCache::Size {6 * MB, 4}));

    QCOMPARE(ShaderCache::state("Other.exe"), ShaderCache::State {}); // no folder of that name
    // Joined to the root, an empty name would give the root itself, with the 500 MB from Outside
    // in it.
    QCOMPARE(ShaderCache::state(""), ShaderCache::State {}); // not the whole root
    // The root's own folder is called d3dm, so this name leads out of the root and straight back
    // to it. It must be refused all the same.
    QCOMPARE(ShaderCache::state("../d3dm"), ShaderCache::State {});
    QCOMPARE(ShaderCache::size(cacheRoot() + "/missing"), ShaderCache::Size {});
}

void TestShaderCache::stateLevels_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("level");

    // Both limits are inclusive from below: 31457280 bytes reach level 1, and one byte less stays
    // at 0.
    QTest::newRow("just below 30 MB is empty") << 30 * MB - 1 << 0;
    QTest::newRow("30 MB is being built") << 30 * MB << 1;
    // The cast drops the fraction, giving 314467942 bytes, while level 2 starts at 314572800.
    QTest::newRow("299.9 MB is being built") << qint64(299.9 * MB) << 1;
    QTest::newRow("300 MB is warm") << 300 * MB << 2;
}

void TestShaderCache::stateLevels()
{
    QFETCH(qint64, bytes);
    QFETCH(int, level);
    sparseFile(cacheRoot() + "/Game.exe/cache.bin", bytes);
    const ShaderCache::State state = ShaderCache::state("Game.exe");
    QCOMPARE(state.level, level);
    // MB is a power of two, so the division is exact in a double.
    QCOMPARE(state.megabytes, double(bytes) / MB);
    QCOMPARE(state.files, 1);
}

void TestShaderCache::orphanedCache_data()
{
    QTest::addColumn<QStringList>("folders"); // in the cache root
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("orphan"); // empty for none

    // Other.exe comes first in the list but has the stem "other". Only the shipping name is
    // reduced to "game", the stem of Game.exe.
    QTest::newRow("a shipping build's cache for the renamed executable")
        << QStringList {"Other.exe", "Game-Win64-Shipping.exe"} << "Game.exe"
        << "Game-Win64-Shipping.exe";
    QTest::newRow("a store build's cache") << QStringList {"PlayEGS.exe"} << "Play.exe"
                                           << "PlayEGS.exe";
    // The second folder would match by its stem, but a cache under the executable's own name ends
    // the matter.
    QTest::newRow("none when the executable already has its cache")
        << QStringList {"Game.exe", "Game-Win64-Shipping.exe"} << "Game.exe"
        << "";
    // Both names give the stem "abc", so only its length rules the match out. Four characters are
    // enough, as "game" and "play" show above.
    QTest::newRow("none for a stem of three characters") << QStringList {"Abc-Win64-Shipping.exe"} << "abc.exe"
                                                         << "";
    // Stems must be equal; that "othergame" ends in "game" is not enough.
    QTest::newRow("none when no stem matches") << QStringList {"Othergame.exe"} << "Game.exe"
                                               << "";
    QTest::newRow("none without a cache root") << QStringList {} << "Game.exe"
                                               << "";
}

void TestShaderCache::orphanedCache()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, executable);
    QFETCH(QString, orphan);
    // Creating a folder creates the root along with it, so the row without folders really has no
    // root.
    for (const QString& folder : folders)
        QVERIFY(QDir().mkpath(cacheRoot() + "/" + folder));

    const std::optional<QString> found = ShaderCache::orphanedCache(executable);
    if (orphan.isEmpty())
        QCOMPARE(found, std::nullopt);
    else
        QCOMPARE(found, cacheRoot() + "/" + orphan);
}

void TestShaderCache::adoptMovesTheOrphanToTheNewName()
{
    sparseFile(cacheRoot() + "/Game-Win64-Shipping.exe/shaders.bin", 40 * MB);
    sparseFile(cacheRoot() + "/Game-Win64-Shipping.exe/more/x.bin", 2 * MB);

    const std::optional<QString> orphan = ShaderCache::orphanedCache("Game.exe");
    QVERIFY(orphan);
    // The return value is the size moved, in megabytes: 40 + 2, with the subfolder included.
    QCOMPARE(ShaderCache::adopt(*orphan, "Game.exe"), 42.0);
    QVERIFY(!QFileInfo::exists(*orphan));
    QCOMPARE(ShaderCache::state("Game.exe").megabytes, 42.0);
    // Game.exe now has its own cache, so a second start finds nothing left to adopt.
    QCOMPARE(ShaderCache::orphanedCache("Game.exe"), std::nullopt);
}

void TestShaderCache::adoptLeavesBothWhenTheNewNameHasACache()
{
    sparseFile(cacheRoot() + "/Game-Win64-Shipping.exe/shaders.bin", 40 * MB);
    sparseFile(cacheRoot() + "/Game.exe/shaders.bin", MB);

    // A taken name is not an error: the call returns 0.0, and neither cache is merged, replaced or
    // removed.
    QCOMPARE(ShaderCache::adopt(cacheRoot() + "/Game-Win64-Shipping.exe", "Game.exe"), 0.0);
    QCOMPARE(ShaderCache::state("Game-Win64-Shipping.exe").megabytes, 40.0);
    QCOMPARE(ShaderCache::state("Game.exe").megabytes, 1.0);
}

void TestShaderCache::adoptRefusesANameOutsideTheRoot()
{
    sparseFile(cacheRoot() + "/Game-Win64-Shipping.exe/shaders.bin", MB);
    for (const QString& name : {QString("../Game.exe"), QString(".."), QString()}) {
        try {
            ShaderCache::adopt(cacheRoot() + "/Game-Win64-Shipping.exe", name);
            // Reached only when adopt() did not throw. QFAIL returns from the test, so the
            // remaining names are then not tried.
            QFAIL(qPrintable("adopted into " + name));
        } catch (const QuillfernError& error) {
            QCOMPARE(error.message, "Der Zwischenspeicher-Ordner ist nicht auffindbar.");
            QCOMPARE(error.guideID, std::nullopt);
        }
    }
    // A refusal must come before anything is moved, so the source is still complete.
    QVERIFY(QFileInfo::exists(cacheRoot() + "/Game-Win64-Shipping.exe/shaders.bin"));
    // This is where "../Game.exe" would have ended up, right beside the root.
    QVERIFY(!QFileInfo::exists(QFileInfo(cacheRoot()).absolutePath() + "/Game.exe"));
}

void TestShaderCache::adoptPassesOnAFailedMove()
{
    // With the root in place, the missing source is the only thing that can make the move fail.
    // The error must reach the caller and not turn into 0.0, which means that the name was taken.
    QVERIFY(QDir().mkpath(cacheRoot()));
    // The orphan vanished between finding and adopting it.
    QVERIFY_THROWS_EXCEPTION(PlatformError, ShaderCache::adopt(cacheRoot() + "/Gone-Win64-Shipping.exe", "Gone.exe"));
    QVERIFY(!QFileInfo::exists(cacheRoot() + "/Gone.exe"));
}

void TestShaderCache::staleDirectories()
{
    QCOMPARE(ShaderCache::staleDirectories({}), QList<ShaderCache::StaleEntry> {}); // no root

    sparseFile(cacheRoot() + "/Known.exe/a.bin", 50 * MB);
    sparseFile(cacheRoot() + "/steamwebhelper.exe/a.bin", 50 * MB);
    sparseFile(cacheRoot() + "/Small.exe/a.bin", MB); // exactly 1 MB is not stale
    // One byte above the limit is enough, because the size must be greater than 1 MB.
    sparseFile(cacheRoot() + "/Gone.exe/a.bin", MB + 1);
    sparseFile(cacheRoot() + "/Removed.exe/a.bin", 20 * MB);
    sparseFile(cacheRoot() + "/Removed.exe/b.bin", 5 * MB);
    sparseFile(cacheRoot() + "/SteamCapital.exe/a.bin", 2 * MB); // only lower-case "steam" is spared

    // Known.exe is spared because it is in this list. Missing.exe has no folder, and naming it
    // must change nothing.
    QList<ShaderCache::StaleEntry> stale = ShaderCache::staleDirectories({"Known.exe", "Missing.exe"});
    // Sorted by path so that the comparison does not depend on the order in which the folders were
    // read.
    std::sort(stale.begin(), stale.end(), [](const auto& a, const auto& b) { return a.url < b.url; });
    // The sizes are exact, and Removed.exe adds up its two files, 20 + 5.
    const QList<ShaderCache::StaleEntry> expected {{cacheRoot() + "/Gone.exe", double(MB + 1) / MB},
        {cacheRoot() + "/Removed.exe", 25.0}, {cacheRoot() + "/SteamCapital.exe", 2.0}};
    QCOMPARE(stale, expected);
}

QUILLFERN_TEST_MAIN(TestShaderCache)

#include "TestShaderCache.moc"
