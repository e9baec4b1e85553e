/*
 * Checks which anti-cheat system is recognised from a folder on disk, an installer's file name or
 * a typed name, and what follows for the player. The folder test builds a real temporary tree,
 * reads it into a small in-memory index and hands that to detectAntiCheat; the installer test
 * passes a plain string, so the argument type picks the overload. The table-driven tests compare
 * raw values as text. The last test has no table and checks findings, launch blocking and
 * alternative routes directly.
 */
#include "planning/AntiCheat.h"
#include "steam/FileIndexQuery.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QSet>
#include <QTemporaryDir>

// Recognition of kernel anti-cheat systems from a game's folder tree and from an installer's file
// name, and the reading of a stored or written name.
class TestAntiCheat : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so
    // both names of a pair must change together.
    void fromGameFolder_data();
    void fromGameFolder();
    void fromInstallerName_data();
    void fromInstallerName();
    void resolve_data();
    void resolve();
    void findingsAndRoutes();
};

namespace {

// The least of a file index: every file name of the tree and every folder path relative to the
// game's folder, both lower-cased, read from a real folder.
class FolderIndex : public FileIndexQuery
{
public:
    explicit FolderIndex(const QString& root)
    {
        const QDir base(root);
        // Without Subdirectories a driver such as Riot/Drivers/vgk.sys would be missed; Hidden
        // also takes in entries the system hides.
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.isDir())
                m_directories.insert(base.relativeFilePath(info.filePath()).toLower());
            else
                m_files.insert(info.fileName().toLower());
        }
    }

    // The argument is compared as it comes, so a caller must pass it in lower case: vgk.sys can
    // match, VGK.SYS cannot.
    bool containsFile(const QString& name) const override { return m_files.contains(name); }
    bool containsDirectory(const QString& path) const override { return m_directories.contains(path); }

private:
    QSet<QString> m_files;
    QSet<QString> m_directories;
};

} // namespace

void TestAntiCheat::fromGameFolder_data()
{
    QTest::addColumn<QStringList>("files"); // paths inside the game's folder; a trailing "/" makes a folder
    QTest::addColumn<QString>("expected"); // raw value, empty for none

    QTest::newRow("Vanguard driver deep in the tree") << QStringList {"Riot/Drivers/vgk.sys"} << "vanguard";
    // Both systems leave a mark here, yet one value comes back. The BattlEye file is created first
    // and still loses, so creation order does not decide.
    QTest::newRow("BattlEye file and a top-level EasyAntiCheat folder: case order wins")
        << QStringList {"BattlEye/BEDaisy.sys", "EasyAntiCheat/"} << "easyAntiCheat";
    QTest::newRow("EasyAntiCheat folder one level deeper is no mark")
        << QStringList {"Engine/EasyAntiCheat/readme.txt"} << "";
    QTest::newRow("EasyAntiCheat DLL in any letter case anywhere")
        << QStringList {"Binaries/Win64/EASYANTICHEAT_X64.DLL"} << "easyAntiCheat";
    QTest::newRow("EOS folder") << QStringList {"EasyAntiCheat_EOS/"} << "easyAntiCheat";
    QTest::newRow("GameGuard data file") << QStringList {"GameGuard.des"} << "gameGuard";
    QTest::newRow("FACEIT folder with a space") << QStringList {"FACEIT AC/"} << "faceit";
    QTest::newRow("plain game") << QStringList {"Game.exe", "Engine/Binaries/ThirdParty/steam_api64.dll"} << "";
}

void TestAntiCheat::fromGameFolder()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);

    QTemporaryDir game;
    for (const QString& path : files) {
        if (path.endsWith(QLatin1Char('/')))
            QVERIFY(QDir(game.path()).mkpath(path));
        else
            TestSupport::writeFile(game.filePath(path), "MZ");
    }
    const std::optional<AntiCheat> found = detectAntiCheat(FolderIndex(game.path()));
    // A null QString equals an empty one in Qt, so no finding matches the empty text in the
    // expected column.
    QCOMPARE(found ? RawValue::toString(*found) : QString(), expected);
}

void TestAntiCheat::fromInstallerName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Riot client installer") << "RiotClientInstaller.exe"
                                           << "vanguard";
    QTest::newRow("Valorant set-up in capitals") << "VALORANT-Setup.exe"
                                                 << "vanguard";
    QTest::newRow("Easy Anti-Cheat set-up") << "EasyAntiCheat_Setup.exe"
                                            << "easyAntiCheat";
    QTest::newRow("FACEIT set-up") << "FACEIT-Setup.exe"
                                   << "faceit";
    QTest::newRow("plain set-up") << "setup.exe"
                                  << "";
}

void TestAntiCheat::fromInstallerName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    const std::optional<AntiCheat> found = detectAntiCheat(fileName);
    QCOMPARE(found ? RawValue::toString(*found) : QString(), expected);
}

void TestAntiCheat::resolve_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("raw value") << "faceit"
                               << "faceit";
    QTest::newRow("display name") << "FACEIT Anti-Cheat"
                                  << "faceit";
    QTest::newRow("display name with its space") << "Riot Vanguard"
                                                 << "vanguard";
    QTest::newRow("display name run together") << "riotvanguard"
                                               << "vanguard";
    QTest::newRow("raw value in capitals") << "EASYANTICHEAT"
                                           << "easyAntiCheat";
    QTest::newRow("display name with hyphen") << "Easy Anti-Cheat"
                                              << "easyAntiCheat";
    QTest::newRow("raw value with a space") << "Easy AntiCheat"
                                            << "easyAntiCheat";
    // Without spaces and capitals this is easy-anticheat, while the raw value becomes
    // easyanticheat and the display name easyanti-cheat. Neither is equal, which pins down that
    // hyphens are not removed.
    QTest::newRow("a hyphen stays and matches nothing") << "Easy-AntiCheat"
                                                        << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestAntiCheat::resolve()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<AntiCheat> found = resolveAntiCheat(text);
    QCOMPARE(found ? RawValue::toString(*found) : QString(), expected);
}

void TestAntiCheat::findingsAndRoutes()
{
    // For an installer the file name serves as both subject and evidence, and the id joins the
    // system's raw value and that name with a hyphen.
    const AntiCheatFinding installer
        = AntiCheatFinding::forInstaller(AntiCheat::faceit, QStringLiteral("FACEIT-Setup.exe"));
    QCOMPARE(installer.subject, QStringLiteral("FACEIT-Setup.exe"));
    QCOMPARE(installer.evidence, QStringLiteral("FACEIT-Setup.exe"));
    QCOMPARE(installer.id(), QStringLiteral("faceit-FACEIT-Setup.exe"));
    // For a game the evidence is not passed in: it is a driver file name that belongs to the
    // system.
    QCOMPARE(
        AntiCheatFinding::forGame(AntiCheat::vanguard, QStringLiteral("VALORANT")).evidence, QStringLiteral("vgk.sys"));

    // Only the systems that refuse to run at all stop a start.
    QStringList stopping;
    // Going through all cases means that a new system with an empty explanation fails here, and so
    // does one that blocks a start without being in the expected list.
    for (AntiCheat antiCheat : RawValue::allCases<AntiCheat>()) {
        if (stopsLaunch(antiCheat))
            stopping.append(RawValue::toString(antiCheat));
        QVERIFY(!why(antiCheat).isEmpty());
    }
    QCOMPARE(stopping, (QStringList {"vanguard", "faceit"}));

    // List equality depends on order, so two swapped routes fail just as a lost one does.
    const auto routeIds = [](AntiCheat antiCheat) {
        QStringList list;
        for (const PlayRoute& route : routes(antiCheat))
            list.append(route.id);
        return list;
    };
    QCOMPARE(routeIds(AntiCheat::vanguard), (QStringList {"stream", "mobile", "konsole"}));
    QCOMPARE(routeIds(AntiCheat::faceit), (QStringList {"stream", "offiziell"}));
    QCOMPARE(routeIds(AntiCheat::battlEye), (QStringList {"einzelspieler", "stream"}));
    const PlayRoute stream = routes(AntiCheat::gameGuard).last();
    QCOMPARE(stream.feasibility, PlayRoute::Feasibility::needsHardware);
    QVERIFY(stream.url && stream.url->scheme() == QLatin1String("https"));
    // The last Vanguard route is konsole, as compared above. It carries no url, so code that shows
    // routes must cope with one lacking it.
    QVERIFY(!routes(AntiCheat::vanguard).last().url);
}

QUILLFERN_TEST_MAIN(TestAntiCheat)
#include "TestAntiCheat.moc"
