/*
 * Runs GameScanner::fingerprint on game folders built in temporary directories and compares the
 * findings with tables of expectations. Qt Test calls a slot once for each row added by its _data
 * partner. There layOut turns the row's item list into files and folders, and inFolder makes the
 * optional path that is passed as the main executable and, in the same form, the one expected
 * back. The last two slots cover a root that is no folder and an executable that does not exist.
 */
#include "steam/GameScanner.h"

#include "support/Files.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using TestSupport::writeFile;
namespace WindowsPrograms = TestSupport::WindowsPrograms;

// The fingerprint decides which graphics interface and translation a game starts with, so each
// engine rule, the executable choice and the interface derivation are checked on real folders with
// the mingw-built programs as the game's executables and renderer modules.
class TestGameScanner : public QObject
{
    Q_OBJECT

private slots:
    void fingerprintOfAGameFolder_data();
    void fingerprintOfAGameFolder();
    void engineRules_data();
    void engineRules();
    void unrealShippingExecutableAndProject_data();
    void unrealShippingExecutableAndProject();
    void aFolderThatCannotBeReadIsAnUnknownGame();
    void aVanishedExecutableGivesNoFindings();
};

namespace {

using APIs = QList<RenderAPI>;
using Upscalers = QList<Upscaler>;

// A game folder described as "relative path" or "relative path=program": a path ending in "/" is a
// folder, "=pe64", "=pe32" and "=runtime" copy a mingw-built program there, anything else is an
// empty file.
void layOut(const QString& root, const QStringList& items)
{
    // An item is split at its first '=': Game.exe=pe64 gives the path Game.exe and the program
    // pe64, while an item without '=' has an empty program. A failing QVERIFY returns from layOut
    // only, so the calling test still goes on to its scan.
    for (const QString& item : items) {
        const QString path = root + QLatin1Char('/') + item.section(QLatin1Char('='), 0, 0);
        const QString program = item.section(QLatin1Char('='), 1);
        if (path.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(path));
        else if (program == QLatin1String("pe64"))
            QVERIFY(WindowsPrograms::install(WindowsPrograms::pe64Graphics(), path));
        else if (program == QLatin1String("pe32"))
            QVERIFY(WindowsPrograms::install(WindowsPrograms::pe32Graphics(), path));
        else if (program == QLatin1String("runtime"))
            QVERIFY(WindowsPrograms::install(WindowsPrograms::pe64RuntimeLoad(), path));
        else
            writeFile(path, QByteArray());
    }
}

// Lets the tables write "no executable" as an empty string. It has to become nullopt, because
// joining it would give the root folder's own path with a slash at the end.
std::optional<QString> inFolder(const QString& root, const QString& relative)
{
    if (relative.isEmpty())
        return std::nullopt;
    return root + QLatin1Char('/') + relative;
}

} // namespace

// The copied programs carry known library names: pe64 imports Direct3D 11, Direct3D 12 and DXGI;
// pe32 is 32-bit and imports Direct3D 9 and OpenGL; runtime imports none of these but holds the
// names for Direct3D 12, Direct3D 9, Vulkan and OpenGL as text.
void TestGameScanner::fingerprintOfAGameFolder_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("mainExecutable"); // relative; empty for none
    QTest::addColumn<GameEngineKind>("engine");
    // The order counts, since lists are compared element by element: Direct3D 12, Direct3D 11,
    // Vulkan, Direct3D 9, OpenGL, with the absent ones left out.
    QTest::addColumn<APIs>("apis");
    QTest::addColumn<RenderAPI>("defaultAPI");
    QTest::addColumn<Upscalers>("upscalers");
    QTest::addColumn<QString>("executable"); // relative
    QTest::addColumn<bool>("is64Bit");
    QTest::addColumn<QString>("project"); // empty for none
    QTest::addColumn<QString>("anticheat"); // empty for none
    QTest::addColumn<bool>("agility");

    // The given MyGame.exe loses to the shipping executable. That program neither imports nor
    // names Vulkan, so the interface has to come from the vulkan-1.dll file in the folder.
    QTest::newRow("Unreal 5 with Vulkan beside it and DLSS")
        << QStringList {"Engine/Binaries/Win64/MyGame-Win64-Shipping.exe=pe64",
               "Engine/Binaries/Win64/MyGame-RHICore-Win64-Shipping.dll",
               "Engine/Binaries/ThirdParty/Vulkan/Win64/vulkan-1.dll",
               "Engine/Plugins/Runtime/Nvidia/DLSS/Binaries/ThirdParty/Win64/nvngx_dlss.dll", "MyGame/Content/Paks/",
               "MyGame.exe"}
        << "MyGame.exe" << GameEngineKind::unreal5 << APIs {RenderAPI::d3d12, RenderAPI::d3d11, RenderAPI::vulkan}
        << RenderAPI::d3d12 << Upscalers {Upscaler::dlss} << "Engine/Binaries/Win64/MyGame-Win64-Shipping.exe" << true
        << "MyGame"
        << "" << false;
    // The 32-bit executable brings Direct3D 9 and OpenGL and makes is64Bit false; the renderer
    // module brings Vulkan by its text alone. D3D12Core.dll is the Agility SDK's runtime, hence
    // the final true.
    QTest::newRow("Unreal 5 whose Vulkan renderer module names the library")
        << QStringList {"Engine/Binaries/Win64/Arena-Win64-Shipping.exe=pe32", "Engine/Binaries/Win64/dxil.dll",
               "Engine/Binaries/Win64/Arena-VulkanRHI-Win64-Shipping.dll=runtime", "EasyAntiCheat/",
               "Engine/Binaries/Win64/D3D12/D3D12Core.dll", "Engine/Binaries/Win64/nvngx_dlssg.dll",
               "Engine/Binaries/Win64/amd_fidelityfx_framegeneration_dx12.dll"}
        << "" << GameEngineKind::unreal5
        << APIs {RenderAPI::d3d12, RenderAPI::d3d11, RenderAPI::vulkan, RenderAPI::d3d9, RenderAPI::openGL}
        << RenderAPI::d3d12 << Upscalers {Upscaler::dlssFrameGeneration, Upscaler::fsrFrameGeneration}
        << "Engine/Binaries/Win64/Arena-Win64-Shipping.exe" << false << "Arena"
        << "easyAntiCheat" << true;
    QTest::newRow("Unreal 4 whose executable only mentions D3D12")
        << QStringList {"Engine/Binaries/Win64/", "Shooter/Binaries/Win64/ShooterClient-Win64-Shipping.exe=runtime",
               "Shooter/Config/"}
        << "Shooter/Binaries/Win64/ShooterClient-Win64-Shipping.exe" << GameEngineKind::unreal4
        << APIs {RenderAPI::d3d12, RenderAPI::d3d11, RenderAPI::vulkan} << RenderAPI::d3d11 << Upscalers {}
        << "Shooter/Binaries/Win64/ShooterClient-Win64-Shipping.exe" << true << "Shooter"
        << "" << false;
    // No executable can be chosen, so the path is empty, the size 0, and 64-bit is the value left
    // for an unread program. The .uproject file gives no project name, and a D3D12 folder without
    // D3D12Core.dll is no Agility SDK.
    QTest::newRow("Unreal 4 with the D3D12 runtime folder")
        << QStringList {"Engine/Binaries/ThirdParty/D3D12/", "Engine/Binaries/Win64/", "Game.uproject"} << ""
        << GameEngineKind::unreal4 << APIs {RenderAPI::d3d12, RenderAPI::d3d11} << RenderAPI::d3d11 << Upscalers {}
        << "" << true << ""
        << "" << false;
    // The same program under an unknown engine, a few rows below, yields only Direct3D 12 and
    // Vulkan. Direct3D 11 is added here because the engine is Unity.
    QTest::newRow("Unity whose executable imports nothing graphical")
        << QStringList {"Game_Data/", "UnityPlayer.dll", "Game.exe=runtime"} << "Game.exe" << GameEngineKind::unity
        << APIs {RenderAPI::d3d12, RenderAPI::d3d11, RenderAPI::vulkan} << RenderAPI::d3d11 << Upscalers {}
        << "Game.exe" << true << ""
        << "" << false;
    QTest::newRow("Unity player module importing Direct3D 12")
        << QStringList {"Game_Data/", "UnityPlayer.dll=pe64", "Game.exe", "Game_Data/Plugins/libxess.dll"} << "Game.exe"
        << GameEngineKind::unity << APIs {RenderAPI::d3d12, RenderAPI::d3d11} << RenderAPI::d3d11
        << Upscalers {Upscaler::xess} << "Game.exe" << true << ""
        << "" << false;
    // Direct3D 11 is absent because it is the fallback for a folder that yields no interface, as
    // in the last row. Here the imports yield two.
    QTest::newRow("a 32-bit executable importing Direct3D 9 and OpenGL")
        << QStringList {"bin/old.exe=pe32"} << "bin/old.exe" << GameEngineKind::unknown
        << APIs {RenderAPI::d3d9, RenderAPI::openGL} << RenderAPI::d3d9 << Upscalers {} << "bin/old.exe" << false << ""
        << "" << false;
    QTest::newRow("mentions count for Direct3D 12 and Vulkan, not for Direct3D 9 or OpenGL")
        << QStringList {"Game.exe=runtime"} << "Game.exe" << GameEngineKind::unknown
        << APIs {RenderAPI::d3d12, RenderAPI::vulkan} << RenderAPI::d3d12 << Upscalers {} << "Game.exe" << true << ""
        << "" << false;
    // Modules add interfaces but do not decide the bitness: shaderapidx9.dll is a 32-bit program,
    // yet is64Bit stays true for the empty hl2.exe. The default is Direct3D 9 although it stands
    // third in the list.
    QTest::newRow("Source renderer modules")
        << QStringList {"bin/engine.dll", "bin/shaderapidx9.dll=pe32", "bin/rendersystemdx11.dll=pe64", "hl2.exe"}
        << "hl2.exe" << GameEngineKind::source1
        << APIs {RenderAPI::d3d12, RenderAPI::d3d11, RenderAPI::d3d9, RenderAPI::openGL} << RenderAPI::d3d9
        << Upscalers {} << "hl2.exe" << true << ""
        << "" << false;
    QTest::newRow("nothing known: Direct3D 11")
        << QStringList {"Game.exe", "readme.txt"} << "Game.exe" << GameEngineKind::unknown << APIs {RenderAPI::d3d11}
        << RenderAPI::d3d11 << Upscalers {} << "Game.exe" << true << ""
        << "" << false;
}

void TestGameScanner::fingerprintOfAGameFolder()
{
    QFETCH(QStringList, items);
    QFETCH(QString, mainExecutable);
    QFETCH(GameEngineKind, engine);
    QFETCH(APIs, apis);
    QFETCH(RenderAPI, defaultAPI);
    QFETCH(Upscalers, upscalers);
    QFETCH(QString, executable);
    QFETCH(bool, is64Bit);
    QFETCH(QString, project);
    QFETCH(QString, anticheat);
    QFETCH(bool, agility);

    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Game"));
    layOut(root, items);
    // The scanner stamps whole seconds, so the lower bound is cut to seconds too. A scan at
    // 12:00:00.700 is stamped 12:00:00.000, which would lie before an uncut bound of 12:00:00.650.
    const QDateTime before = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    const GameFingerprint f = GameScanner::fingerprint(root, inFolder(root, mainExecutable));

    QCOMPARE(f.engine, engine);
    QCOMPARE(f.availableAPIs, apis);
    QCOMPARE(f.defaultAPI, std::optional<RenderAPI>(defaultAPI));
    QCOMPARE(f.upscalers, upscalers);
    QCOMPARE(f.executablePath, inFolder(root, executable));
    QCOMPARE(f.executableSize, f.executablePath ? QFileInfo(*f.executablePath).size() : 0);
    QCOMPARE(f.is64Bit, is64Bit);
    QCOMPARE(f.unrealProject, project.isEmpty() ? std::nullopt : std::optional<QString>(project));
    QCOMPARE(f.anticheat, anticheat.isEmpty() ? std::nullopt : std::optional<QString>(anticheat));
    QCOMPARE(f.shipsAgilitySDK, agility);
    // Pins the scanner's version number: raising it there makes this test fail until the number
    // here follows.
    QCOMPARE(f.scanVersion, 3);
    QVERIFY(f.takenAt >= before && f.takenAt <= QDateTime::currentDateTimeUtc());
    QCOMPARE(f.takenAt.time().msec(), 0);
}

// The items are all folders or empty files and no executable is passed, so no import or text can
// add an interface. The expected default follows from the engine found.
void TestGameScanner::engineRules_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<GameEngineKind>("engine");
    QTest::addColumn<RenderAPI>("defaultAPI");

    QTest::newRow("unity by a _Data folder")
        << QStringList {"Hollow_Data/"} << GameEngineKind::unity << RenderAPI::d3d11;
    QTest::newRow("source 2") << QStringList {"game/bin/win64/"} << GameEngineKind::source2 << RenderAPI::d3d11;
    QTest::newRow("source by tier0.dll") << QStringList {"bin/tier0.dll"} << GameEngineKind::source1 << RenderAPI::d3d9;
    // The second file would fit the Frostbite rule, so this row fails if the order in which the
    // rules are tried is changed.
    QTest::newRow("the first rule wins: engine.dll before frostbite")
        << QStringList {"engine.dll", "FrostbiteRuntime.dll"} << GameEngineKind::source1 << RenderAPI::d3d9;
    // Vulkan is the default although no file here points to it, so the engine rule itself supplies
    // it. For Godot below, the preferred Vulkan is not available and Direct3D 11 takes its place.
    QTest::newRow("id Tech") << QStringList {"oo2core/oodlecore_9_win64.dll", "base/gameresources.resources"}
                             << GameEngineKind::idTech << RenderAPI::vulkan;
    QTest::newRow("id Tech needs both marks")
        << QStringList {"oodlecore_9_win64.dll"} << GameEngineKind::unknown << RenderAPI::d3d11;
    QTest::newRow("RE Engine") << QStringList {"re_chunk_000.pak"} << GameEngineKind::reEngine << RenderAPI::d3d11;
    QTest::newRow("Creation") << QStringList {"binkw64.dll", "Data/Skyrim.esm"} << GameEngineKind::creation
                              << RenderAPI::d3d11;
    QTest::newRow("CryEngine by its library")
        << QStringList {"Bin64/CryEngine.dll"} << GameEngineKind::cryEngine << RenderAPI::d3d11;
    QTest::newRow("CryEngine by its shaders")
        << QStringList {"Engine/Shaders/"} << GameEngineKind::cryEngine << RenderAPI::d3d11;
    QTest::newRow("Godot prefers Vulkan but has none")
        << QStringList {"game.pck", "godot.exe"} << GameEngineKind::godot << RenderAPI::d3d11;
    QTest::newRow("GameMaker") << QStringList {"data.win"} << GameEngineKind::gameMaker << RenderAPI::d3d11;
    QTest::newRow("Frostbite by a folder")
        << QStringList {"FrostbiteData/"} << GameEngineKind::frostbite << RenderAPI::d3d11;
}

void TestGameScanner::engineRules()
{
    QFETCH(QStringList, items);
    QFETCH(GameEngineKind, engine);
    QFETCH(RenderAPI, defaultAPI);

    QTemporaryDir dir;
    layOut(dir.path(), items);
    const GameFingerprint f = GameScanner::fingerprint(dir.path(), std::nullopt);
    QCOMPARE(f.engine, engine);
    QCOMPARE(f.defaultAPI, std::optional<RenderAPI>(defaultAPI));
    QVERIFY(!f.unrealProject);
}

void TestGameScanner::unrealShippingExecutableAndProject_data()
{
    QTest::addColumn<QStringList>("binaries"); // entries of Engine/Binaries/Win64
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("mainExecutable");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("project");

    QTest::newRow("the crash reporter is passed over")
        << QStringList {"CrashReportClient-Win64-Shipping.exe", "Game-Win64-Shipping.exe"} << QStringList {}
        << "Launcher.exe"
        << "Engine/Binaries/Win64/Game-Win64-Shipping.exe"
        << "Game";
    // The given executable is returned although it is not laid out. Dropping Steam from
    // FactoryGameSteam leaves the project name, which wins over the other folder that holds a
    // Config.
    QTest::newRow("only a crash reporter: the main executable")
        << QStringList {"CrashReportClient-Win64-Shipping.exe"} << QStringList {"Satisfactory/Config/"}
        << "FactoryGameSteam-Win64-Shipping.exe"
        << "FactoryGameSteam-Win64-Shipping.exe"
        << "FactoryGame";
    // Only one ending is dropped. Steam is tried first but MyGameSteamClient does not end in it,
    // so Client goes and MyGameSteam stays; dropping Client and then Steam would give MyGame.
    QTest::newRow("Steam before Client") << QStringList {"MyGameSteamClient-Win64-Shipping.exe"} << QStringList {} << ""
                                         << "Engine/Binaries/Win64/MyGameSteamClient-Win64-Shipping.exe"
                                         << "MyGameSteam";
    QTest::newRow("Client") << QStringList {"MyGameClient-Win64-Shipping.exe"} << QStringList {} << ""
                            << "Engine/Binaries/Win64/MyGameClient-Win64-Shipping.exe"
                            << "MyGame";
    // The lower-case name is not taken and no executable is given, so the project comes from the
    // folders: Engine is passed over, Tools is empty, and Pioneer holds Binaries.
    QTest::newRow("the marker is case-sensitive") << QStringList {"Game-win64-shipping.exe"}
                                                  << QStringList {"Engine/Config/", "Tools/", "Pioneer/Binaries/"} << ""
                                                  << ""
                                                  << "Pioneer";
    // Dropping Steam leaves an empty string, which must count as no project and not as a project
    // without a name.
    QTest::newRow("a name that is only a store")
        << QStringList {} << QStringList {"Docs/"} << "Steam-Win64-Shipping.exe"
        << "Steam-Win64-Shipping.exe"
        << "";
}

void TestGameScanner::unrealShippingExecutableAndProject()
{
    QFETCH(QStringList, binaries);
    QFETCH(QStringList, others);
    QFETCH(QString, mainExecutable);
    QFETCH(QString, executable);
    QFETCH(QString, project);

    QTemporaryDir dir;
    // The folder is listed even when binaries is empty, because the check for Unreal 4 below
    // depends on it; the last row has nothing else but Docs.
    QStringList items {QStringLiteral("Engine/Binaries/Win64/")};
    for (const QString& name : binaries)
        items.append(QStringLiteral("Engine/Binaries/Win64/") + name);
    layOut(dir.path(), items + others);
    const GameFingerprint f = GameScanner::fingerprint(dir.path(), inFolder(dir.path(), mainExecutable));
    QCOMPARE(f.engine, GameEngineKind::unreal4);
    QCOMPARE(f.executablePath, inFolder(dir.path(), executable));
    QCOMPARE(f.unrealProject, project.isEmpty() ? std::nullopt : std::optional<QString>(project));
}

// A root that is a plain file and one that does not exist must both give an ordinary result, not a
// failure. The executable lies outside both, so its findings cannot come from walking the folder;
// being 32-bit, it also differs from the 64-bit value of an unread program.
void TestGameScanner::aFolderThatCannotBeReadIsAnUnknownGame()
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("Game"));
    writeFile(notAFolder, "not a folder");
    const QString exe = dir.filePath(QStringLiteral("elsewhere/Game.exe"));
    QVERIFY(WindowsPrograms::install(WindowsPrograms::pe32Graphics(), exe));

    for (const QString& root : {notAFolder, dir.filePath(QStringLiteral("missing"))}) {
        const GameFingerprint f = GameScanner::fingerprint(root, exe);
        QCOMPARE(f.engine, GameEngineKind::unknown);
        QVERIFY(f.upscalers.isEmpty());
        QVERIFY(!f.anticheat);
        QCOMPARE(f.executablePath, std::optional<QString>(exe));
        // The executable itself is still read.
        QCOMPARE(f.availableAPIs, (APIs {RenderAPI::d3d9, RenderAPI::openGL}));
        QVERIFY(!f.is64Bit);
    }
    const GameFingerprint bare = GameScanner::fingerprint(notAFolder, std::nullopt);
    QCOMPARE(bare.availableAPIs, APIs {RenderAPI::d3d11});
    QCOMPARE(bare.defaultAPI, std::optional<RenderAPI>(RenderAPI::d3d11));
    QVERIFY(!bare.executablePath);
    QCOMPARE(bare.executableSize, 0);
    QVERIFY(bare.is64Bit);
}

// Game.exe is named but never created: the scanner has to keep the path it was given while the
// size stays 0 and the bitness 64.
void TestGameScanner::aVanishedExecutableGivesNoFindings()
{
    QTemporaryDir dir;
    layOut(dir.path(), {QStringLiteral("Game_Data/"), QStringLiteral("UnityPlayer.dll=pe64")});
    const QString gone = dir.filePath(QStringLiteral("Game.exe"));
    const GameFingerprint f = GameScanner::fingerprint(dir.path(), gone);
    QCOMPARE(f.executablePath, std::optional<QString>(gone));
    QCOMPARE(f.executableSize, 0);
    QVERIFY(f.is64Bit);
    // The interfaces come from the engine rules and the renderer module.
    QCOMPARE(f.availableAPIs, (APIs {RenderAPI::d3d12, RenderAPI::d3d11}));
}

QUILLFERN_TEST_MAIN(TestGameScanner)
#include "TestGameScanner.moc"
