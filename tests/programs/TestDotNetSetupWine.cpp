/*
 * Runs DotNetSetup::ensureDotNetFramework in real Wine prefixes, once to success and once against
 * a refused download, and checks what it leaves in the registry, the Downloads folder, the
 * FixJournal and the status line. initTestCase starts the HTTPS server, installs the engines and
 * points RuntimePackage at the server, so it has to succeed before either test can. Each test then
 * makes its own prefix, sets the server's replies and awaits the set-up. The fake installer
 * doubles as a probe: it leaves text files beside itself that tell which Windows version and
 * environment it saw.
 */
#include "programs/DotNetSetup.h"

#include "doctor/FixJournal.h"
#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "engine/WindowsCommandLine.h"
#include "prefix/BottleManager.h"
#include "programs/DotNetDetection.h"
#include "remote/HttpsFixture.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/Files.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace TestSupport;
using Environment = ProcessRunner::Environment;

namespace {

// Keeps just the last text that was set, so a test can seed the line before the set-up and compare
// it afterwards. Texts shown in between leave no trace here.
class StatusLine : public DotNetSetup::Activity
{
public:
    std::optional<QString> activity() const override { return text; }
    void setActivity(std::optional<QString> value) override { text = value; }
    std::optional<QString> text;
};

const QString kNetKey = QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full");
// The 32-bit view: on 64-bit Windows, 32-bit programs that open the key above are sent here, so
// the values have to be in both places.
const QString kWowNetKey = QStringLiteral("HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full");

// Has to be the folder the set-up downloads into, because the tests configure the installers and
// look up their records by path.
QString downloads()
{
    return EngineManager::requireQuillfernDirectory() + QStringLiteral("/Downloads");
}

// What `wine reg query <key> /v <value>` prints in the prefix.
QString query(const Environment& environment, const QString& key, const QString& value)
{
    // reg query prints the key, the value's type and its data as one text, so callers search the
    // result with contains instead of comparing it whole.
    QStringList arguments {QStringLiteral("reg"), QStringLiteral("query"), key, QStringLiteral("/v"), value};
    return await(DotNetDetection::wineOutput(arguments, environment));
}

} // namespace

// The set-up against Debian's Wine, with the fake runtime installer standing in for the vendor's
// two installers (which cannot run here), fetched from a local HTTPS server.
class TestDotNetSetupWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void setUpLeavesDotNet48InTheRegistry();
    void refusedDownloadLeavesWindows10();

private:
    // The Windows version a program started in the prefix now sees ("10.0").
    QString windowsVersionSeen(const WinePrefix& prefix);

    HttpsFixture m_https;
    // Kept for the whole run: the same bytes are hashed once and served under both download paths.
    QByteArray m_installer;
};

void TestDotNetSetupWine::initTestCase()
{
    QVERIFY(m_https.start());
    QVERIFY(installEngines(EngineManager::requireQuillfernDirectory()));
    m_installer = readBytes(WindowsPrograms::runtimeInstaller());
    QVERIFY(!m_installer.isEmpty());
    // One digest serves both sources because both URLs deliver the same fake installer. It is
    // computed from the file, so a rebuilt installer needs no change here.
    const QString digest
        = QString::fromLatin1(QCryptographicHash::hash(m_installer, QCryptographicHash::Sha256).toHex());
    RuntimePackage::setSourcesForTesting(
        RuntimePackage::Source {m_https.server().url(QStringLiteral("/dotnet40.exe")), digest},
        RuntimePackage::Source {m_https.server().url(QStringLiteral("/dotnet48.exe")), digest});
}

// The sources were replaced through a static call and would otherwise outlast this object and its
// HTTPS server.
void TestDotNetSetupWine::cleanupTestCase()
{
    RuntimePackage::setSourcesForTesting(std::nullopt, std::nullopt);
}

// Starts a copy of the fake installer in the prefix and reads the version it wrote down. The copy
// is installed on the first call for a prefix and reused afterwards. Failures come back as text,
// such as "exit 3" in angle brackets, which cannot equal "10.0", so the caller's QCOMPARE fails
// and shows the cause.
QString TestDotNetSetupWine::windowsVersionSeen(const WinePrefix& prefix)
{
    const QString probe = prefix.hostPath(QStringLiteral("C:\\probe\\version.exe"));
    // Without this, a probe that wrote nothing would pass off the version from an earlier call as
    // the current one.
    QFile::remove(probe + QStringLiteral(".winver.txt"));
    if (!QFile::exists(probe) && !WindowsPrograms::install(WindowsPrograms::runtimeInstaller(), probe))
        return QStringLiteral("<not installed>");
    const int status = await(ProcessRunner::run(WinePrefix::wine(), {QStringLiteral("C:\\probe\\version.exe")},
        prefix.environmentMap(), std::nullopt, std::nullopt, 120.0));
    if (status != 0)
        return QStringLiteral("<exit %1>").arg(status);
    return readText(probe + QStringLiteral(".winver.txt"));
}

void TestDotNetSetupWine::setUpLeavesDotNet48InTheRegistry()
{
    WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    // The environment the prefix manager gives every Wine process of the prefix.
    const Environment environment = BottleManager::baseEnvironment(prefix.path());
    // Starting without .NET gives the same check at the end its meaning.
    QVERIFY(!TestSupport::await(DotNetDetection::hasDotNetFramework(prefix.path())));

    m_https.server().setReply(QStringLiteral("/dotnet40.exe"), HttpsFixture::reply(200, m_installer));
    m_https.server().setReply(QStringLiteral("/dotnet48.exe"), HttpsFixture::reply(200, m_installer));
    const QString installer40 = downloads() + QStringLiteral("/dotNetFx40_Full_x86_x64.exe");
    const QString installer48 = downloads() + QStringLiteral("/ndp48-x86-x64-allos-enu.exe");
    // configure is given paths inside this folder before the set-up has downloaded anything into
    // it.
    QVERIFY(QDir().mkpath(downloads()));
    // 4.0 puts a Windows mscoree.dll in place; 4.8 writes its release and fails anyway.
    QVERIFY(WindowsPrograms::configure(installer40, {{QStringLiteral("mscoree"), QStringLiteral("1")}}));
    // 528049 is not the release the checks below expect (533325), so a value merely left over from
    // the installer fails them.
    QVERIFY(WindowsPrograms::configure(installer48,
        {{QStringLiteral("dotnet_release"), QStringLiteral("528049")}, {QStringLiteral("exit"), QStringLiteral("1")}}));
    // The journal is shared, so the test compares the increase and not the total.
    const int journalBefore = int(FixJournal::shared().entries().size());

    StatusLine status;
    // Stands for a message that was already showing; the set-up has to put it back when it ends.
    status.text = QStringLiteral("„Setup.exe“ wird installiert…");
    // This has to return normally although the 4.8 installer exits with 1; an exception would fail
    // the test.
    await(DotNetSetup::ensureDotNetFramework(prefix.path(), environment, status));

    // Each installer ran once, silently, under the Windows version it expects, and is gone.
    const QStringList runs40 = WindowsPrograms::recordedCommandLines(installer40);
    QCOMPARE(runs40.size(), 1);
    // mid(1) drops the program name, the first element of the command line.
    QCOMPARE(WindowsCommandLine::arguments(runs40[0]).mid(1), (QStringList {"/q", "/norestart"}));
    const QStringList runs48 = WindowsPrograms::recordedCommandLines(installer48);
    QCOMPARE(runs48.size(), 1);
    QCOMPARE(WindowsCommandLine::arguments(runs48[0]).mid(1), (QStringList {"/sfxlang:1027", "/q", "/norestart"}));
    QCOMPARE(readText(installer40 + QStringLiteral(".winver.txt")), QStringLiteral("5.2")); // winxp64
    QCOMPARE(readText(installer48 + QStringLiteral(".winver.txt")), QStringLiteral("6.1")); // win7
    QVERIFY(!QFile::exists(installer40));
    QVERIFY(!QFile::exists(installer48));
    const QString environment48 = readText(installer48 + QStringLiteral(".env.txt"));
    // The substring lets more overrides follow in the same variable, but fusion=b has to come
    // first in it.
    QVERIFY(environment48.contains(QStringLiteral("WINEDLLOVERRIDES=fusion=b")));

    // The values programs look for, in both registry views, and Wine loads Windows' mscoree.dll.
    for (const QString& key : {kNetKey, kWowNetKey}) {
        // reg prints a REG_DWORD in hexadecimal: 0x8234d is 533325, while the installer's 528049
        // would show as 0x80eb1.
        const QString release = query(environment, key, QStringLiteral("Release"));
        QVERIFY2(release.contains(QStringLiteral("REG_DWORD")) && release.contains(QStringLiteral("0x8234d")),
            qPrintable(key + QLatin1Char(':') + release));
        const QString version = query(environment, key, QStringLiteral("Version"));
        QVERIFY2(version.contains(QStringLiteral("REG_SZ")) && version.contains(QStringLiteral("4.8.09032")),
            qPrintable(key + QLatin1Char(':') + version));
    }
    const QString override
        = query(environment, QStringLiteral("HKCU\\Software\\Wine\\DllOverrides"), QStringLiteral("mscoree"));
    QVERIFY2(override.contains(QStringLiteral("native")), qPrintable(override));
    // The installers saw 5.2 and 6.1, so 10.0 here shows that neither setting outlived the set-up.
    QCOMPARE(windowsVersionSeen(prefix), QStringLiteral("10.0"));

    QCOMPARE(status.text, std::optional<QString>(QStringLiteral("„Setup.exe“ wird installiert…")));
    QVERIFY(TestSupport::await(DotNetDetection::hasDotNetFramework(prefix.path())));
    QCOMPARE(int(FixJournal::shared().entries().size()), journalBefore + 1);
    // The newest entry is expected at the front of the list.
    QCOMPARE(FixJournal::shared().entries().first().remedyID, QStringLiteral("dotnet-framework"));

    // What the next start of the application reads from the prefix's files.
    QVERIFY(prefix.waitForServer());
    QVERIFY(DotNetDetection::hasNativeMscoree(prefix.path()));
    QCOMPARE(DotNetDetection::dotNetRelease(prefix.path()), std::optional<qint64>(533325));
}

void TestDotNetSetupWine::refusedDownloadLeavesWindows10()
{
    WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    const Environment environment = BottleManager::baseEnvironment(prefix.path());
    // Starting from win7 makes the final version check count: 10.0 must then come from the set-up
    // and cannot be what the prefix had before.
    QStringList win7 {QStringLiteral("winecfg"), QStringLiteral("-v"), QStringLiteral("win7")};
    await(DotNetDetection::wineOutput(win7, environment));
    QCOMPARE(windowsVersionSeen(prefix), QStringLiteral("6.1"));

    m_https.server().setReply(QStringLiteral("/dotnet40.exe"), HttpsFixture::reply(404, "not found"));
    StatusLine status;
    try {
        await(DotNetSetup::ensureDotNetFramework(prefix.path(), environment, status));
        // QFAIL returns from the test function, so the checks after the catch block run only if
        // the expected error was thrown.
        QFAIL("the set-up succeeded without its installer");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message, QStringLiteral(".NET Framework 4.0 ließ sich nicht herunterladen."));
        QCOMPARE(error.guideID, std::optional<QString>(QStringLiteral("windows-dotnet")));
    }
    QCOMPARE(windowsVersionSeen(prefix), QStringLiteral("10.0"));
    // The line was empty before the set-up, so it has to be empty again after an error too.
    QCOMPARE(status.text, std::nullopt);
    QVERIFY(!TestSupport::await(DotNetDetection::hasDotNetFramework(prefix.path())));
}

QUILLFERN_TEST_MAIN(TestDotNetSetupWine)
#include "TestDotNetSetupWine.moc"
