/*
 * Runs the doctor's remedies against real processes, files, extended attributes and settings in a
 * throwaway home, then looks at what they left behind. The argument test drives a whole Doctor
 * through run, apply and undo; the others fill a Probe::Result, let Doctor::assemble turn it into
 * findings and run the remedy of the one they want. Home, defaults, time scale and tool overrides
 * belong to the whole process, so init() and cleanup() set and drop them around each test row.
 * Remedies that write to the journal are also reverted from their entry.
 */
#include "doctor/Doctor.h"

#include "doctor/FixJournal.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/Defaults.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"
#include "prefix/ShaderCache.h"
#include "steam/GameSettings.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/xattr.h>

#include <cerrno>
#include <memory>
#include <vector>

using TestSupport::readText;
using TestSupport::writeFile;

namespace {

// Wine processes show Windows paths in their command line, so the fakes carry such a path as their
// name.
const QString kSteamClient = QStringLiteral("C:\\Program Files (x86)\\Steam\\steam.exe");
const QString kWebHelper = QStringLiteral("C:\\Program Files (x86)\\Steam\\bin\\cef\\cef.win64\\steamwebhelper.exe");
// The native Linux client's helper: the same word in its command line, but no Wine process.
const QString kNativeHelper = QStringLiteral("/home/spieler/.steam/debian-installation/ubuntu12_64/steamwebhelper");

// Unit of the cache sizes below: 42 * kMiB + kMiB / 2 is 44564480 bytes, or 42.5 MiB.
constexpr qint64 kMiB = 1048576;

// The kernel ends each argument with a NUL, so after the swap even the last argument is followed
// by a space, which startFake() counts on. The arguments cannot be told apart afterwards, because
// the Steam paths hold spaces themselves.
QString commandLine(qint64 pid)
{
    QByteArray bytes = TestSupport::readBytes(QStringLiteral("/proc/%1/cmdline").arg(pid));
    bytes.replace('\0', ' ');
    return QString::fromUtf8(bytes);
}

bool marked(const QString& path)
{
    // With a size of 0, getxattr copies nothing and returns the length of the value. An attribute
    // with an empty value therefore counts as marked, and a missing one gives -1.
    return ::getxattr(QFile::encodeName(path).constData(), "user.com.apple.quarantine", nullptr, 0) >= 0;
}

// 0: marked, 1: the file system keeps no such attributes, -1: failed otherwise.
int mark(const QString& path)
{
    // The length 5 leaves out the literal's closing NUL. Flags of 0 create the attribute or
    // replace one that is there.
    if (::setxattr(QFile::encodeName(path).constData(), "user.com.apple.quarantine", "0081;", 5, 0) == 0)
        return 0;
    // errno has to be read before any other call can change it.
    return errno == ENOTSUP ? 1 : -1;
}

// Sets the size without writing data, so a cache of many megabytes takes hardly any room where the
// file system supports holes. The parent folder comes first, as QFile::open creates none.
void sparseFile(const QString& path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.resize(bytes));
}

} // namespace

// Qt Test pairs a slot with the slot of the same name plus _data and runs it once per row, with
// init() before and cleanup() after each run.
class TestDoctorRepairs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void webhelperRepair_data();
    void webhelperRepair();
    void quarantineRepairClearsWhatItsCheckLooksAt();
    void wineServerRepairGetsOnlyThePrefix();
    void argumentRepairThenUndoRestoresTheText();
    void cacheAdoption_data();
    void cacheAdoption();
    void staleCachesOfUnknownGamesAreDeleted();

private:
    QString root() const { return EngineManager::requireQuillfernDirectory(); }
    QString prefix() const { return root() + QStringLiteral("/Bottles/SteamGames"); }

    // The catalogue's remedy for the finding `id` of this result, in the play prefix.
    std::optional<Remedy> remedyFor(const Probe::Result& result, const QString& id, const QList<SteamGame>& games = {})
    {
        // Absent both when no finding has this id and when the finding offers no remedy, so
        // callers check the result before they dereference it.
        for (const Finding& finding : Doctor::assemble(result, games, prefix())) {
            if (finding.id == id)
                return finding.remedy;
        }
        return std::nullopt;
    }
    // Runs the remedy; absent when it succeeded, else the error's text.
    std::optional<QString> runRemedy(const Remedy& remedy)
    {
        // An error has to arrive here as an exception out of await(). It is turned into its
        // message, so that a test can compare the text or just ask whether there was one.
        try {
            TestSupport::await(remedy.run());
            return std::nullopt;
        } catch (const std::exception&) {
            return QuillfernError::from(std::current_exception()).message;
        }
    }
    // A process whose command line begins with `shownName`, working in `folder`; its id.
    qint64 startFake(const QString& shownName, const QString& folder,
        const QString& program = QStringLiteral("/bin/sleep"), const QStringList& arguments = {QStringLiteral("600")});

    std::unique_ptr<QTemporaryDir> m_tools;
    // Owns the fakes beyond the test's own scope: a failed check returns from the test early, and
    // cleanup() can still end them.
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestDoctorRepairs::init()
{
    TestSupport::PrivateHome::reset();
    // Only after the home was reset, so that the settings are read from the new home and not kept
    // from the test before.
    Defaults::shared().reload();
    m_tools = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tools->isValid());
    QVERIFY(QDir().mkpath(prefix()));
    // Shortens scaled pauses to a twentieth, such as the one between asking a helper to end and
    // killing it.
    Timing::setScale(0.05);
}

void TestDoctorRepairs::cleanup()
{
    for (const std::unique_ptr<QProcess>& process : m_processes) {
        // kill() sends SIGKILL. The stubborn helper ignores SIGTERM, so terminate() would leave it
        // running.
        process->kill();
        process->waitForFinished();
    }
    m_processes.clear();
    // The pgrep override points into m_tools, so it is dropped before that folder is deleted.
    SystemTools::resetForTesting();
    Timing::setScale(1.0);
    m_tools.reset();
}

qint64 TestDoctorRepairs::startFake(
    const QString& shownName, const QString& folder, const QString& program, const QStringList& arguments)
{
    QDir().mkpath(folder);
    auto process = TestSupport::startNamed(shownName, program, arguments, folder);
    // Read before the move below, after which `process` is empty.
    const qint64 pid = process->processId();
    // Stored before the wait, so that cleanup() also ends a fake that never shows its name. Such a
    // fake is reported as 0, because QVERIFY cannot be used in a function that returns a value.
    m_processes.push_back(std::move(process));
    // Until bash has replaced itself with the program, the command line is bash's own.
    if (!QTest::qWaitFor([pid, shownName] { return commandLine(pid).startsWith(shownName + u' '); }))
        return 0;
    return pid;
}

void TestDoctorRepairs::webhelperRepair_data()
{
    QTest::addColumn<QStringList>("inPrefix"); // "helper", "stubborn helper" (ignores TERM) or "client"
    QTest::addColumn<QStringList>("elsewhere"); // "helper" (another prefix) or "native helper"
    QTest::addColumn<bool>("listUnreadable"); // pgrep fails
    // The exact message the remedy has to fail with; a null string stands for success.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("prefixHelpersEnd");

    // The remedy has to look for the client again when it runs, as Steam may have started since
    // the finding was made. It then refuses with this text.
    const QString clientAgain
        = QStringLiteral("Steam läuft inzwischen wieder — die Webhelper gehören dazu und bleiben unangetastet.");
    QTest::newRow("the play prefix's helper ends; another prefix's and the native client's stay")
        << QStringList {QStringLiteral("helper")}
        << QStringList {QStringLiteral("helper"), QStringLiteral("native helper")} << false << QString() << true;
    QTest::newRow("a helper that ignores the request is killed after the pause")
        << QStringList {QStringLiteral("stubborn helper"), QStringLiteral("helper")} << QStringList {} << false
        << QString() << true;
    QTest::newRow("a client running again: nothing ends")
        << QStringList {QStringLiteral("client"), QStringLiteral("helper")} << QStringList {} << false << clientAgain
        << false;
    // Expects success with the helper still running: when nothing can be said about the processes,
    // the remedy leaves them alone and raises no error.
    QTest::newRow("an unreadable process list: nothing ends")
        << QStringList {QStringLiteral("helper")} << QStringList {} << true << QString() << false;
}

void TestDoctorRepairs::webhelperRepair()
{
    QFETCH(QStringList, inPrefix);
    QFETCH(QStringList, elsewhere);
    QFETCH(bool, listUnreadable);
    QFETCH(QString, failure);
    QFETCH(bool, prefixHelpersEnd);

    const QString driveC = prefix() + QStringLiteral("/drive_c");
    // A sibling whose name begins with the play prefix's: it is not inside it.
    const QString otherPrefix = prefix() + QStringLiteral("-incomplete-1/drive_c");
    QList<qint64> prefixHelpers;
    // Processes that have to survive in every row, a running client among them.
    QList<qint64> others;
    for (const QString& kind : inPrefix) {
        if (kind == QLatin1String("client")) {
            others << startFake(kSteamClient, driveC);
        } else if (kind == QLatin1String("stubborn helper")) {
            // The shell ignores SIGTERM and loops, so only SIGKILL ends it. Its short sleeps run
            // under their own command line and are not taken for helpers.
            prefixHelpers << startFake(kWebHelper, driveC, QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("trap '' TERM; while :; do sleep 0.05; done")});
        } else {
            prefixHelpers << startFake(kWebHelper, driveC);
        }
    }
    for (const QString& kind : elsewhere)
        others << startFake(kind == QLatin1String("native helper") ? kNativeHelper : kWebHelper, otherPrefix);
    // Without this check a fake that failed to start would pass for a helper that was ended.
    for (const qint64 pid : std::as_const(prefixHelpers) + others)
        QVERIFY(pid > 0);
    if (listUnreadable) {
        // pgrep exits with 1 when nothing matches and with 3 on a fatal error, so this status
        // cannot be read as "no helpers".
        SystemTools::setForTesting(QStringLiteral("pgrep"),
            TestSupport::writeScript(m_tools->filePath(QStringLiteral("pgrep")), QStringLiteral("exit 3\n")));
    }

    Probe::Result result;
    // The count just raises the finding. The row with the stubborn helper has two helpers under a
    // count of 1 and expects both to end, so the remedy has to find the processes itself.
    result.orphanedWebhelpers = 1;
    const std::optional<Remedy> remedy = remedyFor(result, QStringLiteral("webhelper-orphan"));
    QVERIFY(remedy);
    // value_or turns success into a null string, which equals the null `failure` of the rows that
    // expect none.
    QCOMPARE(runRemedy(*remedy).value_or(QString()), failure);

    for (const qint64 pid : std::as_const(prefixHelpers)) {
        // An ended process disappears with a delay, so its end is polled for. QTRY_VERIFY runs the
        // event loop between tries, which lets QProcess collect the child.
        if (prefixHelpersEnd)
            QTRY_VERIFY(!TestSupport::isRunning(pid));
        else
            QVERIFY(TestSupport::isRunning(pid));
    }
    for (const qint64 pid : std::as_const(others))
        QVERIFY2(TestSupport::isRunning(pid), qPrintable(commandLine(pid)));
}

void TestDoctorRepairs::quarantineRepairClearsWhatItsCheckLooksAt()
{
    const QString bin = EngineManager::wineCXWineDirectory() + QStringLiteral("/bin");
    const QString wine = bin + QStringLiteral("/wine");
    const QString library = EngineManager::wineCXWineDirectory() + QStringLiteral("/lib/wine/x86_64-windows/d3d11.dll");
    const QString steamEngine = EngineManager::stagingWine();
    const QString download = root() + QStringLiteral("/Downloads/engine.tar.xz");
    for (const QString& path : {wine, library, steamEngine, download})
        writeFile(path, "x");
    // The first file doubles as the test of the file system: 1 skips the test, while -1 fails the
    // comparison below.
    const int first = mark(wine);
    if (first == 1)
        QSKIP("this file system keeps no extended attributes");
    QCOMPARE(first, 0);
    for (const QString& path : {library, steamEngine, download})
        QCOMPARE(mark(path), 0);

    // The finding as the check makes it: the repair must leave the next check with nothing.
    Probe::Result result;
    result.quillfernDir = root();
    // Uses the real probe instead of a handmade list. Three of the four marked files are found;
    // the download lies outside the engine folders.
    result.quarantinedPaths = Probe::quarantined(Probe::engineFolders(root()));
    QCOMPARE(result.quarantinedPaths.size(), 3);
    const std::optional<Remedy> remedy = remedyFor(result, QStringLiteral("quarantine"));
    QVERIFY(remedy);
    QCOMPARE(runRemedy(*remedy), std::nullopt);

    QCOMPARE(Probe::quarantined(Probe::engineFolders(root())), QStringList {});
    // Asks the file system directly, since an empty list from the probe alone would not show that
    // the attributes are gone.
    QVERIFY(!marked(library));
    QVERIFY(!marked(steamEngine));
    QVERIFY(marked(download)); // elsewhere in the data root
}

void TestDoctorRepairs::wineServerRepairGetsOnlyThePrefix()
{
    const QString wineserver = EngineManager::wineCXWineserver();
    QDir().mkpath(QFileInfo(wineserver).absolutePath());
    // The script writes to <record>.environ and <record>.arguments. One arg() call fills both
    // places, as it replaces every occurrence of %1.
    const QString record = m_tools->filePath(QStringLiteral("record"));
    // /proc/<pid>/environ is the environment exactly as the program was started with it.
    TestSupport::writeScript(wineserver,
        QStringLiteral("/usr/bin/tr '\\0' '\\n' < /proc/$$/environ > '%1.environ'\necho \"$@\" > '%1.arguments'\n")
            .arg(record));

    Probe::Result result;
    result.orphanedWineserver = true;
    const std::optional<Remedy> remedy = remedyFor(result, QStringLiteral("wineserver-orphan"));
    QVERIFY(remedy);
    QCOMPARE(runRemedy(*remedy), std::nullopt);
    // Compares the whole environment: a further variable would add a line and fail. This is also
    // why the script names tr by its full path, as it gets no PATH.
    QCOMPARE(readText(record + QStringLiteral(".environ")), QStringLiteral("WINEPREFIX=") + prefix() + u'\n');
    QCOMPARE(readText(record + QStringLiteral(".arguments")), QStringLiteral("-k\n"));

    // Only a server that cannot be started is a failure.
    QVERIFY(QFile::remove(wineserver));
    // A present value is an error text, so this expects the same remedy to fail once the program
    // is gone.
    QVERIFY(runRemedy(*remedy));
}

void TestDoctorRepairs::argumentRepairThenUndoRestoresTheText()
{
    // Holds the argument twice in different case, and two spaces in a row. The repair has to drop
    // both spellings, and the undo has to bring back every character.
    const QString stored = QStringLiteral("-dx11 -NoTextureStreaming  -windowed -notexturestreaming");
    GameSettings::setExtraArguments(stored, QStringLiteral("10"));
    const QList<SteamGame> games {{QStringLiteral("10"), QStringLiteral("Spiel"), QStringLiteral("/games/Spiel")}};
    const auto hasArgumentFinding = [](const Doctor& doctor) {
        return std::any_of(doctor.findings().cbegin(), doctor.findings().cend(),
            [](const Finding& finding) { return finding.id == QLatin1String("args-10"); });
    };

    const std::unique_ptr<Doctor> doctor = Doctor::createForTesting();
    TestSupport::await(doctor->run(games));
    QVERIFY(hasArgumentFinding(*doctor));
    const auto finding = std::find_if(doctor->findings().cbegin(), doctor->findings().cend(),
        [](const Finding& f) { return f.id == QLatin1String("args-10"); });
    // The evidence names the argument once, in the spelling that comes first.
    QCOMPARE(finding->evidence, QStringLiteral("Eingetragen: -NoTextureStreaming"));
    // Copied, because apply() checks again and the new findings may invalidate the iterator.
    const Remedy remedy = *finding->remedy;

    // The journal is shared by the process, so the test counts from its present size rather than
    // from zero.
    const qsizetype entriesBefore = FixJournal::shared().entries().size();
    TestSupport::await(doctor->apply(remedy, games));
    QCOMPARE(doctor->lastFixResult(),
        std::optional<QString>(QStringLiteral("„Argument entfernen“ hat gewirkt — die Prüfung ist jetzt sauber.")));
    // No further run() here: apply() itself has to renew the findings after the repair.
    QVERIFY(!hasArgumentFinding(*doctor));
    QCOMPARE(Defaults::shared().string(QStringLiteral("game.10.args")),
        std::optional<QString>(QStringLiteral("-dx11 -windowed")));

    QCOMPARE(FixJournal::shared().entries().size(), entriesBefore + 1);
    // The new entry is expected at the front of the list.
    const FixJournal::Entry entry = FixJournal::shared().entries().first();
    QCOMPARE(entry.remedyID, QStringLiteral("args-10"));
    QCOMPARE(entry.summary, QStringLiteral("Spiel: -NoTextureStreaming entfernt"));
    // get_if gives null when the operation is of another kind, such as a move.
    const auto* setting = std::get_if<FixJournal::Setting>(&entry.operation);
    QVERIFY(setting);
    QCOMPARE(setting->key, QStringLiteral("game.10.args"));
    QCOMPARE(setting->previous, std::optional<QString>(stored));

    // The undo goes through the journal and not through the doctor, so run() is needed before the
    // finding can show up again.
    FixJournal::shared().revert(entry);
    QCOMPARE(Defaults::shared().string(QStringLiteral("game.10.args")), std::optional<QString>(stored));
    TestSupport::await(doctor->run(games));
    QVERIFY(hasArgumentFinding(*doctor));
}

void TestDoctorRepairs::cacheAdoption_data()
{
    QTest::addColumn<bool>("newNameTaken");
    QTest::newRow("moved to the new name and journalled") << false;
    QTest::newRow("a cache of the new name exists: nothing moved, nothing journalled") << true;
}

void TestDoctorRepairs::cacheAdoption()
{
    QFETCH(bool, newNameTaken);
    const QString cacheRoot = *ShaderCache::root();
    const QString oldPath = cacheRoot + QStringLiteral("/Spiel-Win64-Shipping.exe");
    const QString newPath = cacheRoot + QStringLiteral("/Spiel.exe");
    // The file's real size agrees with the 42.5 given in the result below.
    sparseFile(oldPath + QStringLiteral("/shaders.bin"), 42 * kMiB + kMiB / 2);
    if (newNameTaken)
        QVERIFY(QDir().mkpath(newPath));

    Probe::Result result;
    // In order: the game's name, the old executable, its cache folder, the new executable and the
    // size in MB. The name also ends the finding's id.
    result.orphanedCaches = {{QStringLiteral("Spiel"), QStringLiteral("Spiel-Win64-Shipping.exe"), oldPath,
        QStringLiteral("Spiel.exe"), 42.5}};
    const std::optional<Remedy> remedy = remedyFor(result, QStringLiteral("cache-orphan-Spiel"));
    QVERIFY(remedy);
    const qsizetype entriesBefore = FixJournal::shared().entries().size();
    QCOMPARE(runRemedy(*remedy), std::nullopt);

    // An occupied target is no error: the remedy succeeds but leaves the old cache in place, the
    // new folder empty and the journal as it was.
    if (newNameTaken) {
        QVERIFY(QFileInfo::exists(oldPath + QStringLiteral("/shaders.bin")));
        QVERIFY(!QFileInfo::exists(newPath + QStringLiteral("/shaders.bin")));
        QCOMPARE(FixJournal::shared().entries().size(), entriesBefore);
        return;
    }
    QVERIFY(!QFileInfo::exists(oldPath));
    QVERIFY(QFileInfo::exists(newPath + QStringLiteral("/shaders.bin")));
    QCOMPARE(FixJournal::shared().entries().size(), entriesBefore + 1);
    const FixJournal::Entry entry = FixJournal::shared().entries().first();
    QCOMPARE(entry.remedyID, QStringLiteral("cache-orphan-Spiel"));
    // 42.5 is shown as 42, so the size is not rounded up.
    QCOMPARE(entry.summary,
        QStringLiteral("42 MB Shader-Zwischenspeicher von Spiel-Win64-Shipping.exe nach Spiel.exe verschoben"));
    // The entry has to keep both full paths, since revert() below has nothing else to tell it
    // where the folder came from.
    QVERIFY(entry.operation == FixJournal::Operation(FixJournal::Moved {oldPath, newPath}));

    FixJournal::shared().revert(entry);
    QVERIFY(QFileInfo::exists(oldPath + QStringLiteral("/shaders.bin")));
}

void TestDoctorRepairs::staleCachesOfUnknownGamesAreDeleted()
{
    const QString cacheRoot = *ShaderCache::root();
    sparseFile(cacheRoot + QStringLiteral("/Gone.exe/shaders.bin"), 2 * kMiB);
    // Belongs to the Steam client and to no game, yet it must not be deleted as a stale cache.
    sparseFile(cacheRoot + QStringLiteral("/steamwebhelper.exe/cache.bin"), 2 * kMiB);
    // A link among the caches leads to a folder that is no cache: it must survive.
    sparseFile(m_tools->filePath(QStringLiteral("elsewhere/keep.bin")), 2 * kMiB);
    TestSupport::makeLink(m_tools->filePath(QStringLiteral("elsewhere")), cacheRoot + QStringLiteral("/Link.exe"));

    Probe::Result result;
    // Little free space together with a large amount of stale cache makes the "disk" finding offer
    // a remedy. The 500 is not the sum of the files here, so the remedy has to choose the folders
    // itself.
    result.freeGB = 3;
    result.staleCacheMB = 500;
    // The game has no fingerprint, so its executable's cache is as unknown as any.
    const QList<SteamGame> games {{QStringLiteral("10"), QStringLiteral("Spiel"), QStringLiteral("/games/Spiel")}};
    const std::optional<Remedy> remedy = remedyFor(result, QStringLiteral("disk"), games);
    QVERIFY(remedy);
    // The finding is called "disk", its remedy "disk-cache": the two ids need not be equal.
    QCOMPARE(remedy->id, QStringLiteral("disk-cache"));
    QCOMPARE(runRemedy(*remedy), std::nullopt);

    QVERIFY(!QFileInfo::exists(cacheRoot + QStringLiteral("/Gone.exe")));
    QVERIFY(QFileInfo::exists(cacheRoot + QStringLiteral("/steamwebhelper.exe/cache.bin")));
    QVERIFY(QFileInfo::exists(m_tools->filePath(QStringLiteral("elsewhere/keep.bin"))));
}

// The Q_OBJECT class is defined in this .cpp, so the output of moc has to be included here, after
// the class.
QUILLFERN_TEST_MAIN(TestDoctorRepairs)
#include "TestDoctorRepairs.moc"
