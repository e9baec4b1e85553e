/*
 * Drives the shared game library through scans, reloads and damaged files, in a private home
 * directory. Each test installs small games, asks for fingerprints with a rule that records the
 * folder and thread of each call, and then compares the library's map with the bytes of
 * games.json. An empty record of rule calls therefore proves that nothing was scanned. The library
 * is one shared object that outlives the tests, so a test that writes games.json itself must call
 * reload() before the library sees it.
 */
#include "steam/GameLibrary.h"

#include "engine/EngineManager.h"
#include "platform/JsonCoding.h"
#include "platform/Timing.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>

using TestSupport::readBytes;
using TestSupport::writeFile;
namespace WindowsPrograms = TestSupport::WindowsPrograms;

// The launch and the screens rely on the library for a current fingerprint: a stale one must be
// taken again, a current one must not cost a scan, and games.json must survive every failure.
class TestGameLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void scansAGameOffTheMainThreadAndStoresIt();
    void aCurrentFingerprintIsHandedOutWithoutAScan();
    void aStaleFingerprintIsTakenAgain_data();
    void aStaleFingerprintIsTakenAgain();
    void anUndecodableFileGivesAnEmptyLibraryAndIsKept_data();
    void anUndecodableFileGivesAnEmptyLibraryAndIsKept();
    void scanMissingScansEachMissingGameOnce();
    void scanMissingRunsToTheEndWhenNobodyAwaitsIt();
    void aBatchWritesGamesJsonOnceAtItsEnd();

private:
    // A game whose folder holds one executable, a copy of the 64-bit test program.
    SteamGame installGame(const QString& appID, const QString& name);
    // The rule writes to members of this object from worker threads, so the test has to wait for a
    // scan to finish before it reads them.
    GameLibrary::MainExecutableRule countingRule();
    static QString gamesFile() { return *EngineManager::quillfernDirectory() + QStringLiteral("/games.json"); }
    static void reload() { GameLibrary::shared().reloadForTesting(); }

    // What the rule saw, written from the worker threads.
    QMutex m_lock;
    // In the order of the calls; the thread list runs parallel to it, entry by entry.
    QStringList m_ruleFolders;
    QList<QThread*> m_ruleThreads;
};

namespace {

// Source 2 with Direct3D 11 and Vulkan is not what a scan of the installed test program finds, so
// a stored record and a freshly scanned one can be told apart. The default scan version 3 is the
// current one; 2 counts as stale.
GameFingerprint storedFingerprint(const QString& executable, qint64 size, int scanVersion = 3)
{
    GameFingerprint f;
    f.engine = GameEngineKind::source2;
    f.availableAPIs = {RenderAPI::d3d11, RenderAPI::vulkan};
    f.defaultAPI = RenderAPI::d3d11;
    f.executablePath = executable;
    f.executableSize = size;
    f.scanVersion = scanVersion;
    f.takenAt = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    return f;
}

void writeGamesFile(const QString& path, const QJsonObject& object)
{
    writeFile(path, QJsonDocument(object).toJson());
}

} // namespace

void TestGameLibrary::initTestCase()
{
    // Runs once before the first test, so the scale holds for the whole program.
    Timing::setScale(0.01);
}

void TestGameLibrary::init()
{
    // The order matters: the home is emptied first, then the library reloads from it. The other
    // way round it would keep the entries of the previous test.
    TestSupport::PrivateHome::reset();
    reload();
    QMutexLocker locker(&m_lock);
    m_ruleFolders.clear();
    m_ruleThreads.clear();
}

SteamGame TestGameLibrary::installGame(const QString& appID, const QString& name)
{
    const QString folder = TestSupport::PrivateHome::path() + QStringLiteral("/library/common/") + name;
    // QVERIFY contains a plain return, which does not compile in a function that returns a
    // SteamGame, so it sits in a lambda. A failed copy marks the test as failed, but the game is
    // still returned.
    [&] {
        QVERIFY(WindowsPrograms::install(
            WindowsPrograms::pe64Graphics(), folder + QLatin1Char('/') + name + QStringLiteral(".exe")));
    }();
    return SteamGame {appID, name, folder};
}

GameLibrary::MainExecutableRule TestGameLibrary::countingRule()
{
    // Names the executable after its folder, as installGame() lays it out: ".../common/Portal"
    // gives ".../common/Portal/Portal.exe".
    return [this](const QString& installDir) -> std::optional<QString> {
        QMutexLocker locker(&m_lock);
        m_ruleFolders.append(installDir);
        m_ruleThreads.append(QThread::currentThread());
        return installDir + QLatin1Char('/') + QFileInfo(installDir).fileName() + QStringLiteral(".exe");
    };
}

void TestGameLibrary::scansAGameOffTheMainThreadAndStoresIt()
{
    GameLibrary& library = GameLibrary::shared();
    const SteamGame game = installGame(QStringLiteral("620"), QStringLiteral("Portal"));
    const SteamGame other = installGame(QStringLiteral("1091500"), QStringLiteral("Cyberpunk"));
    QList<QSet<QString>> scanningSeen;
    // Context object of the connection. It is declared after the list and so destroyed before it,
    // which ends the connection while the list still exists.
    QObject watching;
    connect(&library, &GameLibrary::scanningChanged, &watching, [&] { scanningSeen.append(library.scanning()); });

    // The two scans are awaited one after the other, so the first two signals belong to 1091500
    // and the last two to 620.
    const GameFingerprint first = TestSupport::await(library.fingerprint(other, countingRule()));
    const GameFingerprint f = TestSupport::await(library.fingerprint(game, countingRule()));

    QCOMPARE(m_ruleFolders, (QStringList {other.installDir, game.installDir}));
    QVERIFY(m_ruleThreads.at(0) != QThread::currentThread());
    // Two signals for each scan: one when the game enters the set, one when it leaves.
    QCOMPARE(scanningSeen.size(), 4);
    QCOMPARE(scanningSeen.at(2), QSet<QString> {QStringLiteral("620")});
    QVERIFY(scanningSeen.at(3).isEmpty());
    QVERIFY(library.scanning().isEmpty());

    QCOMPARE(f.executablePath, std::optional<QString>(game.installDir + QStringLiteral("/Portal.exe")));
    QCOMPARE(f.availableAPIs, (QList<RenderAPI> {RenderAPI::d3d12, RenderAPI::d3d11}));
    // Without a rule, fingerprint() only looks up the stored entry and returns an optional; with a
    // rule it returns a task that may scan.
    QCOMPARE(library.fingerprint(game), std::optional<GameFingerprint>(f));
    QCOMPARE(library.fingerprints().size(), 2);

    // games.json holds both, keys sorted, and a fresh load reads back exactly what was stored.
    const QByteArray stored = readBytes(gamesFile());
    // The app IDs are sorted as text, not as numbers: "1091500" comes before "620" because "1" is
    // less than "6".
    QVERIFY(stored.indexOf("\"1091500\"") < stored.indexOf("\"620\""));
    QCOMPARE(stored, JsonCoding::encodePretty(QJsonObject {{"1091500", first.toJson()}, {"620", f.toJson()}}));
    reload();
    QCOMPARE(library.fingerprints(), (GameLibrary::Fingerprints {{"620", f}, {"1091500", first}}));
}

void TestGameLibrary::aCurrentFingerprintIsHandedOutWithoutAScan()
{
    const SteamGame game = installGame(QStringLiteral("620"), QStringLiteral("Portal"));
    const QString exe = game.installDir + QStringLiteral("/Portal.exe");
    // Takes the size from the file on disk, since a recorded size that differs makes the entry
    // stale.
    const GameFingerprint stored = storedFingerprint(exe, QFileInfo(exe).size());
    writeGamesFile(gamesFile(), {{"620", stored.toJson()}});
    reload();
    const QByteArray before = readBytes(gamesFile());

    GameLibrary& library = GameLibrary::shared();
    QSignalSpy scanning(&library, &GameLibrary::scanningChanged);
    QCOMPARE(TestSupport::await(library.fingerprint(game, countingRule())), stored);
    QVERIFY(m_ruleFolders.isEmpty());
    // A current entry is not announced as a scan either, so no signal is sent.
    QCOMPARE(scanning.count(), 0);
    // Handing out a current entry leaves games.json byte for byte as it was.
    QCOMPARE(readBytes(gamesFile()), before);
}

void TestGameLibrary::aStaleFingerprintIsTakenAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("older scan rules") << "version";
    QTest::newRow("the executable changed size") << "size";
    QTest::newRow("the executable disappeared") << "gone";
    QTest::newRow("no executable recorded") << "noPath";
}

void TestGameLibrary::aStaleFingerprintIsTakenAgain()
{
    QFETCH(QString, change);
    const SteamGame game = installGame(QStringLiteral("620"), QStringLiteral("Portal"));
    const QString exe = game.installDir + QStringLiteral("/Portal.exe");
    GameFingerprint stored = storedFingerprint(exe, QFileInfo(exe).size());
    // Each branch breaks one condition of a current entry and leaves the others intact. For "size"
    // one byte more is enough; for "gone" the path names Old.exe, which was never installed.
    if (change == QLatin1String("version"))
        stored.scanVersion = 2;
    else if (change == QLatin1String("size"))
        stored.executableSize += 1;
    else if (change == QLatin1String("gone"))
        stored.executablePath = game.installDir + QStringLiteral("/Old.exe");
    else
        stored.executablePath.reset();
    writeGamesFile(gamesFile(), {{"620", stored.toJson()}});
    reload();
    GameLibrary& library = GameLibrary::shared();

    // Looked up and by scanMissing the entry counts as it is.
    QCOMPARE(library.fingerprint(game), std::optional<GameFingerprint>(stored));
    // scanMissing() asks only whether an entry exists, not whether it is current, so the stale one
    // causes no scan.
    TestSupport::await(library.scanMissing({game}, countingRule()));
    QVERIFY(m_ruleFolders.isEmpty());

    const GameFingerprint fresh = TestSupport::await(library.fingerprint(game, countingRule()));
    QCOMPARE(m_ruleFolders.size(), 1);
    QCOMPARE(fresh.scanVersion, 3);
    // The stored record said source2, so unknown proves that the entry was replaced as a whole and
    // not just given a new version number.
    QCOMPARE(fresh.engine, GameEngineKind::unknown);
    QCOMPARE(fresh.executablePath, std::optional<QString>(exe));
    QCOMPARE(fresh.executableSize, QFileInfo(exe).size());
    QCOMPARE(library.fingerprint(game), std::optional<GameFingerprint>(fresh));
    // Now current: asked again, nothing is scanned.
    QCOMPARE(TestSupport::await(library.fingerprint(game, countingRule())), fresh);
    QCOMPARE(m_ruleFolders.size(), 1);
}

void TestGameLibrary::anUndecodableFileGivesAnEmptyLibraryAndIsKept_data()
{
    QTest::addColumn<QByteArray>("contents");
    // A valid entry stands beside the broken one in the first two rows, to show that one bad entry
    // empties the whole library and not just its own place.
    const QJsonObject good = storedFingerprint(QStringLiteral("/games/A/A.exe"), 10).toJson();
    QJsonObject unknownAPI = good;
    unknownAPI.insert(QStringLiteral("availableAPIs"), QJsonArray {"d3d8"});
    QJsonObject noSize = good;
    noSize.remove(QStringLiteral("executableSize"));

    QTest::newRow("one entry with an unknown interface")
        << QJsonDocument(QJsonObject {{"10", good}, {"20", unknownAPI}}).toJson();
    QTest::newRow("one entry without a required key")
        << QJsonDocument(QJsonObject {{"10", noSize}, {"20", good}}).toJson();
    // From here on the fault lies in the shape of the file: an array as entry, an array as root,
    // and JSON that ends too early.
    QTest::newRow("an entry that is no object") << QByteArray(R"({"10": [1, 2]})");
    QTest::newRow("a list instead of a map") << QByteArray("[]");
    QTest::newRow("cut short") << QByteArray(R"({"10": {"engine": "unity")");
}

void TestGameLibrary::anUndecodableFileGivesAnEmptyLibraryAndIsKept()
{
    QFETCH(QByteArray, contents);
    writeFile(gamesFile(), contents);
    reload();
    GameLibrary& library = GameLibrary::shared();
    // Loading gives no entries, not even the valid one under "10" or "20".
    QVERIFY(library.fingerprints().isEmpty());
    QCOMPARE(readBytes(gamesFile()), contents); // untouched until the next save

    const SteamGame game = installGame(QStringLiteral("620"), QStringLiteral("Portal"));
    const GameFingerprint f = TestSupport::await(library.fingerprint(game, countingRule()));
    // The first save after a failed load holds the new game alone. The old contents are not merged
    // in but kept beside it under the suffix ".unreadable".
    QCOMPARE(readBytes(gamesFile()), JsonCoding::encodePretty(QJsonObject {{"620", f.toJson()}}));
    QCOMPARE(readBytes(gamesFile() + QStringLiteral(".unreadable")), contents);
}

void TestGameLibrary::scanMissingScansEachMissingGameOnce()
{
    const SteamGame a = installGame(QStringLiteral("10"), QStringLiteral("Alpha"));
    const SteamGame b = installGame(QStringLiteral("20"), QStringLiteral("Beta"));
    const SteamGame c = installGame(QStringLiteral("30"), QStringLiteral("Gamma"));
    GameLibrary& library = GameLibrary::shared();
    // Gives Beta an entry beforehand, so the batch has one game it must leave out.
    TestSupport::await(library.fingerprint(b, countingRule()));
    // Cleared without the lock, as the only scan has been awaited and no worker is running.
    m_ruleFolders.clear();

    // Alpha is listed twice but has no entry when the batch starts, so the duplicate must be
    // dropped as well: four games listed, two scanned.
    TestSupport::await(library.scanMissing({a, b, a, c}, countingRule()));
    QCOMPARE(m_ruleFolders, (QStringList {a.installDir, c.installDir}));
    QCOMPARE(library.fingerprints().keys(), (QStringList {"10", "20", "30"}));
}

void TestGameLibrary::scanMissingRunsToTheEndWhenNobodyAwaitsIt()
{
    QList<SteamGame> games;
    for (int i = 1; i <= 3; ++i)
        games.append(installGame(QString::number(i), QStringLiteral("Game%1").arg(i)));
    GameLibrary& library = GameLibrary::shared();
    {
        // The caller lets go of the task at once, as a closed window would.
        auto dropped = library.scanMissing(games, countingRule());
    }
    // QTRY_COMPARE keeps the event loop running while it waits; a plain comparison would look
    // before the scans are done.
    QTRY_COMPARE(library.fingerprints().size(), 3);
    // Awaited separately, because the third fingerprint may be stored before the scanning set is
    // empty again.
    QTRY_VERIFY(library.scanning().isEmpty());
    QCOMPARE(m_ruleFolders.size(), 3);
}

void TestGameLibrary::aBatchWritesGamesJsonOnceAtItsEnd()
{
    QList<SteamGame> games;
    for (int i = 1; i <= 4; ++i)
        games.append(installGame(QString::number(i * 10), QStringLiteral("Game%1").arg(i)));
    GameLibrary& library = GameLibrary::shared();
    // Whether games.json exists as each fingerprint is stored: a write per game would show from
    // the second one on.
    QList<bool> fileWhileScanning;
    QObject watching;
    connect(&library, &GameLibrary::fingerprintsChanged, &watching,
        [&] { fileWhileScanning.append(QFileInfo::exists(gamesFile())); });

    TestSupport::await(library.scanMissing(games, countingRule()));

    // One signal for each of the four games, and no file at any of them. The home was emptied in
    // init(), so a file could only come from this batch.
    QCOMPARE(fileWhileScanning, (QList<bool> {false, false, false, false}));
    const GameLibrary::Fingerprints stored = library.fingerprints();
    QCOMPARE(stored.size(), 4);
    // Built from the library's own map, so the comparison checks that the single write holds all
    // four entries and not only the last.
    QJsonObject expected;
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        expected.insert(it.key(), it->toJson());
    QCOMPARE(readBytes(gamesFile()), JsonCoding::encodePretty(expected));
    // As the next run of the app reads it.
    reload();
    QCOMPARE(library.fingerprints(), stored);
}

QUILLFERN_TEST_MAIN(TestGameLibrary)
#include "TestGameLibrary.moc"
