/*
 * Exercises the launch code in a private home folder where the engine's wine and wineserver are
 * shell scripts, then compares the files, journal entries, status texts and program runs that come
 * out of it. A test that needs a program to behave in some way writes shell lines with onRun();
 * the fake wine appends its arguments to one record file, saves its environment to another and
 * then runs those lines, and wineRuns() and wineEnvironment() read the records back. The managers
 * involved are process-wide singletons, so init() rebuilds the folder and resets what they
 * remember, and cleanup() ends the processes and clears the rest. Waits are shortened through the
 * shared time scale, which has to be set before the call that waits.
 */
#include "prefix/GameLauncher.h"

#include "support/TestPaths.h"
#include "doctor/FixJournal.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "planning/AntiCheat.h"
#include "planning/BenchmarkStore.h"
#include "planning/CrashSentry.h"
#include "planning/LaunchPlanContext.h"
#include "planning/OverlayPanel.h"
#include "planning/PerfSettings.h"
#include "planning/PerformanceMonitor.h"
#include "platform/Defaults.h"
#include "platform/PlatformError.h"
#include "platform/SoundOutput.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"
#include "platform/WineProfile.h"
#include "prefix/BottleManager.h"
#include "prefix/ShaderCache.h"
#include "steam/GameFingerprint.h"
#include "steam/GameLibrary.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"
#include "steam/SteamApp.h"
#include "LaunchRecorders.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>

#include <algorithm>
#include <csignal>

using namespace TestSupport;
using Environment = BottleManager::Environment;
using IniValues = GameLauncher::IniValues;
using KeyValues = QMap<QString, QString>;

namespace {

// The same path is written into the fake wine as $root. The script's records and the files the
// tests read or delete meet here.
QString dataRoot()
{
    return EngineManager::requireQuillfernDirectory();
}

QString playPrefix()
{
    return BottleManager::playHost();
}

// Makes one shell word of a path with spaces by putting it in single quotes. Nothing is escaped,
// so the text itself must not contain a single quote.
QString quoted(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString fixture(const QString& name)
{
    return TestPaths::source(u"tests/prefix/fixtures/config/") + name;
}

// Fills in just the three fields that the environment, repair and Steam tests depend on. The
// plan's arguments, notes, configuration writes and the rest keep their defaults.
TranslationPlan planOn(GraphicsBackend backend, RenderAPI api, const Environment& environment = {})
{
    TranslationPlan plan;
    plan.backend = backend;
    plan.api = api;
    plan.environment = environment;
    return plan;
}

GameFingerprint fingerprintWith(const QList<Upscaler>& upscalers)
{
    GameFingerprint fingerprint;
    fingerprint.upscalers = upscalers;
    return fingerprint;
}

// Shell lines for the fake wine: a game as Linux Wine runs one started by its host path. It is
// listed under that path, stays in the folder it was started from (outside the prefix), and
// belongs to the prefix only through the prefix's Wine server, whose shared memory it holds from
// the server's folder "server-<device>-<inode>" (both in hexadecimal). `before` runs first.
QString wineLikeGame(const QString& before = {})
{
    // The folder name is computed as the script runs: stat prints the device in hexadecimal with
    // %D but the inode in decimal with %i, so printf converts the second. Device fe01 and inode
    // 255 give "server-fe01-ff". Descriptor 3 stays open across both exec calls, which is how the
    // final process still holds the server's file. The last line turns the fake wine's own process
    // into a sleep whose listed name is $1, the executable's host path.
    return before
        + QStringLiteral("server=\"$root/wine-server/server-$(stat -L -c %D \"$WINEPREFIX\")-"
                         "$(printf %x \"$(stat -L -c %i \"$WINEPREFIX\")\")\"\n"
                         "mkdir -p \"$server\" && : > \"$server/tmpmap-1\"\n"
                         "exec 3< \"$server/tmpmap-1\"\n"
                         "exec bash -c 'exec -a \"$0\" sleep 600' \"$1\"\n");
}

} // namespace

// The game launch against a game engine whose `wine` is a script: it records every run (its
// arguments and environment) and, for a program named N, runs the shell lines the test wrote to
// "on-N.sh", which may print, fail, hang or become a process that shows itself as the Windows
// program inside the play prefix. Steam's client is a process named like it in the Steam folder.
// The real engine runs in TestGameLauncherWine.
class TestGameLauncher : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before and cleanup() after every data row, not just once per function,
    // so one row can't see the files or processes of another.
    void init();
    void cleanup();

    // A slot ending in "_data" is not a test of its own. QtTest calls it first to fill the table
    // and then runs the slot of the same name without the suffix once per row.
    void iniWritesMergeIntoTheFile_data();
    void iniWritesMergeIntoTheFile();
    void keyValueWritesMergeIntoTheFile_data();
    void keyValueWritesMergeIntoTheFile();
    void writesFindTheirFile_data();
    void writesFindTheirFile();
    void unreadableConfigurationIsKeptBeside();

    void gameEnvironment_data();
    void gameEnvironment();
    void directCommandLine_data();
    void directCommandLine();

    void dlssBridge_data();
    void dlssBridge();
    void shaderCacheAdoption_data();
    void shaderCacheAdoption();

    void runtimeInstallers_data();
    void runtimeInstallers();
    void runtimesRunOncePerGame();

    void logTail_data();
    void logTail();
    void detachedStarts();

    void playSessionStart_data();
    void playSessionStart();

    void steamBeforeALaunch_data();
    void steamBeforeALaunch();
    void failedSteamStartKeepsItsDetails();
    void steamStartedForAPlanServesIt_data();
    void steamStartedForAPlanServesIt();

    void gamesStoppedBeforeTheStart_data();
    void gamesStoppedBeforeTheStart();
    void confirmedDirectStart();
    void planUsesTheSoundOutputOfThisMoment();
    void gameThatDoesNotComeUp();
    void wayOfStarting_data();
    void wayOfStarting();

private:
    // A game folder "<home>/Spiele/<name>" with "<name>.exe" and the given extra files.
    static SteamGame makeGame(const QString& appID, const QString& name, const QStringList& files = {});
    // The shell lines the fake wine runs for a program of this file name.
    static void onRun(const QString& program, const QString& lines);
    // The recorded runs of the fake wine, oldest first, each as its arguments joined by "|".
    static QStringList wineRuns();
    // The environment of the latest run of a program of this file name.
    static QMap<QString, QString> wineEnvironment(const QString& program);
    // Steam's client, running in the play prefix.
    void runSteamClient();
    static GameFingerprint fingerprintOf(const SteamGame& game);

    std::vector<std::unique_ptr<QProcess>> m_processes;
    // OverlayPanel is given the bare pointer while the ownership stays here, so the panel must be
    // uninstalled before it is destroyed.
    std::unique_ptr<RecordingPanel> m_panel;
};

// Builds the state a row starts from, in a fixed order. The home is reset first because the
// scripts, the prefix and the records are written below it. The singletons forget the earlier
// prefix and plan before the prefix is prepared again, and the record of runs is deleted last.
void TestGameLauncher::init()
{
    PrivateHome::reset();
    Timing::setScale(1);
    BottleManager& bottles = BottleManager::shared();
    // These singletons outlive the reset of the folder. Without this they would still count the
    // previous row's prefix as prepared and still hold its plan, which the tests of stopped
    // launches expect to be absent.
    bottles.forgetPlayHostPreparedForTesting();
    bottles.forgetLastPlanForTesting();
    bottles.setActivity(QString());
    m_panel = std::make_unique<RecordingPanel>();
    OverlayPanel::install(m_panel.get());

    QDir().mkpath(EngineManager::wineCXWineDirectory() + QStringLiteral("/bin"));
    // "--version" and "reg" leave before anything is recorded, so such housekeeping calls never
    // show up in wineRuns(). The name is what follows the last slash once backslashes are turned
    // round: "C:\dir\steam.exe" becomes "steam.exe". The environment goes to a temporary name and
    // is then moved, so a reader never finds half a file. The test's lines are sourced rather than
    // started, so they see the same arguments, and an exit or exec in them ends or replaces the
    // fake wine itself.
    writeScript(EngineManager::wineCXWine(),
        QStringLiteral("root=%1\n"
                       "case \"$1\" in\n"
                       "--version|reg) exit 0 ;;\n"
                       "esac\n"
                       "{ for a in \"$@\"; do printf '%s|' \"$a\"; done; printf '\\n'; } >> \"$root/wine-runs.txt\"\n"
                       "name=$(printf '%s' \"$1\" | tr '\\\\' '/'); name=${name##*/}\n"
                       "env > \"$root/.env.$$\" && mv \"$root/.env.$$\" \"$root/env-$name.txt\"\n"
                       "[ -f \"$root/on-$name.sh\" ] && . \"$root/on-$name.sh\"\n"
                       "exit 0\n")
            .arg(quoted(dataRoot())));
    // Calls to the Wine server succeed and do nothing.
    writeScript(EngineManager::wineCXWineserver(), QStringLiteral("exit 0\n"));
    // A registry file and the user's profile folder are what a prefix that Wine has already set up
    // contains, and the fake wine would not create them itself.
    writeFile(playPrefix() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    QVERIFY(QDir().mkpath(playPrefix() + QStringLiteral("/drive_c/users/") + WineProfile::userName()));
    await(bottles.ensurePlayHost());
    // Preparing the prefix may have run wine too. Dropping the record here means that wineRuns()
    // lists just what the test itself causes.
    QFile::remove(dataRoot() + QStringLiteral("/wine-runs.txt"));
}

// Runs after failed rows as well, so it can't assume that a test got as far as undoing its own
// changes. It ends the processes first and then resets the shared objects.
void TestGameLauncher::cleanup()
{
    for (const auto& process : m_processes) {
        // kill() only sends the signal. Waiting until the process is gone keeps the next row from
        // still finding this client in the process list.
        process->kill();
        process->waitForFinished();
    }
    m_processes.clear();
    BottleManager& bottles = BottleManager::shared();
    // Games started by the fake wine are detached and sleep for ten minutes, so they have to be
    // killed through the manager's list before that list is forgotten.
    for (const DetachedProcess& process : bottles.runningProcesses())
        process.sendSignal(SIGKILL);
    bottles.forgetRunningProcessesForTesting();
    bottles.setActivity(QString());
    SteamApp::shared().setActivity(QString());
    SteamApp::shared().setPendingGraphics({});
    PerformanceMonitor::shared().stop();
    // Uninstalling comes before the reset; in the other order the overlay code would hold a
    // pointer to a destroyed panel.
    OverlayPanel::install(nullptr);
    m_panel.reset();
    Timing::setScale(1);
}

// The files hold little more than "MZ", the two bytes a Windows executable begins with. The extra
// names are relative to the game's folder and may contain subfolders. The folder depends on the
// name alone, so two games in one test need different names, not just different app ids.
SteamGame TestGameLauncher::makeGame(const QString& appID, const QString& name, const QStringList& files)
{
    const QString folder = PrivateHome::path() + QStringLiteral("/Spiele/") + name;
    writeFile(folder + QLatin1Char('/') + name + QStringLiteral(".exe"), "MZ game");
    for (const QString& file : files)
        writeFile(folder + QLatin1Char('/') + file, "MZ");
    return SteamGame {appID, name, folder};
}

// The name has to match the program's file name exactly, letter case included, because the script
// looks for "on-<name>.sh". The lines stay in force for later runs in the same row until another
// call replaces them.
void TestGameLauncher::onRun(const QString& program, const QString& lines)
{
    writeFile(dataRoot() + QStringLiteral("/on-") + program + QStringLiteral(".sh"), lines.toUtf8());
}

// The script ends every argument with "|", the last one too, so a recorded line
// "steam.exe|-shutdown|" loses its final character and becomes "steam.exe|-shutdown". With no
// record file the list is empty, which the tests that expect no run rely on.
QStringList TestGameLauncher::wineRuns()
{
    QStringList runs = readText(dataRoot() + QStringLiteral("/wine-runs.txt")).split(QLatin1Char('\n'));
    runs.removeAll(QString());
    for (QString& run : runs)
        run.chop(1);
    return runs;
}

// Each run of a program overwrites the file of its name, so after two runs the values of the first
// are gone.
QMap<QString, QString> TestGameLauncher::wineEnvironment(const QString& program)
{
    QMap<QString, QString> environment;
    for (const QString& line : readText(dataRoot() + QStringLiteral("/env-") + program + QStringLiteral(".txt"))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The split is at the first equals sign because values may contain more of them:
        // "WINEDLLOVERRIDES=dxgi=n" gives the value "dxgi=n". Lines without a name before the
        // sign, such as the continuation of a value with line breaks, are skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            environment.insert(line.left(equals), line.mid(equals + 1));
    }
    return environment;
}

// The client is a plain sleep that shows itself under Steam's Windows path, so it also ignores
// every request to shut down. The method returns once the process list shows it under the client's
// pattern; without that wait a launch could look too early and find no client.
void TestGameLauncher::runSteamClient()
{
    QDir().mkpath(SteamApp::steamFolder());
    m_processes.push_back(startNamed(SteamApp::steamExeWin + QStringLiteral(" -no-cef-sandbox"),
        QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, SteamApp::steamFolder()));
    QTRY_VERIFY_WITH_TIMEOUT(await(SteamApp::processRunning(SteamApp::clientPattern)), 20000);
}

// Blocks until the folder scan is done. Tests pass the result to LaunchPlanContext::buildPlan() to
// get a plan for the game without launching it.
GameFingerprint TestGameLauncher::fingerprintOf(const SteamGame& game)
{
    return await(GameLibrary::shared().fingerprint(game, &BottleManager::mainExecutable));
}

// Engine configuration files ----------------------------------------------------------------------

void TestGameLauncher::iniWritesMergeIntoTheFile_data()
{
    QTest::addColumn<QString>("golden"); // fixtures <golden>.before.ini (absent: no file) and .after.ini
    QTest::addColumn<IniValues>("sections");

    // The outer map goes from section name to keys, the inner one from key to value. A section in
    // the file gives up its old keys to the new ones; it is not merged key by key.
    QTest::newRow("a section with other keys is replaced whole, the next one stays")
        << QStringLiteral("section-in-the-middle")
        << IniValues {{QStringLiteral("SystemSettings"),
               {{QStringLiteral("r.Streaming.PoolSize"), QStringLiteral("2048")},
                   {QStringLiteral("r.ScreenPercentage"), QStringLiteral("75")}}}};
    QTest::newRow("the last section is replaced up to the end")
        << QStringLiteral("last-section")
        << IniValues {
               {QStringLiteral("ScalabilityGroups"), {{QStringLiteral("sg.ShadowQuality"), QStringLiteral("1")}}}};
    QTest::newRow("a new section follows the text without its trailing blank lines")
        << QStringLiteral("new-section-after-blank-lines")
        << IniValues {{QStringLiteral("SystemSettings"), {{QStringLiteral("r.VSync"), QStringLiteral("0")}}}};
    QTest::newRow("a missing file gets two line feeds and the section")
        << QStringLiteral("missing-file")
        << IniValues {{QStringLiteral("SystemSettings"), {{QStringLiteral("r.VSync"), QStringLiteral("0")}}}};
    // The sections are listed here in the reverse of the order expected in the file. By character
    // code "/" comes before "S", and "Sc" before "Sy", so "/Script/Engine.RendererSettings" is
    // first, then "ScalabilityGroups", then "SystemSettings".
    QTest::newRow("sections are appended in name order")
        << QStringLiteral("sections-in-name-order")
        << IniValues {{QStringLiteral("SystemSettings"), {{QStringLiteral("r.A"), QStringLiteral("1")}}},
               {QStringLiteral("ScalabilityGroups"), {{QStringLiteral("sg.ShadowQuality"), QStringLiteral("1")}}},
               {QStringLiteral("/Script/Engine.RendererSettings"),
                   {{QStringLiteral("r.Nanite"), QStringLiteral("0")}}}};
}

// Compares a merged file byte for byte with its golden copy, so line endings and blank lines count
// as much as the values. The second write finds the section the first one left; a merge that added
// a blank line each time would make the file grow with every launch, and this is where it would
// show.
void TestGameLauncher::iniWritesMergeIntoTheFile()
{
    QFETCH(QString, golden);
    QFETCH(IniValues, sections);
    // Deep in folders that do not exist yet.
    const QString file = PrivateHome::path() + QStringLiteral("/prefix/drive_c/users/crossover/Config/Engine.ini");
    const QString before = fixture(golden + QStringLiteral(".before.ini"));
    // Without a ".before.ini" fixture the target is left absent, folders included, and the write
    // has to create both.
    if (QFileInfo::exists(before))
        writeFile(file, readBytes(before));

    GameLauncher::writeINI(sections, file);
    const QByteArray expected = readBytes(fixture(golden + QStringLiteral(".after.ini")));
    QCOMPARE(readBytes(file), expected);

    // The same write again changes no byte.
    GameLauncher::writeINI(sections, file);
    QCOMPARE(readBytes(file), expected);
}

void TestGameLauncher::keyValueWritesMergeIntoTheFile_data()
{
    QTest::addColumn<QString>("golden");
    QTest::addColumn<KeyValues>("values");

    QTest::newRow("the key's line is replaced in place, blank lines go") << QStringLiteral(
        "key-replaced-in-place") << KeyValues {{QStringLiteral("gfx-enable-gfx-jobs"), QStringLiteral("1")}};
    // The file already has a key with the same letters in another case. That line must survive
    // while "key" is written beside it.
    QTest::newRow("a key of other letter case is another key")
        << QStringLiteral("key-case-counts") << KeyValues {{QStringLiteral("key"), QStringLiteral("2")}};
}

// Works like the INI test, but the file is there before the write in every row, and the format has
// no section headers.
void TestGameLauncher::keyValueWritesMergeIntoTheFile()
{
    QFETCH(QString, golden);
    QFETCH(KeyValues, values);
    const QString file = PrivateHome::path() + QStringLiteral("/Game_Data/boot.config");
    writeFile(file, readBytes(fixture(golden + QStringLiteral(".before.config"))));

    GameLauncher::writeKeyValue(values, file);
    const QByteArray expected = readBytes(fixture(golden + QStringLiteral(".after.config")));
    QCOMPARE(readBytes(file), expected);
    GameLauncher::writeKeyValue(values, file);
    QCOMPARE(readBytes(file), expected);
}

void TestGameLauncher::writesFindTheirFile_data()
{
    QTest::addColumn<TranslationPlan::ConfigWrite::Location>("location");
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<IniValues>("values");
    QTest::addColumn<QString>("written"); // relative to the home; empty: nothing anywhere

    using Location = TranslationPlan::ConfigWrite::Location;
    // "section" has a named section, as INI files do. "flat" uses the empty name, which carries
    // the pairs of a file without headers. A game-folder write takes its values from the empty
    // name alone, so giving it "section" leaves nothing to write.
    const IniValues section {{QStringLiteral("SystemSettings"), {{QStringLiteral("r.VSync"), QStringLiteral("0")}}}};
    const IniValues flat {{QString(), {{QStringLiteral("gfx-enable-gfx-jobs"), QStringLiteral("1")}}}};
    const QString engineIni = QStringLiteral("drive_c/users/crossover/AppData/Local/Spiel/Saved/Config/Engine.ini");

    QTest::newRow("a prefix write lands in the prefix")
        << Location::prefix << engineIni << section << QStringLiteral("prefix/") + engineIni;
    QTest::newRow("a game-folder write lands in Unity's data folder")
        << Location::gameFolder << QStringLiteral("boot.config") << flat
        << QStringLiteral("Spiele/Spiel/Spiel_Data/boot.config");
    QTest::newRow("a game-folder write without a \"\" section writes nothing")
        << Location::gameFolder << QStringLiteral("boot.config") << section << QString();
    // Counted from "<home>/prefix", this path leads to "<home>/outside.ini". The target lies
    // inside the home, so the walk in the test would find the file if it were written.
    QTest::newRow("a path that climbs out of the prefix is not written")
        << Location::prefix << QStringLiteral("drive_c/../../outside.ini") << section << QString();
    QTest::newRow("an absolute path is not written")
        << Location::prefix << PrivateHome::path() + QStringLiteral("/outside.ini") << section << QString();
    // The base here is "Spiele/Spiel/Spiel_Data", so two steps up lead to "Spiele/outside.ini",
    // outside the game's folder but still within the part that is searched.
    QTest::newRow("a path that climbs out of the data folder is not written")
        << Location::gameFolder << QStringLiteral("../../outside.ini") << flat << QString();
}

// Applies one configuration write and then lists the files of the whole home instead of looking at
// the expected path. This way a write that lands in the wrong place fails the row just as a
// missing one does.
void TestGameLauncher::writesFindTheirFile()
{
    QFETCH(TranslationPlan::ConfigWrite::Location, location);
    QFETCH(QString, relativePath);
    QFETCH(IniValues, values);
    QFETCH(QString, written);
    const QString home = PrivateHome::path();
    const SteamGame game = makeGame(QStringLiteral("700"), QStringLiteral("Spiel"));
    // A game-folder write goes to the folder named after the executable with "_Data" at its end,
    // so that folder has to exist before the plan is applied.
    QVERIFY(QDir().mkpath(game.installDir + QStringLiteral("/Spiel_Data")));
    const QString prefix = home + QStringLiteral("/prefix");
    QVERIFY(QDir().mkpath(prefix));
    TranslationPlan plan;
    // The last field is a note that belongs to the plan. The check at the end of the test makes
    // sure that its text does not leak into the configuration file.
    plan.configWrites = {TranslationPlan::ConfigWrite {location, relativePath, values, QStringLiteral("Notiz")}};

    GameLauncher::applyConfigWrites(plan, game, prefix);

    QStringList files;
    QDirIterator walk(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        // Outside the app's own folders and the game's executable.
        const QString path = walk.next().mid(home.size() + 1);
        if (!path.startsWith(QLatin1Char('.')) && !path.endsWith(QLatin1String(".exe")))
            files << path;
    }
    // The lists are compared whole: a forbidden path must leave no file at all, and an allowed one
    // exactly one.
    QCOMPARE(files, written.isEmpty() ? QStringList() : QStringList {written});
    if (!written.isEmpty())
        QVERIFY(!readText(home + QLatin1Char('/') + written).contains(QStringLiteral("Notiz")));
}

void TestGameLauncher::unreadableConfigurationIsKeptBeside()
{
    // One lone byte 0xF6 makes the text invalid as UTF-8 although the rest could be decoded.
    // Merging into a lossy decoding would damage the player's file, so the original has to be kept
    // byte for byte.
    const QString file = PrivateHome::path() + QStringLiteral("/Engine.ini");
    const QByteArray latin1 = "[SystemSettings]\r\n; Auflösung\xf6\r\nr.Mine=1\r\n";
    writeFile(file, latin1);

    GameLauncher::writeINI(
        IniValues {{QStringLiteral("SystemSettings"), {{QStringLiteral("r.VSync"), QStringLiteral("0")}}}}, file);

    // The write goes on as if the file had been missing: two line feeds and then the new section.
    // The old key "r.Mine" is not carried over and lives on only in the copy beside it.
    QCOMPARE(readBytes(file), QByteArray("\n\n[SystemSettings]\nr.VSync=0\n"));
    QCOMPARE(readBytes(file + QStringLiteral(".unreadable")), latin1);
}

// Game environment --------------------------------------------------------------------------------

void TestGameLauncher::gameEnvironment_data()
{
    QTest::addColumn<TranslationPlan>("plan");
    QTest::addColumn<Environment>("changes"); // over the base environment; an empty value: removed

    // In Wine's override syntax a library name with nothing after the equals sign is disabled.
    // This is the value expected when the plan brings no overrides; the last row shows that a
    // plan's own value takes its place and is not joined to it.
    const QString overlayOff = QStringLiteral("GameOverlayRenderer64=;GameOverlayRenderer=");
    const Environment noOverlay {{QStringLiteral("WINEDLLOVERRIDES"), overlayOff}};
    QTest::newRow("wined3d without variables: the base and Steam's overlay off")
        << planOn(GraphicsBackend::wined3d, RenderAPI::d3d11) << noOverlay;
    // Both variables are in the plan, yet the expected changes list neither. The backend decides
    // about them, not whoever put them into the environment.
    QTest::newRow("wined3d drops the D3DMetal selection, whoever set it")
        << planOn(GraphicsBackend::wined3d, RenderAPI::d3d11,
               {{QStringLiteral("CX_ACTIVE_GRAPHICS_BACKEND"), QStringLiteral("d3dmetal")},
                   {QStringLiteral("CX_APPLEGPTK_LIBD3DSHARED_PATH"), QStringLiteral("/elsewhere.dylib")}})
        << noOverlay;
    // The plan names a library elsewhere and still gets the engine's own. The frame limit beside
    // it passes through unchanged.
    QTest::newRow("D3DMetal always loads the engine's library")
        << planOn(GraphicsBackend::d3dMetal, RenderAPI::d3d12,
               {{QStringLiteral("CX_ACTIVE_GRAPHICS_BACKEND"), QStringLiteral("d3dmetal")},
                   {QStringLiteral("CX_APPLEGPTK_LIBD3DSHARED_PATH"), QStringLiteral("/elsewhere.dylib")},
                   {QStringLiteral("D3DM_MAX_FPS"), QStringLiteral("60")}})
        << Environment {{QStringLiteral("WINEDLLOVERRIDES"), overlayOff},
               {QStringLiteral("CX_ACTIVE_GRAPHICS_BACKEND"), QStringLiteral("d3dmetal")},
               {QStringLiteral("CX_APPLEGPTK_LIBD3DSHARED_PATH"), QStringLiteral("<engine>/libd3dshared.dylib")},
               {QStringLiteral("D3DM_MAX_FPS"), QStringLiteral("60")}};
    QTest::newRow("the plan's variables win over the prefix's")
        << planOn(GraphicsBackend::wined3d, RenderAPI::d3d11,
               {{QStringLiteral("WINEDEBUG"), QStringLiteral("+seh")},
                   {QStringLiteral("WINEPREFIX"), QStringLiteral("/x")},
                   {QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("dxgi=n")}})
        << Environment {{QStringLiteral("WINEDEBUG"), QStringLiteral("+seh")},
               {QStringLiteral("WINEPREFIX"), QStringLiteral("/x")},
               {QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("dxgi=n")}};
}

void TestGameLauncher::gameEnvironment()
{
    QFETCH(TranslationPlan, plan);
    QFETCH(Environment, changes);
    Environment expected = BottleManager::baseEnvironment(playPrefix());
    // Starts from the prefix's base environment and lays the row's changes over it, so a row names
    // only what differs. The "<engine>" placeholder is replaced here because the table is filled
    // before init() runs for the row.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        QString value = it.value();
        value.replace(QStringLiteral("<engine>"), EngineManager::wineCXExternalDirectory());
        expected.insert(it.key(), value);
    }
    // The whole map is compared, so an unexpected extra variable fails as well. Two app ids must
    // give the same result: the id has no influence on the environment at this stage.
    QCOMPARE(GameLauncher::environment(plan, QStringLiteral("620")), expected);
    QCOMPARE(GameLauncher::environment(plan, QStringLiteral("4000")), expected);
}

void TestGameLauncher::directCommandLine_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<std::optional<QString>>("project");
    QTest::addColumn<QStringList>("after"); // what follows the executable

    const QStringList arguments {QStringLiteral("-dx11"), QStringLiteral("-windowed")};
    // The project name comes directly after the executable and before the plan's arguments. It
    // takes two things, the marker "-Win64-Shipping" in the file name and a known project; the
    // following rows each lack one of them.
    QTest::newRow("a shipping build of a known project is told its project")
        << QStringLiteral("FactoryGame-Win64-Shipping.exe") << std::optional(QStringLiteral("FactoryGame"))
        << QStringList {QStringLiteral("FactoryGame")} + arguments;
    QTest::newRow("a shipping build of an unknown project")
        << QStringLiteral("FactoryGame-Win64-Shipping.exe") << std::optional<QString>() << arguments;
    QTest::newRow("another executable of a known project")
        << QStringLiteral("FactoryGame.exe") << std::optional(QStringLiteral("FactoryGame")) << arguments;
    QTest::newRow("the marker's letter case counts") << QStringLiteral("FactoryGame-win64-shipping.exe")
                                                     << std::optional(QStringLiteral("FactoryGame")) << arguments;
}

// Neither the folder nor the executable is created, so the command line has to follow from the
// path's text, the fingerprint and the arguments alone.
void TestGameLauncher::directCommandLine()
{
    QFETCH(QString, file);
    QFETCH(std::optional<QString>, project);
    QFETCH(QStringList, after);
    GameFingerprint fingerprint;
    fingerprint.unrealProject = project;
    const QString executable = PrivateHome::path() + QStringLiteral("/Spiel/") + file;
    QCOMPARE(GameLauncher::directCommandLine(
                 executable, fingerprint, {QStringLiteral("-dx11"), QStringLiteral("-windowed")}),
        QStringList {executable} + after);
}

// Repairs next to the executable ------------------------------------------------------------------

void TestGameLauncher::dlssBridge_data()
{
    QTest::addColumn<QList<Upscaler>>("upscalers");
    QTest::addColumn<TranslationPlan>("plan");
    QTest::addColumn<QByteArray>("engineBridge"); // empty: the engine has none
    QTest::addColumn<QByteArray>("present"); // "_nvngx.dll" before; empty: none
    QTest::addColumn<bool>("placed");

    const QList<Upscaler> dlss {Upscaler::dlss};
    const QByteArray bridge = "engine bridge";
    const TranslationPlan metal = planOn(GraphicsBackend::d3dMetal, RenderAPI::d3d11);
    // The bridge takes an upscaler of the DLSS family, the D3DMetal backend, DirectX 11 or 12 and
    // an engine that brings the file. The rows for FSR, wined3d, DirectX 9, Vulkan and the engine
    // without a bridge each break one of these conditions.
    QTest::newRow("a DLSS game on D3DMetal with DirectX 11 gets the bridge")
        << dlss << metal << bridge << QByteArray() << true;
    QTest::newRow("frame generation alone counts as DLSS")
        << QList<Upscaler> {Upscaler::dlssFrameGeneration} << planOn(GraphicsBackend::d3dMetal, RenderAPI::d3d12)
        << bridge << QByteArray() << true;
    QTest::newRow("a game with FSR only gets none")
        << QList<Upscaler> {Upscaler::fsr} << metal << bridge << QByteArray() << false;
    QTest::newRow("wined3d gets none") << dlss << planOn(GraphicsBackend::wined3d, RenderAPI::d3d11) << bridge
                                       << QByteArray() << false;
    QTest::newRow("DirectX 9 gets none") << dlss << planOn(GraphicsBackend::d3dMetal, RenderAPI::d3d9) << bridge
                                         << QByteArray() << false;
    QTest::newRow("Vulkan gets none") << dlss << planOn(GraphicsBackend::d3dMetal, RenderAPI::vulkan) << bridge
                                      << QByteArray() << false;
    QTest::newRow("an engine without the bridge places none") << dlss << metal << QByteArray() << QByteArray() << false;
    // Both texts are 13 bytes long but differ in content, which pins down that the size alone
    // decides. The next row's file has 25 bytes against the bridge's 13 and is therefore replaced.
    QTest::newRow("a file of the bridge's size is left as it is")
        << dlss << metal << bridge << QByteArray("game's bridge") << false;
    QTest::newRow("a file of another size is kept and replaced")
        << dlss << metal << bridge << QByteArray("the game's own NGX loader") << true;
}

// Covers one placement from start to end: the file beside the executable, the journal entries, the
// undo and a second launch. The engine's "nvngx.dll" is copied under the name "_nvngx.dll", so
// source and target differ in more than their folder.
void TestGameLauncher::dlssBridge()
{
    QFETCH(QList<Upscaler>, upscalers);
    QFETCH(TranslationPlan, plan);
    QFETCH(QByteArray, engineBridge);
    QFETCH(QByteArray, present);
    QFETCH(bool, placed);
    const QString source = EngineManager::wineCXWindowsDirectory() + QStringLiteral("/nvngx.dll");
    if (!engineBridge.isEmpty())
        writeFile(source, engineBridge);
    const SteamGame game = makeGame(QStringLiteral("700"), QStringLiteral("Spiel"));
    const QString executable = game.installDir + QStringLiteral("/Spiel.exe");
    const QString target = game.installDir + QStringLiteral("/_nvngx.dll");
    if (!present.isEmpty())
        writeFile(target, present);
    // The journal has to know the game's folder as an allowed root before changes below it are
    // recorded or taken back.
    FixJournal::shared().addAllowedRoot(game.installDir);
    const qsizetype entriesBefore = FixJournal::shared().entries().size();

    GameLauncher::installNGXBridge(fingerprintWith(upscalers), executable, plan);

    // New entries are put at the front of the journal. With 5 entries before and 7 now, the first
    // 2 are the ones this call added.
    const QList<FixJournal::Entry> added
        = FixJournal::shared().entries().mid(0, FixJournal::shared().entries().size() - entriesBefore);
    if (!placed) {
        // For rows without an earlier file this compares an empty array with what reading an
        // absent file gives. For the others it shows that the game's own file was not touched.
        QCOMPARE(readBytes(target), present);
        QVERIFY(added.isEmpty());
        return;
    }
    QCOMPARE(readBytes(target), engineBridge);
    // The newest entry is the placed bridge. If a file had to make way, its backup was recorded
    // before that and is therefore the last of the added entries.
    QCOMPARE(added.first().remedyID, QStringLiteral("ngx-bridge"));
    QCOMPARE(added.first().summary, QStringLiteral("DLSS-Brücke (_nvngx.dll) neben Spiel.exe gelegt"));
    QCOMPARE(added.first().operation, FixJournal::Operation(FixJournal::Created {target}));
    if (present.isEmpty()) {
        QCOMPARE(added.size(), 1);
    } else {
        // The file that was there comes back with the undo of its backup.
        QCOMPARE(added.size(), 2);
        const auto* replaced = std::get_if<FixJournal::Replaced>(&added.last().operation);
        QVERIFY(replaced);
        QCOMPARE(replaced->path, target);
        QCOMPARE(readBytes(replaced->backup), present);
        // The undo goes backwards through the steps: first the placed bridge is taken away, then
        // the backup returns to the freed path. The reverse order would have the first undo meet
        // the restored file.
        FixJournal::shared().revert(added.first());
        FixJournal::shared().revert(added.last());
        QCOMPARE(readBytes(target), present);
    }

    // The next launch finds the bridge in place: no write, no entry.
    const qsizetype entries = FixJournal::shared().entries().size();
    GameLauncher::installNGXBridge(fingerprintWith(upscalers), executable, plan);
    // This holds only where no file was there before. In the other case the undo above brought the
    // game's own file back, so the second call replaces it again and adds entries.
    if (present.isEmpty())
        QCOMPARE(FixJournal::shared().entries().size(), entries);
}

void TestGameLauncher::shaderCacheAdoption_data()
{
    QTest::addColumn<qint64>("bytes"); // in the cache left under the older name
    QTest::addColumn<QString>("summary"); // empty: not journalled

    QTest::newRow("an empty cache is moved but not journalled") << qint64(0) << QString();
    // The journal shows whole megabytes, rounded and not cut off. 300 × 1024 is 307200 bytes and
    // rounds down to 0, yet the move is still recorded because the cache was not empty. 2600 ×
    // 1024 is 2662400 bytes, more than two and a half megabytes, and becomes 3.
    QTest::newRow("0.3 MB is journalled as 0 MB")
        << qint64(300 * 1024) << QStringLiteral("0 MB Shader-Zwischenspeicher von Spiel-Win64-Shipping.exe übernommen");
    QTest::newRow("2.6 MB is journalled as 3 MB") << qint64(
        2600 * 1024) << QStringLiteral("3 MB Shader-Zwischenspeicher von Spiel-Win64-Shipping.exe übernommen");
}

// The cache folders are named after the executable. A folder left under "Spiel-Win64-Shipping.exe"
// has to become the one for "SpielSteam.exe". Neither executable exists on disk in this test.
void TestGameLauncher::shaderCacheAdoption()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, summary);
    const QString root = *ShaderCache::root();
    const QString orphaned = root + QStringLiteral("/Spiel-Win64-Shipping.exe");
    QVERIFY(QDir().mkpath(orphaned));
    if (bytes > 0)
        writeFile(orphaned + QStringLiteral("/shaders.bin"), QByteArray(bytes, 'x'));
    const qsizetype entries = FixJournal::shared().entries().size();

    GameLauncher::migrateShaderCacheIfRenamed(PrivateHome::path() + QStringLiteral("/Spiele/Spiel/SpielSteam.exe"));

    // A move, not a copy: the old folder must be gone and the new one present, even when there was
    // nothing in it to record.
    QVERIFY(!QFileInfo::exists(orphaned));
    QVERIFY(QFileInfo(root + QStringLiteral("/SpielSteam.exe")).isDir());
    if (summary.isEmpty()) {
        QCOMPARE(FixJournal::shared().entries().size(), entries);
        return;
    }
    QCOMPARE(FixJournal::shared().entries().size(), entries + 1);
    const FixJournal::Entry& entry = FixJournal::shared().entries().first();
    QCOMPARE(entry.remedyID, QStringLiteral("cache-migrate"));
    QCOMPARE(entry.summary, summary);
    QCOMPARE(
        entry.operation, FixJournal::Operation(FixJournal::Moved {orphaned, root + QStringLiteral("/SpielSteam.exe")}));
}

// Runtime installers ------------------------------------------------------------------------------

void TestGameLauncher::runtimeInstallers_data()
{
    QTest::addColumn<QStringList>("files"); // in the game's folder
    QTest::addColumn<QString>("onRun"); // shell lines of every installer run
    QTest::addColumn<double>("scale"); // of Timing
    QTest::addColumn<QStringList>("run"); // installers that ran, in any order

    // The names differ from the usual spelling in their letter case, so the match has to ignore
    // case. The x86 installer lies in the same folder and must stay untouched.
    QTest::newRow("only the 64-bit one, two folders deep")
        << QStringList {QStringLiteral("_Redist/VC/VC_redist.X64.exe"), QStringLiteral("_Redist/VC/VC_Redist.x86.exe")}
        << QString() << 1.0 << QStringList {QStringLiteral("_Redist/VC/VC_redist.X64.exe")};
    QTest::newRow("no installer: nothing runs") << QStringList() << QString() << 1.0 << QStringList();
    QTest::newRow("hidden folders are walked too")
        << QStringList {QStringLiteral(".redist/vcredist_x64.exe")} << QString() << 1.0
        << QStringList {QStringLiteral(".redist/vcredist_x64.exe")};
    // The shell passes on only the low eight bits of an exit code, so 1603 arrives as 67. That is
    // still a failure, and the second installer must run all the same.
    QTest::newRow("installers that fail do not stop the next")
        << QStringList {QStringLiteral("a/vcredist_x64.exe"), QStringLiteral("b/vc_redist.x64.exe")}
        << QStringLiteral("echo 'Fehler 1603'; exit 1603\n") << 1.0
        << QStringList {QStringLiteral("a/vcredist_x64.exe"), QStringLiteral("b/vc_redist.x64.exe")};
    // 600 s, scaled: each is ended after 0.6 s.
    QTest::newRow("installers that never end are cut off")
        << QStringList {QStringLiteral("a/vcredist_x64.exe"), QStringLiteral("b/vc_redist.x64.exe")}
        << QStringLiteral("exec sleep 600\n") << 0.001
        << QStringList {QStringLiteral("a/vcredist_x64.exe"), QStringLiteral("b/vc_redist.x64.exe")};
}

// Lets the fake wine play the installers and compares the recorded command lines. The time scale
// is changed just before the call, so that the limit for a hanging installer shrinks from minutes
// to a fraction of a second.
void TestGameLauncher::runtimeInstallers()
{
    QFETCH(QStringList, files);
    QFETCH(QString, onRun);
    QFETCH(double, scale);
    QFETCH(QStringList, run);
    const SteamGame game = makeGame(QStringLiteral("800"), QStringLiteral("Spiel"), files);
    for (const QString& file : files) {
        // The fetched column has the same name as the static method and hides it here, hence the
        // class name in front of the call.
        if (!onRun.isEmpty())
            TestGameLauncher::onRun(QFileInfo(file).fileName(), onRun);
    }
    Timing::setScale(scale);

    await(GameLauncher::ensureRedists(game));

    QStringList expected;
    for (const QString& installer : run)
        expected << game.installDir + QLatin1Char('/') + installer + QStringLiteral("|/install|/quiet|/norestart");
    // The order in which the folder walk meets the installers is not part of the contract, so both
    // lists are sorted before the comparison.
    QStringList runs = wineRuns();
    runs.sort();
    expected.sort();
    QCOMPARE(runs, expected);
    // The empty marker is written in every row: after a success, after failures or a cut-off, and
    // when there was nothing to install. A failed installer is therefore not tried again at each
    // launch.
    QVERIFY(QFileInfo::exists(GameLauncher::runtimeMarker(game.appID)));
    QCOMPARE(QFileInfo(GameLauncher::runtimeMarker(game.appID)).size(), 0);
    if (!run.isEmpty()) {
        // In the play prefix, with no game's variables, logged as the game's runtimes.
        const QMap<QString, QString> environment = wineEnvironment(QFileInfo(run.last()).fileName());
        QCOMPARE(environment.value(QStringLiteral("WINEPREFIX")), playPrefix());
        QVERIFY(QFileInfo::exists(EngineManager::logFile(QStringLiteral("redist-800"))));
    }
}

// Six installers are found but only four run, so there is an upper limit per game. They all have
// the same file name and differ in their folder, which is why the test counts distinct command
// lines to see that none ran twice.
void TestGameLauncher::runtimesRunOncePerGame()
{
    QStringList files;
    for (int i = 1; i <= 6; ++i)
        files << QStringLiteral("redist/%1/vcredist_x64.exe").arg(i);
    const SteamGame game = makeGame(QStringLiteral("900"), QStringLiteral("Spiel"), files);

    await(GameLauncher::ensureRedists(game));
    QStringList runs = wineRuns();
    QCOMPARE(runs.size(), 4);
    QCOMPARE(QSet<QString>(runs.cbegin(), runs.cend()).size(), 4);
    // The part before the first "|" is the installer's path. The run has to start with the first
    // one that the search returns, so the limit cuts off the end of that list.
    QCOMPARE(runs.first().section(QLatin1Char('|'), 0, 0), GameLauncher::runtimeInstallers(game.installDir).first());

    // The marker stands: the next launch neither walks nor runs anything, and another game still
    // gets its own.
    QFile::remove(dataRoot() + QStringLiteral("/wine-runs.txt"));
    await(GameLauncher::ensureRedists(game));
    QVERIFY(wineRuns().isEmpty());
    SteamGame other = makeGame(QStringLiteral("901"), QStringLiteral("Anderes"), files);
    await(GameLauncher::ensureRedists(other));
    QCOMPARE(wineRuns().size(), 4);

    // A fresh prefix lacks the marker and gets the runtimes again.
    QVERIFY(QFile::remove(GameLauncher::runtimeMarker(game.appID)));
    QFile::remove(dataRoot() + QStringLiteral("/wine-runs.txt"));
    await(GameLauncher::ensureRedists(game));
    QCOMPARE(wineRuns().size(), 4);
}

// Logs and detached starts ------------------------------------------------------------------------

void TestGameLauncher::logTail_data()
{
    QTest::addColumn<std::optional<QByteArray>>("log"); // absent: no log
    QTest::addColumn<int>("lines");
    QTest::addColumn<std::optional<QString>>("tail");

    // Lines with nothing in them are dropped before counting, which leaves "a", " b " and "c". The
    // last two are joined and only then trimmed, so the space before "b" goes and the one after
    // it, now in the middle of the text, stays.
    QTest::newRow("empty lines never count, only the ends are trimmed")
        << std::optional<QByteArray>("a\n\n b \n\nc") << 2 << std::optional(QStringLiteral("b \nc"));
    // The five letters are separated by CR LF, a lone CR, the Unicode line separator and a
    // vertical tab, and the last three lines come back joined by plain line feeds. The literal is
    // split after "\x0b" because "e" is a hexadecimal digit and would otherwise be read as part of
    // the escape.
    QTest::newRow("every kind of line break") << std::optional<QByteArray>("a\r\nb\rc\u2028d\x0b"
                                                                           "e")
                                              << 3 << std::optional(QStringLiteral("c\nd\ne"));
    QTest::newRow("fewer lines than asked: all of them")
        << std::optional<QByteArray>("eins\nzwei\n") << 40 << std::optional(QStringLiteral("eins\nzwei"));
    // This row and the next keep two cases apart that a caller must be able to tell: a log that
    // says nothing gives an empty text, a log that doesn't exist gives no value.
    QTest::newRow("an empty log gives the empty text")
        << std::optional<QByteArray>("") << 40 << std::optional(QString());
    QTest::newRow("a missing log gives none") << std::optional<QByteArray>() << 40 << std::optional<QString>();
    QTest::newRow("a byte that is not UTF-8 costs one character, not the log")
        << std::optional<QByteArray>("Fehler \xff\n") << 40 << std::optional(QStringLiteral("Fehler \uFFFD"));
}

void TestGameLauncher::logTail()
{
    QFETCH(std::optional<QByteArray>, log);
    QFETCH(int, lines);
    QFETCH(std::optional<QString>, tail);
    if (log)
        writeFile(EngineManager::logFile(QStringLiteral("game-5")), *log);
    const std::optional<QString> read = BottleManager::logTail(QStringLiteral("game-5"), lines);
    QCOMPARE(read.has_value(), tail.has_value());
    if (tail)
        QCOMPARE(*read, *tail);
}

// Follows the detached starts through one shared log name and checks three things along the way:
// what the process inherits, what becomes of the log, and which processes the manager still lists.
void TestGameLauncher::detachedStarts()
{
    BottleManager& bottles = BottleManager::shared();
    const QString log = EngineManager::logFile(QStringLiteral("probe"));
    // PATH is the only variable handed over. The empty place after the "|" in the first log shows
    // that HOME, which the test process has, is not inherited.
    const Environment environment {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};

    // A working folder that does not exist: the app's own.
    const DetachedProcess first = bottles.launchDetached(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("pwd; echo \"$PATH|$HOME\"")}, environment, QStringLiteral("probe"),
        PrivateHome::path() + QStringLiteral("/gibt-es-nicht"));
    QTRY_VERIFY(!first.isRunning());
    QCOMPARE(readText(log), QDir::currentPath() + QStringLiteral("\n/usr/bin:/bin|\n"));

    // The same log name again empties the earlier log.
    const DetachedProcess second
        = bottles.launchDetached(QStringLiteral("/bin/true"), {}, environment, QStringLiteral("probe"), std::nullopt);
    // The program prints nothing, so an empty log can only mean that the start itself emptied the
    // file.
    QTRY_VERIFY(!second.isRunning());
    QCOMPARE(readBytes(log), QByteArray());

    // Ended starts leave the list at the next start.
    const DetachedProcess third = bottles.launchDetached(
        QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, environment, QStringLiteral("probe"), std::nullopt);
    // The first two processes have ended and were dropped when this one was started. The list is
    // tidied by a new start and not at the moment a process ends.
    QCOMPARE(bottles.runningProcesses().size(), 1);
    QCOMPARE(bottles.runningProcesses().first().pid(), third.pid());

    // A program that does not exist: the launch error, an empty log, nothing recorded.
    writeFile(log, "alt");
    // The log holds old text before the failing start and must be empty after it. It is thus
    // emptied before the start is tried, and a failed launch can't show the output of an earlier
    // one.
    QVERIFY_THROWS_EXCEPTION(PlatformError,
        bottles.launchDetached(
            PrivateHome::path() + QStringLiteral("/nichts"), {}, environment, QStringLiteral("probe"), std::nullopt));
    QVERIFY(QFileInfo::exists(log));
    QCOMPARE(readBytes(log), QByteArray());
    // The one entry is the sleeping process from before, which runs on until cleanup() kills it.
    QCOMPARE(bottles.runningProcesses().size(), 1);
}

// Play-session start ------------------------------------------------------------------------------

void TestGameLauncher::playSessionStart_data()
{
    QTest::addColumn<OverlayStyle>("style");
    QTest::addColumn<bool>("unreal"); // an Unreal Engine 5 game with a known project
    QTest::addColumn<QStringList>("panel");

    QTest::newRow("quillfern shows the app's panel")
        << OverlayStyle::quillfern << true << QStringList {QStringLiteral("show")};
    QTest::newRow("compact closes a panel left from before")
        << OverlayStyle::compact << false << QStringList {QStringLiteral("hide")};
    QTest::newRow("detailed closes it too") << OverlayStyle::detailed << false << QStringList {QStringLiteral("hide")};
}

// Checks what begins with a game: the performance monitor, the entry in the play history, the
// overlay panel and, for an Unreal game with a known project, a benchmark session.
void TestGameLauncher::playSessionStart()
{
    QFETCH(OverlayStyle, style);
    QFETCH(bool, unreal);
    QFETCH(QStringList, panel);
    PerfSettings::setOverlayStyle(style);
    // The panel counts as shown at the outset, so the styles without it have something to close.
    m_panel->shown = true;
    const SteamGame game = makeGame(QStringLiteral("1000"), QStringLiteral("Spiel"));
    GameFingerprint fingerprint;
    if (unreal) {
        fingerprint.engine = GameEngineKind::unreal5;
        fingerprint.unrealProject = QStringLiteral("Spiel");
    }
    // A session of an earlier game is open.
    GameFingerprint earlier;
    earlier.engine = GameEngineKind::unreal4;
    earlier.unrealProject = QStringLiteral("Frueher");
    // This session stays open on purpose of the check below: a game that gets no session of its
    // own must end it, or its measurements would be counted for the earlier game.
    BenchmarkStore::shared().beginSession(
        SteamGame {QStringLiteral("1"), QStringLiteral("Früher"), QString()}, TranslationPlan(), earlier, playPrefix());
    TranslationPlan plan;
    plan.frameTarget.fps = 60;

    GameLauncher::beginPlaySession(plan, game, fingerprint, game.installDir + QStringLiteral("/Spiel.exe"));

    QVERIFY(PerformanceMonitor::shared().isRunning());
    QVERIFY(Defaults::shared().real(QStringLiteral("history.1000.last")));
    QCOMPARE(m_panel->calls, panel);
    const std::optional<BenchmarkStore::Session>& session = BenchmarkStore::shared().session();
    // A session depends on the project name, since the engine's log folder is derived from it:
    // project "Spiel" leads to ".../AppData/Local/Spiel/Saved/Logs" inside the prefix.
    QCOMPARE(session.has_value(), unreal);
    if (unreal) {
        QCOMPARE(session->appID, game.appID);
        QCOMPARE(session->logDirectory,
            playPrefix() + QStringLiteral("/drive_c/users/crossover/AppData/Local/Spiel/Saved/Logs"));
    }
}

// Steam before a launch ---------------------------------------------------------------------------

void TestGameLauncher::steamBeforeALaunch_data()
{
    QTest::addColumn<bool>("direct");
    QTest::addColumn<std::optional<QString>>("stored"); // "<same>": what a start with the plan stores
    QTest::addColumn<QStringList>("statusLines");
    QTest::addColumn<bool>("shutdownAsked");

    const QString restart = QStringLiteral("Grafikeinstellungen ans Spiel bringen: Steam wird kurz neu gestartet…");
    QTest::newRow("the same signature: taken as it is")
        << false << std::optional(QStringLiteral("<same>")) << QStringList() << false;
    // The client is asked to end once, keeps running through the whole wait and is then used as it
    // is. A stubborn client delays the launch but doesn't stop it.
    QTest::newRow("another signature: restarted, and one that will not end is taken as it is")
        << false << std::optional(QStringLiteral("MVK_CONFIG_X=1")) << QStringList {restart} << true;
    QTest::newRow("no signature stored: restarted")
        << false << std::optional<QString>() << QStringList {restart} << true;
    // The stored signature differs here too, but a game started directly doesn't get its graphics
    // settings from Steam's process, so there is nothing to compare.
    QTest::newRow("a direct start takes any running client")
        << true << std::optional(QStringLiteral("MVK_CONFIG_X=1")) << QStringList() << false;
}

// Puts a running client and a stored signature in place and watches whether the launch leaves the
// client alone or asks it to shut down. The signature describes the graphics variables the client
// was started with.
void TestGameLauncher::steamBeforeALaunch()
{
    QFETCH(bool, direct);
    QFETCH(std::optional<QString>, stored);
    QFETCH(QStringList, statusLines);
    QFETCH(bool, shutdownAsked);
    // The client ignores "-shutdown"; its 20 passes take 0.2 s here.
    Timing::setScale(0.01);
    // The user's heads-up display: the client always carries it, the plan below does not.
    Defaults::shared().setBool(QStringLiteral("perf.hud"), true);
    runSteamClient();
    // WINEDEBUG is in the plan but not part of the graphics, so it must not make the signatures
    // differ.
    const TranslationPlan plan = planOn(GraphicsBackend::wined3d, RenderAPI::d3d11,
        {{QStringLiteral("ROSETTA_ADVERTISE_AVX"), QStringLiteral("1")},
            {QStringLiteral("D3DM_MAX_FPS"), QStringLiteral("60")},
            {QStringLiteral("WINEDEBUG"), QStringLiteral("-all")}});
    SteamApp& steam = SteamApp::shared();
    // The signature is computed after the heads-up display has been switched on, because the
    // client's own variables go into it as well. Computed earlier it would not match, and the
    // first row would see a restart.
    if (stored == QStringLiteral("<same>"))
        stored = steam.graphicsSignatureWith(SteamApp::graphicsPart(plan.environment));
    if (stored)
        Defaults::shared().setString(SteamApp::graphicsSignatureKey, *stored);
    // A marker value that no plan sets. If it is still there at the end, the launch didn't queue
    // new settings for a start that never took place.
    steam.setPendingGraphics({{QStringLiteral("D3DM_VORHER"), QStringLiteral("1")}});
    StatusLines status;

    await(GameLauncher::ensureSteamLoggedIn(
        SteamGame {QStringLiteral("620"), QStringLiteral("Portal 2"), QString()}, plan, direct));

    QCOMPARE(status.texts, statusLines);
    const QStringList shutdown {SteamApp::steamExeWin + QStringLiteral("|-shutdown")};
    // The comparison covers the complete record, so it also shows that no second client was
    // started after the request to shut down.
    QCOMPARE(wineRuns(), shutdownAsked ? shutdown : QStringList());
    // Nothing was started, so nothing new awaits the next start.
    QCOMPARE(steam.pendingGraphics(), (Environment {{QStringLiteral("D3DM_VORHER"), QStringLiteral("1")}}));
}

// The same failure is provoked twice, first for a launch through Steam and then for a direct one.
// Both must stop with the same message; they differ in the graphics variables Steam was started
// with.
void TestGameLauncher::failedSteamStartKeepsItsDetails()
{
    // Installed, but its start shows no window: the watch gives up after 240 s without progress
    // (0.48 s here) with the start's log as details.
    writeFile(SteamApp::steamExe(), "MZ client");
    onRun(QStringLiteral("steam.exe"), QStringLiteral("echo 'Steam: keine Anzeige'\n"));
    Timing::setScale(0.002);
    const TranslationPlan plan = planOn(GraphicsBackend::wined3d, RenderAPI::d3d11,
        {{QStringLiteral("D3DM_MAX_FPS"), QStringLiteral("47")},
            {QStringLiteral("WINEDEBUG"), QStringLiteral("-all")}});
    StatusLines status;

    for (const bool direct : {false, true}) {
        try {
            await(GameLauncher::ensureSteamLoggedIn(
                SteamGame {QStringLiteral("620"), QStringLiteral("Portal 2"), QString()}, plan, direct));
            QFAIL("a Steam that did not open let the launch go on");
        } catch (const QuillfernError& error) {
            QCOMPARE(error.message,
                QStringLiteral("Portal 2 braucht den angemeldeten Steam-Client, aber Steam ließ sich nicht starten. "
                               "Öffne Steam über die Kachel oben und versuch es dann erneut."));
            QCOMPARE(error.details, std::optional(QStringLiteral("Steam: keine Anzeige")));
            // The end of the log is already contained in the details, so the error names neither a
            // log to open nor a guide.
            QCOMPARE(error.logName, std::optional<QString>());
            QCOMPARE(error.guideID, std::optional<QString>());
        }
        QCOMPARE(status.texts.last(), QStringLiteral("Steam wird für die Anmeldung gestartet…"));
        // Steam got the plan's graphics for a start through it, none for a direct start.
        const Environment graphics
            = direct ? Environment() : Environment {{QStringLiteral("D3DM_MAX_FPS"), QStringLiteral("47")}};
        // Only the D3DM_ variable is expected, so WINEDEBUG has been filtered out. In the second
        // pass the result must be empty, which also shows that the settings of the first pass
        // don't linger.
        QCOMPARE(SteamApp::shared().pendingGraphics(), graphics);
        // The file with Steam's environment is written anew in each pass, so this reads the start
        // that has just failed. The frame limit may be in it just for the launch through Steam.
        QCOMPARE(
            wineEnvironment(QStringLiteral("steam.exe")).value(QStringLiteral("D3DM_MAX_FPS")) == QStringLiteral("47"),
            !direct);
    }
}

void TestGameLauncher::steamStartedForAPlanServesIt_data()
{
    QTest::addColumn<QString>("variable"); // the one variable the next plan changes
    QTest::addColumn<bool>("graphics"); // whether Steam hands it on to the games' graphics

    // The first four variables count as graphics. The last two rows mark the border: an unrelated
    // name, and one that contains "D3DM_" but doesn't begin with it.
    QTest::newRow("a D3DM_ variable") << QStringLiteral("D3DM_MAX_FPS") << true;
    QTest::newRow("an MVK_CONFIG_ variable") << QStringLiteral("MVK_CONFIG_RESUME_LOST_DEVICE") << true;
    QTest::newRow("the heads-up display") << QStringLiteral("MTL_HUD_ENABLED") << true;
    QTest::newRow("the AVX advertisement") << QStringLiteral("ROSETTA_ADVERTISE_AVX") << true;
    QTest::newRow("a variable beside the graphics") << QStringLiteral("DXVK_ASYNC") << false;
    QTest::newRow("a look-alike name") << QStringLiteral("XD3DM_MAX_FPS") << false;
}

// Ties two places together: the environment a client is started with and the signature a later
// launch compares. Two plans differ in one variable. If the signature left out a variable that
// Steam hands on, the client would keep stale settings; if it held one that Steam doesn't pass on,
// the client would be restarted for nothing.
void TestGameLauncher::steamStartedForAPlanServesIt()
{
    QFETCH(QString, variable);
    QFETCH(bool, graphics);
    // Installed, but its start shows no window: the start gives up after 0.48 s, having stored the
    // signature of the environment it started the client with.
    writeFile(SteamApp::steamExe(), "MZ client");
    onRun(QStringLiteral("steam.exe"), QStringLiteral("echo 'Steam: keine Anzeige'\n"));
    Timing::setScale(0.002);
    const Environment common {{QStringLiteral("D3DM_ENABLE_METALFX"), QStringLiteral("1")},
        {QStringLiteral("WINEDEBUG"), QStringLiteral("-all")}};
    Environment first = common;
    first.insert(variable, QStringLiteral("1"));
    Environment second = common;
    second.insert(variable, QStringLiteral("2"));
    const SteamGame game {QStringLiteral("620"), QStringLiteral("Portal 2"), QString()};
    const TranslationPlan plan = planOn(GraphicsBackend::wined3d, RenderAPI::d3d11, first);
    QVERIFY_THROWS_EXCEPTION(QuillfernError, await(GameLauncher::ensureSteamLoggedIn(game, plan, false)));
    // For a graphics variable the value 1 must have reached Steam's process, for the others it
    // must not. This is the first half of the rule; the restart at the end is the second.
    QCOMPARE(wineEnvironment(QStringLiteral("steam.exe")).value(variable) == QStringLiteral("1"), graphics);

    // The client now runs (and ignores "-shutdown"; its 20 passes take 0.2 s here).
    runSteamClient();
    Timing::setScale(0.01);
    // Removes the record of the failed start, so that the empty list expected below speaks for the
    // next launch alone.
    QFile::remove(dataRoot() + QStringLiteral("/wine-runs.txt"));
    const QString restart = QStringLiteral("Grafikeinstellungen ans Spiel bringen: Steam wird kurz neu gestartet…");
    StatusLines status;

    // The same plan finds the client as its start left it: what the start stored is what the
    // launch compares with, so nothing is restarted.
    await(GameLauncher::ensureSteamLoggedIn(game, plan, false));
    QCOMPARE(status.texts, QStringList());
    QCOMPARE(wineRuns(), QStringList());

    // A plan that changes one variable restarts the client exactly when the client carries it.
    await(GameLauncher::ensureSteamLoggedIn(
        game, planOn(GraphicsBackend::wined3d, RenderAPI::d3d11, second), false));
    // The earlier launch added no text, so the list holds just what this one caused. The variable
    // has gone from 1 to 2, and that matters only if the client was started with it.
    QCOMPARE(status.texts, graphics ? QStringList {restart} : QStringList());
}

// The launch --------------------------------------------------------------------------------------

void TestGameLauncher::gamesStoppedBeforeTheStart_data()
{
    QTest::addColumn<QString>("appID");
    QTest::addColumn<QStringList>("files"); // besides the executable; "-" first: without it
    QTest::addColumn<QString>("message"); // empty: it starts
    QTest::addColumn<std::optional<QString>>("details");
    QTest::addColumn<QString>("guide");

    QTest::newRow("FACEIT") << QStringLiteral("1101") << QStringList {QStringLiteral("anticheat/faceit.sys")}
                            << QStringLiteral("Spiel startet mit FACEIT Anti-Cheat nicht auf diesem Weg.")
                            << std::optional(why(AntiCheat::faceit)) << QStringLiteral("anticheat");
    QTest::newRow("Riot Vanguard") << QStringLiteral("1102") << QStringList {QStringLiteral("vanguard/vgk.sys")}
                                   << QStringLiteral("Spiel startet mit Riot Vanguard nicht auf diesem Weg.")
                                   << std::optional(why(AntiCheat::vanguard)) << QStringLiteral("anticheat");
    QTest::newRow("no executable") << QStringLiteral("1103")
                                   << QStringList {QStringLiteral("-"), QStringLiteral("readme.txt")}
                                   << QStringLiteral("Keine ausführbare Datei in Spiel gefunden.")
                                   << std::optional<QString>() << QStringLiteral("spiel-startet-nicht");
    // These two anti-cheat systems are recognised by files of the same kind but don't block the
    // launch, unlike the two at the top of the table.
    QTest::newRow("Easy Anti-Cheat starts")
        << QStringLiteral("1104") << QStringList {QStringLiteral("EasyAntiCheat/easyanticheat_x64.dll")} << QString()
        << std::optional<QString>() << QString();
    QTest::newRow("BattlEye starts") << QStringLiteral("1105")
                                     << QStringList {QStringLiteral("BattlEye/beclient_x64.dll")} << QString()
                                     << std::optional<QString>() << QString();
}

// Runs the whole launch for games that have to be refused and for two that must not be. A refusal
// has to come before the plan is made, so the test looks for what must be missing afterwards.
void TestGameLauncher::gamesStoppedBeforeTheStart()
{
    QFETCH(QString, appID);
    QFETCH(QStringList, files);
    QFETCH(QString, message);
    QFETCH(std::optional<QString>, details);
    QFETCH(QString, guide);
    // A "-" at the head of the list is not a file. It is taken off the list, and the executable
    // that makeGame() always creates is then deleted.
    const bool withoutExecutable = files.value(0) == QStringLiteral("-");
    if (withoutExecutable)
        files.removeFirst();
    SteamGame game = makeGame(appID, QStringLiteral("Spiel"), files);
    if (withoutExecutable)
        QVERIFY(QFile::remove(game.installDir + QStringLiteral("/Spiel.exe")));
    // A direct start keeps Steam out of this test; no client is running or installed here.
    Defaults::shared().setBool(GamePreferences::key(game.appID, QStringLiteral("viaSteam")), false);
    onRun(QStringLiteral("Spiel.exe"),
        wineLikeGame());
    Timing::setScale(0.1);
    StatusLines status;

    try {
        await(BottleManager::shared().launchGame(game));
        // Reaching this line means the game started, which is right only for rows without a
        // message. For the others it fails the row.
        QVERIFY2(message.isEmpty(), "the launch went on");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message, message);
        QCOMPARE(error.details, details);
        QCOMPARE(error.logName, std::optional<QString>());
        QCOMPARE(error.guideID, std::optional(guide));
    }
    if (!message.isEmpty()) {
        // Stopped before planning: no plan, no file touched, nothing started.
        QVERIFY(!BottleManager::shared().lastPlan());
        QVERIFY(wineRuns().isEmpty());
        // The empty text at the end clears the status line. It has to come after a refusal too, or
        // the interface would go on showing a launch that is over.
        QCOMPARE(status.texts, (QStringList {QStringLiteral("Spiel wird untersucht…"), QString()}));
    } else {
        QVERIFY(BottleManager::shared().lastPlan());
        QCOMPARE(status.texts.last(), QString());
    }
}

// The first Play after the app started, and a Play after the output changed, plan with what the
// sound server names now (Bluetooth headphones warrant the plan's warning).
void TestGameLauncher::planUsesTheSoundOutputOfThisMoment()
{
    const QString answer = PrivateHome::path() + QStringLiteral("/default-sink");
    const QString listing = TestPaths::source(u"tests/planning/fixtures/pactl-list-sinks.json");
    // The replacement for pactl answers "get-default-sink" with the contents of a file that the
    // test can change, and any other call with a fixed list of sinks. The exec in the first case
    // ends the script there, so the list doesn't follow the answer.
    SystemTools::setForTesting(QStringLiteral("pactl"),
        writeScript(PrivateHome::path() + QStringLiteral("/pactl"),
            QStringLiteral("[ \"$1\" = get-default-sink ] && exec cat '%1'\ncat '%2'\n").arg(answer, listing)));
    // A failed check returns from the function at once, so the reset is tied to leaving the scope.
    // Otherwise later tests would go on asking the script for the sound output.
    const auto cleanUp = qScopeGuard([] {
        SystemTools::resetForTesting();
        SoundOutput::resetForTesting();
    });
    // Clears anything an earlier test may have found out, so the first launch starts without
    // knowledge of the output, as it does after the app has started.
    SoundOutput::resetForTesting();
    const auto bluetoothNote = [] {
        const TranslationPlan plan = *BottleManager::shared().lastPlan();
        return std::any_of(plan.notes.cbegin(), plan.notes.cend(), [](const TranslationPlan::Note& note) {
            return note.text.contains(QStringLiteral("Die Tonausgabe geht über Bluetooth („WH-1000XM4“)"));
        });
    };
    const SteamGame game = makeGame(QStringLiteral("1250"), QStringLiteral("Spiel"));
    Defaults::shared().setBool(GamePreferences::key(game.appID, QStringLiteral("viaSteam")), false);
    onRun(QStringLiteral("Spiel.exe"), wineLikeGame());
    Timing::setScale(0.1);

    writeFile(answer, "bluez_output.AA_BB_CC_DD_EE_FF.1");
    await(BottleManager::shared().launchGame(game));
    QVERIFY(bluetoothNote());

    // Only the script's answer changes; SoundOutput is not reset in between. The note can
    // disappear only if the second launch asks again.
    writeFile(answer, "alsa_output.pci-0000_00_1f.3.analog-stereo");
    await(BottleManager::shared().launchGame(game));
    QVERIFY(!bluetoothNote());
}

// Follows a successful direct start through every effect: status texts in their order, the command
// line, the app id file, the environment and the records kept afterwards. It leaves the time scale
// at 1, so the start really has to be waited for.
void TestGameLauncher::confirmedDirectStart()
{
    const SteamGame game = makeGame(QStringLiteral("1200"), QStringLiteral("Spiel"));
    Defaults::shared().setBool(GamePreferences::key(game.appID, QStringLiteral("viaSteam")), false);
    GameSettings::setExtraArguments(QStringLiteral("-windowed"), game.appID);
    PerfSettings::setOverlayStyle(OverlayStyle::quillfern);
    // The game comes up 1.2 s after its start.
    onRun(QStringLiteral("Spiel.exe"),
        wineLikeGame(QStringLiteral("sleep 1.2\n")));
    StatusLines status;
    // Counts how often the plan is published. One launch must do it exactly once, or listeners
    // would show a plan that is replaced a moment later.
    QSignalSpy plans(&BottleManager::shared(), &BottleManager::lastPlanChanged);

    await(BottleManager::shared().launchGame(game));

    QCOMPARE(status.texts,
        (QStringList {QStringLiteral("Spiel wird untersucht…"), QStringLiteral("Spiel wird vorbereitet…"),
            QStringLiteral("Spiel wird gestartet…"), QStringLiteral("Spiel startet…"), QString()}));
    QCOMPARE(plans.size(), 1);
    const TranslationPlan plan = *BottleManager::shared().lastPlan();
    const QString executable = game.installDir + QStringLiteral("/Spiel.exe");
    // The user's extra arguments come after those of the plan. As the complete record is compared,
    // it is also clear that the game was started once and nothing else ran beside it.
    QCOMPARE(wineRuns(),
        QStringList {(QStringList {executable} + plan.arguments + QStringList {QStringLiteral("-windowed")})
                         .join(QLatin1Char('|'))});
    // The file holds the bare number without a line feed. The same id is also passed in the two
    // environment variables checked next.
    QCOMPARE(readBytes(game.installDir + QStringLiteral("/steam_appid.txt")), QByteArray("1200"));
    const QMap<QString, QString> environment = wineEnvironment(QStringLiteral("Spiel.exe"));
    QCOMPARE(environment.value(QStringLiteral("SteamAppId")), QStringLiteral("1200"));
    QCOMPARE(environment.value(QStringLiteral("SteamGameId")), QStringLiteral("1200"));
    QCOMPARE(environment.value(QStringLiteral("WINEPREFIX")), playPrefix());
    QVERIFY(QFileInfo::exists(EngineManager::logFile(QStringLiteral("game-1200"))));
    // Confirmed: recorded as a success, measured, shown in the history and the overlay.
    QVERIFY(!Defaults::shared().array(QStringLiteral("sentry.1200.pending")));
    // A stored zero, not a missing value: a confirmed start writes the counter back and so ends a
    // row of earlier failures.
    QCOMPARE(Defaults::shared().integer(QStringLiteral("sentry.1200.failures")), std::optional<qint64>(0));
    QVERIFY(PerformanceMonitor::shared().isRunning());
    QVERIFY(Defaults::shared().real(QStringLiteral("history.1200.last")));
    QCOMPARE(m_panel->calls, QStringList {QStringLiteral("show")});
    // The game brings no installers, but the marker shows that the launch went through the step
    // for runtimes as well.
    QVERIFY(QFileInfo::exists(GameLauncher::runtimeMarker(game.appID)));
}

// The game prints its lines and quits, twice in a row. The first failure is only counted; the
// second makes the crash guard switch off the risky setting for this game, and the message tells
// the player so.
void TestGameLauncher::gameThatDoesNotComeUp()
{
    const SteamGame game = makeGame(QStringLiteral("1300"), QStringLiteral("Spiel"));
    Defaults::shared().setBool(GamePreferences::key(game.appID, QStringLiteral("viaSteam")), false);
    // A risky switch the plan turns on: the GPU presented as a GeForce.
    GamePreferences::setIdentity(QStringLiteral("geForceRTX"), game.appID);
    QStringList lines;
    // Each number is followed by an empty line. Those don't count, so the 40 lines kept from the
    // log are the numbers 6 to 45, without gaps between them.
    for (int i = 1; i <= 45; ++i)
        lines << QStringLiteral("echo 'Zeile %1'; echo").arg(i);
    onRun(QStringLiteral("Spiel.exe"), lines.join(QLatin1Char('\n')) + QStringLiteral("\nexit 3\n"));
    Timing::setScale(0.05);
    QStringList tail;
    for (int i = 6; i <= 45; ++i)
        tail << QStringLiteral("Zeile %1").arg(i);

    for (const bool second : {false, true}) {
        // Without this the second pass would find the file of the first and prove nothing about
        // its own start.
        QFile::remove(game.installDir + QStringLiteral("/steam_appid.txt"));
        try {
            await(BottleManager::shared().launchGame(game));
            QFAIL("a game that never came up counted as started");
        } catch (const QuillfernError& error) {
            const QString blocked = second
                ? QStringLiteral(" Quillfern hat „") + CrashSentry::title(QStringLiteral("spoof"))
                    + QStringLiteral("“ für dieses Spiel abgeschaltet — versuch es gleich noch einmal.")
                : QString();
            QCOMPARE(error.message, QStringLiteral("Spiel ließ sich nicht starten.") + blocked);
            QCOMPARE(error.details, std::optional(tail.join(QLatin1Char('\n'))));
            QCOMPARE(error.logName, std::optional(QStringLiteral("game-1300")));
            QCOMPARE(error.guideID, std::optional(QStringLiteral("spiel-startet-nicht")));
        }
        // Written before the start, whatever became of it.
        QCOMPARE(readBytes(game.installDir + QStringLiteral("/steam_appid.txt")), QByteArray("1300"));
        QVERIFY(BottleManager::shared().activity().isNull());
    }
    // Just the one switch that was on in both failed plans is blocked, and only under this app id.
    QCOMPARE(CrashSentry::blocked(game.appID), QSet<QString> {QStringLiteral("spoof")});
    // The next plan goes without it.
    QCOMPARE(LaunchPlanContext::buildPlan(game, fingerprintOf(game)).identity, GPUIdentity::native);
}

// Two conditions lead through Steam: the preference is on, and there are no extra arguments. A
// single argument is enough for a direct start, with the client left running beside the game.
void TestGameLauncher::wayOfStarting_data()
{
    QTest::addColumn<bool>("viaSteam");
    QTest::addColumn<QString>("extra"); // the user's extra arguments
    QTest::addColumn<bool>("throughSteam");

    QTest::newRow("through Steam without arguments: -applaunch") << true << QString() << true;
    QTest::newRow("through Steam with an argument: directly, Steam beside it")
        << true << QStringLiteral("-dx11") << false;
    QTest::newRow("not through Steam: directly, Steam untouched") << false << QString() << false;
}

// Both ways share the setup and the launch and part at the checks. The preference and the
// arguments are stored before the plan is built, so the plan made here has the same inputs as the
// one made by the launch.
void TestGameLauncher::wayOfStarting()
{
    QFETCH(bool, viaSteam);
    QFETCH(QString, extra);
    QFETCH(bool, throughSteam);
    const SteamGame game = makeGame(QStringLiteral("1400"), QStringLiteral("Spiel"));
    Defaults::shared().setBool(GamePreferences::key(game.appID, QStringLiteral("viaSteam")), viaSteam);
    GameSettings::setExtraArguments(extra, game.appID);
    onRun(QStringLiteral("Spiel.exe"),
        wineLikeGame());
    Timing::setScale(0.1);
    if (viaSteam) {
        runSteamClient();
        // The client runs with another signature, which matters only for a start through Steam.
        const TranslationPlan plan = LaunchPlanContext::buildPlan(game, fingerprintOf(game));
        const QString same = SteamApp::shared().graphicsSignatureWith(SteamApp::graphicsPart(plan.environment));
        // For the start through Steam the signature matches, so the client is not restarted. For
        // the direct start it is made different on purpose of the check: the record must then hold
        // the game's run alone, with no "-shutdown" before it.
        Defaults::shared().setString(
            SteamApp::graphicsSignatureKey, throughSteam ? same : same + QStringLiteral(";D3DM_ANDERS=1"));
    }
    StatusLines status;

    await(BottleManager::shared().launchGame(game));

    const QString executable = game.installDir + QStringLiteral("/Spiel.exe");
    const TranslationPlan plan = *BottleManager::shared().lastPlan();
    if (throughSteam) {
        // Handed over without waiting for the request to arrive.
        QTRY_COMPARE(wineRuns(), QStringList {SteamApp::steamExeWin + QStringLiteral("|-applaunch|1400")});
        // The script writes the line with its arguments before it saves the environment. Seeing
        // the run is therefore not enough, and the file has to be waited for separately.
        QTRY_VERIFY(QFileInfo::exists(dataRoot() + QStringLiteral("/env-steam.exe.txt")));
        QCOMPARE(status.texts.mid(status.texts.size() - 2),
            (QStringList {QStringLiteral("Spiel wird über Steam gestartet…"), QString()}));
        QVERIFY(!QFileInfo::exists(game.installDir + QStringLiteral("/steam_appid.txt")));
        // Steam's environment is the game's, without the app id variables.
        const QMap<QString, QString> environment = wineEnvironment(QStringLiteral("steam.exe"));
        QCOMPARE(environment.value(QStringLiteral("WINEDLLOVERRIDES")),
            GameLauncher::environment(plan, game.appID).value(QStringLiteral("WINEDLLOVERRIDES")));
        QVERIFY(!environment.contains(QStringLiteral("SteamAppId")));
        // Handed over and measured, but neither a success nor a failure for the crash guard.
        QVERIFY(PerformanceMonitor::shared().isRunning());
        // Steam starts the game later and out of sight of this launch, so its attempt stays
        // pending. In a direct start the game was seen running, and the last check of this test
        // expects the entry to be gone.
        QVERIFY(Defaults::shared().array(QStringLiteral("sentry.1400.pending")));
        return;
    }
    QStringList expected {executable};
    expected += plan.arguments;
    if (!extra.isEmpty())
        expected << extra;
    // Holds for both direct rows. The one with a client running shows that Steam was neither
    // restarted nor asked to start the game.
    QCOMPARE(wineRuns(), QStringList {expected.join(QLatin1Char('|'))});
    QCOMPARE(readBytes(game.installDir + QStringLiteral("/steam_appid.txt")), QByteArray("1400"));
    QVERIFY(!Defaults::shared().array(QStringLiteral("sentry.1400.pending")));
}

// The class is defined in this source file and not in a header, so the code that moc generates for
// Q_OBJECT has to be included here, after the class.
QUILLFERN_TEST_MAIN(TestGameLauncher)
#include "TestGameLauncher.moc"
