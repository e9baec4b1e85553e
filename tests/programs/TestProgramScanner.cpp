/*
 * Builds small Wine prefixes out of hand-made shortcuts and sized executables, then checks which
 * programs the scanner lists and how Windows paths map to host paths. init gives each test and
 * data row a fresh temporary folder with an empty drive_c, so no row sees another's files. The
 * tests fill it through shortcut() and program() and read it back through a single scanner call,
 * either the whole scan or one of its steps. The default locale is fixed as well, because the
 * order of the results depends on it.
 */
#include "support/Files.h"
#include "support/TestMain.h"

#include "programs/ProgramScanner.h"

#include <QTemporaryDir>

using TestSupport::makeLink;
using TestSupport::writeFile;

namespace {

// Writes the lowest byte first, so 0x4C at offset 0 becomes 4C 00 00 00. The four bytes must
// already exist, which is why callers size their arrays before filling them.
void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// A shortcut as Windows writes one for a program on a local drive: the 76-byte header, then link
// information with a volume id and the target as 8-bit local base path.
QByteArray shortcutBytes(const QString& target)
{
    // Starts out as zeros, so header fields that are not set below count as absent or zero.
    QByteArray header(76, '\0');
    put32(header, 0, 0x4C);
    // Where char is signed, 0xC0 does not fit and the braces would reject it as a narrowing
    // conversion, hence the cast.
    const char classId[16]
        = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, char(0xC0), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    // Replaces 16 bytes by 16, which keeps the header at 76 bytes and the later offsets valid.
    header.replace(4, 16, QByteArray(classId, 16));
    put32(header, 20, 0x02); // has link information
    put32(header, 60, 1); // show normal

    // 16 bytes of fixed fields and one zero byte, which is the empty label that offset 16 points
    // to.
    QByteArray volumeId(17, '\0');
    put32(volumeId, 0, 17);
    put32(volumeId, 4, 3); // fixed drive
    put32(volumeId, 12, 16); // empty label
    // The format's 8-bit path limits targets to Latin-1; other characters would turn into question
    // marks.
    const QByteArray base = target.toLatin1();
    const quint32 headerLength = 0x1C;
    QByteArray info(int(headerLength), '\0');
    put32(info, 4, headerLength);
    put32(info, 8, 1); // volume id and local base path
    put32(info, 12, headerLength);
    // The volume id follows the 28 fixed bytes and is 17 long, so the base path starts at 45.
    put32(info, 16, headerLength + quint32(volumeId.size()));
    // Points behind the base path and its terminator. For C:\A\alpha.exe with 14 characters that
    // is 45 + 14 + 1 = 60.
    put32(info, 24, headerLength + quint32(volumeId.size() + base.size() + 1));
    // The first zero byte ends the base path, the second is an empty path suffix, which the offset
    // above refers to.
    info += volumeId + base + '\0' + '\0';
    // The total length comes last because it is known only now: 61 bytes in the example, from 28 +
    // 17 + 14 + 2.
    put32(info, 0, quint32(info.size()));
    // Four zero bytes close the list of extra data blocks, which is empty here.
    return header + info + QByteArray(4, '\0');
}

// Keeps the order of the list, so comparing the names checks the sorting too.
QStringList names(const QList<WindowsProgram>& programs)
{
    QStringList result;
    for (const WindowsProgram& program : programs)
        result.append(program.name);
    return result;
}

QStringList paths(const QList<WindowsProgram>& programs)
{
    QStringList result;
    for (const WindowsProgram& program : programs)
        result.append(program.windowsPath);
    return result;
}

// Program files below Program Files and their sizes.
using Sizes = QMap<QString, qint64>;

WindowsProgram record(const QString& name, const QString& path)
{
    return WindowsProgram::make(name, path, true);
}

} // namespace

class TestProgramScanner : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void startMenuShortcuts_data();
    void startMenuShortcuts();
    void everyUsersStartMenuIsWalked();
    void aUsersShortcutNamesATargetSharedWithTheCommonMenu();
    void aShortcutWinsOverItsProgramFolder();
    void programFolders_data();
    void programFolders();
    void theCopyOutsideX86Wins();
    void recordsAreNewDiscoveredPrograms();
    void resultsAreSortedByNameInTheUsersLocale();
    void aPrefixWithoutDriveCFindsNothing();
    void fileURL_data();
    void fileURL();

private:
    // The prefix lies one level below m_dir, which leaves room beside it for folders that drive
    // links can point to outside the prefix.
    QString prefix() const { return m_dir->path() + QStringLiteral("/Programs"); }
    QString driveC() const { return prefix() + QStringLiteral("/drive_c"); }
    QString commonMenu() const
    {
        return driveC() + QStringLiteral("/ProgramData/Microsoft/Windows/Start Menu/Programs");
    }
    QString userMenu(const QString& user) const
    {
        return driveC() + QStringLiteral("/users/") + user
            + QStringLiteral("/AppData/Roaming/Microsoft/Windows/Start Menu/Programs");
    }
    void shortcut(const QString& path, const QString& target) const { writeFile(path, shortcutBytes(target)); }
    // A program file of the given size below drive_c (sparse, so large sizes cost nothing).
    void program(const QString& relative, qint64 size = 1) const
    {
        const QString path = driveC() + QLatin1Char('/') + relative;
        writeFile(path, QByteArray());
        QFile file(path);
        // A failed check returns from this helper alone; the calling test goes on, already marked
        // as failed.
        QVERIFY(file.resize(size));
    }

    // Held by pointer so that init can replace it, which deletes the previous folder with all its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProgramScanner::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QDir().mkpath(driveC());
    // Without a fixed locale the expected sort order would depend on the machine running the test.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestProgramScanner::startMenuShortcuts_data()
{
    QTest::addColumn<QString>("file"); // below the common Start menu
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("found");

    // The rows that vary the shortcut's name share this target, so a rejection there is due to the
    // name alone.
    const QString target = QStringLiteral("C:\\Program Files\\Foo\\foo.exe");
    QTest::newRow("a plain shortcut") << QStringLiteral("Foo.lnk") << target << true;
    QTest::newRow("a shortcut deep in hidden folders") << QStringLiteral(".Studio/Sub/Foo.lnk") << target << true;
    QTest::newRow("the extension in capitals") << QStringLiteral("Foo.LNK") << target << true;
    QTest::newRow("Uninstall Foo") << QStringLiteral("Uninstall Foo.lnk") << target << false;
    QTest::newRow("Foo Setup") << QStringLiteral("Foo Setup.lnk") << target << false;
    QTest::newRow("Foo Updater") << QStringLiteral("Foo Updater.lnk") << target << false;
    // The match is not limited to whole words: a title that merely begins with "Crash" is dropped
    // as well.
    QTest::newRow("Crashlands") << QStringLiteral("Crashlands.lnk") << target << false;
    QTest::newRow("Read Me") << QStringLiteral("Foo Readme.lnk") << target << false;
    QTest::newRow("Steam") << QStringLiteral("Steam.lnk") << target << false;
    QTest::newRow("Internet Explorer") << QStringLiteral("Internet Explorer.lnk") << target << false;
    // Here the name is harmless and the target decides. A folder on the way to the executable
    // counts, not just the file name.
    QTest::newRow("a target inside a Setup folder")
        << QStringLiteral("Foo.lnk") << QStringLiteral("C:\\Program Files\\Foo\\Setup\\foo.exe") << false;
    QTest::newRow("a target named like a crash reporter")
        << QStringLiteral("Foo.lnk") << QStringLiteral("C:\\Program Files\\Foo\\CrashSender.exe") << false;
    QTest::newRow("a shortcut to a document")
        << QStringLiteral("Handbuch.lnk") << QStringLiteral("C:\\Program Files\\Foo\\Handbuch.pdf") << false;
    // The file holds the same valid shortcut bytes as the others, so its extension alone keeps it
    // out.
    QTest::newRow("a file that is no shortcut") << QStringLiteral("Foo.url") << target << false;
}

void TestProgramScanner::startMenuShortcuts()
{
    QFETCH(QString, file);
    QFETCH(QString, target);
    QFETCH(bool, found);

    shortcut(commonMenu() + QLatin1Char('/') + file, target);
    // Calls the Start menu step alone, so folder search and merging of duplicates cannot influence
    // the result. The target does not exist on disk, and the shortcut is listed nevertheless.
    const QList<WindowsProgram> programs = ProgramScanner::fromStartMenu(prefix());
    if (!found) {
        QCOMPARE(programs.size(), 0);
        return;
    }
    QCOMPARE(programs.size(), 1);
    // For ".Studio/Sub/Foo.lnk" the expected name is "Foo"; the folders do not enter into it.
    QCOMPARE(programs[0].name, QFileInfo(file).completeBaseName());
    QCOMPARE(programs[0].windowsPath, target);
}

void TestProgramScanner::everyUsersStartMenuIsWalked()
{
    shortcut(userMenu(QStringLiteral("alice")) + QStringLiteral("/Alpha.lnk"), QStringLiteral("C:\\A\\alpha.exe"));
    shortcut(userMenu(QStringLiteral("Public")) + QStringLiteral("/Beta.lnk"), QStringLiteral("C:\\B\\beta.exe"));
    // A plain file among the user folders must be skipped without disturbing the walk.
    writeFile(driveC() + QStringLiteral("/users/desktop.ini"), "not a user");
    // This shortcut is valid but lies on the desktop, outside the Start menu, so Gamma must not
    // appear.
    shortcut(driveC() + QStringLiteral("/users/alice/Desktop/Gamma.lnk"), QStringLiteral("C:\\G\\gamma.exe"));

    QStringList found = names(ProgramScanner::fromStartMenu(prefix()));
    // Sorted here because this test makes no demand on the order in which the menus are walked.
    found.sort();
    QCOMPARE(found, QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta")}));
}

// The two targets differ only in letter case and therefore count as one program. The user's entry
// wins with both its name and its spelling of the path, although the common menu holds the same
// program.
void TestProgramScanner::aUsersShortcutNamesATargetSharedWithTheCommonMenu()
{
    shortcut(commonMenu() + QStringLiteral("/Foo für alle.lnk"), QStringLiteral("C:\\Program Files\\Foo\\foo.exe"));
    shortcut(userMenu(QStringLiteral("alice")) + QStringLiteral("/Mein Foo.lnk"),
        QStringLiteral("C:\\PROGRAM FILES\\Foo\\foo.exe"));

    const QList<WindowsProgram> programs = ProgramScanner::scan(prefix());
    QCOMPARE(names(programs), QStringList {QStringLiteral("Mein Foo")});
    QCOMPARE(programs[0].windowsPath, QStringLiteral("C:\\PROGRAM FILES\\Foo\\foo.exe"));
}

// The folder search would call this program "Foo" after its folder. Since the shortcut leads to
// the same executable, one record remains, under the shortcut's name.
void TestProgramScanner::aShortcutWinsOverItsProgramFolder()
{
    program(QStringLiteral("Program Files/Foo/foo.exe"), 1000);
    shortcut(commonMenu() + QStringLiteral("/Foo Deluxe.lnk"), QStringLiteral("C:\\Program Files\\Foo\\foo.exe"));

    const QList<WindowsProgram> programs = ProgramScanner::scan(prefix());
    QCOMPARE(names(programs), QStringList {QStringLiteral("Foo Deluxe")});
    QCOMPARE(paths(programs), QStringList {QStringLiteral("C:\\Program Files\\Foo\\foo.exe")});
}

void TestProgramScanner::programFolders_data()
{
    QTest::addColumn<Sizes>("files"); // below Program Files, with their sizes
    // Name and path are joined into one string so that a failing comparison shows both.
    QTest::addColumn<QStringList>("expected"); // "<name>|<Windows path>"

    constexpr qint64 mb = 1024 * 1024;
    const QString pf = QStringLiteral("C:\\Program Files\\");
    QTest::newRow("system, Wine and Steam folders give nothing") << Sizes {
        {QStringLiteral("Common Files/System/app.exe"), 10},
        {QStringLiteral("Microsoft/app.exe"), 10},
        {QStringLiteral("Windows NT/Accessories/wordpad.exe"), 10},
        {QStringLiteral("Internet Explorer/iexplore.exe"), 10},
        {QStringLiteral("Steam/steam.exe"), 10},
        {QStringLiteral("MONO/mono.exe"), 10},
    } << QStringList();
    // The name match comes before size: foo.exe with 1 MB wins against 50 MB.
    QTest::newRow("the executable named like its folder beats a larger one")
        << Sizes {{QStringLiteral("Foo/foo.exe"), 1 * mb}, {QStringLiteral("Foo/FooEditor.exe"), 50 * mb}}
        << QStringList {QStringLiteral("Foo|") + pf + QStringLiteral("Foo\\foo.exe")};
    // Among the executables, 20 MB beats 10 MB whatever the case of the extension. The 90 MB
    // library is no executable and does not compete.
    QTest::newRow("otherwise the largest executable")
        << Sizes {{QStringLiteral("Bar/a.exe"), 10 * mb}, {QStringLiteral("Bar/b.EXE"), 20 * mb},
               {QStringLiteral("Bar/c.dll"), 90 * mb}}
        << QStringList {QStringLiteral("Bar|") + pf + QStringLiteral("Bar\\b.EXE")};
    // The uninstaller is discarded before sizes are compared, leaving the top level without a
    // candidate. The search then goes one folder deeper, where a single byte is enough.
    QTest::newRow("helpers are passed over for a subfolder")
        << Sizes {{QStringLiteral("Baz/unins000.exe"), 5 * mb}, {QStringLiteral("Baz/bin/baz64.exe"), 1}}
        << QStringList {QStringLiteral("Baz|") + pf + QStringLiteral("Baz\\bin\\baz64.exe")};
    QTest::newRow("two levels only: bin/x64 is never searched")
        << Sizes {{QStringLiteral("Qux/bin/x64/qux.exe"), 1 * mb}} << QStringList();
    // Choosing by size needs a file larger than zero, so a folder with nothing but empty files has
    // no winner.
    QTest::newRow("empty executables give nothing")
        << Sizes {{QStringLiteral("Leer/a.exe"), 0}, {QStringLiteral("Leer/b.exe"), 0}} << QStringList();
    // The name match ignores both size and letter case, so TOOL.exe is taken for the folder Tool
    // even at 0 bytes.
    QTest::newRow("an empty executable named like its folder still counts")
        << Sizes {{QStringLiteral("Tool/TOOL.exe"), 0}, {QStringLiteral("Tool/other.exe"), 0}}
        << QStringList {QStringLiteral("Tool|") + pf + QStringLiteral("Tool\\TOOL.exe")};
    // Odd/odd.exe has the name that would win at once, but it is a directory. It is treated as a
    // subfolder, and the file inside it is found on the second level.
    QTest::newRow("a folder named like a program is searched, not taken")
        << Sizes {{QStringLiteral("Odd/odd.exe/inner.exe"), 1}}
        << QStringList {QStringLiteral("Odd|") + pf + QStringLiteral("Odd\\odd.exe\\inner.exe")};
    // The exclusions for folders directly in Program Files apply one level down too.
    QTest::newRow("excluded subfolders are not searched")
        << Sizes {{QStringLiteral("Suite/Microsoft/tool.exe"), 1}, {QStringLiteral("Suite/Common Files/tool.exe"), 1}}
        << QStringList();
    // Excluded names drop out before sizes count, so 1 byte wins against 9 MB.
    QTest::newRow("executables named like system components are passed over")
        << Sizes {{QStringLiteral("Paket/steam.exe"), 9 * mb}, {QStringLiteral("Paket/spiel.exe"), 1}}
        << QStringList {QStringLiteral("Paket|") + pf + QStringLiteral("Paket\\spiel.exe")};
    QTest::newRow("a loose file in Program Files is no program")
        << Sizes {{QStringLiteral("lose.exe"), 1}} << QStringList();
}

// The full scan runs without shortcuts in the prefix, so the results come from the folder search.
void TestProgramScanner::programFolders()
{
    QFETCH(Sizes, files);
    QFETCH(QStringList, expected);

    for (auto file = files.cbegin(); file != files.cend(); ++file)
        program(QStringLiteral("Program Files/") + file.key(), file.value());

    QStringList found;
    for (const WindowsProgram& program : ProgramScanner::scan(prefix()))
        found.append(program.name + QLatin1Char('|') + program.windowsPath);
    QCOMPARE(found, expected);
}

void TestProgramScanner::theCopyOutsideX86Wins()
{
    program(QStringLiteral("Program Files/Foo/foo.exe"));
    program(QStringLiteral("Program Files (x86)/Foo/foo.exe"));
    QCOMPARE(paths(ProgramScanner::scan(prefix())), QStringList {QStringLiteral("C:\\Program Files\\Foo\\foo.exe")});

    // Whatever the order the copies come in.
    const WindowsProgram x86 = record(QStringLiteral("Foo"), QStringLiteral("C:\\Program Files (x86)\\Foo\\foo.exe"));
    const WindowsProgram native = record(QStringLiteral("foo"), QStringLiteral("D:\\Spiele\\Foo\\FOO.exe"));
    const WindowsProgram other = record(QStringLiteral("Foo"), QStringLiteral("C:\\Program Files\\Foo\\bar.exe"));
    // The survivor stands first even when the (x86) copy came first, so both input orders give the
    // same list.
    QCOMPARE(paths(ProgramScanner::collapseDuplicates({x86, native, other})),
        QStringList({native.windowsPath, other.windowsPath}));
    QCOMPARE(paths(ProgramScanner::collapseDuplicates({native, x86, other})),
        QStringList({native.windowsPath, other.windowsPath}));
    // Two copies outside (x86): the first stays.
    const WindowsProgram second = record(QStringLiteral("Foo"), QStringLiteral("E:\\foo.exe"));
    QCOMPARE(paths(ProgramScanner::collapseDuplicates({native, second})), QStringList {native.windowsPath});
}

void TestProgramScanner::recordsAreNewDiscoveredPrograms()
{
    program(QStringLiteral("Program Files/Foo/foo.exe"));
    // No drive D exists in this prefix, yet the record is expected: the scan does not require a
    // shortcut's target to be present.
    shortcut(commonMenu() + QStringLiteral("/Bar.lnk"), QStringLiteral("D:\\Bar\\bar.exe"));
    // Taken before the scan, so it is a lower bound for the time each record says it was added.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QList<WindowsProgram> programs = ProgramScanner::scan(prefix());
    QCOMPARE(programs.size(), 2);
    for (const WindowsProgram& program : programs) {
        QVERIFY(!program.id.isNull());
        QCOMPARE(program.arguments, QString());
        QCOMPARE(program.workingDirectory, std::nullopt);
        QVERIFY(program.discovered);
        QVERIFY(!program.hidden);
        QVERIFY(program.addedAt >= before);
        QCOMPARE(program.lastUsedAt, std::nullopt);
    }
    QVERIFY(programs[0].id != programs[1].id);
}

// Plain code point order would give Apfel, Ofen, banane, zeta, Äpfel, Öl. The expected list sets
// umlauts beside their base letters and ignores case.
void TestProgramScanner::resultsAreSortedByNameInTheUsersLocale()
{
    for (const QString& name : {QStringLiteral("zeta"), QStringLiteral("Öl"), QStringLiteral("Äpfel"),
             QStringLiteral("banane"), QStringLiteral("Apfel"), QStringLiteral("Ofen")})
        program(QStringLiteral("Program Files/") + name + QStringLiteral("/") + name + QStringLiteral(".exe"));
    QCOMPARE(names(ProgramScanner::scan(prefix())),
        QStringList({QStringLiteral("Apfel"), QStringLiteral("Äpfel"), QStringLiteral("banane"), QStringLiteral("Ofen"),
            QStringLiteral("Öl"), QStringLiteral("zeta")}));
}

void TestProgramScanner::aPrefixWithoutDriveCFindsNothing()
{
    QCOMPARE(ProgramScanner::scan(m_dir->path() + QStringLiteral("/missing")).size(), 0);
    // Removes what init created and leaves a prefix that has a registry file but no drive to
    // search.
    QDir(driveC()).removeRecursively();
    writeFile(prefix() + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    QCOMPARE(ProgramScanner::scan(prefix()).size(), 0);
}

void TestProgramScanner::fileURL_data()
{
    // {prefix} and {volume} stand for the test's folders.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("drive C maps to drive_c")
        << QStringLiteral("C:\\Games\\x.exe") << QStringLiteral("{prefix}/drive_c/Games/x.exe");
    QTest::newRow("a lower-case drive with forward slashes")
        << QStringLiteral("c:/Games/x.exe") << QStringLiteral("{prefix}/drive_c/Games/x.exe");
    // The test links c: to the host's root, so following it would give /x.exe instead.
    QTest::newRow("drive C does not follow the prefix's c: link")
        << QStringLiteral("C:\\x.exe") << QStringLiteral("{prefix}/drive_c/x.exe");
    // The d: link leads to mnt/Data, and mnt is itself a link to Volumes, so two links have to be
    // resolved.
    QTest::newRow("drive D through its link, links resolved")
        << QStringLiteral("D:\\Spiele\\x.exe") << QStringLiteral("{volume}/Spiele/x.exe");
    // Games/x.exe exists on disk, and its spelling replaces the one in the Windows path.
    QTest::newRow("letter case as Wine reads it")
        << QStringLiteral("C:\\GAMES\\X.EXE") << QStringLiteral("{prefix}/drive_c/Games/x.exe");
    // GAMES is found as Games, but Neu does not exist. From there on nothing is looked up, so
    // X.exe keeps its capital although a folder above holds x.exe.
    QTest::newRow("from the first missing piece on, the path is kept as written")
        << QStringLiteral("C:\\GAMES\\Neu\\X.exe") << QStringLiteral("{prefix}/drive_c/Games/Neu/X.exe");
    QTest::newRow("letter case through a drive link")
        << QStringLiteral("d:\\SPIELE\\x.exe") << QStringLiteral("{volume}/Spiele/x.exe");
    // The test creates no z: link, so this covers the fallback, not a lookup.
    QTest::newRow("Z without a link is the host's root")
        << QStringLiteral("Z:\\home\\a\\x.exe") << QStringLiteral("/home/a/x.exe");
    QTest::newRow("a missing drive stays where its link would be")
        << QStringLiteral("E:\\x.exe") << QStringLiteral("{prefix}/dosdevices/e:/x.exe");
    QTest::newRow("a drive's root") << QStringLiteral("C:\\") << QStringLiteral("{prefix}/drive_c");
    // The first ".." cancels Games. The other two find nothing left to remove and are dropped, so
    // the path stays inside drive_c.
    QTest::newRow("'..' stops at the drive's root")
        << QStringLiteral("C:\\Games\\..\\..\\..\\etc\\passwd") << QStringLiteral("{prefix}/drive_c/etc/passwd");
    QTest::newRow("doubled separators count once")
        << QStringLiteral("C:\\\\Games\\.\\x.exe") << QStringLiteral("{prefix}/drive_c/Games/x.exe");
    QTest::newRow("a host path stays as it is") << QStringLiteral("/home/a/x.exe") << QStringLiteral("/home/a/x.exe");
    // Without a separator after the colon the text is returned unchanged.
    QTest::newRow("a bare drive is no drive path") << QStringLiteral("C:") << QStringLiteral("C:");
    QTest::newRow("a non-letter drive is no drive path") << QStringLiteral("1:\\x.exe") << QStringLiteral("1:\\x.exe");
}

void TestProgramScanner::fileURL()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);

    // The volume is reached through a link of its own, which the result resolves too.
    const QString volume = m_dir->path() + QStringLiteral("/Volumes/Data");
    // Only the folder is created, not x.exe, so the last piece of the drive D rows is kept as
    // written.
    QDir().mkpath(volume + QStringLiteral("/Spiele"));
    // makeLink takes the existing target first and the new link second.
    makeLink(m_dir->path() + QStringLiteral("/Volumes"), m_dir->path() + QStringLiteral("/mnt"));
    makeLink(m_dir->path() + QStringLiteral("/mnt/Data"), prefix() + QStringLiteral("/dosdevices/d:"));
    makeLink(QStringLiteral("/"), prefix() + QStringLiteral("/dosdevices/c:"));
    writeFile(driveC() + QStringLiteral("/Games/x.exe"), "MZ");

    expected.replace(QStringLiteral("{prefix}"), prefix());
    // The volume's path is made canonical because results through a drive link are fully resolved,
    // including links above the temporary folder. The prefix is inserted as it is, since drive C
    // paths are built on it directly.
    expected.replace(QStringLiteral("{volume}"), QFileInfo(volume).canonicalFilePath());
    QCOMPARE(ProgramScanner::fileURL(path, prefix()), expected);
}

QUILLFERN_TEST_MAIN(TestProgramScanner)
#include "TestProgramScanner.moc"
