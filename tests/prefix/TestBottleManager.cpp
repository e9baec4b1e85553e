/*
 * Drives the prefix manager against real files in a private home and then compares what is on
 * disk, in the journal and in the logs with what each case expects. A shell script takes the place
 * of Wine and appends its runs to a text file, which recordedRuns() turns back into lists;
 * fontWrites() and ngxWrites() build the lists to compare them with. The settings that steer the
 * code under test are process-wide, so init() and cleanup() reset them around each test and data
 * row. Within a test the order counts: script and prefix files first, then the awaited call, then
 * the comparisons.
 */
#include "prefix/BottleManager.h"

#include "doctor/FixJournal.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "engine/Rosetta.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/SystemFonts.h"
#include "platform/Timing.h"
#include "platform/WineProfile.h"
#include "prefix/KeyboardGuard.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/ScopedDisplay.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

using Env = QMap<QString, QString>;
using Runs = QList<QStringList>; // per Wine run: WINEPREFIX, then the arguments

namespace {

// Passed as the fallback of value() lookups, so that a variable missing from an environment can be
// told from one set to an empty string.
const QString absent = QStringLiteral("<absent>");

QString dataRoot()
{
    return EngineManager::requireQuillfernDirectory();
}

struct FakeEngine {
    bool hang = false; // registry writes wait until they are ended
    bool runs = true; // `wine --version` succeeds
};

// A game engine whose `bin/wine` records every run (its WINEPREFIX, then one argument per line,
// then "--"). `--version` answers as the engine test expects, `wineboot` writes the prefix's
// system.reg, and `C:\windows\system32\reg.exe import` reads its registry file as Wine does (a C:
// path inside the prefix, UTF-16), records that file's lines in place of its path (as a "reg"
// "import" run), prints its first value name, so the log shows which run wrote it, and adds the
// values to system.reg. Its `wineserver` does nothing.
void installRecordingWine(FakeEngine engine = {})
{
    // recordedRuns() reads this same path, so the two must change together. The display log is
    // this path with ".display" added.
    const QString record = dataRoot() + QStringLiteral("/wine-runs.txt");
    QDir().mkpath(EngineManager::wineCXWineDirectory() + QStringLiteral("/bin"));
    // Recording comes before the case block, so a run that hangs or fails afterwards is still in
    // the log. For an import, cut drops "C:\" and tr turns the backslashes round:
    // C:\windows\temp\a.reg is read from drive_c/windows/temp/a.reg. "${DISPLAY-keine}" prints
    // "keine" when the variable is unset, not when it is empty. With hang set, exec puts sleep in
    // the shell's own process, so ending that process ends the wait too. Commands other than
    // --version and wineboot reach the last line and, unless they hang, exit with 1.
    TestSupport::writeScript(EngineManager::wineCXWine(),
        QStringLiteral("if [ \"$1 $2\" = 'C:\\windows\\system32\\reg.exe import' ]; then\n"
                       "  f=\"$WINEPREFIX/drive_c/$(printf '%s' \"$3\" | cut -c4- | tr '\\\\' '/')\"\n"
                       "  { printf '%s\\n' \"$WINEPREFIX\" reg import; iconv -f UTF-16 -t UTF-8 \"$f\" | tr -d '\\r';"
                       " printf -- '--\\n'; } >> '%1'\n"
                       "  echo \"Lauf: $2 $(iconv -f UTF-16 -t UTF-8 \"$f\" | grep -m1 '^\"' | cut -d'\"' -f2)\"\n"
                       "  mkdir -p \"$WINEPREFIX\" && iconv -f UTF-16 -t UTF-8 \"$f\" | tr -d '\\r' >> \"$WINEPREFIX/system.reg\"\n"
                       "else\n"
                       "  { printf '%s\\n' \"$WINEPREFIX\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done;"
                       " printf -- '--\\n'; } >> '%1'\n"
                       "fi\n"
                       "case \"$1\" in\n"
                       "--version) exit %2 ;;\n"
                       "wineboot) mkdir -p \"$WINEPREFIX\" && echo 'WINE REGISTRY Version 2' > "
                       "\"$WINEPREFIX/system.reg\"; echo \"${DISPLAY-keine} ${WAYLAND_DISPLAY-keine}\" >> '%1.display';"
                       " exit 0 ;;\n"
                       "esac\n"
                       "%3exit 1\n")
            .arg(record, engine.runs ? QStringLiteral("0") : QStringLiteral("1"),
                engine.hang ? QStringLiteral("exec sleep 600\n") : QString()));
    // Answers at once with success, so a call to the server neither waits nor fails.
    TestSupport::writeScript(EngineManager::wineCXWineserver(), QStringLiteral("exit 0\n"));
}

// The runs whose first argument is `first` ("--version", "wineboot", "reg").
Runs recordedRuns(const QString& first);

// Reads the whole log since the home was last reset, in the order the runs were recorded. The
// separators are dropped, so a run holds the prefix at index 0 and its arguments from index 1.
Runs recordedRuns()
{
    // The text "p\nwineboot\n--\n" splits into "p", "wineboot", "--" and a last empty string,
    // which has to go. An empty text splits into one empty string, so dropping the last element
    // leaves no lines and hence no runs.
    QStringList lines = TestSupport::readText(dataRoot() + QStringLiteral("/wine-runs.txt")).split(u'\n');
    lines.removeLast(); // after the last line break
    Runs runs;
    QStringList run;
    for (const QString& line : lines) {
        // A line of just "--" closes a run. This works as long as no recorded argument is itself
        // "--" or contains a line break. Empty lines are kept, because registry files have them
        // between their sections.
        if (line == QStringLiteral("--")) {
            runs.append(run);
            run.clear();
        } else {
            run.append(line);
        }
    }
    return runs;
}

Runs recordedRuns(const QString& first)
{
    Runs runs;
    for (const QStringList& run : recordedRuns()) {
        // Index 0 is the prefix. value() gives an empty string for a run without arguments, where
        // at() would assert. Registry imports match "reg", since the script records that word in
        // place of the full path to reg.exe.
        if (run.value(1) == first)
            runs.append(run);
    }
    return runs;
}

// One `wine reg import` run as recorded: the prefix, "reg", "import", then the registry file's lines.
QStringList registryImport(const QString& prefix, const QStringList& fileLines)
{
    // The lines carry no carriage returns because the script strips them while recording.
    // Everything from the version line on comes from the registry file, so its exact text and
    // order are part of the comparison.
    return QStringList {prefix, QStringLiteral("reg"), QStringLiteral("import"),
               QStringLiteral("Windows Registry Editor Version 5.00")}
        + fileLines;
}

// Both Tahoma values in one run, the key written out as a registry file names it.
Runs fontWrites(const QString& prefix)
{
    // The leading empty string is the blank line between the version line and the key. The raw
    // strings need the x delimiter because the value names contain )", which would end a plain raw
    // string early. The doubled backslashes are what the registry file really holds, as that
    // format escapes them.
    return {registryImport(prefix,
        {QString(), QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]"),
            QStringLiteral(R"x("Tahoma Quillfern (TrueType)"="C:\\windows\\Fonts\\Tahoma.ttf")x"),
            QStringLiteral(R"x("Tahoma Bold Quillfern (TrueType)"="C:\\windows\\Fonts\\Tahoma Bold.ttf")x")})};
}

// Both vendor spellings in one run, NVIDIA first.
Runs ngxWrites(const QString& prefix)
{
    // Each vendor adds a blank line, its key and its value, so two vendors give six lines after
    // the version line. Swapping the two names here would make the comparison fail.
    QStringList lines;
    for (const char* vendor : {"NVIDIA Corporation", "Nvidia Corporation"}) {
        lines << QString()
              << QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\%1\\Global\\NGXCore]").arg(QLatin1String(vendor))
              << QStringLiteral(R"x("FullPath"="C:\\windows\\system32")x");
    }
    // A list with a single run: two separate imports, even with the same lines, would not be equal
    // to it.
    return {registryImport(prefix, lines)};
}

// The registry files handed to Wine are gone once their run has ended.
QStringList leftRegistryFiles(const QString& prefix)
{
    // A folder that does not exist lists as empty, so the check also holds for cases in which Wine
    // was never started and no registry file was written.
    return QDir(prefix + QStringLiteral("/drive_c/windows/temp")).entryList({QStringLiteral("*.reg")}, QDir::Files);
}

// The folder name is spelled out instead of being asked from BottleManager, so a changed name
// there shows up as a failed comparison. Calling this creates no prefix folder.
QString playHost()
{
    return dataRoot() + QStringLiteral("/Bottles/SteamGames");
}

QString system32()
{
    return playHost() + QStringLiteral("/drive_c/windows/system32");
}

// The folder below users is named after the Windows user that WineProfile gives, not after the
// login name. Both the legacy and the play prefix are addressed through it.
QString profile(const QString& prefix)
{
    return prefix + QStringLiteral("/drive_c/users/") + WineProfile::userName();
}

// As Wine's boot leaves a prefix: its registry, and the time of the engine's wine.inf in
// ".update-timestamp", so that Wine sees no need to update it.
void markBooted(const QString& prefix)
{
    // Overwrites an existing registry, so calling this again also removes values that the script's
    // import had appended. One test depends on that to get an unregistered prefix back.
    TestSupport::writeFile(prefix + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    const QString wineInf = EngineManager::wineCXWineDirectory() + QStringLiteral("/share/wine/wine.inf");
    // Written just when missing: rewriting it would change its modification time, and the stamps
    // of prefixes marked earlier would no longer match.
    if (!QFileInfo::exists(wineInf))
        TestSupport::writeFile(wineInf, "[version]\n");
    // The stamp is the file's modification time in whole seconds since 1970, as decimal text with
    // a line break, in the same form as the "1600000000\n" used for an older engine.
    TestSupport::writeFile(prefix + QStringLiteral("/.update-timestamp"),
        QByteArray::number(QFileInfo(wineInf).lastModified().toSecsSinceEpoch()) + '\n');
}

// Two fields are needed because a missing error alone could mean success or a call that is still
// running. Read error after done has become true.
struct Outcome {
    bool done = false;
    std::optional<QuillfernError> error;
};

// Lets a test start two preparations without waiting for either. The coroutine writes through the
// pointer after it has been suspended, so the Outcome must outlive the task.
QCoro::Task<> preparePlayHost(Outcome* outcome)
{
    try {
        co_await BottleManager::shared().ensurePlayHost();
    } catch (const QuillfernError& error) {
        // The error is stored and not passed on, so done is set on this path as well. Another
        // exception type would skip that line and the waiting test would run into its time limit.
        outcome->error = error;
    }
    outcome->done = true;
}

// The error `work` throws; absent when it returns.
std::optional<QuillfernError> failure(QCoro::Task<> work)
{
    // Task can be moved but not copied, hence the move. Exceptions of other types go on to the
    // caller and are not reported as an expected failure.
    try {
        TestSupport::await(std::move(work));
    } catch (const QuillfernError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

// The prefix manager's environments and repairs on real files, with a recording stand-in for the
// game engine's `wine`.
class TestBottleManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bottlesDirIsCreatedWithTheDataRoot();
    void baseEnvironmentNamesPrefixEnginesAndShim();
    void inheritedVariables_data();
    void inheritedVariables();
    void d3dMetalSwitches_data();
    void d3dMetalSwitches();

    void installFonts_data();
    void installFonts();
    void fontRegistration_data();
    void fontRegistration();
    void ngxRegistration_data();
    void ngxRegistration();
    void aHungRegistryWriteIsEnded_data();
    void aHungRegistryWriteIsEnded();

    void repairMetalFXBridge_data();
    void repairMetalFXBridge();
    void repairStopsAtTheFirstFailure();

    void programHostFollowsABootedSteamCX_data();
    void programHostFollowsABootedSteamCX();
    void programHostIsPreparedOnEveryCall();
    void missingRosettaTouchesNoPrefix_data();
    void missingRosettaTouchesNoPrefix();
    void concurrentPlayHostCallsShareOnePreparation_data();
    void concurrentPlayHostCallsShareOnePreparation();
    void unbootedPlayHostIsMovedAsideAndBooted();
    void bootRunsWithoutADisplay_data();
    void bootRunsWithoutADisplay();
    void legacyUserDataIsLinked();
    void bridgeLibrariesFollowTheEngine_data();
    void bridgeLibrariesFollowTheEngine();
    void factoryGameSavesAreLinked_data();
    void factoryGameSavesAreLinked();
};

// Qt Test calls this before each test function and each data row. If a check fails here, the test
// itself is not run.
void TestBottleManager::init()
{
    TestSupport::PrivateHome::reset();
    // A successful preparation of the play prefix is remembered for the life of the process.
    // Without this call, later tests would get that remembered success and their prefix files
    // would not be touched.
    BottleManager::shared().forgetPlayHostPreparedForTesting();
    // The build's resources hold the shim, so every environment carries it.
    KeyboardGuard::resetForTesting();
    QVERIFY(KeyboardGuard::library());
}

// Runs after failed tests and rows too, so a test may set these overrides and return early from a
// failed comparison without affecting the next one. Passing nullopt takes an override back, and a
// scale of 1.0 restores the full waiting times.
void TestBottleManager::cleanup()
{
    Paths::setResourcesDirectoryForTesting(std::nullopt);
    Paths::setApplicationSupportUnavailableForTesting(false);
    SystemFonts::setFontRootForTesting(std::nullopt);
    KeyboardGuard::resetForTesting();
    Rosetta::setRuntimeFileForTesting(std::nullopt);
    Timing::setScale(1.0);
}

void TestBottleManager::bottlesDirIsCreatedWithTheDataRoot()
{
    // Asking for the path must not create the folder, which the next check proves. That check has
    // to stand before the call to bottlesDir(), which creates both levels.
    const QString root = *EngineManager::quillfernDirectory();
    QVERIFY(!QFileInfo::exists(root));
    QCOMPARE(BottleManager::bottlesDir(), root + QStringLiteral("/Bottles"));
    QVERIFY(QFileInfo(root + QStringLiteral("/Bottles")).isDir());

    // From here on there is no data root. The same condition has two outcomes: bottlesDir()
    // throws, while baseEnvironment() still returns a usable map.
    Paths::setApplicationSupportUnavailableForTesting(true);
    QVERIFY_THROWS_EXCEPTION(QuillfernError, BottleManager::bottlesDir());
    // The environment never fails: without engines to name it leaves their path out.
    const Env environment = BottleManager::baseEnvironment(QStringLiteral("/p"));
    QCOMPARE(environment.value(QStringLiteral("WINEPREFIX")), QStringLiteral("/p"));
    QVERIFY(!environment.contains(QStringLiteral("DYLD_FALLBACK_LIBRARY_PATH")));
}

void TestBottleManager::baseEnvironmentNamesPrefixEnginesAndShim()
{
    const QString root = dataRoot();
    const QString prefix = root + QStringLiteral("/Bottles/SteamGames");
    const Env environment = BottleManager::baseEnvironment(prefix);

    QCOMPARE(environment.value(QStringLiteral("WINEPREFIX")), prefix);
    QCOMPARE(environment.value(QStringLiteral("WINEDEBUG")), QStringLiteral("-all"));
    QCOMPARE(environment.value(QStringLiteral("WINEMSYNC")), QStringLiteral("0"));
    QCOMPARE(environment.value(QStringLiteral("WINEESYNC")), QStringLiteral("1"));
    // The folder name includes the engine's version, so changing to another engine version means
    // changing this line as well.
    const QString cx = root + QStringLiteral("/WineCX/Wine Crossover 26.1.0.app/Contents/Resources/wine");
    // dyld tries the folders from left to right, so the order is part of the result: a library in
    // lib/external wins over one of the same name in lib, and the Staging engine comes last.
    QCOMPARE(environment.value(QStringLiteral("DYLD_FALLBACK_LIBRARY_PATH")),
        cx + QStringLiteral("/lib/external:") + cx + QStringLiteral("/lib:") + root
            + QStringLiteral("/Wine Staging.app/Contents/Resources/wine/lib"));
    // Dereferenced without a check because init() has already verified that there is a value.
    const QString shim = *KeyboardGuard::library();
    QCOMPARE(environment.value(QStringLiteral("DYLD_INSERT_LIBRARIES")), shim);
    // Compared by its end, which allows other entries ahead of the shim. The DYLD variable above
    // must hold the shim and nothing else.
    QVERIFY(environment.value(QStringLiteral("LD_PRELOAD")).endsWith(shim));

    // Two prefixes: the same environment but for WINEPREFIX.
    Env other = BottleManager::baseEnvironment(root + QStringLiteral("/Bottles/Programs"));
    QCOMPARE(other.value(QStringLiteral("WINEPREFIX")), root + QStringLiteral("/Bottles/Programs"));
    // Levelling the one expected difference allows the whole maps to be compared, so a variable
    // that depends on the prefix by mistake is noticed without being named here.
    other.insert(QStringLiteral("WINEPREFIX"), prefix);
    QCOMPARE(other, environment);
}

// How variables the app was started with reach the two environments.
void TestBottleManager::inheritedVariables_data()
{
    // Each row sets one variable in the test's own process and gives the value expected in the
    // base and in the graphics environment; `absent` means the variable must not be there at all.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("inherited");
    QTest::addColumn<bool>("withShim");
    QTest::addColumn<QString>("inBase");
    QTest::addColumn<QString>("inCx");

    QTest::newRow("WINEDEBUG of the user is replaced") << "WINEDEBUG"
                                                       << "+relay" << true << "-all"
                                                       << "-all";
    // The user's override stays in the base environment, while the graphics environment puts its
    // own list in its place. In Wine's syntax a name with nothing after the equals sign disables
    // that library.
    QTest::newRow("WINEDLLOVERRIDES survives the base, not the graphics environment")
        << "WINEDLLOVERRIDES"
        << "d3d11=n" << true << "d3d11=n"
        << "GameOverlayRenderer64=;GameOverlayRenderer=";
    QTest::newRow("the login's USER gives way to the prefix's Windows user") << "USER"
                                                                             << "jemand" << true << "crossover"
                                                                             << "crossover";
    QTest::newRow("other inherited variables stay") << "QUILLFERN_PROBE"
                                                    << "eins" << true << "eins"
                                                    << "eins";
    // The shim has to be out of the way here. With it, the variable would hold the shim's path,
    // and the row could not show that the inherited value is dropped.
    QTest::newRow("an inserted library of the app is dropped") << "DYLD_INSERT_LIBRARIES"
                                                               << "/opt/debug.so" << false << absent << absent;
    QTest::newRow("development variables are dropped") << "MTL_DEBUG_LAYER"
                                                       << "1" << true << absent << absent;
}

void TestBottleManager::inheritedVariables()
{
    QFETCH(QString, name);
    QFETCH(QString, inherited);
    QFETCH(bool, withShim);
    QFETCH(QString, inBase);
    QFETCH(QString, inCx);
    QTemporaryDir emptyResources;
    // Pointing the resources at an empty folder leaves no shim to find. The guard is reset after
    // the switch, because init() has already looked the library up in the real resources.
    if (!withShim) {
        Paths::setResourcesDirectoryForTesting(emptyResources.path());
        KeyboardGuard::resetForTesting();
    }
    const QByteArray variable = name.toUtf8();
    // Set and unset are kept apart, since restoring an unset variable as an empty one would change
    // what later tests inherit.
    const std::optional<QByteArray> before
        = qEnvironmentVariableIsSet(variable.constData()) ? std::optional(qgetenv(variable.constData())) : std::nullopt;
    qputenv(variable.constData(), inherited.toUtf8());
    const Env base = BottleManager::baseEnvironment(QStringLiteral("/p"));
    const Env cx = BottleManager::cxEnvironment(QStringLiteral("/p"), std::nullopt);
    // Restored before the comparisons: a failed QCOMPARE returns from the function at once and
    // would leave the changed variable in the process.
    if (before)
        qputenv(variable.constData(), *before);
    else
        qunsetenv(variable.constData());

    QCOMPARE(base.value(name, absent), inBase);
    QCOMPARE(cx.value(name, absent), inCx);
    // Does not depend on the row: the graphics environment carries this switch whichever variable
    // was inherited.
    QCOMPARE(cx.value(QStringLiteral("ROSETTA_ADVERTISE_AVX")), QStringLiteral("1"));
}

void TestBottleManager::d3dMetalSwitches_data()
{
    QTest::addColumn<QString>("storedBackend"); // empty: nothing stored
    QTest::addColumn<bool>("imported");
    QTest::addColumn<bool>("switchedOn");

    // The library's presence is enough when nothing is stored. The next two rows show that a
    // stored wined3d overrules it, and that choosing d3dMetal has no effect without the library.
    QTest::newRow("D3DMetal imported, nothing stored") << "" << true << true;
    QTest::newRow("D3DMetal imported, wined3d chosen") << "wined3d" << true << false;
    QTest::newRow("D3DMetal chosen but not imported") << "d3dMetal" << false << false;
    QTest::newRow("nothing imported, nothing stored") << "" << false << false;
}

void TestBottleManager::d3dMetalSwitches()
{
    QFETCH(QString, storedBackend);
    QFETCH(bool, imported);
    QFETCH(bool, switchedOn);
    // An empty column means that the setting is not written at all, which is a different case from
    // storing an empty string.
    if (!storedBackend.isEmpty())
        Defaults::shared().setString(QStringLiteral("perf.backend"), storedBackend);
    // The existence of this file is what makes the backend count as imported in these cases; its
    // content is a placeholder.
    const QString library = EngineManager::wineCXExternalDirectory() + QStringLiteral("/libd3dshared.dylib");
    if (imported)
        TestSupport::writeFile(library, "d3d");

    const Env cx = BottleManager::cxEnvironment(QStringLiteral("/p"), QStringLiteral("620"));
    // Both variables are expected to appear or be missing together, and the path must be that of
    // the very file written above.
    QCOMPARE(cx.value(QStringLiteral("CX_ACTIVE_GRAPHICS_BACKEND"), absent),
        switchedOn ? QStringLiteral("d3dmetal") : absent);
    QCOMPARE(cx.value(QStringLiteral("CX_APPLEGPTK_LIBD3DSHARED_PATH"), absent), switchedOn ? library : absent);
    // Holds in each row, including the one with the backend switched on: the choice belongs to the
    // graphics environment alone.
    QVERIFY(
        !BottleManager::baseEnvironment(QStringLiteral("/p")).contains(QStringLiteral("CX_ACTIVE_GRAPHICS_BACKEND")));
}

// Font files by where they came from: "system", "engine", "kept" (there before) or absent.
using Origins = QMap<QString, QString>;

void TestBottleManager::installFonts_data()
{
    QTest::addColumn<QStringList>("hostFonts"); // files under the host's font folder
    QTest::addColumn<bool>("engineFonts");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<Origins>("expected");

    // The bold italic Liberation face and DejaVu Sans are offered here but appear in no expected
    // result. As the folder is compared as a whole, this also shows that they are not copied.
    const QStringList liberation2 {"liberation2/LiberationSans-Regular.ttf", "liberation2/LiberationSans-Bold.ttf",
        "liberation2/LiberationSans-Italic.ttf", "liberation2/LiberationSans-BoldItalic.ttf",
        "liberation2/LiberationSerif-Regular.ttf", "liberation2/LiberationMono-Regular.ttf",
        "dejavu/DejaVuSans.ttf"};
    // The keys are file names in the prefix, the values the text expected inside. A host font
    // holds its own relative path, so the value names the file it was copied from.
    const Origins standIns {{"Arial.ttf", "liberation2/LiberationSans-Regular.ttf"},
        {"Arial Bold.ttf", "liberation2/LiberationSans-Bold.ttf"},
        {"Arial Italic.ttf", "liberation2/LiberationSans-Italic.ttf"},
        {"Times New Roman.ttf", "liberation2/LiberationSerif-Regular.ttf"},
        {"Courier New.ttf", "liberation2/LiberationMono-Regular.ttf"}};
    Origins withTahoma = standIns;
    withTahoma.insert("Tahoma.ttf", "engine");
    withTahoma.insert("Tahoma Bold.ttf", "engine");

    QTest::newRow("no host fonts: Tahoma from the engine")
        << QStringList {} << true << QStringList {}
        << Origins {{"Tahoma.ttf", "engine"}, {"Tahoma Bold.ttf", "engine"}};
    QTest::newRow("Debian's metric-compatible faces stand in for Arial, Times New Roman and Courier New")
        << liberation2 << true << QStringList {} << withTahoma;
    QTest::newRow("the older Liberation package when the newer is missing")
        << QStringList {"liberation/LiberationSans-Regular.ttf"} << false << QStringList {}
        << Origins {{"Arial.ttf", "liberation/LiberationSans-Regular.ttf"}};
    // insert() replaces an existing key, so Arial and Tahoma change their origin while Other.ttf
    // is new. The result is eight fonts, of which three were there before.
    Origins kept = withTahoma;
    kept.insert("Arial.ttf", "kept");
    kept.insert("Tahoma.ttf", "kept");
    kept.insert("Other.ttf", "kept");
    QTest::newRow("fonts already in the prefix are never replaced")
        << liberation2 << true << QStringList {"Arial.ttf", "Tahoma.ttf", "Other.ttf"} << kept;
    QTest::newRow("neither host nor engine fonts") << QStringList {} << false << QStringList {} << Origins {};
}

void TestBottleManager::installFonts()
{
    QFETCH(QStringList, hostFonts);
    QFETCH(bool, engineFonts);
    QFETCH(QStringList, existing);
    QFETCH(Origins, expected);

    // A fake host font folder; each file holds its own path below it.
    QTemporaryDir host;
    // Keeps the fonts installed on the test machine out of the result, which would otherwise
    // differ from one machine to the next.
    SystemFonts::setFontRootForTesting(host.path());
    for (const QString& name : hostFonts)
        TestSupport::writeFile(host.filePath(name), name.toUtf8());
    // The engine's files have short lower-case names and arrive in the prefix as "Tahoma.ttf" and
    // "Tahoma Bold.ttf".
    if (engineFonts) {
        const QString folder = EngineManager::wineCXWineDirectory() + QStringLiteral("/share/wine/fonts/");
        TestSupport::writeFile(folder + QStringLiteral("tahoma.ttf"), "engine");
        TestSupport::writeFile(folder + QStringLiteral("tahomabd.ttf"), "engine");
    }
    const QString prefix = dataRoot() + QStringLiteral("/Bottles/Programs");
    const QString fonts = prefix + QStringLiteral("/drive_c/windows/Fonts");
    for (const QString& name : existing)
        TestSupport::writeFile(fonts + QLatin1Char('/') + name, "kept");
    // Works because files already there are never removed or replaced. In the row with kept fonts,
    // eight expected minus three existing leaves five: Arial Bold, Arial Italic, Times New Roman,
    // Courier New and Tahoma Bold.
    const int toAdd = int(expected.size()) - int(existing.size());
    // Asked before installing, so that the announced number is checked against the same prefix
    // that installFonts() is about to fill.
    QCOMPARE(BottleManager::installableFonts(prefix).size(), toAdd);

    BottleManager::installFonts(prefix);

    // Reading the content back gives each font's origin, so a font that was replaced is noticed
    // even though its name stays the same.
    Origins found;
    for (const QString& name : QDir(fonts).entryList(QDir::Files))
        found.insert(name, TestSupport::readText(fonts + QLatin1Char('/') + name));
    QCOMPARE(found, expected);
    // Nothing is left to add: a second copy would change nothing.
    QCOMPARE(BottleManager::installableFonts(prefix).size(), 0);
}

void TestBottleManager::fontRegistration_data()
{
    QTest::addColumn<QByteArray>("registry"); // empty: no system.reg
    QTest::addColumn<bool>("writes");

    // Holds the value of the regular face and not the bold one, so finding the first is enough to
    // skip the run. The four backslashes in the source become two in the file, as Wine writes
    // paths in its registry.
    QTest::newRow("registered prefix: Wine is not started") << QByteArray(
        "WINE REGISTRY Version 2\n\"Tahoma Quillfern (TrueType)\"=\"C:\\\\windows\\\\Fonts\\\\Tahoma.ttf\"\n")
                                                            << false;
    QTest::newRow("no system.reg: both values are written") << QByteArray() << true;
    QTest::newRow("system.reg without the values") << QByteArray("WINE REGISTRY Version 2\n") << true;
    // The bytes 0xff and 0xfe cannot occur in UTF-8. The value's name follows them in plain text,
    // so a search over raw bytes would find it and wrongly skip the registration.
    QTest::newRow("system.reg that is not UTF-8 counts as unreadable")
        << QByteArray("\xff\xfe Tahoma Quillfern (TrueType)") << true;
}

void TestBottleManager::fontRegistration()
{
    QFETCH(QByteArray, registry);
    QFETCH(bool, writes);
    installRecordingWine();
    const QString prefix = dataRoot() + QStringLiteral("/Bottles/Programs");
    if (!registry.isEmpty())
        TestSupport::writeFile(prefix + QStringLiteral("/system.reg"), registry);

    TestSupport::await(BottleManager::registerFixedFonts(prefix));

    // Compares the unfiltered list, so an extra run of a different kind, such as a version test,
    // would fail as well.
    QCOMPARE(recordedRuns(), writes ? fontWrites(prefix) : Runs {});
    if (writes) // one run for both values, logged to "fonts"
        QCOMPARE(TestSupport::readText(EngineManager::logFile(QStringLiteral("fonts"))),
            QStringLiteral("Lauf: import Tahoma Quillfern (TrueType)\n"));
    // Must hold whether or not Wine ran, as the registry file is a temporary one inside the
    // prefix.
    QCOMPARE(leftRegistryFiles(prefix), QStringList {});
}

void TestBottleManager::ngxRegistration_data()
{
    QTest::addColumn<bool>("bridgeInPrefix");
    QTest::newRow("no nvngx.dll in the play prefix: Wine is not started") << false;
    QTest::newRow("nvngx.dll present: both vendor spellings, NVIDIA first") << true;
}

void TestBottleManager::ngxRegistration()
{
    QFETCH(bool, bridgeInPrefix);
    installRecordingWine();
    // The library's presence in the play prefix decides whether there is anything to register; its
    // content does not matter here.
    if (bridgeInPrefix)
        TestSupport::writeFile(system32() + QStringLiteral("/nvngx.dll"), "bridge");

    TestSupport::await(BottleManager::shared().registerNGXCore());

    QCOMPARE(recordedRuns(), bridgeInPrefix ? ngxWrites(playHost()) : Runs {});
    // The script prints the first value name of the file it imports. A single line therefore shows
    // that both vendor keys went through one run and that its output reached this log.
    if (bridgeInPrefix)
        QCOMPARE(TestSupport::readText(EngineManager::logFile(QStringLiteral("ngx-registry"))),
            QStringLiteral("Lauf: import FullPath\n"));
    QCOMPARE(leftRegistryFiles(playHost()), QStringList {});
}

void TestBottleManager::aHungRegistryWriteIsEnded_data()
{
    QTest::addColumn<bool>("fonts");
    QTest::newRow("font registration") << true;
    QTest::newRow("NGX registration") << false;
}

void TestBottleManager::aHungRegistryWriteIsEnded()
{
    QFETCH(bool, fonts);
    // The script records and applies the import before it starts to sleep, so the run appears in
    // the log although it never finishes by itself.
    installRecordingWine({.hang = true});
    // 60 s per run become 0.6 s.
    Timing::setScale(0.01);
    // Needed by the NGX row, since that registration does not start Wine without the library. The
    // font row is not affected by it.
    TestSupport::writeFile(system32() + QStringLiteral("/nvngx.dll"), "bridge");

    // Both calls have to return normally. An exception after the run has been ended would fail the
    // test, so a hung registration must not stop the caller.
    if (fonts)
        TestSupport::await(BottleManager::registerFixedFonts(playHost()));
    else
        TestSupport::await(BottleManager::shared().registerNGXCore());

    // Exactly one recorded run also means that the write is not tried a second time after it has
    // been ended.
    QCOMPARE(recordedRuns(), fonts ? fontWrites(playHost()) : ngxWrites(playHost()));
    // The temporary file has to go on this path too, where the run was ended from outside.
    QCOMPARE(leftRegistryFiles(playHost()), QStringList {});
}

// Library names per place: "engine" (the engine's copy), "old" (the prefix's earlier file), or
// absent.
using Files = QMap<QString, QString>;

void TestBottleManager::repairMetalFXBridge_data()
{
    QTest::addColumn<Files>("engine");
    QTest::addColumn<Files>("prefix");
    QTest::addColumn<Files>("expected");
    // Because the newest entry comes first, nvapi64.dll stands before nvngx.dll when both were
    // replaced: nvngx.dll is handled first.
    QTest::addColumn<QStringList>("journalNotes"); // newest first

    QTest::newRow("both in the engine, none in the prefix: copied, nothing journalled")
        << Files {{"nvngx.dll", "engine"}, {"nvapi64.dll", "engine"}} << Files {}
        << Files {{"nvngx.dll", "engine"}, {"nvapi64.dll", "engine"}} << QStringList {};
    // nvapi64.dll already has the engine's content in this row and is still journalled, so the
    // repair does not compare the files before replacing them.
    QTest::newRow("both in the prefix: journalled, then replaced even when the same")
        << Files {{"nvngx.dll", "engine"}, {"nvapi64.dll", "engine"}}
        << Files {{"nvngx.dll", "old"}, {"nvapi64.dll", "engine"}}
        << Files {{"nvngx.dll", "engine"}, {"nvapi64.dll", "engine"}}
        << QStringList {"nvapi64.dll im Prefix ersetzt", "nvngx.dll im Prefix ersetzt"};
    QTest::newRow("engine without nvapi64.dll: the prefix's own stays")
        << Files {{"nvngx.dll", "engine"}} << Files {{"nvngx.dll", "old"}, {"nvapi64.dll", "old"}}
        << Files {{"nvngx.dll", "engine"}, {"nvapi64.dll", "old"}} << QStringList {"nvngx.dll im Prefix ersetzt"};
    QTest::newRow("engine without either: gptk-import error, prefix untouched")
        << Files {} << Files {{"nvngx.dll", "old"}} << Files {{"nvngx.dll", "old"}} << QStringList {};
}

void TestBottleManager::repairMetalFXBridge()
{
    QFETCH(Files, engine);
    QFETCH(Files, prefix);
    QFETCH(Files, expected);
    QFETCH(QStringList, journalNotes);
    const QString source = EngineManager::wineCXWindowsDirectory();
    // Created even for the row without engine files, so that the error there comes from the
    // missing libraries and not from a missing folder.
    QDir().mkpath(source);
    for (auto it = engine.cbegin(); it != engine.cend(); ++it)
        TestSupport::writeFile(source + QLatin1Char('/') + it.key(), it.value().toUtf8());
    for (auto it = prefix.cbegin(); it != prefix.cend(); ++it)
        TestSupport::writeFile(system32() + QLatin1Char('/') + it.key(), it.value().toUtf8());
    FixJournal& journal = FixJournal::shared();
    // The journal is a shared object, so the test counts from its present size instead of assuming
    // that it is empty.
    const qsizetype entriesBefore = journal.entries().size();

    // Written as try and catch because the fields of the error are compared, not just its type.
    // QFAIL returns from the function when the call comes back without an error.
    if (engine.isEmpty()) {
        try {
            BottleManager::shared().repairMetalFXBridge();
            QFAIL("the repair did not fail");
        } catch (const QuillfernError& error) {
            QCOMPARE(error.message,
                QStringLiteral("Im Wine-Baum liegen die Brückendateien nicht — bitte erst das Game Porting Toolkit "
                               "importieren."));
            QCOMPARE(error.guideID, std::optional<QString>(QStringLiteral("gptk-import")));
            QCOMPARE(error.details, std::nullopt);
            QCOMPARE(error.logName, std::nullopt);
        }
    } else {
        BottleManager::shared().repairMetalFXBridge();
    }

    // Lists the whole folder, so the comparison would also notice a stray temporary or backup file
    // left beside the libraries.
    Files found;
    for (const QString& name : QDir(system32()).entryList(QDir::Files))
        found.insert(name, TestSupport::readText(system32() + QLatin1Char('/') + name));
    QCOMPARE(found, expected);

    // New entries are added at the front, so the growth in size is the number to take from there:
    // with three entries before and five now, mid(0, 2) gives the two new ones.
    const QList<FixJournal::Entry> added = journal.entries().mid(0, journal.entries().size() - entriesBefore);
    QStringList notes;
    for (const FixJournal::Entry& entry : added) {
        notes.append(entry.summary);
        QCOMPARE(entry.remedyID, QStringLiteral("nvngx-stub"));
        // The kept copy holds what the prefix had before.
        const auto* replaced = std::get_if<FixJournal::Replaced>(&entry.operation);
        // get_if gives a null pointer when the entry records another kind of operation, so this
        // check has to come before the pointer is used.
        QVERIFY(replaced);
        const QString name = QFileInfo(replaced->path).fileName();
        QCOMPARE(replaced->path, system32() + QLatin1Char('/') + name);
        QCOMPARE(TestSupport::readText(replaced->backup), prefix.value(name));
    }
    QCOMPARE(notes, journalNotes);
}

void TestBottleManager::repairStopsAtTheFirstFailure()
{
    const QString source = EngineManager::wineCXWindowsDirectory();
    TestSupport::writeFile(source + QStringLiteral("/nvngx.dll"), "engine");
    TestSupport::writeFile(source + QStringLiteral("/nvapi64.dll"), "engine");
    // A folder where the library belongs cannot be kept as a backup.
    TestSupport::writeFile(system32() + QStringLiteral("/nvngx.dll/inhalt"), "old");
    TestSupport::writeFile(system32() + QStringLiteral("/nvapi64.dll"), "old");
    const qsizetype entriesBefore = FixJournal::shared().entries().size();

    // Expects the common base class, as the failure may come from a lower layer and need not be a
    // QuillfernError.
    QVERIFY_THROWS_EXCEPTION(std::exception, BottleManager::shared().repairMetalFXBridge());

    // The folder and its content must survive the failed attempt. nvapi64.dll also keeps its old
    // content although the engine has a replacement, because the first failure ends the repair.
    // The journal gains no entry for a replacement that did not happen.
    QCOMPARE(TestSupport::readText(system32() + QStringLiteral("/nvngx.dll/inhalt")), QStringLiteral("old"));
    QCOMPARE(TestSupport::readText(system32() + QStringLiteral("/nvapi64.dll")), QStringLiteral("old"));
    QCOMPARE(FixJournal::shared().entries().size(), entriesBefore);
}

void TestBottleManager::programHostFollowsABootedSteamCX_data()
{
    QTest::addColumn<bool>("steamCXBooted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("SteamCX with its registry: SteamCX") << true << "SteamCX";
    QTest::newRow("only a SteamCX folder: Programs, booted first") << false << "Programs";
}

void TestBottleManager::programHostFollowsABootedSteamCX()
{
    QFETCH(bool, steamCXBooted);
    QFETCH(QString, expected);
    installRecordingWine();
    const QString bottles = BottleManager::bottlesDir();
    // The folder exists in both rows, so the registry written by markBooted() is the one
    // difference that can decide between the two hosts.
    QVERIFY(QDir().mkpath(bottles + QStringLiteral("/SteamCX/drive_c")));
    if (steamCXBooted)
        markBooted(bottles + QStringLiteral("/SteamCX"));
    const QString host = bottles + QLatin1Char('/') + expected;
    // Asked before the preparation, so the choice rests on the files as they were found and not on
    // what a boot creates.
    QCOMPARE(BottleManager::programHost(), host);

    TestSupport::await(BottleManager::shared().ensureProgramHost());

    const Runs boots = recordedRuns(QStringLiteral("wineboot"));
    const Runs expectedBoots
        = steamCXBooted ? Runs {} : Runs {{host, QStringLiteral("wineboot"), QStringLiteral("-u")}};
    QCOMPARE(boots, expectedBoots);
    // Fonts are registered in the chosen host in both rows: neither a marked registry nor one
    // fresh from the script's wineboot contains the values.
    QCOMPARE(recordedRuns(QStringLiteral("reg")), fontWrites(host));
}

void TestBottleManager::programHostIsPreparedOnEveryCall()
{
    installRecordingWine();
    const QString folder = EngineManager::wineCXWineDirectory() + QStringLiteral("/share/wine/fonts/");
    TestSupport::writeFile(folder + QStringLiteral("tahoma.ttf"), "engine");
    TestSupport::writeFile(folder + QStringLiteral("tahomabd.ttf"), "engine");
    const QString host = BottleManager::programHost();
    // Gives the host a registry and a matching stamp, so that neither a boot nor an update is due
    // and the calls below show the recurring steps alone.
    markBooted(host);

    TestSupport::await(BottleManager::shared().ensureProgramHost());
    const QString tahoma = host + QStringLiteral("/drive_c/windows/Fonts/Tahoma.ttf");
    // Checking the removal also proves that the first call had put the font there.
    QVERIFY(QFile::remove(tahoma));
    // A registry without the values again (Wine had not written them yet).
    markBooted(host);
    TestSupport::await(BottleManager::shared().ensureProgramHost());

    // No boot; the engine test, the missing font and its registration on every call.
    QCOMPARE(recordedRuns(QStringLiteral("wineboot")), Runs {});
    QCOMPARE(recordedRuns(QStringLiteral("--version")).size(), 2);
    // The first import appended its values to system.reg, where the second call would have found
    // them. The second write happens because markBooted() replaced that file in between.
    QCOMPARE(recordedRuns(QStringLiteral("reg")), fontWrites(host) + fontWrites(host));
    QCOMPARE(TestSupport::readText(tahoma), QStringLiteral("engine"));
}

void TestBottleManager::missingRosettaTouchesNoPrefix_data()
{
    QTest::addColumn<bool>("playHost");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("guide");
    // The same missing file is reported in different ways: the play prefix names Rosetta as the
    // cause, the program prefix gives the general message about the engine.
    QTest::newRow("play prefix") << true << "Rosetta fehlt — ohne sie startet kein Windows-Programm."
                                 << "rosetta";
    QTest::newRow("program prefix") << false << "Die Windows-Engine startet nicht. Bitte die Einrichtung reparieren."
                                    << "umgebung-kaputt";
}

void TestBottleManager::missingRosettaTouchesNoPrefix()
{
    QFETCH(bool, playHost);
    QFETCH(QString, message);
    QFETCH(QString, guide);
    installRecordingWine();
    QTemporaryDir nowhere;
    // Names a file in an empty temporary folder, so Rosetta looks missing whatever is installed on
    // the test machine.
    Rosetta::setRuntimeFileForTesting(nowhere.filePath(QStringLiteral("oah")));

    // Calling either method already starts its coroutine, so the conditional matters: just the
    // chosen one is run.
    const std::optional<QuillfernError> error
        = failure(playHost ? BottleManager::shared().ensurePlayHost() : BottleManager::shared().ensureProgramHost());

    QVERIFY(error);
    QCOMPARE(error->message, message);
    QCOMPARE(error->guideID, std::optional<QString>(guide));
    QCOMPARE(error->details, std::nullopt);
    QCOMPARE(error->logName, std::nullopt);
    // The list is empty even of version tests, so the check for Rosetta comes before the first
    // start of Wine.
    QCOMPARE(recordedRuns(), Runs {});
    QVERIFY(QDir(dataRoot() + QStringLiteral("/Bottles")).isEmpty());
}

void TestBottleManager::concurrentPlayHostCallsShareOnePreparation_data()
{
    QTest::addColumn<bool>("engineRuns");
    QTest::newRow("the preparation succeeds") << true;
    QTest::newRow("the engine does not start") << false;
}

void TestBottleManager::concurrentPlayHostCallsShareOnePreparation()
{
    QFETCH(bool, engineRuns);
    installRecordingWine({.runs = engineRuns});
    // A booted prefix keeps wineboot out of the picture and leaves the engine test as the step to
    // count.
    markBooted(playHost());

    Outcome first;
    Outcome second;
    // QCoro tasks start running when they are called, so both requests are made before the event
    // loop turns for the first time. The outcomes are declared before the tasks and are therefore
    // destroyed after them.
    QCoro::Task<> a = preparePlayHost(&first);
    QCoro::Task<> b = preparePlayHost(&second);
    QTRY_VERIFY(first.done && second.done);

    // Each preparation tests the engine once, so a count of one shows that the second caller
    // joined the first instead of starting its own.
    QCOMPARE(recordedRuns(QStringLiteral("--version")).size(), 1);
    if (engineRuns) {
        QVERIFY(!first.error && !second.error);
        // Prepared once per run of the app: a deleted prefix is not looked at again.
        QVERIFY(QDir(playHost()).removeRecursively());
        TestSupport::await(BottleManager::shared().ensurePlayHost());
        QCOMPARE(recordedRuns(QStringLiteral("--version")).size(), 1);
        QVERIFY(!QFileInfo::exists(playHost()));
    } else {
        // A failure reaches both waiting callers with the same message and details, not just the
        // one that started the preparation.
        QVERIFY(first.error && second.error);
        QCOMPARE(first.error->message, QStringLiteral("Die Windows-Engine ist unvollständig oder startet nicht."));
        QCOMPARE(first.error->details, std::optional<QString>(EngineManager::wineCXWine()));
        QCOMPARE(first.error->guideID, std::optional<QString>(QStringLiteral("umgebung-kaputt")));
        QCOMPARE(second.error->message, first.error->message);
        QCOMPARE(second.error->details, first.error->details);
        // After a failure the next call prepares again from the start.
        QVERIFY(failure(BottleManager::shared().ensurePlayHost()));
        // One run from the shared attempt and one from the call after it: a failure is not
        // remembered, unlike a success.
        QCOMPARE(recordedRuns(QStringLiteral("--version")).size(), 2);
    }
}

void TestBottleManager::unbootedPlayHostIsMovedAsideAndBooted()
{
    installRecordingWine();
    // The booter's waits shrink tenfold.
    Timing::setScale(0.1);
    // A prefix folder with content but no system.reg is what counts as unbooted here.
    TestSupport::writeFile(playHost() + QStringLiteral("/drive_c/halb.txt"), "halb");

    TestSupport::await(BottleManager::shared().ensurePlayHost());

    QVERIFY(QFileInfo::exists(playHost() + QStringLiteral("/system.reg")));
    QVERIFY(!QFileInfo::exists(playHost() + QStringLiteral("/drive_c/halb.txt")));
    const QStringList aside
        = QDir(BottleManager::bottlesDir())
              .entryList({QStringLiteral("SteamGames-incomplete-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    // Must come before first() is used below, which requires a non-empty list.
    QCOMPARE(aside.size(), 1);
    // The search above accepts whatever follows the prefix; this fixes the ending to eight
    // upper-case hexadecimal digits, as in SteamGames-incomplete-0A1B2C3D.
    QVERIFY2(QRegularExpression(QStringLiteral("^SteamGames-incomplete-[0-9A-F]{8}$")).match(aside.first()).hasMatch(),
        qPrintable(aside.first()));
    // The old files have to be found again under the new name, so the unfinished prefix is moved
    // and not deleted.
    QCOMPARE(TestSupport::readText(
                 BottleManager::bottlesDir() + QLatin1Char('/') + aside.first() + QStringLiteral("/drive_c/halb.txt")),
        QStringLiteral("halb"));
    const Runs boot {{playHost(), QStringLiteral("wineboot"), QStringLiteral("-u")}};
    QCOMPARE(recordedRuns(QStringLiteral("wineboot")), boot);
}

void TestBottleManager::bootRunsWithoutADisplay_data()
{
    QTest::addColumn<std::optional<QByteArray>>("stamp"); // none: no booted prefix yet
    QTest::newRow("fresh prefix") << std::optional<QByteArray>();
    // This stamp lies far before the modification time of the wine.inf that the test writes, so
    // the prefix looks as if another engine had left it.
    QTest::newRow("prefix of an older engine") << std::optional<QByteArray>("1600000000\n");
}

// With a display, `wineboot -u` opens Wine's own English "configuration is being updated" window
// over the app's; the boot and the update of a prefix another engine left run without one.
void TestBottleManager::bootRunsWithoutADisplay()
{
    QFETCH(std::optional<QByteArray>, stamp);
    installRecordingWine();
    Timing::setScale(0.1);
    if (stamp) {
        // markBooted() writes a matching stamp of its own, so the older one has to be written
        // after it. A plain overwrite is enough, as the registry stays.
        markBooted(playHost());
        TestSupport::writeFile(playHost() + QStringLiteral("/.update-timestamp"), *stamp);
    }
    // Must live until the preparation is over. With a display set for the test's process, an
    // environment passed on unchanged would show up in the log.
    const TestSupport::ScopedDisplay display(":7", "wayland-7");

    TestSupport::await(BottleManager::shared().ensurePlayHost());

    // The word is printed for an unset variable and not for an empty one, so both must be removed
    // from the environment. A single line also means that wineboot ran once.
    QCOMPARE(TestSupport::readText(dataRoot() + QStringLiteral("/wine-runs.txt.display")),
        QStringLiteral("keine keine\n"));
    const Runs boot {{playHost(), QStringLiteral("wineboot"), QStringLiteral("-u")}};
    QCOMPARE(recordedRuns(QStringLiteral("wineboot")), boot);
}

void TestBottleManager::legacyUserDataIsLinked()
{
    installRecordingWine();
    markBooted(playHost());
    const QString from = profile(BottleManager::programHost());
    const QString into = profile(playHost());
    // The entries mix game folders with names that must not be linked: Temp, Microsoft and Steam.
    // Verloren and Vorhanden meet something already present in the play prefix, and the dot in
    // .versteckt makes it a hidden folder.
    for (const char* entry : {"AppData/Local/Temp", "AppData/Local/Microsoft", "AppData/Local/Steam",
             "AppData/Local/MeinSpiel", "AppData/Local/Verloren", "AppData/Roaming/AnderesSpiel",
             "AppData/Roaming/Vorhanden", "Saved Games/.versteckt", "Saved Games/Spielstand"})
        QVERIFY(QDir().mkpath(from + QLatin1Char('/') + QLatin1String(entry)));
    // A plain file beside the folders, to show that linking is not limited to folders.
    TestSupport::writeFile(from + QStringLiteral("/AppData/Local/notiz.txt"), "notiz");
    QVERIFY(QDir().mkpath(into + QStringLiteral("/AppData/Roaming/Vorhanden")));
    // The target does not exist, so QFileInfo::exists() reports false for this link. It must still
    // be treated as occupied and keep its target.
    TestSupport::makeLink(QStringLiteral("/nirgends"), into + QStringLiteral("/AppData/Local/Verloren"));

    TestSupport::await(BottleManager::shared().ensurePlayHost());

    QStringList links;
    for (const char* folder : {"AppData/Local", "AppData/Roaming", "Saved Games"}) {
        const QDir dir(into + QLatin1Char('/') + QLatin1String(folder));
        // Hidden is needed to list .versteckt, and System to list links whose target is missing;
        // without the latter Verloren would not appear.
        for (const QFileInfo& entry :
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            // Real folders and files are passed over, so the list compared below contains links
            // and their targets and nothing else.
            if (!entry.isSymLink())
                continue;
            links.append(QLatin1String(folder) + QLatin1Char('/') + entry.fileName() + QStringLiteral(" -> ")
                + TestSupport::linkTarget(entry.filePath()));
        }
    }
    // Folder listings and plain string order may differ. Sorting puts upper case before lower
    // case, so "Verloren" comes before "notiz.txt" in the expected list.
    links.sort();
    const QStringList expected {
        QStringLiteral("AppData/Local/MeinSpiel -> ") + from + QStringLiteral("/AppData/Local/MeinSpiel"),
        QStringLiteral("AppData/Local/Verloren -> /nirgends"),
        QStringLiteral("AppData/Local/notiz.txt -> ") + from + QStringLiteral("/AppData/Local/notiz.txt"),
        QStringLiteral("AppData/Roaming/AnderesSpiel -> ") + from + QStringLiteral("/AppData/Roaming/AnderesSpiel"),
        QStringLiteral("Saved Games/.versteckt -> ") + from + QStringLiteral("/Saved Games/.versteckt"),
        QStringLiteral("Saved Games/Spielstand -> ") + from + QStringLiteral("/Saved Games/Spielstand"),
    };
    QCOMPARE(links, expected);
    // isDir() follows links and would accept one here too; that Vorhanden is still a folder of its
    // own follows from its absence in the list of links.
    QVERIFY(QFileInfo(into + QStringLiteral("/AppData/Roaming/Vorhanden")).isDir());
}

void TestBottleManager::bridgeLibrariesFollowTheEngine_data()
{
    QTest::addColumn<Files>("engine");
    QTest::addColumn<Files>("prefix");
    QTest::addColumn<Files>("expected");

    // "engine" and "prefix" are both six bytes long, which makes them equal by size although their
    // content differs. "engine-2" in the next row has eight bytes and triggers the replacement.
    QTest::newRow("same size, other content: left alone")
        << Files {{"nvngx.dll", "engine"}} << Files {{"nvngx.dll", "prefix"}} << Files {{"nvngx.dll", "prefix"}};
    QTest::newRow("size changed by an engine update: replaced")
        << Files {{"nvngx.dll", "engine-2"}} << Files {{"nvngx.dll", "prefix"}} << Files {{"nvngx.dll", "engine-2"}};
    QTest::newRow("missing in the prefix: copied") << Files {{"nvngx.dll", "engine"},
        {"nvapi64.dll", "engine"}} << Files {} << Files {{"nvngx.dll", "engine"}, {"nvapi64.dll", "engine"}};
    QTest::newRow("engine without nvapi64.dll: the prefix's own stays")
        << Files {{"nvngx.dll", "engine-2"}} << Files {{"nvngx.dll", "prefix"}, {"nvapi64.dll", "own"}}
        << Files {{"nvngx.dll", "engine-2"}, {"nvapi64.dll", "own"}};
}

void TestBottleManager::bridgeLibrariesFollowTheEngine()
{
    QFETCH(Files, engine);
    QFETCH(Files, prefix);
    QFETCH(Files, expected);
    installRecordingWine();
    markBooted(playHost());
    // The row with nothing in the prefix writes no file that would create this folder, so it is
    // made here for each row.
    QVERIFY(QDir().mkpath(system32()));
    for (auto it = engine.cbegin(); it != engine.cend(); ++it)
        TestSupport::writeFile(
            EngineManager::wineCXWindowsDirectory() + QLatin1Char('/') + it.key(), it.value().toUtf8());
    for (auto it = prefix.cbegin(); it != prefix.cend(); ++it)
        TestSupport::writeFile(system32() + QLatin1Char('/') + it.key(), it.value().toUtf8());

    TestSupport::await(BottleManager::shared().ensurePlayHost());

    // Comparing the folder as a whole also covers libraries that the engine lacks: the prefix's
    // own copy must still be there with its old content.
    Files found;
    for (const QString& name : QDir(system32()).entryList(QDir::Files))
        found.insert(name, TestSupport::readText(system32() + QLatin1Char('/') + name));
    QCOMPARE(found, expected);
    // With nvngx.dll in place the NGX core is registered after the fonts.
    QCOMPARE(recordedRuns(QStringLiteral("reg")), fontWrites(playHost()) + ngxWrites(playHost()));
}

void TestBottleManager::factoryGameSavesAreLinked_data()
{
    QTest::addColumn<bool>("legacySaves");
    // Describes what is placed at the target before the preparation, while the next column
    // describes what must be found there afterwards.
    QTest::addColumn<QString>("existing"); // what P has at SaveGames: "", "folder" or "dangling link"
    QTest::addColumn<QString>("expected"); // "link", "folder", "dangling link" or "nothing"

    QTest::newRow("saves under Main: linked") << true << ""
                                              << "link";
    QTest::newRow("no Main prefix: no FactoryGame folder") << false << ""
                                                           << "nothing";
    QTest::newRow("own SaveGames folder: kept") << true << "folder"
                                                << "folder";
    QTest::newRow("dangling SaveGames link: stays") << true << "dangling link"
                                                    << "dangling link";
}

void TestBottleManager::factoryGameSavesAreLinked()
{
    QFETCH(bool, legacySaves);
    QFETCH(QString, existing);
    QFETCH(QString, expected);
    installRecordingWine();
    markBooted(playHost());
    const QString saves = QStringLiteral("/AppData/Local/FactoryGame/Saved/SaveGames");
    const QString legacy = profile(BottleManager::bottlesDir() + QStringLiteral("/Main")) + saves;
    // Without this file no Main prefix is created at all, as the path above is just text until
    // something is written to it.
    if (legacySaves)
        TestSupport::writeFile(legacy + QStringLiteral("/spiel.sav"), "sav");
    const QString target = profile(playHost()) + saves;
    if (existing == QStringLiteral("folder"))
        QVERIFY(QDir().mkpath(target));
    else if (existing == QStringLiteral("dangling link"))
        TestSupport::makeLink(QStringLiteral("/nirgends"), target);

    TestSupport::await(BottleManager::shared().ensurePlayHost());

    // The link must be tested first, since isDir() follows links and would report a link to the
    // legacy saves as a folder. A link that leads anywhere but to those saves is counted as the
    // dangling one.
    const QFileInfo found(target);
    QString actual = QStringLiteral("nothing");
    if (found.isSymLink())
        actual = TestSupport::linkTarget(target) == legacy ? QStringLiteral("link") : QStringLiteral("dangling link");
    else if (found.isDir())
        actual = QStringLiteral("folder");
    QCOMPARE(actual, expected);
    // It is not enough that the last folder is missing: no empty parent folders may be left behind
    // when there is nothing to link.
    if (expected == QStringLiteral("nothing"))
        QVERIFY(!QFileInfo::exists(profile(playHost()) + QStringLiteral("/AppData/Local/FactoryGame")));
    // Reads through the link, which shows that its target can be reached and not merely that its
    // text is right.
    if (expected == QStringLiteral("link"))
        QCOMPARE(TestSupport::readText(target + QStringLiteral("/spiel.sav")), QStringLiteral("sav"));
}

// The class with Q_OBJECT is declared in a source file, so the output of moc has to be included
// below it; without that include the program would not link.
QUILLFERN_TEST_MAIN(TestBottleManager)
#include "TestBottleManager.moc"
