/*
 * Tests the engine archives as finished products: they are unpacked with tar, their Wine launcher
 * is started for real, the address and hash compiled into the build are compared with the files,
 * and the build script is run again to see whether it reproduces them. The tests start tar, Wine
 * and the script, and unpack or build only into temporary folders, so the archives themselves stay
 * unchanged and no test depends on another.
 */
#include "platform/BuildPaths.h"
#include "support/TestPaths.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include "engine/ProcessRunner.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Initialised before main() runs, so the function called here must not need an application object.
const QString archivesFolder = TestPaths::engineArchivesDir();

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array. The polling of /proc below relies on this: an empty
    // command line simply does not match yet.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the open file to its end in pieces, so a large archive need not be held in memory as a
    // whole. The result is lower-case hex, the form the hashes in BuildPaths are compared in.
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

int run(const QString& program, const QStringList& arguments, std::optional<ProcessRunner::Environment> env = {})
{
    // Blocks until the program has ended and hands back its result, which the tests compare with 0
    // for success.
    return TestSupport::await(ProcessRunner::run(program, arguments, env, std::nullopt, std::nullopt, 60.0));
}

} // namespace

// The engine archives made from Debian's Wine, which the build names as the built-in engine sources.
class TestEngineArchives : public QObject
{
    Q_OBJECT

private slots:
    void unpacksToTheEngineLayout_data();
    void unpacksToTheEngineLayout();
    void wineLauncherBecomesTheWindowsProgram();
    void builtInSourcesNameTheArchives_data();
    void builtInSourcesNameTheArchives();
    void rebuildGivesTheSameBytes();
};

void TestEngineArchives::unpacksToTheEngineLayout_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QStringList>("entries"); // below the bundle's wine folder

    const QStringList common {
        "bin/wine", "bin/wineserver", "lib", "share/wine/fonts/tahoma.ttf", "share/wine/fonts/tahomabd.ttf"};
    QTest::newRow("Steam engine") << QStringLiteral("wine-staging.tar.xz") << QStringLiteral("Wine Staging.app")
                                  << common;
    // The additional entries are the places the D3DMetal transplant works on: it fills
    // lib/external and exchanges DLLs and modules in the two folders below lib/wine.
    QTest::newRow("game engine") << QStringLiteral("winecx.tar.gz") << QStringLiteral("Wine Crossover 26.1.0.app")
                                 << common
            + QStringList {"lib/external", "lib/wine/x86_64-windows/d3d11.dll", "lib/wine/x86_64-windows/dxgi.dll",
                "lib/wine/x86_64-unix"};
}

void TestEngineArchives::unpacksToTheEngineLayout()
{
    QFETCH(QString, archive);
    QFETCH(QString, bundle);
    QFETCH(QStringList, entries);

    // Unpacked the way the engine set-up does it: tar finds the compression itself.
    QTemporaryDir dir;
    QCOMPARE(run(QStringLiteral("/usr/bin/tar"),
                 {QStringLiteral("-xf"), archivesFolder + u'/' + archive, QStringLiteral("-C"), dir.path()}),
        0);
    // The bundle must be the only entry at the top. Hidden entries are listed too, so a stray dot
    // file beside it fails the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {bundle});
    QVERIFY(QFileInfo::exists(dir.filePath(bundle + QStringLiteral("/Contents/Info.plist"))));

    const QString wine = dir.filePath(bundle + QStringLiteral("/Contents/Resources/wine"));
    for (const QString& entry : entries)
        QVERIFY2(QFileInfo::exists(wine + u'/' + entry), qPrintable(entry));
    // Existence alone would not show that the execute permission was lost in packing.
    QVERIFY(QFileInfo(wine + QStringLiteral("/bin/wine")).isExecutable());
    QVERIFY(QFileInfo(wine + QStringLiteral("/bin/wineserver")).isExecutable());

    // The bundle lies in a new temporary folder on each run, so this also shows that the launcher
    // works from wherever it was unpacked.
    QCOMPARE(run(wine + QStringLiteral("/bin/wine"), {QStringLiteral("--version")}), 0);
}

void TestEngineArchives::wineLauncherBecomesTheWindowsProgram()
{
    QTemporaryDir dir;
    QCOMPARE(run(QStringLiteral("/usr/bin/tar"),
                 {QStringLiteral("-xf"), archivesFolder + QStringLiteral("/winecx.tar.gz"), QStringLiteral("-C"),
                     dir.path()}),
        0);
    const QString wine = dir.filePath(QStringLiteral("Wine Crossover 26.1.0.app/Contents/Resources/wine/bin/wine"));
    TestSupport::WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    const QString game = QStringLiteral("C:\\Games\\Spiel.exe");
    QVERIFY(TestSupport::WindowsPrograms::install(TestSupport::WindowsPrograms::game(), prefix.hostPath(game)));

    // Detached starts and time-outs signal the process they started, so the launcher must become
    // the Windows program rather than start it as a child.
    QProcess process;
    process.setProcessEnvironment(prefix.environment());
    // The program has to stay alive while /proc is polled below, which may take up to 30 s twice.
    process.start(wine, {game, QStringLiteral("--stay=300")});
    QVERIFY(process.waitForStarted());
    // Replacing a process image with exec keeps the process ID, so the ID QProcess knows must
    // later belong to Wine itself. It is valid only once the start has been confirmed.
    const QString proc = QStringLiteral("/proc/%1").arg(process.processId());
    // Polled, because the link names the launcher's own executable until it has been replaced.
    QTRY_COMPARE_WITH_TIMEOUT(
        QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget(), QStringLiteral("/usr/lib/wine/wine64"), 30000);
    // The kernel separates arguments with zero bytes. Matching the path plus '\0' proves that the
    // Windows program is the complete first argument, with no wine path in front of it.
    QTRY_VERIFY_WITH_TIMEOUT(readAll(proc + QStringLiteral("/cmdline")).startsWith(game.toUtf8() + '\0'), 30000);
    // The signal goes to the started process alone, so its end shows that no intermediate process
    // swallowed it.
    process.terminate();
    QVERIFY(process.waitForFinished(30000));
}

void TestEngineArchives::builtInSourcesNameTheArchives_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("hash");
    QTest::addColumn<QString>("archive");

    QTest::newRow("Steam engine") << QString::fromUtf8(BuildPaths::stagingSource)
                                  << QString::fromUtf8(BuildPaths::stagingSha256) << QStringLiteral("wine-staging.tar.xz");
    QTest::newRow("game engine") << QString::fromUtf8(BuildPaths::wineCXSource) << QString::fromUtf8(BuildPaths::wineCXSha256)
                                 << QStringLiteral("winecx.tar.gz");
}

void TestEngineArchives::builtInSourcesNameTheArchives()
{
    QFETCH(QString, source);
    QFETCH(QString, hash);
    QFETCH(QString, archive);

    const QUrl url(source);
    // A build may be configured with a remote source, to which the local archives have no
    // relation.
    if (!url.isLocalFile())
        QSKIP("This build names another engine source.");
    QCOMPARE(url.toLocalFile(), archivesFolder + u'/' + archive);
    // The hash is fixed at build time, so an archive whose bytes change needs a new hash in the
    // build as well.
    QCOMPARE(sha256(url.toLocalFile()), hash);
}

void TestEngineArchives::rebuildGivesTheSameBytes()
{
    QTemporaryDir dir;
    QCOMPARE(run(TestPaths::source(u"scripts/make-engine-archives"), {dir.path()}), 0);
    // Equal hashes require that nothing variable, such as file times or entry order, gets into the
    // archives. Otherwise a rebuild would no longer fit the hash the build names.
    for (const QString& archive : {QStringLiteral("wine-staging.tar.xz"), QStringLiteral("winecx.tar.gz")})
        QCOMPARE(sha256(dir.filePath(archive)), sha256(archivesFolder + u'/' + archive));
}

QUILLFERN_TEST_MAIN(TestEngineArchives)
#include "TestEngineArchives.moc"
