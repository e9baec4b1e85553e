/*
 * Checks the Wine prefixes that other tests build on: that a copy shares no files with its
 * template, that a temporary one disappears with its object, and that programs and registry
 * changes behave in it as expected. Each test makes its own prefix and confirms that it is valid
 * before anything else. Programs are run to their end through ProcessRunner, and the results are
 * then read from the host's side, as exit codes, recorded command lines or the text of system.reg.
 */
#include "support/TestMain.h"

#include "support/Await.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include "engine/ProcessRunner.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

ino_t inode(const QString& path)
{
    // The word struct is needed because the function stat hides the type of the same name.
    struct stat info {
    };
    // stat follows symbolic links, so a link to a file and a hard link both give the number of the
    // file itself. Failure gives 0.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_ino;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

// The real-Wine harness: copies of the template prefix, and what Debian's Wine does in them that
// later work relies on.
class TestWinePrefix : public QObject
{
    Q_OBJECT

private slots:
    void copyStandsOnItsOwn();
    void copyWithoutPathLivesInItsOwnFolder();
    void windowsProgramRunsHeadlessWithItsExitCode_data();
    void windowsProgramRunsHeadlessWithItsExitCode();
    void registryValueReachesSystemRegWhenServerEnds();
};

void TestWinePrefix::copyStandsOnItsOwn()
{
    // Declared before the prefix, so the folder is removed only after the prefix object inside it
    // is gone.
    QTemporaryDir dir;
    TestSupport::WinePrefix prefix(dir.filePath(QStringLiteral("SteamGames")));
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    const QString copy = prefix.path();
    const QString original = TestSupport::WinePrefix::templatePath();

    // A booted prefix: a prefix counts as booted exactly when its system.reg exists.
    QVERIFY(QFileInfo::exists(copy + QStringLiteral("/system.reg")));
    // symLinkTarget resolves a relative link to an absolute path. A link into the template's
    // drive_c would send everything written to C: there.
    QCOMPARE(QFileInfo(copy + QStringLiteral("/dosdevices/c:")).symLinkTarget(), copy + QStringLiteral("/drive_c"));

    // Nothing is shared with the template: Wine rewrites its own program files in place when it
    // updates a prefix (wineboot -u), and tests rewrite registry files, so writing into a file of
    // the copy, in place, must leave the template as it was.
    for (const QString& file : {QStringLiteral("/user.reg"), QStringLiteral("/drive_c/windows/system32/kernel32.dll"),
             QStringLiteral("/drive_c/windows/system32/wineboot.exe")}) {
        // Equal numbers would mean one shared file. If both were missing, both would be 0 and the
        // check would fail as well.
        QVERIFY2(inode(copy + file) != inode(original + file), qPrintable(file));
        const QByteArray before = readAll(original + file);
        // Rules out an unreadable template file, for which the comparison below would only set
        // empty bytes against empty bytes.
        QVERIFY2(!before.isEmpty(), qPrintable(file));
        QFile inPlace(copy + file);
        QVERIFY(inPlace.open(QIODevice::ReadWrite)); // neither truncated nor replaced
        inPlace.write("rewritten in place");
        // Closing flushes the buffered bytes to disk, so the template is compared after the write
        // has really happened.
        inPlace.close();
        QCOMPARE(readAll(original + file), before);
    }
    // The loop covers existing files; a new folder shows that the directories are separate too.
    QVERIFY(QDir().mkpath(prefix.hostPath(QStringLiteral("C:\\Games"))));
    QVERIFY(!QFileInfo::exists(original + QStringLiteral("/drive_c/Games")));
}

void TestWinePrefix::copyWithoutPathLivesInItsOwnFolder()
{
    // Kept outside the block so that the path can still be checked once the prefix object has been
    // destroyed.
    QString path;
    {
        TestSupport::WinePrefix prefix;
        QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
        path = prefix.path();
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("SteamGames"));
        QVERIFY(QFileInfo::exists(path + QStringLiteral("/system.reg")));
        QCOMPARE(prefix.environment().value(QStringLiteral("WINEPREFIX")), path);
        QCOMPARE(prefix.environmentMap().value(QStringLiteral("WINEDEBUG")), QStringLiteral("-all"));
        // Without DISPLAY, Wine has no X server on which to open windows.
        QVERIFY(!prefix.environment().contains(QStringLiteral("DISPLAY")));
    }
    QVERIFY(!QFileInfo::exists(path));
}

void TestWinePrefix::windowsProgramRunsHeadlessWithItsExitCode_data()
{
    QTest::addColumn<bool>("windowsPath");
    QTest::newRow("started by its Windows path") << true;
    QTest::newRow("started by its host path") << false;
}

void TestWinePrefix::windowsProgramRunsHeadlessWithItsExitCode()
{
    QFETCH(bool, windowsPath);
    TestSupport::WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    const QString game = QStringLiteral("C:\\Games\\Spiel.exe");
    QVERIFY(TestSupport::WindowsPrograms::install(TestSupport::WindowsPrograms::game(), prefix.hostPath(game)));

    // Both forms name the same file, and the exit code and the recorded arguments must not depend
    // on which one is used.
    const QString program = windowsPath ? game : prefix.hostPath(game);
    const int status = TestSupport::await(ProcessRunner::run(TestSupport::WinePrefix::wine(),
        {program, QStringLiteral("--exit=7"), QStringLiteral("zwei Wörter")}, prefix.environmentMap(), std::nullopt,
        std::nullopt, 120.0));
    QCOMPARE(status, 7);
    const QStringList runs = TestSupport::WindowsPrograms::recordedCommandLines(prefix.hostPath(game));
    QCOMPARE(runs.size(), 1);
    // The argument with a blank and an umlaut goes in as one list entry. It has to come out in
    // quotes, so that it is still one argument, and with its letters intact.
    QVERIFY2(runs.first().endsWith(QStringLiteral("--exit=7 \"zwei Wörter\"")), qPrintable(runs.first()));
}

void TestWinePrefix::registryValueReachesSystemRegWhenServerEnds()
{
    TestSupport::WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    const auto env = prefix.environmentMap();

    // The /f makes reg skip its question about overwriting, which nobody could answer here.
    const int added = TestSupport::await(ProcessRunner::run(TestSupport::WinePrefix::wine(),
        {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKLM\\Software\\Quillfern\\Probe"),
            QStringLiteral("/v"), QStringLiteral("Schriftart"), QStringLiteral("/t"), QStringLiteral("REG_SZ"),
            QStringLiteral("/d"), QStringLiteral("Tahoma 42"), QStringLiteral("/f")},
        env, std::nullopt, std::nullopt, 120.0));
    QCOMPARE(added, 0);
    // wineserver -w returns once the prefix's server has ended. The server holds the registry in
    // memory, so reading system.reg earlier could miss the new value.
    const int settled = TestSupport::await(ProcessRunner::run(
        TestSupport::WinePrefix::wineserver(), {QStringLiteral("-w")}, env, std::nullopt, std::nullopt, 120.0));
    QCOMPARE(settled, 0);

    const QByteArray registry = readAll(prefix.path() + QStringLiteral("/system.reg"));
    // The file writes each backslash in a key name twice, and C++ doubles them again. The text
    // stops at the bracket because more may follow on that line.
    const qsizetype key = registry.indexOf("\n[Software\\\\Quillfern\\\\Probe]");
    QVERIFY2(key >= 0, "the key is missing from system.reg");
    // The search starts one past the key's own header, so it finds the next one. For the last key
    // there is none, and the length -1 takes everything to the end of the file.
    const qsizetype nextKey = registry.indexOf("\n[", key + 1);
    const QByteArray section = registry.mid(key, nextKey < 0 ? -1 : nextKey - key);
    // The line breaks on both sides demand the complete line, so a longer name or value does not
    // pass.
    QVERIFY2(section.contains("\n\"Schriftart\"=\"Tahoma 42\"\n"), section.constData());
}

QUILLFERN_TEST_MAIN(TestWinePrefix)
#include "TestWinePrefix.moc"
