/*
 * Runs the .NET Framework set-up against a local HTTPS server and a scripted wine, so that
 * downloads, Wine commands, status texts and journal entries can be compared without a real
 * installer. init() gives each test a reset home, a fresh work folder, the script and a server
 * that answers 404; a test then calls serveBoth() and steer() to choose what happens and passes a
 * prefix from makePrefix() to ensureDotNetFramework(). The script notes its commands in a file
 * that commands() reads back, and RecordedActivity keeps the status texts. The steering must be in
 * place before the set-up starts, as the script looks at it while it runs.
 */
#include "programs/DotNetSetup.h"

#include "doctor/FixJournal.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/PlatformError.h"
#include "platform/Timing.h"
#include "programs/DotNetDetection.h"
#include "remote/HttpsFixture.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace TestSupport;
using Environment = ProcessRunner::Environment;
using Reply = TestServer::Reply;

// addColumn() and QFETCH need the type as a meta type. The macro has to stand at global scope, so
// it cannot move into the namespace below.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

// The prefix manager's status line as the set-up sees it: every text it was given, in order.
class RecordedActivity : public DotNetSetup::Activity
{
public:
    // The text given here is the caller's status before the set-up begins. It is not added to the
    // recorded texts, so when it turns up there, the set-up has put it back.
    explicit RecordedActivity(std::optional<QString> text = std::nullopt)
        : m_text(std::move(text))
    {
    }
    std::optional<QString> activity() const override { return m_text; }
    void setActivity(std::optional<QString> text) override
    {
        m_text = text;
        shown.append(text.value_or(QStringLiteral("<none>")));
    }

    QStringList shown;

private:
    std::optional<QString> m_text;
};

// One shape for both exception types, so the tests can compare fields; a PlatformError fills in
// the message alone.
struct Failure {
    QString message;
    std::optional<QString> details;
    std::optional<QString> logName;
    std::optional<QString> guideID;
};

template <typename T> std::optional<Failure> failureOf(QCoro::Task<T> task)
{
    // Runs the task to its end and turns the exception into a value; std::nullopt means success.
    // The task's result is dropped, so a test that needs it has to store it itself. Exceptions of
    // other types pass through to the test.
    try {
        TestSupport::await(std::move(task));
        return std::nullopt;
    } catch (const QuillfernError& error) {
        return Failure {error.message, error.details, error.logName, error.guideID};
    } catch (const PlatformError& error) {
        return Failure {error.text(), {}, {}, {}};
    }
}

QString sha256Hex(const QByteArray& bytes)
{
    // Hashes the bytes in one go, independently of DotNetSetup::sha256(), which reads a file; this
    // makes it usable as the expected value.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString downloads()
{
    return EngineManager::requireQuillfernDirectory() + QStringLiteral("/Downloads");
}

QStringList filesIn(const QString& folder)
{
    // Hidden files are listed too, so a partial download under a name with a leading dot would
    // also be noticed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// One recorded Wine command, its arguments separated by tabs.
QString command(const QStringList& arguments)
{
    // The same form as the lines commands() returns, so a tab shows where one argument ends and a
    // space inside an argument stays visible.
    return arguments.join(QLatin1Char('\t'));
}

// Stands in for the game engine's wine: records every command and plays the parts the set-up looks
// at, steered by files in $FAKE_WINE_DIR named after the installer:
//   <installer>.mscoree  puts a Windows mscoree.dll into the prefix (as 4.0 does)
//   <installer>.release  the release `reg query` reports from then on (as 4.8 does)
//   <installer>.exit     the exit status; <installer>.hang: never ends
const char* const kFakeWine = R"script(#!/bin/sh
dir="$FAKE_WINE_DIR"
line=""
for argument in "$@"; do line="$line$argument	"; done
printf '%s\n' "$line" >> "$dir/commands.txt"
# A prefix Wine brings up to date first: every command waits as long as the file says.
case "$1" in *.exe) ;; *) if [ -f "$dir/slow" ]; then sleep "$(cat "$dir/slow")"; fi ;; esac
case "$1" in
reg)
    if [ "$2" = query ] && [ -f "$dir/release" ]; then
        printf '\r\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full\r\n'
        printf '    Release    REG_DWORD    0x%x\r\n\r\n' "$(cat "$dir/release")"
    fi
    ;;
*.exe)
    name=$(basename "$1")
    env > "$dir/$name.env"
    echo "fixme:heap:RtlSetHeapInformation 0 1 0 0 stub"
    echo "err:module:import_dll Library mscorlib.dll not found"
    if [ -f "$dir/$name.mscoree" ]; then
        printf 'MZ a Windows DLL' > "$WINEPREFIX/drive_c/windows/system32/mscoree.dll"
    fi
    if [ -f "$dir/$name.release" ]; then cp "$dir/$name.release" "$dir/release"; fi
    if [ -f "$dir/$name.hang" ]; then exec sleep 600; fi
    if [ -f "$dir/$name.exit" ]; then exit "$(cat "$dir/$name.exit")"; fi
    ;;
esac
exit 0
)script";

// The set-up saves the installers under these names, and the script names its steering files after
// them, so both must match exactly.
const QString kInstaller40 = QStringLiteral("dotNetFx40_Full_x86_x64.exe");
const QString kInstaller48 = QStringLiteral("ndp48-x86-x64-allos-enu.exe");
// 29 bytes repeated 1000 times are 29,000 bytes, and 3000 times 87,000. The two contents differ,
// so one can be served in place of the other to get a wrong digest.
const QByteArray kBytes40 = QByteArray("MZ the 4.0 offline installer ").repeated(1000);
const QByteArray kBytes48 = QByteArray("MZ the 4.8 offline installer ").repeated(3000);

} // namespace

class TestDotNetSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void sha256ReadsTheWholeFileInChunks_data();
    void sha256ReadsTheWholeFileInChunks();
    void sha256OfAnUnreadableFileThrows();
    void fetchKeepsOnlyAFileWithTheDigest_data();
    void fetchKeepsOnlyAFileWithTheDigest();

    void freshPrefixRunsEveryStepInOrder();
    void secondCallAfterSuccessRunsNoWineCommand();
    void presentRuntimeDownloadsNothing();
    void slowWineCommandsAreWaitedFor();
    void failureSetsWindows10AndRestoresTheStatus_data();
    void failureSetsWindows10AndRestoresTheStatus();
    void concurrentCallsShareOneSetUp();

private:
    // A prefix that looks like a fresh one to the detection: Wine's own mscoree.dll.
    QString makePrefix();
    // The environment the caller hands to the set-up, with the folder the script looks for its
    // steering files in.
    Environment environmentFor(const QString& prefix) const;
    QStringList commands() const;
    void steer(const QString& installer, const QString& what, const QByteArray& content = {}) const;
    void serveBoth();
    // Tests compare this with a count taken before the call, so entries that were there already do
    // not matter.
    int journalSize() const { return int(FixJournal::shared().entries().size()); }
    // Downloads asked of the server so far, both installers together.
    int requests() const
    {
        // One server lasts through all tests, so a test subtracts the number it read before its
        // call.
        return m_https.server().requestCount(QStringLiteral("/dotnet40.exe"))
            + m_https.server().requestCount(QStringLiteral("/dotnet48.exe"));
    }

    // Started once in initTestCase(); init() sets its replies anew.
    HttpsFixture m_https;
    // Holds the prefixes, the script's steering files and its command record; replacing it in
    // init() deletes those of the test before.
    std::unique_ptr<QTemporaryDir> m_work;
};

void TestDotNetSetup::initTestCase()
{
    // Has to come before the first init(), which asks the running server for its addresses.
    QVERIFY(m_https.start());
}

void TestDotNetSetup::cleanupTestCase()
{
    // The sources are static settings that point at this object's server, so they are taken back
    // before the server goes away.
    RuntimePackage::setSourcesForTesting(std::nullopt, std::nullopt);
}

void TestDotNetSetup::init()
{
    // Two tests shrink the scale, down to 0.002; left in place it would cut the time limits of the
    // tests after them.
    Timing::setScale(1.0);
    PrivateHome::reset();
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    // The script appends its record with >>, which creates a file but no folder.
    QVERIFY(QDir().mkpath(m_work->filePath(QStringLiteral("wine"))));

    const QString wine = EngineManager::wineCXWine();
    writeFile(wine, kFakeWine);
    QVERIFY(QFile::setPermissions(wine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // The digests come from the test's own bytes, so these bytes pass the check and anything else
    // served is refused.
    RuntimePackage::setSourcesForTesting(
        RuntimePackage::Source {m_https.server().url(QStringLiteral("/dotnet40.exe")), sha256Hex(kBytes40)},
        RuntimePackage::Source {m_https.server().url(QStringLiteral("/dotnet48.exe")), sha256Hex(kBytes48)});
    // Replies stay in the server from one test to the next. Going back to 404 makes a test that
    // should not download anything fail if it does so after all.
    m_https.server().setReply(QStringLiteral("/dotnet40.exe"), HttpsFixture::reply(404, "not found"));
    m_https.server().setReply(QStringLiteral("/dotnet48.exe"), HttpsFixture::reply(404, "not found"));
}

QString TestDotNetSetup::makePrefix()
{
    static int count = 0;
    // A new folder each time: the set of prefixes set up lives as long as the process.
    const QString prefix = m_work->filePath(QStringLiteral("prefix-%1").arg(++count));
    // The length of 8 is needed because the text contains zero bytes, where a plain conversion
    // would stop. 8 + 56 bytes put the marker at offset 64.
    writeFile(prefix + QStringLiteral("/drive_c/windows/system32/mscoree.dll"),
        QByteArray("MZ\x90\0\x03\0\0\0", 8) + QByteArray(56, '\0') + "Wine builtin DLL");
    return prefix;
}

Environment TestDotNetSetup::environmentFor(const QString& prefix) const
{
    // PATH is needed because the script calls sleep, cat, cp, env and basename without a folder.
    // The mshtml override is there to be replaced: freshPrefixRunsEveryStepInOrder() checks that
    // the installers do not see it.
    return Environment {
        {QStringLiteral("WINEPREFIX"), prefix},
        {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
        {QStringLiteral("FAKE_WINE_DIR"), m_work->filePath(QStringLiteral("wine"))},
        {QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mshtml=")},
    };
}

QStringList TestDotNetSetup::commands() const
{
    const QString text = readText(m_work->filePath(QStringLiteral("wine/commands.txt")));
    QStringList lines;
    // The script puts a tab after each argument, the last one included; dropping that one makes
    // the line equal to what command() builds.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines.append(line.endsWith(QLatin1Char('\t')) ? line.chopped(1) : line);
    return lines;
}

void TestDotNetSetup::steer(const QString& installer, const QString& what, const QByteArray& content) const
{
    // For "mscoree" and "hang" it is enough that the file exists, so the content may stay empty;
    // "release" and "exit" are read as numbers. It takes effect when the named installer runs.
    writeFile(m_work->filePath(QStringLiteral("wine/") + installer + QLatin1Char('.') + what), content);
}

void TestDotNetSetup::serveBoth()
{
    // Replaces the 404 replies of init() with the contents whose digests were set there.
    m_https.server().setReply(
        QStringLiteral("/dotnet40.exe"), HttpsFixture::reply(200, kBytes40, "application/x-msdownload"));
    m_https.server().setReply(
        QStringLiteral("/dotnet48.exe"), HttpsFixture::reply(200, kBytes48, "application/x-msdownload"));
}

void TestDotNetSetup::sha256ReadsTheWholeFileInChunks_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("a few bytes") << QByteArray("abc");
    // A file that ends on a chunk border must not lose its last chunk or count an empty one.
    QTest::newRow("exactly one chunk") << QByteArray(1024 * 1024, 'x');
    // 2 × 1,048,576 + 1 bytes: two full chunks and a third that holds a single byte.
    QTest::newRow("one byte into the third chunk") << QByteArray(2 * 1024 * 1024 + 1, '\x07');
}

void TestDotNetSetup::sha256ReadsTheWholeFileInChunks()
{
    QFETCH(QByteArray, content);
    const QString file = m_work->filePath(QStringLiteral("file.bin"));
    writeFile(file, content);
    const QString digest = DotNetSetup::sha256(file);
    QCOMPARE(digest, sha256Hex(content));
    // 256 bits at 4 bits per hexadecimal digit.
    QCOMPARE(digest.size(), 64);
}

void TestDotNetSetup::sha256OfAnUnreadableFileThrows()
{
    // An empty file has a valid digest (see the first data row), so a file that cannot be read
    // must raise an error and not pass for an empty one.
    QVERIFY_THROWS_EXCEPTION(PlatformError, DotNetSetup::sha256(m_work->filePath(QStringLiteral("missing.exe"))));
    // A folder opens but cannot be read.
    QVERIFY_THROWS_EXCEPTION(PlatformError, DotNetSetup::sha256(m_work->path()));
}

void TestDotNetSetup::fetchKeepsOnlyAFileWithTheDigest_data()
{
    QTest::addColumn<std::optional<QByteArray>>("cached"); // in Downloads before the call
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("failure"); // empty: the installer is returned
    QTest::addColumn<QString>("guide");
    QTest::addColumn<QStringList>("shown");

    // The status text while 4.8 is loading. Rows that expect it show that a download was begun,
    // even when it fails later.
    const QString loading = QStringLiteral(".NET Framework 4.8 wird von Microsoft geladen (70 MB)…");
    const Reply ok = HttpsFixture::reply(200, kBytes48, "application/x-msdownload");
    Reply broken = ok;
    // The status stays 200 and the reply is cut off after 1000 of the 87,000 bytes, so the failure
    // has to be noticed in the transfer itself.
    broken.truncateAfter = 1000;

    QTest::newRow("a fresh download with the digest is kept")
        << std::optional<QByteArray>() << ok << 1 << QString() << QString() << QStringList {loading};
    // The server would answer 500, so this row can succeed only if the cached file is used; no
    // status text appears either.
    QTest::newRow("a cached installer with the digest is used without loading") << std::optional<QByteArray>(
        kBytes48) << HttpsFixture::reply(500, "") << 0 << QString() << QString() << QStringList {};
    // The first 100 bytes of the right file do not have its digest, so a leftover of that kind
    // costs one new download.
    QTest::newRow("a truncated cached installer is fetched again")
        << std::optional<QByteArray>(kBytes48.left(100)) << ok << 1 << QString() << QString() << QStringList {loading};
    QTest::newRow("HTTP 404 is refused") << std::optional<QByteArray>() << HttpsFixture::reply(404, "not found") << 1
                                         << QStringLiteral(".NET Framework 4.8 ließ sich nicht herunterladen.")
                                         << QStringLiteral("windows-dotnet") << QStringList {loading};
    // The transfer is complete and its status is 200, but the bytes are those of the 4.0
    // installer; the digest alone tells the difference.
    QTest::newRow("another file is discarded, and so is the wrong cached one")
        << std::optional<QByteArray>(QByteArray("old")) << HttpsFixture::reply(200, kBytes40) << 1
        << QStringLiteral(".NET Framework 4.8 kam nicht unverändert an und wurde aus Sicherheitsgründen verworfen.")
        << QStringLiteral("windows-dotnet") << QStringList {loading};
    // "<transfer>" is no real message: the text comes from the transfer, so the test checks that
    // there is one and that it does not name 4.8.
    QTest::newRow("a broken transfer gives the transfer's error")
        << std::optional<QByteArray>() << broken << 1 << QStringLiteral("<transfer>") << QString()
        << QStringList {loading};
}

void TestDotNetSetup::fetchKeepsOnlyAFileWithTheDigest()
{
    QFETCH(std::optional<QByteArray>, cached);
    QFETCH(Reply, reply);
    QFETCH(int, requests);
    QFETCH(QString, failure);
    QFETCH(QString, guide);
    QFETCH(QStringList, shown);

    const QString destination = downloads() + QLatin1Char('/') + kInstaller48;
    if (cached)
        writeFile(destination, *cached);
    m_https.server().setReply(QStringLiteral("/dotnet48.exe"), reply);
    // Read just before the call, since the rows share one address and the count goes on from row
    // to row.
    const int before = m_https.server().requestCount(QStringLiteral("/dotnet48.exe"));

    RecordedActivity activity;
    std::optional<QString> result;
    // failureOf() drops a task's result, so this coroutine stores the returned path. It uses its
    // captures through the lambda object, which must therefore live until the task has ended; that
    // is why the lambda has a name and is not called in place.
    auto fetching
        = [&]() -> QCoro::Task<> { result = co_await DotNetSetup::fetch(RuntimePackage::dotNet48(), activity); };
    const std::optional<Failure> failed = failureOf(fetching());

    QCOMPARE(m_https.server().requestCount(QStringLiteral("/dotnet48.exe")) - before, requests);
    QCOMPARE(activity.shown, shown);
    // After a success the installer lies in Downloads with the right bytes and nothing beside it,
    // whether it was loaded or already there.
    if (failure.isEmpty()) {
        QVERIFY(!failed);
        QCOMPARE(result, std::optional<QString>(destination));
        QCOMPARE(readBytes(destination), kBytes48);
        QCOMPARE(filesIn(downloads()), QStringList {kInstaller48});
        return;
    }
    QVERIFY(failed);
    if (failure == QLatin1String("<transfer>"))
        QVERIFY2(
            !failed->message.isEmpty() && !failed->message.contains(QLatin1String("4.8")), qPrintable(failed->message));
    else
        QCOMPARE(failed->message, failure);
    // value_or() makes a missing guide equal to the empty text in the row; a broken transfer has
    // none.
    QCOMPARE(failed->guideID.value_or(QString()), guide);
    QCOMPARE(failed->details, std::nullopt);
    QCOMPARE(failed->logName, std::nullopt);
    // Nothing that failed its check lies under the installer's name, and no partial file is left.
    const QStringList left = filesIn(downloads());
    // The word in the message marks the case of a wrong digest. There the cached file is gone as
    // well, because it had failed the check before the download began.
    if (cached && failure.contains(QLatin1String("verworfen")))
        QCOMPARE(left, QStringList {});
    else if (cached)
        QCOMPARE(left, QStringList {kInstaller48});
    else
        QCOMPARE(left, QStringList {});
}

void TestDotNetSetup::freshPrefixRunsEveryStepInOrder()
{
    serveBoth();
    const QString prefix = makePrefix();
    // Without this the 4.0 installer would leave Wine's own mscoree.dll in place and the set-up
    // would stop there.
    steer(kInstaller40, QStringLiteral("mscoree"));
    // Makes reg query report 528049 once the 4.8 installer has run. That is enough for the set-up,
    // which needs 528040, but below the 533320 that the detection asks for.
    steer(kInstaller48, QStringLiteral("release"), "528049");
    steer(kInstaller48, QStringLiteral("exit"), "3"); // a failing status does not count
    // The paths are worked out before the call, because the script records them as its first
    // argument.
    const QString installer40 = downloads() + QLatin1Char('/') + kInstaller40;
    const QString installer48 = downloads() + QLatin1Char('/') + kInstaller48;
    const int journalBefore = journalSize();

    RecordedActivity activity(QStringLiteral("„Setup.exe“ wird installiert…"));
    QCOMPARE(failureOf(DotNetSetup::ensureDotNetFramework(prefix, environmentFor(prefix), activity)), std::nullopt);

    const QString key = QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full");
    const QString wowKey = QStringLiteral("HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full");
    // Expected twice. The first query comes before 4.8 is loaded and finds no release, so the
    // installer is needed; the second one finds the 528049 that the installer left.
    const QStringList query {
        QStringLiteral("reg"), QStringLiteral("query"), key, QStringLiteral("/v"), QStringLiteral("Release")};
    // The whole sequence in order, so an extra, missing or moved command fails the test. The
    // Windows version is winxp64 for the 4.0 installer, win7 for 4.8 and win10 at the end. The
    // release 533325 is then written to both the 64-bit and the Wow6432Node key, in place of the
    // installer's own number.
    const QStringList expected {
        command({QStringLiteral("winecfg"), QStringLiteral("-v"), QStringLiteral("winxp64")}),
        command({installer40, QStringLiteral("/q"), QStringLiteral("/norestart")}),
        command({QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKCU\\Software\\Wine\\DllOverrides"),
            QStringLiteral("/v"), QStringLiteral("mscoree"), QStringLiteral("/d"), QStringLiteral("native"),
            QStringLiteral("/f")}),
        command(query),
        command({QStringLiteral("winecfg"), QStringLiteral("-v"), QStringLiteral("win7")}),
        command({installer48, QStringLiteral("/sfxlang:1027"), QStringLiteral("/q"), QStringLiteral("/norestart")}),
        command(query),
        command({QStringLiteral("winecfg"), QStringLiteral("-v"), QStringLiteral("win10")}),
        command({QStringLiteral("reg"), QStringLiteral("add"), key, QStringLiteral("/v"), QStringLiteral("Release"),
            QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"), QStringLiteral("533325"),
            QStringLiteral("/f")}),
        command({QStringLiteral("reg"), QStringLiteral("add"), key, QStringLiteral("/v"), QStringLiteral("Version"),
            QStringLiteral("/d"), QStringLiteral("4.8.09032"), QStringLiteral("/f")}),
        command({QStringLiteral("reg"), QStringLiteral("add"), wowKey, QStringLiteral("/v"), QStringLiteral("Release"),
            QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"), QStringLiteral("533325"),
            QStringLiteral("/f")}),
        command({QStringLiteral("reg"), QStringLiteral("add"), wowKey, QStringLiteral("/v"), QStringLiteral("Version"),
            QStringLiteral("/d"), QStringLiteral("4.8.09032"), QStringLiteral("/f")}),
    };
    QCOMPARE(commands(), expected);

    // The last text is the one the caller had set, put back after the work. The Wine commands
    // after the 4.8 installer have no text of their own.
    QCOMPARE(activity.shown,
        (QStringList {
            QStringLiteral(".NET Framework 4.0 wird von Microsoft geladen (48 MB)…"),
            QStringLiteral(".NET Framework 4.0 wird eingerichtet (1 von 2)…"),
            QStringLiteral(".NET Framework 4.8 wird von Microsoft geladen (70 MB)…"),
            QStringLiteral(".NET Framework 4.8 wird eingerichtet (2 von 2) — dauert etwa zwei Minuten…"),
            QStringLiteral("„Setup.exe“ wird installiert…"),
        }));

    // The installers ran with the prefix's environment plus the set-up's two variables.
    const QString environment = readText(m_work->filePath(QStringLiteral("wine/") + kInstaller48 + ".env"));
    QVERIFY(environment.contains(QStringLiteral("WINEDLLOVERRIDES=fusion=b\n")));
    QVERIFY(environment.contains(QStringLiteral("MVK_CONFIG_LOG_LEVEL=1\n")));
    QVERIFY(environment.contains(QStringLiteral("WINEPREFIX=") + prefix + QLatin1Char('\n')));
    // The caller's WINEDLLOVERRIDES is replaced for the installers, not extended.
    QVERIFY(!environment.contains(QStringLiteral("mshtml=")));
    // %TEMP% as Debian's Wine reports it ("C:\\users\\crossover\\Temp").
    QVERIFY(QFileInfo(prefix + QStringLiteral("/drive_c/users/crossover/Temp")).isDir());

    // Installers that did their work are gone; the prefix counts as set up; the journal lists it.
    QCOMPARE(filesIn(downloads()), QStringList {});
    // The script records reg add but writes no system.reg, so this answer comes from the mark the
    // set-up leaves for the prefix, not from its files.
    QVERIFY(TestSupport::await(DotNetDetection::hasDotNetFramework(prefix)));
    // One entry for the whole set-up, not one for each installer.
    QCOMPARE(journalSize(), journalBefore + 1);
    const FixJournal::Entry entry = FixJournal::shared().entries().first();
    QCOMPARE(entry.remedyID, QStringLiteral("dotnet-framework"));
    QCOMPARE(entry.summary, QStringLiteral(".NET Framework 4.8 im Windows-Prefix eingerichtet"));
    // The entry holds neither an old nor a new value, so there is nothing to go back to, as the
    // next check confirms.
    QCOMPARE(entry.operation,
        FixJournal::Operation(FixJournal::Setting {QStringLiteral("dotnet-framework"), std::nullopt, std::nullopt}));
    QVERIFY(!entry.isRevertable());
}

void TestDotNetSetup::secondCallAfterSuccessRunsNoWineCommand()
{
    serveBoth();
    const QString prefix = makePrefix();
    steer(kInstaller40, QStringLiteral("mscoree"));
    // 528040 is the lowest release accepted from the 4.8 installer; the failure test below uses
    // 528039.
    steer(kInstaller48, QStringLiteral("release"), "528040");
    RecordedActivity activity;
    QCOMPARE(failureOf(DotNetSetup::ensureDotNetFramework(prefix, environmentFor(prefix), activity)), std::nullopt);
    // The first call's commands, journal entries and texts are the baseline: the second call must
    // add nothing to any of them.
    const int ran = int(commands().size());
    const int journalBefore = journalSize();
    const QStringList shown = activity.shown;

    // The prefix's files do not show 4.8 yet (Wine writes system.reg later); this run knows anyway.
    QCOMPARE(failureOf(DotNetSetup::ensureDotNetFramework(prefix, environmentFor(prefix), activity)), std::nullopt);
    QCOMPARE(commands().size(), ran);
    QCOMPARE(activity.shown, shown);
    QCOMPARE(journalSize(), journalBefore);
}

void TestDotNetSetup::presentRuntimeDownloadsNothing()
{
    // Windows' own mscoree.dll and a release Wine reports at 533325, but no system.reg yet.
    const QString prefix = makePrefix();
    // Overwrites the file makePrefix() wrote; without the marker it counts as native.
    writeFile(prefix + QStringLiteral("/drive_c/windows/system32/mscoree.dll"), "MZ a Windows DLL");
    // Written directly, not through steer(), as if an installer had run earlier: the script
    // answers the first reg query with 0x8234d.
    writeFile(m_work->filePath(QStringLiteral("wine/release")), "533325");
    // Makes sure that the files alone do not show the runtime. Otherwise the call below could
    // return early without asking Wine, and the test would prove nothing.
    QVERIFY(!TestSupport::await(DotNetDetection::hasDotNetFramework(prefix)));

    const int requestsBefore = requests();
    RecordedActivity activity(QStringLiteral("caller"));
    QCOMPARE(failureOf(DotNetSetup::ensureDotNetFramework(prefix, environmentFor(prefix), activity)), std::nullopt);

    QCOMPARE(requests(), requestsBefore);
    const QStringList ran = commands();
    // The mscoree override, one query, win10 and four registry values: 1 + 1 + 1 + 4. The two
    // earlier Windows versions and both installers are left out.
    QCOMPARE(ran.size(), 7);
    QVERIFY(ran[0].startsWith(QStringLiteral("reg\tadd\tHKCU\\Software\\Wine\\DllOverrides\t")));
    QVERIFY(ran[1].startsWith(QStringLiteral("reg\tquery\t")));
    QCOMPARE(ran[2], QStringLiteral("winecfg\t-v\twin10"));
    for (int i = 3; i < 7; ++i)
        QVERIFY2(ran[i].startsWith(QStringLiteral("reg\tadd\tHKLM\\SOFTWARE\\")), qPrintable(ran[i]));
    // Nothing is loaded or installed, so the caller's own text, put back at the end, is the single
    // one recorded.
    QCOMPARE(activity.shown, QStringList {QStringLiteral("caller")});
    QVERIFY(TestSupport::await(DotNetDetection::hasDotNetFramework(prefix)));
}

void TestDotNetSetup::slowWineCommandsAreWaitedFor()
{
    // The runtime is present, but each Wine command takes longer than a question to an up-to-date
    // prefix may (0.3 s at this scale): the set-up still finds 4.8 and fetches nothing.
    Timing::setScale(0.01);
    const QString prefix = makePrefix();
    writeFile(prefix + QStringLiteral("/drive_c/windows/system32/mscoree.dll"), "MZ a Windows DLL");
    writeFile(m_work->filePath(QStringLiteral("wine/release")), "533325");
    // The script sleeps this many seconds before each command that is not an installer.
    writeFile(m_work->filePath(QStringLiteral("wine/slow")), "0.6");
    // Guards the premise of the test: 0.6 s has to lie between the two scaled limits. If one of
    // them changes, this line fails before the test can pass without testing anything.
    QVERIFY(DotNetDetection::queryTimeLimit * 0.01 < 0.6 && DotNetSetup::commandTimeLimit * 0.01 > 0.6);

    const int requestsBefore = requests();
    RecordedActivity activity(QStringLiteral("caller"));
    QCOMPARE(failureOf(DotNetSetup::ensureDotNetFramework(prefix, environmentFor(prefix), activity)), std::nullopt);

    QCOMPARE(requests(), requestsBefore);
    // The same seven commands as with a fast Wine, so none was given up and none was repeated.
    QCOMPARE(commands().size(), 7);
    QVERIFY(TestSupport::await(DotNetDetection::hasDotNetFramework(prefix)));
}

void TestDotNetSetup::failureSetsWindows10AndRestoresTheStatus_data()
{
    // A key that the test body uses to prepare the server and the script; "no mscoree" has no
    // branch there, because an unsteered installer already behaves that way.
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details"); // "<none>": no details
    QTest::addColumn<QStringList>("kept"); // what stays in Downloads

    const QString log = QStringLiteral("err:module:import_dll Library mscorlib.dll not found");
    QTest::newRow("4.0 download answered with 404")
        << "404" << QStringLiteral(".NET Framework 4.0 ließ sich nicht herunterladen.") << "<none>" << QStringList {};
    // The script ends with status 0 here. The set-up still fails, as it goes by the mscoree.dll it
    // finds and not by the exit status.
    QTest::newRow("4.0 installer leaves Wine's mscoree.dll")
        << "no mscoree" << QStringLiteral(".NET Framework 4.0 ließ sich nicht einrichten.") << log
        << QStringList {kInstaller40};
    // The 4.0 installer did its work and has been deleted, so just the 4.8 one is left in
    // Downloads.
    QTest::newRow("4.8 installer leaves the release below 528040")
        << "old release" << QStringLiteral(".NET Framework 4.8 ließ sich nicht einrichten.") << log
        << QStringList {kInstaller48};
    // The message names the unscaled limit. At the scale of 0.002 the wait is 1800 × 0.002 = 3.6
    // seconds.
    QTest::newRow("a hanging installer is stopped at its time limit")
        << "hang" << QStringLiteral(".NET Framework 4.0 ließ sich nicht einrichten.")
        << QStringLiteral("wine hat nach 1800 Sekunden nicht geantwortet.\n") + log << QStringList {kInstaller40};
}

void TestDotNetSetup::failureSetsWindows10AndRestoresTheStatus()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    QFETCH(QString, details);
    QFETCH(QStringList, kept);

    // For "404" the replies from init() stay in force, so the first download fails.
    if (situation != QLatin1String("404"))
        serveBoth();
    if (situation == QLatin1String("old release")) {
        steer(kInstaller40, QStringLiteral("mscoree"));
        // One below the lowest accepted release, which shows exactly where the limit lies.
        steer(kInstaller48, QStringLiteral("release"), "528039");
    }
    if (situation == QLatin1String("hang")) {
        steer(kInstaller40, QStringLiteral("hang"));
        // Set after init() has put the scale to 1.0; the next init() undoes it.
        Timing::setScale(0.002);
    }
    const QString prefix = makePrefix();
    const int journalBefore = journalSize();

    RecordedActivity activity(QStringLiteral("„Setup.exe“ wird installiert…"));
    const std::optional<Failure> failure
        = failureOf(DotNetSetup::ensureDotNetFramework(prefix, environmentFor(prefix), activity));
    QVERIFY(failure);
    QCOMPARE(failure->message, message);
    QCOMPARE(failure->guideID, std::optional<QString>(QStringLiteral("windows-dotnet")));
    // Details and log name come together: both are there when an installer ran and wrote output,
    // and both are missing when the download failed.
    if (details == QLatin1String("<none>")) {
        QCOMPARE(failure->details, std::nullopt);
        QCOMPARE(failure->logName, std::nullopt);
    } else {
        QCOMPARE(failure->details, std::optional<QString>(details));
        QCOMPARE(failure->logName, std::optional<QString>(QStringLiteral("dotnet")));
    }

    // The stopped wine may leave the last commands unrecorded under the shrunken time limits.
    if (situation != QLatin1String("hang"))
        QCOMPARE(commands().last(), QStringLiteral("winecfg\t-v\twin10"));
    // The caller's text is back although the call ended with an exception.
    QCOMPARE(activity.activity(), std::optional<QString>(QStringLiteral("„Setup.exe“ wird installiert…")));
    QCOMPARE(filesIn(downloads()), kept);
    // A failed set-up must not mark the prefix as ready, and by the next check it adds no journal
    // entry.
    QVERIFY(!TestSupport::await(DotNetDetection::hasDotNetFramework(prefix)));
    QCOMPARE(journalSize(), journalBefore);
}

void TestDotNetSetup::concurrentCallsShareOneSetUp()
{
    serveBoth();
    const QString prefix = makePrefix();
    steer(kInstaller40, QStringLiteral("mscoree"));
    // Both installers succeed, so a second run of either could come only from the second call.
    steer(kInstaller48, QStringLiteral("release"), "533325");
    const int journalBefore = journalSize();
    const int requestsBefore = requests();
    RecordedActivity first(QStringLiteral("first"));
    RecordedActivity second(QStringLiteral("second"));

    // Like the lambda in the fetch test, this one is a named variable because the coroutine uses
    // its captures until it ends.
    auto both = [&]() -> QCoro::Task<> {
        // Tasks start at once: the second call arrives while the first one downloads.
        QCoro::Task<> a = DotNetSetup::ensureDotNetFramework(prefix, environmentFor(prefix), first);
        QCoro::Task<> b = DotNetSetup::ensureDotNetFramework(prefix, environmentFor(prefix), second);
        // Both tasks are awaited, so the checks below see the finished state and an exception from
        // either call reaches failureOf().
        co_await std::move(a);
        co_await std::move(b);
    };
    QCOMPARE(failureOf(both()), std::nullopt);

    // One download for each of the two installers; a separate second set-up would make it four.
    QCOMPARE(requests(), requestsBefore + 2);
    QCOMPARE(commands().filter(kInstaller40).size(), 1);
    QCOMPARE(commands().filter(kInstaller48).size(), 1);
    QCOMPARE(journalSize(), journalBefore + 1);
    QCOMPARE(first.activity(), std::optional<QString>(QStringLiteral("first")));
    // The second caller waits for the first one's set-up, and its own status line is not touched.
    QCOMPARE(second.shown, QStringList {});
}

QUILLFERN_TEST_MAIN(TestDotNetSetup)
#include "TestDotNetSetup.moc"
