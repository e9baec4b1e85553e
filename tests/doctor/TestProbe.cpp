/*
 * Checks Probe against a real but private environment: files, extended attributes, symbolic links,
 * shell scripts posing as engines, and sleeping processes under borrowed names. init() gives each
 * test a reset home, an empty font folder and a missing Rosetta; the test then lays down what it
 * needs and reads the answer through collect(), or straight from a single Probe function when the
 * rest of the examination is of no interest. Slots ending in _data fill the table whose rows the
 * slot of the same name runs through, one row at a time with init() and cleanup() around it.
 * Overrides of the font folder, the tools, the Rosetta file and the cut-off time outlive a test
 * object’s locals, so cleanup() has to take them back.
 */
#include "doctor/Probe.h"

#include "doctor/Doctor.h"
#include "doctor/Repairs.h"
#include "platform/SystemFonts.h"

#include "engine/EngineManager.h"
#include "engine/Rosetta.h"
#include "platform/FileFlags.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"
#include "prefix/ShaderCache.h"
#include "steam/GameSettings.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QDir>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

using TestSupport::readText;
using TestSupport::writeFile;

using Result = Probe::Result;
using D3DState = Probe::D3DMetalState;
using Stub = std::optional<Probe::NvngxStub>;
using Links = QMap<QString, QString>;
using Orphans = QList<Probe::OrphanedCache>;

// Qt Test keeps table cells in QVariant, so types used as a column need to be known to the
// meta-type system before addColumn() and QFETCH name them.
Q_DECLARE_METATYPE(Stub)
Q_DECLARE_METATYPE(D3DState)
Q_DECLARE_METATYPE(Probe::OrphanedCache)

namespace {

constexpr qint64 kMiB = 1048576;

// These are names for startFake() to show. Windows programs appear with their Windows path, the
// server with its Unix path, and the spaces in "Program Files (x86)" lie inside the shown name, so
// splitting a command line at the first space would not yield the program.
const QString kSteamClient = QStringLiteral("C:\\Program Files (x86)\\Steam\\steam.exe");
const QString kWebHelper = QStringLiteral("C:\\Program Files (x86)\\Steam\\bin\\cef\\cef.win64\\steamwebhelper.exe");
// The options are part of the shown name. One server carries the options of being kept warm, the
// other those of a server Wine started itself; processCounts_data() expects the same verdict for
// both when nothing else runs.
const QString kWarmServer = QStringLiteral("/usr/lib/wine/wineserver64 --persistent=900 --foreground");
const QString kStartedServer = QStringLiteral("/usr/lib/wine/wineserver64 -p0");
const QString kGame = QStringLiteral("C:\\Games\\Spiel\\Spiel.exe");
const QString kService = QStringLiteral("C:\\windows\\system32\\services.exe");

QString commandLine(qint64 pid)
{
    // The kernel ends each argument with a NUL byte. Turning those into spaces makes "name\0600\0"
    // read "name 600 ", which is what startFake() compares with.
    QByteArray bytes = TestSupport::readBytes(QStringLiteral("/proc/%1/cmdline").arg(pid));
    bytes.replace('\0', ' ');
    return QString::fromUtf8(bytes);
}

// Gives the file the modification date `secondsAgo` seconds before now.
bool age(const QString& path, qint64 secondsAgo)
{
    // ReadWrite leaves the content alone, whereas WriteOnly by itself would truncate the file.
    // Call this after the last write, because writing sets the modification date back to now.
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
}

// A file of `bytes` bytes that takes no room on disk.
void sparseFile(const QString& path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failing QVERIFY in a helper returns from the helper only. The test is recorded as failed,
    // yet its remaining lines still run.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Growing an empty file leaves a hole, so tens of megabytes cost nothing while the reported
    // file size is the full figure.
    QVERIFY(file.resize(bytes));
}

// 0: set, 1: the file system keeps no such attributes, -1: failed otherwise.
int mark(const QString& path, const QByteArray& value = QByteArrayLiteral("0081;65a1b2c3;Safari;"))
{
    // Linux accepts free attribute names only in the "user." namespace, hence the prefix before
    // the macOS name. The length comes from the value, so an empty QByteArray creates an attribute
    // that exists but holds zero bytes; quarantineMarkAnywhereInTheEngines() relies on that.
    if (::setxattr(QFile::encodeName(path).constData(), "user.com.apple.quarantine", value.constData(),
            size_t(value.size()), 0)
        == 0)
        return 0;
    // errno has to be read straight after the failed call, before another library call can
    // overwrite it. Callers turn 1 into QSKIP and treat -1 as a failure.
    return errno == ENOTSUP ? 1 : -1;
}

// Turns a result into one line per fact, so that a failed QCOMPARE shows readable text where the
// two results part. Crash blocks give just their key, and log signatures leave out title,
// explanation, illustration and guide; a comparison that must cover those needs operator== as
// well.
QString describe(const Result& r)
{
    QStringList lines;
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    lines << QStringLiteral("quillfernDir=") + r.quillfernDir << QStringLiteral("prefixExists=") + flag(r.prefixExists)
          << QStringLiteral("hasRosetta=") + flag(r.hasRosetta) << QStringLiteral("engineRuns=") + flag(r.engineRuns)
          << QStringLiteral("openFileLimit=%1/%2").arg(r.openFileLimit).arg(r.openFileLimitMax)
          << QStringLiteral("quarantinedPaths=") + r.quarantinedPaths.join(QLatin1Char(','))
          << QStringLiteral("d3dMetal=%1 [%2]").arg(int(r.d3dMetal.state)).arg(r.d3dMetal.missing.join(u'|'));
    // The size of the prefix's copy comes first, then that of the engine's file: a 4096-byte copy
    // beside an 8192-byte engine file reads "4096/8192".
    lines << (r.nvngxStub ? QStringLiteral("nvngxStub=%1/%2").arg(r.nvngxStub->actual).arg(r.nvngxStub->expected)
                          : QStringLiteral("nvngxStub=none"));
    lines << QStringLiteral("steamProcessCount=%1").arg(r.steamProcessCount)
          << QStringLiteral("orphanedWebhelpers=%1").arg(r.orphanedWebhelpers)
          << QStringLiteral("orphanedWineserver=") + flag(r.orphanedWineserver)
          << QStringLiteral("webhelperLocked=") + flag(r.webhelperLocked)
          << QStringLiteral("steamUpdatePending=") + flag(r.steamUpdatePending)
          << QStringLiteral("fontCount=%1").arg(r.fontCount)
          << QStringLiteral("fontsToAdd=%1").arg(r.fontsToAdd)
          << QStringLiteral("freeGB=") + (r.freeGB ? QString::number(*r.freeGB) : QStringLiteral("none"))
          << QStringLiteral("staleCacheMB=%1").arg(r.staleCacheMB, 0, 'f', 3);
    for (const Probe::OrphanedCache& c : r.orphanedCaches)
        lines << QStringLiteral("orphan %1 %2 %3 %4 %5").arg(c.game, c.oldName, c.oldPath, c.newName).arg(c.megabytes);
    for (const Probe::BadArgument& a : r.badArguments)
        lines << QStringLiteral("argument %1 %2 %3").arg(a.appID, a.name, a.argument);
    for (const Probe::CrashBlock& b : r.crashBlocks)
        lines << QStringLiteral("crash block ") + b.key;
    for (const Probe::LogSignature& s : r.logSignatures)
        lines << QStringLiteral("log %1 %2 %3 [%4]")
                     .arg(s.id)
                     .arg(Severities::rawValue(s.severity))
                     .arg(s.logName, s.line);
    return lines.join(QLatin1Char('\n'));
}

// "<id>|<logName>|<line>" per found signature, in order.
QStringList summary(const QList<Probe::LogSignature>& found)
{
    // The rows keep the order of the list, so comparing two summaries also checks the order in
    // which signatures were found.
    QStringList rows;
    for (const Probe::LogSignature& signature : found)
        rows << signature.id + u'|' + signature.logName + u'|' + signature.line;
    return rows;
}

} // namespace

// Qt Test finds its test functions among the private slots, so a helper belongs in the plain
// private section or it would be run as a test. The members hold what a single test leaves behind
// until cleanup() takes it away.
class TestProbe : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void severityOrdersByRawValue();
    void collectExaminesTheWholeEnvironment();
    void collectInBackgroundGivesTheSameResult();

    void processCounts_data();
    void processCounts();
    void webhelperLockIsTheImmutableFlagOfTheHelper();

    void engines_data();
    void engines();
    void hungVersionProbeIsCutOff();

    void quarantineMarkAnywhereInTheEngines();
    void d3dMetal_data();
    void d3dMetal();
    void nvngx_data();
    void nvngx();

    void steamUpdate_data();
    void steamUpdate();
    void fontsCountByLowerCaseExtension();
    void fontFindingAgreesWithTheCopy_data();
    void fontFindingAgreesWithTheCopy();

    void logSignatures_data();
    void logSignatures();
    void logSignatureKeepsRowFields();

    void cacheState_data();
    void cacheState();
    void badArgumentsKeepTheStoredSpelling();

private:
    // The folders are worked out on each call and not stored, so a path is never carried over from
    // before init() reset the home.
    QString root() const { return EngineManager::requireQuillfernDirectory(); }
    QString prefix() const { return root() + QStringLiteral("/Bottles/SteamGames"); }
    // Stands in for the machine's font folder. init() replaces it with an empty one, and
    // fontFindingAgreesWithTheCopy() fills it with faces.
    std::unique_ptr<QTemporaryDir> m_fontRoot;
    QString cx() const { return EngineManager::wineCXWineDirectory(); }
    QString external() const { return EngineManager::wineCXExternalDirectory(); }
    QString logs() const { return root() + QStringLiteral("/Logs"); }
    QString steam() const { return prefix() + QStringLiteral("/drive_c/Program Files (x86)/Steam"); }

    // Five strings in a row would still compile if swapped, so the tests go through this wrapper
    // for the fixed order: prefix, game engine, its external folder, root, logs. `names` maps an
    // app ID to the file name of the game's executable; a game without an entry counts as having
    // no known executable.
    Result collect(const QList<SteamGame>& games = {}, const QMap<QString, QString>& names = {}) const
    {
        return Probe::collect(prefix(), cx(), external(), root(), logs(), games, names);
    }
    // Rosetta works (the runtime file exists, `arch` answers 0) or is missing; nothing else changes.
    void setRosetta(bool present);
    // A script standing in for an engine's `wine`: records each start, then runs `body`.
    void fakeWine(const QString& path, const QString& body);
    // One line is written per start, so the newlines are the count. An engine that was never
    // started has no such file, and the tests expect 0 for it.
    int starts(const QString& wine) const { return int(readText(wine + QStringLiteral(".starts")).count(u'\n')); }
    // A process whose command line reads `shownName 600`, with its working folder in `folder`.
    void startFake(const QString& shownName, const QString& folder);

    // Holds the fake `arch`, the Rosetta runtime file and the pid file of the hung engine. It has
    // to exist before setRosetta() is called.
    std::unique_ptr<QTemporaryDir> m_tools;
    // Owns the sleeping processes; they would otherwise run on for ten minutes.
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QStringList m_flagged; // files that may carry the immutable flag
};

void TestProbe::init()
{
    // The home is reset before anything is created in it. With Rosetta missing from the start,
    // collect() starts no engine unless a test calls setRosetta(true), which spares the other
    // tests from providing engine scripts.
    TestSupport::PrivateHome::reset();
    // No host fonts unless a test lays some down: the machine's own must not count.
    m_fontRoot = std::make_unique<QTemporaryDir>();
    SystemFonts::setFontRootForTesting(m_fontRoot->path());
    m_tools = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tools->isValid());
    QVERIFY(QDir().mkpath(prefix()));
    setRosetta(false);
}

// Qt Test calls this after a failed test too, so the tests can return early from a QVERIFY without
// undoing their own changes.
void TestProbe::cleanup()
{
    for (const std::unique_ptr<QProcess>& process : m_processes) {
        process->kill();
        // kill() merely sends the signal. Waiting makes sure the process has ended and been
        // reaped, so the next test cannot count it.
        process->waitForFinished();
    }
    m_processes.clear();
    // An immutable file can be neither changed nor deleted, so a flag left behind would keep the
    // home from being emptied. Files that were listed but never written or never flagged are
    // passed over.
    for (const QString& path : std::as_const(m_flagged)) {
        if (QFileInfo::exists(path) && FileFlags::isImmutable(path))
            FileFlags::clearImmutable(path);
    }
    m_flagged.clear();
    // These settings belong to the whole test program and would leak into the next test. The tools
    // folder goes last, since the Rosetta and `arch` overrides point into it until they are
    // withdrawn.
    SystemFonts::setFontRootForTesting(std::nullopt);
    Rosetta::setRuntimeFileForTesting(std::nullopt);
    SystemTools::resetForTesting();
    Timing::setCutOffScale(1.0);
    m_tools.reset();
}

void TestProbe::setRosetta(bool present)
{
    // The override names the same path in both cases and just the file's existence changes; the
    // fake `arch` answers 0 either way. A test may therefore call this again after init() to
    // switch from missing to present.
    const QString runtime = m_tools->filePath(QStringLiteral("oah"));
    if (present)
        writeFile(runtime, "runtime");
    else
        QFile::remove(runtime);
    Rosetta::setRuntimeFileForTesting(runtime);
    SystemTools::setForTesting(QStringLiteral("arch"),
        TestSupport::writeScript(m_tools->filePath(QStringLiteral("arch")), QStringLiteral("exit 0\n")));
}

void TestProbe::fakeWine(const QString& path, const QString& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The record is written before the body runs, so a start counts even if the body fails, hangs
    // or kills itself. Appending lets repeated starts add up, and the quotes keep a path with
    // spaces in one piece. The body is joined on after arg(), so a percent sign in it is not taken
    // for a placeholder.
    TestSupport::writeScript(path, QStringLiteral("echo \"$@\" >> '%1.starts'\n").arg(path) + body);
}

void TestProbe::startFake(const QString& shownName, const QString& folder)
{
    QVERIFY(QDir().mkpath(folder));
    // The working folder is what ties the process to a prefix, and 600 seconds of sleep outlast
    // the test.
    auto process = TestSupport::startNamed(shownName, QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, folder);
    // The pid has to be taken now, because the process object is moved into m_processes before the
    // wait below uses it.
    const qint64 pid = process->processId();
    QVERIFY(pid > 0);
    m_processes.push_back(std::move(process));
    // Until bash has replaced itself with the program, the command line is bash's own.
    QVERIFY2(QTest::qWaitFor([pid, shownName] { return commandLine(pid).startsWith(shownName + u' '); }),
        qPrintable(shownName));
}

// The loop demands just that raw values 0 to 3 survive the way there and back; which severity is
// the graver one is settled by the comparisons at the end. Values on either side of the range, -1
// and 4, must yield nothing instead of some default.
void TestProbe::severityOrdersByRawValue()
{
    QCOMPARE(
        Severities::all(), (QList<Severity> {Severity::blocker, Severity::problem, Severity::hint, Severity::fine}));
    for (int raw = 0; raw <= 3; ++raw) {
        const std::optional<Severity> severity = Severities::fromRawValue(raw);
        QVERIFY(severity);
        QCOMPARE(Severities::rawValue(*severity), raw);
    }
    QVERIFY(!Severities::fromRawValue(4));
    QVERIFY(!Severities::fromRawValue(-1));
    QVERIFY(Severity::blocker > Severity::problem);
    QVERIFY(Severity::problem > Severity::hint);
    QVERIFY(Severity::hint > Severity::fine);
}

// Puts many findings into one environment and compares the complete result, so a field that is
// filled wrongly, or filled when it should stay empty, shows up. The boundaries of each single
// check are left to the table tests further down.
void TestProbe::collectExaminesTheWholeEnvironment()
{
    setRosetta(true);
    fakeWine(cx() + QStringLiteral("/bin/wine"), QStringLiteral("exit 0\n"));
    fakeWine(EngineManager::stagingWine(), QStringLiteral("exit 0\n"));
    writeFile(cx() + QStringLiteral("/bin/wineserver"), "#!/bin/sh\n");
    // Only this file is marked, so exactly one quarantined path is expected. The mark also tells
    // whether the file system can hold attributes at all, and without them the test is skipped.
    const int marked = mark(cx() + QStringLiteral("/bin/wineserver"));
    if (marked == 1)
        QSKIP("this file system keeps no extended attributes");
    QCOMPARE(marked, 0);

    writeFile(external() + QStringLiteral("/libd3dshared.dylib"), "d3d");
    // d3d12 is left out on purpose and no D3DMetal.framework is created, which makes those two the
    // missing parts. The links start in lib/wine/x86_64-unix, so two steps up is lib, and the
    // target comes out as lib/external/libd3dshared.dylib.
    for (const QString& stem : {QStringLiteral("d3d10"), QStringLiteral("d3d11"), QStringLiteral("dxgi")}) {
        writeFile(cx() + QStringLiteral("/lib/wine/x86_64-windows/") + stem + QStringLiteral(".dll"), "MZ");
        TestSupport::makeLink(QStringLiteral("../../external/libd3dshared.dylib"),
            cx() + QStringLiteral("/lib/wine/x86_64-unix/") + stem + QStringLiteral(".so"));
    }
    // 8192 bytes is above the 4096 up to which an engine file is ignored, so the smaller copy in
    // the prefix is reported as {4096, 8192}.
    sparseFile(cx() + QStringLiteral("/lib/wine/x86_64-windows/nvngx.dll"), 8192);
    sparseFile(prefix() + QStringLiteral("/drive_c/windows/system32/nvngx.dll"), 4096);

    writeFile(prefix() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    // The two .ttf files count and the .fon file does not, which gives a font count of 2.
    for (const QString& font : {QStringLiteral("arial.ttf"), QStringLiteral("tahoma.ttf"), QStringLiteral("x.fon")})
        writeFile(prefix() + QStringLiteral("/drive_c/windows/Fonts/") + font, "font");
    writeFile(steam() + QStringLiteral("/bin/cef/cef.win64/steamwebhelper.exe"), "MZ");
    // The log has just been written and holds one of the texts of a running update, so the update
    // counts as pending. The helper next to it exists without the immutable flag and so is not
    // locked.
    writeFile(steam() + QStringLiteral("/logs/bootstrap_log.txt"), "[2025-01-01] Verifying installation...\n");

    const QString cache = *ShaderCache::root();
    // Neither cache bears the name of the known executable Spiel.exe, so both are stale: 30 + 5 =
    // 35 MB. Only the 30 MB one is also reported as the orphan of the game Spiel.
    sparseFile(cache + QStringLiteral("/Spiel-Win64-Shipping.exe/shaders.bin"), 30 * kMiB);
    sparseFile(cache + QStringLiteral("/Alt.exe/shaders.bin"), 5 * kMiB);
    // The arguments come first and the app ID second. Of the two arguments just
    // -NoTextureStreaming is expected among the bad ones.
    GameSettings::setExtraArguments(QStringLiteral("-dx11 -NoTextureStreaming"), QStringLiteral("10"));
    // The matching line is indented and ends in a tab to show that the reported line is trimmed;
    // the log name is reported without its extension.
    writeFile(logs() + QStringLiteral("/game-10.log"), "LogInit: ok\n  Failed to create metal view\t\nLogExit\n");

    // Two clients in the play prefix; the helper running beside them is no orphan, the server none.
    const QString driveC = prefix() + QStringLiteral("/drive_c");
    startFake(kSteamClient, driveC);
    startFake(kSteamClient, driveC);
    startFake(kWebHelper, driveC);
    startFake(kWarmServer, prefix());

    // Game 20 has neither an executable in `names` nor stored arguments, so it must add nothing to
    // the result.
    const QList<SteamGame> games {{QStringLiteral("10"), QStringLiteral("Spiel"), QStringLiteral("/games/Spiel")},
        {QStringLiteral("20"), QStringLiteral("Ohne Datei"), QStringLiteral("/games/Ohne")}};
    const QMap<QString, QString> names {{QStringLiteral("10"), QStringLiteral("Spiel.exe")}};
    const Result result = collect(games, names);

    struct rlimit limit {
    };
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const QStorageInfo home(QDir::homePath());
    QVERIFY(result.freeGB);
    // Other programs may write to the disk between the two measurements, so a difference of one
    // whole unit is allowed. The measured figure is then copied into `expected`, which takes it
    // out of the comparison.
    QVERIFY(qAbs(*result.freeGB - home.bytesAvailable() / 1073741824) <= 1);

    // Fields that are not set below keep their default and are compared all the same; crash
    // blocks, orphaned helpers and a leftover server are thereby expected not to be found.
    Result expected;
    expected.quillfernDir = root();
    expected.prefixExists = true;
    expected.hasRosetta = true;
    expected.engineRuns = true;
    expected.openFileLimit = qint64(limit.rlim_cur);
    expected.openFileLimitMax = qint64(limit.rlim_max);
    expected.quarantinedPaths = {cx() + QStringLiteral("/bin/wineserver")};
    expected.d3dMetal
        = {D3DState::Case::incomplete, {QStringLiteral("D3DMetal.framework"), QStringLiteral("d3d12.dll")}};
    expected.nvngxStub = Probe::NvngxStub {4096, 8192};
    expected.steamProcessCount = 2;
    expected.steamUpdatePending = true;
    expected.fontCount = 2;
    expected.freeGB = result.freeGB; // the one figure that is the machine's own
    expected.staleCacheMB = 35.0;
    expected.orphanedCaches = {{QStringLiteral("Spiel"), QStringLiteral("Spiel-Win64-Shipping.exe"),
        cache + QStringLiteral("/Spiel-Win64-Shipping.exe"), QStringLiteral("Spiel.exe"), 30.0}};
    expected.badArguments = {{QStringLiteral("10"), QStringLiteral("Spiel"), QStringLiteral("-NoTextureStreaming")}};
    expected.logSignatures = {{QStringLiteral("metalview"), Severity::blocker,
        QStringLiteral("Die Grafikschicht konnte kein Fenster erzeugen"),
        QStringLiteral("Das passiert, wenn Wine ohne Metal-Anbindung läuft — typischerweise, weil D3DMetal nicht oder "
                       "nur halb im Wine-Baum liegt."),
        QStringLiteral("game-10"), QStringLiteral("Failed to create metal view"), Illustration::translationPipeline,
        QStringLiteral("gptk-import")}};

    // The text comparison comes first because its failure shows what differs. The comparison of
    // the objects then covers what describe() leaves out, such as titles and explanations.
    QCOMPARE(describe(result), describe(expected));
    QVERIFY(result == expected);
    // Each engine must have been started once per examination, and the game engine with nothing
    // but --version.
    QCOMPARE(starts(cx() + QStringLiteral("/bin/wine")), 1);
    QCOMPARE(readText(cx() + QStringLiteral("/bin/wine.starts")), QStringLiteral("--version\n"));
    QCOMPARE(starts(EngineManager::stagingWine()), 1);
}

void TestProbe::collectInBackgroundGivesTheSameResult()
{
    writeFile(prefix() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    writeFile(logs() + QStringLiteral("/steam.log"), "Visual C++ Redistributable fehlt\n");
    startFake(kSteamClient, prefix());

    // Both runs look at the same unchanged environment. Free space is the one figure that may move
    // between them, so it is carried over before comparing. The two checks at the end make sure
    // that something was found, since two empty results would be equal as well.
    const Result here = collect();
    Result background = TestSupport::await(
        Probe::collectInBackground(prefix(), cx(), external(), root(), logs(), QList<SteamGame> {}, {}));
    background.freeGB = here.freeGB;
    QCOMPARE(describe(background), describe(here));
    QCOMPARE(here.steamProcessCount, 1);
    QCOMPARE(here.logSignatures.size(), 1);
}

// The rows spell out a precedence: a running client means neither helpers nor server count as left
// over; without one, each helper in the prefix is an orphan; and the server is a leftover only
// when no Windows program, service or helper works beside it in the same prefix.
void TestProbe::processCounts_data()
{
    QTest::addColumn<QStringList>("inPrefix"); // command lines of processes working in the play prefix
    QTest::addColumn<QStringList>("elsewhere"); // the same in another prefix
    QTest::addColumn<int>("steamProcessCount");
    QTest::addColumn<int>("orphanedWebhelpers");
    QTest::addColumn<bool>("orphanedWineserver");

    QTest::newRow("nothing runs") << QStringList {} << QStringList {} << 0 << 0 << false;
    QTest::newRow("two clients are counted")
        << QStringList {kSteamClient, kSteamClient} << QStringList {} << 2 << 0 << false;
    QTest::newRow("a client of another prefix is not")
        << QStringList {} << QStringList {kSteamClient} << 0 << 0 << false;
    QTest::newRow("a running client hides helpers and a lone server")
        << QStringList {kSteamClient, kWebHelper, kWarmServer} << QStringList {} << 1 << 0 << false;
    QTest::newRow("helpers without a client are orphans")
        << QStringList {kWebHelper, kWebHelper} << QStringList {kWebHelper} << 0 << 2 << false;
    // The game in the other prefix does not keep this server. Were processes not told apart by
    // prefix, the server would seem to be in use and the row would fail.
    QTest::newRow("the server kept warm with nothing else is a leftover")
        << QStringList {kWarmServer} << QStringList {kGame} << 0 << 0 << true;
    QTest::newRow("the server Wine started with nothing else is a leftover")
        << QStringList {kStartedServer} << QStringList {} << 0 << 0 << true;
    QTest::newRow("a Windows program keeps the server")
        << QStringList {kWarmServer, kGame} << QStringList {} << 0 << 0 << false;
    QTest::newRow("Wine's own services keep the server")
        << QStringList {kWarmServer, kService} << QStringList {} << 0 << 0 << false;
    QTest::newRow("an orphaned helper keeps the server")
        << QStringList {kWarmServer, kWebHelper} << QStringList {} << 0 << 1 << false;
    QTest::newRow("the server of another prefix is none of the play prefix's")
        << QStringList {} << QStringList {kWarmServer} << 0 << 0 << false;
    // The program is `less`; the word wineserver stands in its argument. Searching the whole
    // command line for the name would wrongly report a leftover.
    QTest::newRow("a program with wineserver only in its arguments is no server")
        << QStringList {QStringLiteral("/usr/bin/less /tmp/wineserver")} << QStringList {} << 0 << 0 << false;
}

void TestProbe::processCounts()
{
    QFETCH(QStringList, inPrefix);
    QFETCH(QStringList, elsewhere);
    QFETCH(int, steamProcessCount);
    QFETCH(int, orphanedWebhelpers);
    QFETCH(bool, orphanedWineserver);

    // A sibling whose name begins with the play prefix's: only a path below the prefix counts.
    const QString other = prefix() + QStringLiteral("-incomplete-1/drive_c");
    // startFake() returns once the process shows its name, so all of them are in place before
    // collect() looks. The processes differ from those elsewhere in nothing but the working
    // folder.
    for (const QString& shown : inPrefix)
        startFake(shown, prefix() + QStringLiteral("/drive_c"));
    for (const QString& shown : elsewhere)
        startFake(shown, other);

    const Result result = collect();
    QCOMPARE(result.steamProcessCount, steamProcessCount);
    QCOMPARE(result.orphanedWebhelpers, orphanedWebhelpers);
    QCOMPARE(result.orphanedWineserver, orphanedWineserver);
}

// Goes through the states in turn: no helper, a plain helper, a flagged helper, and finally a
// flagged neighbour beside a plain helper.
void TestProbe::webhelperLockIsTheImmutableFlagOfTheHelper()
{
    const QString helper = steam() + QStringLiteral("/bin/cef/cef.win64/steamwebhelper.exe");
    QVERIFY(!collect().webhelperLocked); // missing

    writeFile(helper, "MZ");
    QVERIFY(!collect().webhelperLocked);

    // The file is noted before the flag is set, so cleanup() removes the flag even if a later
    // check ends the test.
    m_flagged << helper;
    if (!TestSupport::setImmutable(helper))
        QSKIP("this user or file system cannot set the immutable flag (chattr +i)");
    QVERIFY(collect().webhelperLocked);

    // Another file of the folder carrying the flag is not the helper's.
    FileFlags::clearImmutable(helper);
    const QString starter = steam() + QStringLiteral("/bin/cef/cef.win64/steamwebhelper-real.exe");
    writeFile(starter, "MZ");
    m_flagged << starter;
    QVERIFY(TestSupport::setImmutable(starter));
    QVERIFY(!collect().webhelperLocked);
}

// The rows follow the order of the examination: Rosetta, then the game engine, then the Steam
// engine. The first failure ends it, which is why the start counts matter: 1 and 0 means that the
// game engine failed and the Steam engine was not tried.
void TestProbe::engines_data()
{
    QTest::addColumn<bool>("rosetta");
    QTest::addColumn<QString>("gameEngine"); // script body of the game engine's wine; empty: no file
    QTest::addColumn<QString>("steamEngine");
    QTest::addColumn<bool>("engineRuns");
    QTest::addColumn<int>("gameEngineStarts");
    QTest::addColumn<int>("steamEngineStarts");

    const QString ok = QStringLiteral("exit 0\n");
    QTest::newRow("both answer with 0") << true << ok << ok << true << 1 << 1;
    QTest::newRow("without Rosetta no engine is started") << false << ok << ok << false << 0 << 0;
    QTest::newRow("a failing game engine leaves the Steam engine unstarted")
        << true << QStringLiteral("exit 1\n") << ok << false << 1 << 0;
    QTest::newRow("a failing Steam engine") << true << ok << QStringLiteral("exit 3\n") << false << 1 << 1;
    // $$ is the script's own pid, so the script dies of a signal and never returns an exit code.
    // This has to count as a failure just like a non-zero code.
    QTest::newRow("an engine ended by a signal fails")
        << true << QStringLiteral("kill -9 $$\n") << ok << false << 1 << 0;
    QTest::newRow("a missing game engine") << true << QString() << ok << false << 0 << 0;
}

void TestProbe::engines()
{
    QFETCH(bool, rosetta);
    QFETCH(QString, gameEngine);
    QFETCH(QString, steamEngine);
    QFETCH(bool, engineRuns);
    QFETCH(int, gameEngineStarts);
    QFETCH(int, steamEngineStarts);

    setRosetta(rosetta);
    const QString gameWine = cx() + QStringLiteral("/bin/wine");
    // An empty body stands for a missing file, so nothing is written and the engine's start count
    // stays 0.
    if (!gameEngine.isEmpty())
        fakeWine(gameWine, gameEngine);
    fakeWine(EngineManager::stagingWine(), steamEngine);

    const Result result = collect();
    QCOMPARE(result.hasRosetta, rosetta);
    QCOMPARE(result.engineRuns, engineRuns);
    QCOMPARE(starts(gameWine), gameEngineStarts);
    QCOMPARE(starts(EngineManager::stagingWine()), steamEngineStarts);
}

void TestProbe::hungVersionProbeIsCutOff()
{
    setRosetta(true);
    const QString pidFile = m_tools->filePath(QStringLiteral("wine.pid"));
    // exec replaces the shell by sleep within the same process, so the pid written beforehand is
    // the pid of the program that hangs. Without exec, sleep would be a child with another pid and
    // the check at the end would look at the wrong process.
    fakeWine(cx() + QStringLiteral("/bin/wine"), QStringLiteral("echo $$ > '%1'\nexec sleep 600\n").arg(pidFile));
    fakeWine(EngineManager::stagingWine(), QStringLiteral("exit 0\n"));
    // 15 s of cut-off become 150 ms.
    Timing::setCutOffScale(0.01);

    const Result result = collect();
    QVERIFY(!result.engineRuns);
    QCOMPARE(starts(cx() + QStringLiteral("/bin/wine")), 1);
    QCOMPARE(starts(EngineManager::stagingWine()), 0);
    // The hung engine was killed, not left behind.
    bool ok = false;
    // An empty or unreadable pid file gives no valid number. Requiring one keeps the last check
    // from passing for a process that was never started.
    const qint64 pid = readText(pidFile).trimmed().toLongLong(&ok);
    QVERIFY(ok && pid > 0);
    QVERIFY(!TestSupport::isRunning(pid));
}

// Marks a hidden file, a folder, a deeply nested library and files in both engines, all of which
// must be found. The unmarked server, the download outside the engines and the file with an empty
// mark must not be.
void TestProbe::quarantineMarkAnywhereInTheEngines()
{
    const QString bin = cx() + QStringLiteral("/bin");
    const QString staging = EngineManager::stagingWineDirectory();
    QCOMPARE(collect().quarantinedPaths, QStringList {}); // no engine

    writeFile(bin + QStringLiteral("/wine"), "wine");
    writeFile(bin + QStringLiteral("/.versteckt"), "hidden");
    writeFile(bin + QStringLiteral("/wineserver"), "server");
    writeFile(bin + QStringLiteral("/leer"), "empty mark");
    writeFile(cx() + QStringLiteral("/lib/wine/x86_64-windows/d3d11.dll"), "library");
    writeFile(staging + QStringLiteral("/bin/wine"), "steam engine");
    writeFile(root() + QStringLiteral("/Downloads/anderes.dmg"), "not an engine");
    QVERIFY(QDir().mkpath(bin + QStringLiteral("/ordner")));
    const int first = mark(bin + QStringLiteral("/wine"));
    if (first == 1)
        QSKIP("this file system keeps no extended attributes");
    QCOMPARE(first, 0);
    QCOMPARE(mark(bin + QStringLiteral("/.versteckt")), 0);
    QCOMPARE(mark(bin + QStringLiteral("/ordner")), 0);
    QCOMPARE(mark(cx() + QStringLiteral("/lib/wine/x86_64-windows/d3d11.dll")), 0);
    QCOMPARE(mark(staging + QStringLiteral("/bin/wine")), 0);
    QCOMPARE(mark(root() + QStringLiteral("/Downloads/anderes.dmg")), 0);
    // The attribute is present here with a length of zero, so checking for its name alone would
    // report one path too many.
    QCOMPARE(mark(bin + QStringLiteral("/leer"), QByteArray()), 0); // a mark without a value does not count

    QStringList found = collect().quarantinedPaths;
    // A folder's entries come in no fixed order, so both lists are sorted before they are
    // compared.
    found.sort();
    QStringList expected {bin + QStringLiteral("/.versteckt"), bin + QStringLiteral("/ordner"),
        bin + QStringLiteral("/wine"), cx() + QStringLiteral("/lib/wine/x86_64-windows/d3d11.dll"),
        staging + QStringLiteral("/bin/wine")};
    expected.sort();
    QCOMPARE(found, expected);
}

// Missing parts are expected in a fixed order: first the framework, then the stems from d3d10 to
// dxgi. For each stem either the library or the link is named, never both.
void TestProbe::d3dMetal_data()
{
    QTest::addColumn<bool>("shared"); // libd3dshared.dylib
    QTest::addColumn<bool>("framework"); // D3DMetal.framework
    QTest::addColumn<QStringList>("dlls"); // stems whose Windows library exists
    QTest::addColumn<QMap<QString, QString>>("links"); // stem → link target; "" a regular file
    QTest::addColumn<D3DState>("expected");

    const QStringList all {
        QStringLiteral("d3d10"), QStringLiteral("d3d11"), QStringLiteral("d3d12"), QStringLiteral("dxgi")};
    QMap<QString, QString> good;
    // The test does not create this absolute target itself, yet the row with these links expects a
    // complete state. The later rows each copy this map and change a single entry; the copies are
    // independent, so `good` stays as it is.
    for (const QString& stem : all)
        good.insert(stem, QStringLiteral("/data/WineCX/lib/external/libd3dshared.dylib"));

    QTest::newRow("everything in place") << true << true << all << good << D3DState {D3DState::Case::complete, {}};
    // Without libd3dshared.dylib the state is absent, not incomplete, and the list of missing
    // parts stays empty although everything else is there.
    QTest::newRow("without the engine library absent, whatever else is there")
        << false << true << all << good << D3DState {D3DState::Case::absent, {}};
    QMap<QString, QString> elsewhere = good;
    elsewhere.insert(QStringLiteral("d3d11"), QStringLiteral("/usr/lib/wine/x86_64-unix/d3d11.so"));
    QTest::newRow("framework missing and a link pointing elsewhere")
        << true << false << all << elsewhere
        << D3DState {D3DState::Case::incomplete,
               {QStringLiteral("D3DMetal.framework"),
                   QStringLiteral("d3d11.so (zeigt auf /usr/lib/wine/x86_64-unix/d3d11.so)")}};
    QMap<QString, QString> regular = good;
    // The empty target makes d3dMetal() write a regular file at this place. It is reported with
    // the same words as a link that does not exist.
    regular.insert(QStringLiteral("d3d12"), QString());
    QTest::newRow("a regular file where the link should be")
        << true << true << all << regular
        << D3DState {D3DState::Case::incomplete, {QStringLiteral("d3d12.so (Verweis fehlt)")}};
    QMap<QString, QString> missingLink = good;
    missingLink.remove(QStringLiteral("dxgi"));
    QTest::newRow("a missing link") << true << true << all << missingLink
                                    << D3DState {
                                           D3DState::Case::incomplete, {QStringLiteral("dxgi.so (Verweis fehlt)")}};
    // No links exist in this row, but d3d10 and d3d12 lack the library too and are named for that
    // alone. This makes four entries and not six.
    QTest::newRow("a missing library is named by its file name, its link not looked at")
        << true << true << QStringList {QStringLiteral("d3d11"), QStringLiteral("dxgi")} << QMap<QString, QString> {}
        << D3DState {D3DState::Case::incomplete,
               {QStringLiteral("d3d10.dll"), QStringLiteral("d3d11.so (Verweis fehlt)"), QStringLiteral("d3d12.dll"),
                   QStringLiteral("dxgi.so (Verweis fehlt)")}};
    QMap<QString, QString> relative = good;
    relative.insert(QStringLiteral("d3d10"), QStringLiteral("../../external/libd3dshared.dylib"));
    QTest::newRow("a relative link to the engine library counts")
        << true << true << all << relative << D3DState {D3DState::Case::complete, {}};
}

void TestProbe::d3dMetal()
{
    QFETCH(bool, shared);
    QFETCH(bool, framework);
    QFETCH(QStringList, dlls);
    // The alias is needed because the comma in QMap<QString, QString> would split the macro's
    // arguments.
    QFETCH(Links, links);
    QFETCH(D3DState, expected);

    if (shared)
        writeFile(external() + QStringLiteral("/libd3dshared.dylib"), "d3d");
    if (framework)
        QVERIFY(QDir().mkpath(external() + QStringLiteral("/D3DMetal.framework")));
    for (const QString& stem : dlls)
        writeFile(cx() + QStringLiteral("/lib/wine/x86_64-windows/") + stem + QStringLiteral(".dll"), "MZ");
    for (auto it = links.cbegin(); it != links.cend(); ++it) {
        const QString path = cx() + QStringLiteral("/lib/wine/x86_64-unix/") + it.key() + QStringLiteral(".so");
        if (it.value().isEmpty())
            writeFile(path, "ELF");
        else
            TestSupport::makeLink(it.value(), path);
    }

    const D3DState state = collect().d3dMetal;
    // The list is compared before the state, since a differing name says more about a failure than
    // two differing numbers.
    QCOMPARE(state.missing, expected.missing);
    QCOMPARE(int(state.state), int(expected.state));
}

// An engine file counts from 4097 bytes on. Above that, a copy of any other size is reported,
// larger ones included, and a missing copy is given as size 0. The casts are required: a cell must
// have exactly the type of its column, and a plain 4096 would be an int.
void TestProbe::nvngx_data()
{
    QTest::addColumn<qint64>("engine"); // size of the engine's nvngx.dll; -1: none
    QTest::addColumn<qint64>("copy"); // size of the prefix's copy; -1: none
    QTest::addColumn<Stub>("expected");

    QTest::newRow("a 4096-byte engine file is no bridge, even without a copy") << qint64(4096) << qint64(-1) << Stub();
    QTest::newRow("4097 bytes and no copy") << qint64(4097) << qint64(-1) << Stub(Probe::NvngxStub {0, 4097});
    QTest::newRow("equal sizes") << qint64(65536) << qint64(65536) << Stub();
    QTest::newRow("a smaller copy") << qint64(65536) << qint64(1023) << Stub(Probe::NvngxStub {1023, 65536});
    QTest::newRow("a larger copy") << qint64(5000) << qint64(65536) << Stub(Probe::NvngxStub {65536, 5000});
    QTest::newRow("no engine file") << qint64(-1) << qint64(100) << Stub();
}

void TestProbe::nvngx()
{
    QFETCH(qint64, engine);
    QFETCH(qint64, copy);
    QFETCH(Stub, expected);

    // Minus one means that no file is written, while 0 would be an existing empty file, so the
    // test is for >= 0.
    if (engine >= 0)
        sparseFile(cx() + QStringLiteral("/lib/wine/x86_64-windows/nvngx.dll"), engine);
    if (copy >= 0)
        sparseFile(prefix() + QStringLiteral("/drive_c/windows/system32/nvngx.dll"), copy);
    QCOMPARE(Probe::nvngxStub(prefix(), cx()), expected);
}

// A log counts as long as it is less than 600 seconds old and one of the four texts stands in its
// tail. The tail is bounded twice, by 40 lines and by 8192 bytes, and whichever limit is reached
// first applies.
void TestProbe::steamUpdate_data()
{
    QTest::addColumn<QByteArray>("log"); // empty: no log
    QTest::addColumn<qint64>("age"); // seconds since it was written
    QTest::addColumn<bool>("pending");

    const QByteArray downloading = "[2025-01-01 10:00:00] Downloading update (12,345 of 67,890 KB)...\r\n";
    QTest::newRow("599 s old") << downloading << qint64(599) << true;
    QTest::newRow("600 s old") << downloading << qint64(600) << false;
    QTest::newRow("recent, without any of the four texts")
        << QByteArray("Checking for available updates...\nUpdate complete, launching Steam...\n") << qint64(5) << false;
    QTest::newRow("letter case matters") << QByteArray("downloading update\n") << qint64(5) << false;
    QTest::newRow("verifying") << QByteArray("Verifying installation...\n") << qint64(5) << true;
    QTest::newRow("failed to replace") << QByteArray("x failed to replace steamui.dll\n") << qint64(5) << true;
    QTest::newRow("failed to write") << QByteArray("Failed to write package\n") << qint64(5) << true;
    QTest::newRow("no log") << QByteArray() << qint64(5) << false;

    // With its newline the filler is 41 bytes long, so even 40 of them make 1640 bytes and stay
    // well inside the byte window. These two rows thus test the line limit alone.
    QByteArray line(40, 'x');
    line.append('\n');
    QTest::newRow("the 40th line from the end is read") << downloading + line.repeated(39) << qint64(5) << true;
    QTest::newRow("the 41st is not") << downloading + line.repeated(40) << qint64(5) << false;
    // Here 39 fillers of 251 bytes make 9789 bytes. The download line is still the 40th from the
    // end, so it is the byte window that shuts it out.
    QByteArray wide(250, 'y');
    wide.append('\n');
    // 39 lines of 251 bytes lie beyond the 8192-byte window.
    QTest::newRow("a line within 40 lines but before the window is not read")
        << downloading + wide.repeated(39) << qint64(5) << false;
}

void TestProbe::steamUpdate()
{
    QFETCH(QByteArray, log);
    QFETCH(qint64, age);
    QFETCH(bool, pending);

    const QString path = steam() + QStringLiteral("/logs/bootstrap_log.txt");
    if (!log.isEmpty()) {
        writeFile(path, log);
        // The fetched variable `age` hides the helper function of that name, so the function has
        // to be called with the leading colons.
        QVERIFY(::age(path, age));
    }
    QCOMPARE(Probe::steamUpdatePending(prefix()), pending);
}

void TestProbe::fontsCountByLowerCaseExtension()
{
    QCOMPARE(collect().fontCount, 0); // no folder
    const QString fonts = prefix() + QStringLiteral("/drive_c/windows/Fonts/");
    // Three names count: arial.ttf, TAHOMA.TTF and cambria.TtC, since letter case is ignored. The
    // others fail on a different last extension, or, like the file called just "ttf", on having
    // none.
    for (const QString& name :
        {QStringLiteral("arial.ttf"), QStringLiteral("TAHOMA.TTF"), QStringLiteral("cambria.TtC"),
            QStringLiteral("symbol.fon"), QStringLiteral("arial.ttf.bak"), QStringLiteral("ttf")})
        writeFile(fonts + name, "font");
    QCOMPARE(collect().fontCount, 3);
}

void TestProbe::fontFindingAgreesWithTheCopy_data()
{
    QTest::addColumn<bool>("liberation"); // Debian's metric-compatible faces are installed
    QTest::addColumn<int>("fontsAfter");
    QTest::addColumn<bool>("findingAfter");

    // The 7 is made up of the two Tahoma files of the engine and the five Liberation faces that
    // the test lays down.
    QTest::newRow("with the Liberation faces the copy mends the finding") << true << 7 << false;
    // Only Tahoma from the engine: the folder stays almost empty, and no repair is offered that
    // could not change it.
    QTest::newRow("without them the finding stays, with no repair left to offer") << false << 2 << true;
}

// Plays the repair through: examine, take the offered remedy, run it, examine again. The number of
// fonts promised beforehand has to be the number actually there afterwards, and a second run must
// have nothing left to add.
void TestProbe::fontFindingAgreesWithTheCopy()
{
    QFETCH(bool, liberation);
    QFETCH(int, fontsAfter);
    QFETCH(bool, findingAfter);
    writeFile(prefix() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    writeFile(cx() + QStringLiteral("/share/wine/fonts/tahoma.ttf"), "engine");
    writeFile(cx() + QStringLiteral("/share/wine/fonts/tahomabd.ttf"), "engine");
    if (liberation) {
        for (const char* face : {"LiberationSans-Regular", "LiberationSans-Bold", "LiberationSans-Italic",
                 "LiberationSerif-Regular", "LiberationMono-Regular"})
            writeFile(m_fontRoot->filePath(QStringLiteral("liberation2/%1.ttf").arg(QLatin1String(face))), "face");
    }
    // The finding is returned as a copy, because the list it was found in is gone when the lambda
    // returns.
    const auto fontsFinding = [this](const Result& result) {
        const QList<Finding> findings = Doctor::assemble(result, {}, prefix());
        const auto found = std::find_if(findings.cbegin(), findings.cend(),
            [](const Finding& finding) { return finding.id == QStringLiteral("fonts"); });
        return found == findings.cend() ? std::optional<Finding>() : std::optional(*found);
    };

    const Result before = collect();
    QCOMPARE(before.fontCount, 0);
    QCOMPARE(before.fontsToAdd, fontsAfter);
    const std::optional<Finding> finding = fontsFinding(before);
    // The finding, its remedy and the action are checked one after the other, as the next step
    // calls the action through all three.
    QVERIFY(finding && finding->remedy && finding->remedy->run);

    TestSupport::await(finding->remedy->run());

    const Result after = collect();
    QCOMPARE(after.fontCount, fontsAfter);
    QCOMPARE(after.fontsToAdd, 0);
    const std::optional<Finding> left = fontsFinding(after);
    // If the finding remains, it has to come without a remedy: the copy has already been made, and
    // offering it again would change nothing.
    QCOMPARE(bool(left), findingAfter);
    if (left)
        QVERIFY(!left->remedy);
}

// Names, contents and ages belong together by position, so the three lists of a row need the same
// length. A smaller age means a newer file, whatever the order in which the files are listed.
void TestProbe::logSignatures_data()
{
    QTest::addColumn<QStringList>("names"); // file names in the logs folder
    QTest::addColumn<QList<QByteArray>>("contents");
    QTest::addColumn<QList<qint64>>("ages"); // seconds since each was written
    QTest::addColumn<QStringList>("expected"); // "<id>|<logName>|<line>"

    QTest::newRow("the newest log holding a needle wins, with its last matching line")
        << QStringList {QStringLiteral("alt.log"), QStringLiteral("neu.log")}
        << QList<QByteArray> {"GameOverlayRenderer in alt\n",
               "GameOverlayRenderer first\n\t  GameOverlayRenderer last \t\nLogExit\n"}
        << QList<qint64> {100, 10} << QStringList {QStringLiteral("overlay|neu|GameOverlayRenderer last")};
    // In game-10 the Visual C++ line stands first, yet metalview is expected before vcredist, so
    // the table of signatures sets the order and not the text. The Visual C++ line in the older
    // steam log is dropped because that signature has already been found.
    QTest::newRow("files newest first, each in table order")
        << QStringList {QStringLiteral("game-10.log"), QStringLiteral("steam.log")}
        << QList<QByteArray> {"Visual C++ 2015 fehlt\nFailed to create metal view\n",
               "GameOverlayRenderer64.dll\nVisual C++ again\n"}
        << QList<qint64> {1, 50}
        << QStringList {QStringLiteral("metalview|game-10|Failed to create metal view"),
               QStringLiteral("vcredist|game-10|Visual C++ 2015 fehlt"),
               QStringLiteral("overlay|steam|GameOverlayRenderer64.dll")};
    // Exactly 86,400 seconds is already too old. The other file is ten seconds younger, which
    // leaves room for the time the test itself takes.
    QTest::newRow("a log of 24 hours is not searched, one just younger is")
        << QStringList {QStringLiteral("a.log"), QStringLiteral("b.log")}
        << QList<QByteArray> {"InstallHinfSection\n", "appears to have stalled\n"} << QList<qint64> {86400, 86390}
        << QStringList {QStringLiteral("stalled|b|appears to have stalled")};

    QStringList seven;
    QList<QByteArray> sevenContents;
    QList<qint64> sevenAges;
    // The ages run from 10 to 70 seconds, so log7 is the oldest and falls outside the six logs
    // that are searched.
    for (int i = 1; i <= 7; ++i) {
        seven << QStringLiteral("log%1.log").arg(i);
        sevenContents << (i == 7 ? QByteArray("RenderPass Descriptor Validation\n") : QByteArray("ok\n"));
        sevenAges << i * 10;
    }
    QTest::newRow("the seventh-newest log is not searched") << seven << sevenContents << sevenAges << QStringList {};
    // Index 5 is log6. The row above keeps its own copy of the contents and is not affected. log7
    // still holds the same text, so the expected result also shows that the newer log is the one
    // reported.
    sevenContents[5] = "RenderPass Descriptor Validation\n";
    QTest::newRow("the sixth-newest is") << seven << sevenContents << sevenAges
                                         << QStringList {
                                                QStringLiteral("renderpass|log6|RenderPass Descriptor Validation")};

    QTest::newRow("only the extension log in lower case")
        << QStringList {QStringLiteral("gross.LOG"), QStringLiteral("notiz.log.txt"), QStringLiteral("x.txt")}
        << QList<QByteArray> {"InstallHinfSection\n", "InstallHinfSection\n", "InstallHinfSection\n"}
        << QList<qint64> {1, 1, 1} << QStringList {};
    QTest::newRow("letter case of a needle matters")
        << QStringList {QStringLiteral("a.log")} << QList<QByteArray> {"failed to create metal view\n"}
        << QList<qint64> {1} << QStringList {};
    // "Visual C++ " is 11 characters long, so 149 of the 200 letters remain to make up 160. The
    // leading tab and spaces are not counted, as trimming comes first.
    QTest::newRow("a long line is cut to 160 characters after trimming")
        << QStringList {QStringLiteral("a.log")}
        << QList<QByteArray> {"\t  Visual C++ " + QByteArray(200, 'z') + "  \n"} << QList<qint64> {1}
        << QStringList {QStringLiteral("vcredist|a|Visual C++ ") + QString(149, u'z')};
    // Each ä takes two bytes in UTF-8. A cut at 160 bytes would leave 74 of them instead of the
    // expected 149.
    QTest::newRow("characters, not bytes, are counted")
        << QStringList {QStringLiteral("a.log")}
        << QList<QByteArray> {"Visual C++ " + QStringLiteral("ä").repeated(200).toUtf8() + "\n"} << QList<qint64> {1}
        << QStringList {QStringLiteral("vcredist|a|Visual C++ ") + QStringLiteral("ä").repeated(149)};
    QTest::newRow("invalid UTF-8 is replaced")
        << QStringList {QStringLiteral("a.log")} << QList<QByteArray> {"\xff Visual C++\n"} << QList<qint64> {1}
        << QStringList {QStringLiteral("vcredist|a|\uFFFD Visual C++")};

    // With 399 short lines after it, the needle is the 400th line from the end and is still read;
    // one more line pushes it out. At three bytes each, the fillers stay far below the byte
    // window, so only the line limit is at work.
    const QByteArray needle = "InstallHinfSection DefaultInstall 128 wine.inf\n";
    QByteArray shortLine("ok\n");
    QTest::newRow("a needle 400 lines from the end is read")
        << QStringList {QStringLiteral("a.log")} << QList<QByteArray> {needle + shortLine.repeated(399)}
        << QList<qint64> {1} << QStringList {QStringLiteral("hinfsection|a|") + QString::fromUtf8(needle).trimmed()};
    QTest::newRow("401 lines from the end it is not")
        << QStringList {QStringLiteral("a.log")} << QList<QByteArray> {needle + shortLine.repeated(400)}
        << QList<qint64> {1} << QStringList {};
    QByteArray wide(299, 'w');
    wide.append('\n');
    // 300 lines of 300 bytes: the needle lies within the last 400 lines but outside the last 80,000 bytes.
    QTest::newRow("a needle before the 80,000-byte window is not read")
        << QStringList {QStringLiteral("a.log")} << QList<QByteArray> {needle + wide.repeated(300)} << QList<qint64> {1}
        << QStringList {};
    QTest::newRow("an empty logs folder")
        << QStringList {} << QList<QByteArray> {} << QList<qint64> {} << QStringList {};
}

void TestProbe::logSignatures()
{
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, contents);
    QFETCH(QList<qint64>, ages);
    QFETCH(QStringList, expected);

    QVERIFY(QDir().mkpath(logs()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString path = logs() + u'/' + names[i];
        // The content has to be written before the date is set, because writing would make the
        // file new again.
        writeFile(path, contents[i]);
        QVERIFY(age(path, ages[i]));
    }
    QCOMPARE(summary(Probe::logSignatures(logs())), expected);
}

// Covers the fields that the table test does not look at: severity, title, explanation,
// illustration and guide. It also shows that a logs folder that does not exist gives an empty
// list, and that a signature may come without an illustration.
void TestProbe::logSignatureKeepsRowFields()
{
    QCOMPARE(Probe::logSignatures(logs() + QStringLiteral("/fehlt")).size(), 0);
    writeFile(logs() + QStringLiteral("/steamapp.log"),
        "GameOverlayRenderer\nGGlobalSamplerDescriptorHeapSize\nappears to have stalled\n");
    const QList<Probe::LogSignature> found = Probe::logSignatures(logs());
    QCOMPARE(found.size(), 3);
    QCOMPARE(found[0].id, QStringLiteral("overlay"));
    QCOMPARE(found[0].severity, Severity::problem);
    QCOMPARE(found[0].title, QStringLiteral("Steams In-Game-Overlay hängt sich in die Grafik ein"));
    QCOMPARE(found[0].illustration, std::optional(Illustration::blackScreen));
    QCOMPARE(found[0].guideID, std::optional(QStringLiteral("spiel-schwarz")));
    QCOMPARE(found[1].id, QStringLiteral("samplerheap"));
    QCOMPARE(found[1].severity, Severity::blocker);
    QCOMPARE(found[1].illustration, std::nullopt);
    QCOMPARE(found[1].guideID, std::optional(QStringLiteral("gptk-import")));
    QCOMPARE(found[2].id, QStringLiteral("stalled"));
    QCOMPARE(found[2].explanation,
        QStringLiteral("Meist wartet er auf ein Update, das er nicht einspielen darf — oder auf ein Fenster, das nicht "
                       "erscheint. „Steam neu aufsetzen“ löst beides, ohne die Anmeldung zu verlieren."));
    QCOMPARE(found[2].logName, QStringLiteral("steamapp"));
}

// Stale is the sum of the caches that no known executable accounts for. An orphan is reported on
// top of that only if the cache is larger than 20 MiB and the game has no cache under its present
// name.
void TestProbe::cacheState_data()
{
    QTest::addColumn<QStringList>("caches"); // cache folders below the cache root
    QTest::addColumn<QList<qint64>>("sizes"); // bytes in each
    QTest::addColumn<QString>("executable"); // the game's executable; empty: not known
    QTest::addColumn<double>("stale");
    QTest::addColumn<QList<Probe::OrphanedCache>>("orphaned");

    const QString old = QStringLiteral("Spiel-Win64-Shipping.exe");
    // Qt Test runs this function before init(), so the cache root of the row is not settled yet.
    // The placeholder is filled in by cacheState().
    const QString oldPath = QStringLiteral("%1/") + old;
    QTest::newRow("an orphan of exactly 20 MiB is not reported")
        << QStringList {old} << QList<qint64> {20 * kMiB} << QStringLiteral("Spiel.exe") << 20.0
        << QList<Probe::OrphanedCache> {};
    // 20.1 MiB would be 21,076,377.6 bytes; the cast drops the fraction, which is why the results
    // are compared with a tolerance.
    QTest::newRow("one of 20.1 MiB is") << QStringList {old} << QList<qint64> {qint64(20.1 * kMiB)}
                                        << QStringLiteral("Spiel.exe") << 20.1
                                        << QList<Probe::OrphanedCache> {{QStringLiteral("Spiel"), old, oldPath,
                                               QStringLiteral("Spiel.exe"), 20.1}};
    QTest::newRow("an executable with its own cache has no orphan")
        << QStringList {QStringLiteral("Spiel.exe"), old} << QList<qint64> {30 * kMiB, 25 * kMiB}
        << QStringLiteral("Spiel.exe") << 25.0 << QList<Probe::OrphanedCache> {};
    // Only the 5 MiB of Spiel.exe are counted. The 50 MiB belong to Steam's own helper, and half a
    // MiB is too small to matter.
    QTest::newRow("without a known executable every big cache but Steam's is stale")
        << QStringList {QStringLiteral("Spiel.exe"), QStringLiteral("steamwebhelper.exe"), QStringLiteral("Klein.exe")}
        << QList<qint64> {5 * kMiB, 50 * kMiB, kMiB / 2} << QString() << 5.0 << QList<Probe::OrphanedCache> {};
}

void TestProbe::cacheState()
{
    QFETCH(QStringList, caches);
    QFETCH(QList<qint64>, sizes);
    QFETCH(QString, executable);
    QFETCH(double, stale);
    QFETCH(Orphans, orphaned);

    const QString root = *ShaderCache::root();
    for (qsizetype i = 0; i < caches.size(); ++i)
        sparseFile(root + u'/' + caches[i] + QStringLiteral("/pipelines.bin"), sizes[i]);
    for (Probe::OrphanedCache& entry : orphaned)
        entry.oldPath = entry.oldPath.arg(root);
    QMap<QString, QString> names;
    // An empty name leaves the map without an entry, which is how an unknown executable is passed
    // on.
    if (!executable.isEmpty())
        names.insert(QStringLiteral("10"), executable);

    const QList<SteamGame> games {{QStringLiteral("10"), QStringLiteral("Spiel"), QStringLiteral("/games/Spiel")}};
    const auto [staleMB, found] = Probe::cacheState(games, names);
    // Sizes such as 20.1 MiB are whole bytes on disk, a little below the decimal figure.
    QVERIFY2(qAbs(staleMB - stale) < 1e-3, qPrintable(QString::number(staleMB)));
    // The sizes are compared first, since a mismatch ends the test here and keeps the loop from
    // reading beyond the shorter list.
    QCOMPARE(found.size(), orphaned.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        QCOMPARE(found[i].game, orphaned[i].game);
        QCOMPARE(found[i].oldName, orphaned[i].oldName);
        QCOMPARE(found[i].oldPath, orphaned[i].oldPath);
        QCOMPARE(found[i].newName, orphaned[i].newName);
        QVERIFY(qAbs(found[i].megabytes - orphaned[i].megabytes) < 1e-3);
    }
}

void TestProbe::badArgumentsKeepTheStoredSpelling()
{
    // Letter case is ignored when matching, but each hit is reported as it was typed, so the two
    // spellings give two entries. The double space must not produce an empty argument.
    GameSettings::setExtraArguments(
        QStringLiteral("-windowed -NoTextureStreaming  -notexturestreaming"), QStringLiteral("1"));
    // The bad name is just the beginning of this argument, and only a whole argument counts. Game
    // 3 therefore stays out of the result, as does game 2, which has nothing stored.
    GameSettings::setExtraArguments(QStringLiteral("-notexturestreamingX -dx12"), QStringLiteral("3"));
    GameSettings::setExtraArguments(QStringLiteral("-NOTEXTURESTREAMING"), QStringLiteral("4"));
    const QList<SteamGame> games {{QStringLiteral("1"), QStringLiteral("Eins"), {}},
        {QStringLiteral("2"), QStringLiteral("Ohne Eintrag"), {}}, {QStringLiteral("3"), QStringLiteral("Drei"), {}},
        {QStringLiteral("4"), QStringLiteral("Vier"), {}}};
    // The hits follow the order of the games and, within a game, that of its arguments.
    const QList<Probe::BadArgument> expected {
        {QStringLiteral("1"), QStringLiteral("Eins"), QStringLiteral("-NoTextureStreaming")},
        {QStringLiteral("1"), QStringLiteral("Eins"), QStringLiteral("-notexturestreaming")},
        {QStringLiteral("4"), QStringLiteral("Vier"), QStringLiteral("-NOTEXTURESTREAMING")}};
    QVERIFY(Probe::badArguments(games) == expected);
}

// A class with Q_OBJECT defined in a .cpp file needs the code generated by moc included after the
// class; otherwise its meta-object would be missing when linking.
QUILLFERN_TEST_MAIN(TestProbe)
#include "TestProbe.moc"
