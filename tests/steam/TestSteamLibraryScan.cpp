/*
 * Checks how Steam's manifests and folder lists on disk become the app's list of games, with
 * libraries written as small files below two data roots. Path helpers build the prefix layout,
 * installGame fills it, and scan runs the search whose list the tests compare, order included.
 * Expected folders pass through real, because the scan reports paths with links resolved. Later
 * tests run the same scan through BottleManager and with a ScanMemory, whose counters show how
 * much work a repeated scan does. Those tests first set the tree's times back with ageTree, since
 * freshly written files are read again.
 */
#include "steam/SteamLibraryScan.h"

#include "doctor/FixJournal.h"
#include "platform/Paths.h"
#include "prefix/BottleManager.h"
#include "steam/SteamApp.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>

using TestSupport::makeLink;
using TestSupport::writeFile;

namespace {

// Steam's folder below a prefix, with the leading slash, so it is appended directly to what
// prefix() returns. manifestValue aside, a test that spells this path differently would write
// where the scan does not look.
const QString steamInPrefix = QStringLiteral("/drive_c/Program Files (x86)/Steam");

QString dataRoot()
{
    // Dereferenced without a check, so a data root must be set by the time a test calls this; the
    // value is fetched anew on each call and not kept across the resets in init.
    return *Paths::dataRoot();
}

QString legacyRoot()
{
    // The second root that SteamApp::dataRoots() covers; its libraries come after those of the
    // first, which decides who wins a duplicate id.
    return *Paths::legacyDataRoot();
}

QString prefix(const QString& root, const QString& name)
{
    // Only puts the path together and creates nothing, so tests can also name prefixes that must
    // not exist yet.
    return root + "/Bottles/" + name;
}

QString steamApps(const QString& root, const QString& prefixName)
{
    // For the prefix "Beta" this gives root/Bottles/Beta/drive_c/Program Files
    // (x86)/Steam/steamapps, the folder that holds the manifests and, below common, the games.
    return prefix(root, prefixName) + steamInPrefix + "/steamapps";
}

// A manifest as the Steam client writes it; an empty name or install folder is left out.
QByteArray manifestText(const QString& appID, const QString& name, const QString& installDir)
{
    // The app id is written even when it is empty, which gives the line "appid" "" for the row
    // without an id. Nothing is escaped: a backslash or quote in an argument lands in the text as
    // it is.
    QByteArray text = "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appID.toUtf8() + "\"\n\t\"Universe\"\t\t\"1\"\n";
    if (!name.isEmpty())
        text += "\t\"name\"\t\t\"" + name.toUtf8() + "\"\n";
    text += "\t\"StateFlags\"\t\t\"4\"\n";
    if (!installDir.isEmpty())
        text += "\t\"installdir\"\t\t\"" + installDir.toUtf8() + "\"\n";
    // Keys after the ones the scan needs, and a nested block, keep the text from ending right
    // behind the install folder.
    text += "\t\"SizeOnDisk\"\t\t\"1024\"\n\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t\"german\"\n\t}\n}\n";
    return text;
}

// An installed game: its manifest in `library` and its folder with one executable.
void installGame(const QString& library, const QString& appID, const QString& name, const QString& installDir)
{
    // The id stands both in the file's name and in its text. The scan lists a game when manifest,
    // folder and executable are all there, so tests that want a gap write the parts themselves.
    writeFile(library + "/appmanifest_" + appID + ".acf", manifestText(appID, name, installDir));
    // The executable carries the folder's name: "Beta" becomes common/Beta/Beta.exe, the path the
    // repeated-scan test later deletes.
    writeFile(library + "/common/" + installDir + "/" + installDir + ".exe", "MZ game");
}

// The library scan with the real executable rule, over both data roots.
QList<SteamGame> scan()
{
    // No ScanMemory is passed, so nothing carries over from one call to the next and a test may
    // change the disk between two calls.
    return SteamLibraryScan::scan(SteamApp::dataRoots(), &BottleManager::mainExecutable);
}

QStringList appIDs(const QList<SteamGame>& games)
{
    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // selection.
    QStringList ids;
    for (const SteamGame& game : games)
        ids.append(game.appID);
    return ids;
}

QString real(const QString& path)
{
    // Resolves links as the scan does. canonicalFilePath gives an empty string for a path that
    // does not exist, so call this after the folder has been made.
    return QFileInfo(path).canonicalFilePath();
}

// Sets the modification time of everything below `root` (and of `root`) to an hour ago, as a
// library looks that nobody touched since the last refresh.
void ageTree(const QString& root)
{
    // The iterator yields only what lies below the root, so the root is put in by hand.
    QStringList paths {root};
    // Hidden and System also bring in dot files and links whose target is gone. Without
    // FollowSymlinks the iterator does not descend through a link, so nothing outside the tree is
    // aged by way of one.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    // utimensat takes the access time first and the modification time second; both become the
    // current time less 3600 seconds.
    timespec times[2] {};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    // AT_SYMLINK_NOFOLLOW stamps a link itself instead of its target. A failed check leaves this
    // helper and marks the test failed, but the calling test runs on.
    for (const QString& path : paths)
        QVERIFY2(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0,
            qPrintable(path));
}

// Writes over a file in place (no new inode, its folder unchanged), as an editor or Steam's own
// update of a manifest can.
void rewriteInPlace(const QString& path, const QByteArray& bytes)
{
    // Truncating the existing file leaves its folder's modification time alone. Replacing it by a
    // rename would touch the folder too, and the rows that expect no new listing would then count
    // one.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    // The file object flushes and closes when the function returns, so the new bytes are on disk
    // before the next scan.
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// The game list is the identity of every per-game store and what the Play button starts: a game
// listed twice, under a path outside its library, or missing because a folder was read wrongly,
// is what the user sees.
class TestSteamLibraryScan : public QObject
{
    Q_OBJECT

private slots:
    void init();

    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row
    // added there.
    void manifestValue_data();
    void manifestValue();
    void libraryPaths();
    void hostPath_data();
    void hostPath();

    void manifests_data();
    void manifests();
    void aSkippedFolderDoesNotHoldItsIdBack();
    void duplicatesAcrossPrefixesAndRoots();
    void aLinkedLibraryIsScannedOnceUnderItsRealPath();
    void furtherLibraryFolders();
    void gamesAreSortedByName();
    void noPrefixesGiveNoGames();

    void refreshLinksScansAndPublishes();

    void aRepeatedScanReadsOnlyWhatChanged_data();
    void aRepeatedScanReadsOnlyWhatChanged();
    void aLargeLibraryIsTakenInScanOrder();
};

void TestSteamLibraryScan::init()
{
    // Qt Test calls init before every test function and before every data row, so no row finds the
    // folders or links that another one made.
    TestSupport::PrivateHome::reset();
}

void TestSteamLibraryScan::manifestValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // One text from the helper serves the three plain lookups, so the key is found at the start,
    // in the middle and near the end of the same manifest.
    const QString manifest = QString::fromUtf8(manifestText("570", "Dota 2", "dota 2 beta"));
    QTest::newRow("the app id") << manifest << "appid"
                                << "570";
    QTest::newRow("the name") << manifest << "name"
                              << "Dota 2";
    QTest::newRow("the install folder") << manifest << "installdir"
                                        << "dota 2 beta";
    // The search runs over the plain text and does not follow the braces, so of two equal keys the
    // one standing first decides.
    QTest::newRow("the first occurrence of the key wins") << "\"name\" \"First\" \"name\" \"Second\""
                                                          << "name"
                                                          << "First";
    QTest::newRow("a key in other letter case is not the key") << "\"Name\" \"X\""
                                                               << "name"
                                                               << "";
    QTest::newRow("a missing key") << "\"appid\" \"1\""
                                   << "name"
                                   << "";
    QTest::newRow("no quote after the key") << "\"name\""
                                            << "name"
                                            << "";
    // The value needs both its quotes; text cut off in the middle gives nothing rather than
    // "unfinished".
    QTest::newRow("only one quote after the key") << "\"name\" \"unfinished"
                                                  << "name"
                                                  << "";
    // The text reads "a\"b": the value ends at the quote behind the backslash, so the result is
    // the two characters a and \.
    QTest::newRow("a backslash does not escape the quote") << "\"name\" \"a\\\"b\""
                                                           << "name"
                                                           << "a\\";
    QTest::newRow("the value may span lines") << "\"name\"\n\"two\nlines\""
                                              << "name"
                                              << "two\nlines";
    // Between key and value anything but a quote is passed over, so the word junk does not become
    // part of the value.
    QTest::newRow("whatever follows the key is skipped up to the next quote") << "\"installdir\" junk \"Game\""
                                                                              << "installdir"
                                                                              << "Game";
}

void TestSteamLibraryScan::manifestValue()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // A missing key and an unfinished value both come back as an empty string, so a caller cannot
    // tell them from a value that is really empty.
    QCOMPARE(SteamLibraryScan::manifestValue(text, key), value);
}

void TestSteamLibraryScan::libraryPaths()
{
    // Lines break at every line-break character. A "path" line counts once it has four pieces
    // between its quotes, closed or not; "Path", a "path" without a value and a "path" in the
    // value's place do not.
    const QString vdf
        = "\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n"
          "\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\r\n"
          "\t\t\"label\"\t\t\"\"\r\n\t\t\"apps\"\r\n\t\t{\r\n\t\t\t\"228980\"\t\t\"1\"\r\n\t\t}\r\n\t}\r\n"
          "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\Games\\\\Lib\"\n\t}\n"
          "\"path\"\u2028\"path\" \"Z:\\\\srv\\\\steam\"\u2029\"path\" \"unfinished\n"
          "\"Path\" \"E:\\\\not this\"\v\"path\"\"\"\f\"contentid\" \"path\" \"F:\\\\x\"";
    // Doubled backslashes in the text come back single. "unfinished" has its four pieces without a
    // closing quote. The last, empty entry comes from "path""", whose fourth piece is empty. The
    // lone "path" before the line separator has three pieces and drops out, and the "contentid"
    // line fails because its key is another one.
    QCOMPARE(SteamLibraryScan::libraryPaths(vdf),
        (QStringList {"C:\\Program Files (x86)\\Steam", "D:\\Games\\Lib", "Z:\\srv\\steam", "unfinished", ""}));
}

void TestSteamLibraryScan::hostPath_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("host"); // relative to the prefix unless it begins with "/"; "-" for none

    // The drive part is cut off at the colon, the backslashes turn into slashes, and the rest is
    // put below the prefix's drive_c.
    QTest::newRow("drive C lies in drive_c") << "C:\\Games\\Lib"
                                             << "drive_c/Games/Lib";
    QTest::newRow("the drive letter in any case") << "c:\\Games"
                                                  << "drive_c/Games";
    QTest::newRow("drive C alone") << "C:"
                                   << "drive_c";
    QTest::newRow("slashes at both ends go") << "C:\\\\Games\\"
                                             << "drive_c/Games";
    QTest::newRow("forward slashes are kept as separators") << "C:/Games/Lib/"
                                                            << "drive_c/Games/Lib";
    QTest::newRow("drive Z is the host's root") << "Z:\\srv\\steam"
                                                << "/srv/steam";
    // Trimming leaves nothing behind the colon, and the result must still be the root rather than
    // an empty path.
    QTest::newRow("drive Z alone") << "Z:\\"
                                   << "/";
    // The answer keeps the link in the path and does not name its target; resolving it is left to
    // later steps.
    QTest::newRow("a mapped drive goes through dosdevices") << "D:\\Games\\Lib"
                                                            << "dosdevices/d:/Games/Lib";
    // The link for e: exists in this test but leads nowhere, so a mapping counts by its target and
    // not by the link's mere presence.
    QTest::newRow("an unmapped drive is nothing") << "E:\\Games"
                                                  << "-";
    QTest::newRow("no colon is nothing") << "Games\\Lib"
                                         << "-";
    QTest::newRow("nothing before the colon is nothing") << ":\\Games"
                                                         << "-";
    // Of "Data" the D counts, in lower case, which leads to the mapped drive d: of this test.
    QTest::newRow("the first character of a longer drive part") << "Data:\\x"
                                                                << "dosdevices/d:/x";
}

void TestSteamLibraryScan::hostPath()
{
    QFETCH(QString, windows);
    QFETCH(QString, host);

    const QString p = prefix(dataRoot(), "SteamGames");
    // The drive's target must exist for the mapping to count. Games/Lib below it is never made,
    // and the rows still expect it in the result: the mapping does not check the path behind the
    // drive.
    QVERIFY(QDir().mkpath(dataRoot() + "/DriveD"));
    makeLink(dataRoot() + "/DriveD", p + "/dosdevices/d:");
    makeLink(dataRoot() + "/Gone", p + "/dosdevices/e:"); // a mapping whose target is gone

    const std::optional<QString> mapped = SteamLibraryScan::hostPath(windows, p);
    // "-" stands for no result, a leading slash for a path on the host taken as it is, and the
    // rest is completed with the prefix, as "drive_c" is to p/drive_c.
    if (host == "-")
        QCOMPARE(mapped, std::nullopt);
    else
        QCOMPARE(mapped, host.startsWith('/') ? host : p + "/" + host);
}

void TestSteamLibraryScan::manifests_data()
{
    QTest::addColumn<QString>("file"); // manifest file name in the play prefix's steamapps
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("folder"); // made in common/ with Game.exe; empty for none
    // The three strings are the app id, the name shown and the folder below common; an empty list
    // means that the scan must come back with no game.
    QTest::addColumn<QStringList>("expected"); // appID, name, folder; empty when skipped

    QTest::newRow("a game is listed") << "appmanifest_10.acf" << manifestText("10", "Counter-Strike", "Half-Life")
                                      << "Half-Life" << QStringList {"10", "Counter-Strike", "Half-Life"};
    // The name line is missing from this manifest, so "Nameless" in the result can only come from
    // the install folder.
    QTest::newRow("no name: the install folder names it") << "appmanifest_20.acf" << manifestText("20", "", "Nameless")
                                                          << "Nameless" << QStringList {"20", "Nameless", "Nameless"};
    QTest::newRow("a name with umlauts is read as UTF-8")
        << "appmanifest_21.acf" << manifestText("21", "Schöne Grüße", "Gruss") << "Gruss"
        << QStringList {"21", "Schöne Grüße", "Gruss"};
    // Folder and executable are there for these ids too, so the id alone is the reason for leaving
    // them out.
    for (const char* id : {"228980", "1070560", "1391110", "1826330"})
        QTest::addRow("Steam's own tool %s is skipped", id)
            << QString("appmanifest_%1.acf").arg(id) << manifestText(id, "Steamworks", "Tool") << "Tool"
            << QStringList {};
    // Suffix and prefix of the file name are matched with their letter case, even though the game
    // itself is complete.
    QTest::newRow("an extension in capitals is not read")
        << "appmanifest_30.ACF" << manifestText("30", "Caps", "Caps") << "Caps" << QStringList {};
    QTest::newRow("a file not named appmanifest_ is not read")
        << "AppManifest_31.acf" << manifestText("31", "Caps", "Caps") << "Caps" << QStringList {};
    QTest::newRow("a missing common folder")
        << "appmanifest_40.acf" << manifestText("40", "Gone", "Gone") << "" << QStringList {};
    QTest::newRow("no app id") << "appmanifest_41.acf" << manifestText("", "X", "X") << "X" << QStringList {};
    QTest::newRow("no install folder") << "appmanifest_42.acf" << manifestText("42", "X", "") << "X" << QStringList {};
    QTest::newRow("an app id that is not digits")
        << "appmanifest_43.acf" << manifestText("43; rm -rf", "X", "X") << "X" << QStringList {};
    // The id is written in Arabic-Indic digits, which Qt's QChar::isDigit accepts; the check
    // therefore has to be for 0 to 9.
    QTest::newRow("an app id of digits other than ASCII")
        << "appmanifest_50.acf" << manifestText("١٢", "X", "X") << "X" << QStringList {};
    QTest::newRow("an install folder leading out of common")
        << "appmanifest_44.acf" << manifestText("44", "Out", "..") << "" << QStringList {};
    // common/X/Y/Game.exe really is made for this row, so the slash in the install folder is what
    // rules the game out.
    QTest::newRow("an install folder with a separator")
        << "appmanifest_45.acf" << manifestText("45", "Deep", "X/Y") << "X/Y" << QStringList {};
    QTest::newRow("an install folder with a Windows separator")
        << "appmanifest_46.acf" << manifestText("46", "Deep", "..\\..") << "" << QStringList {};
    QTest::newRow("an absolute install folder")
        << "appmanifest_47.acf" << manifestText("47", "Abs", "/tmp") << "" << QStringList {};
    // The manifest is whole up to the two bytes at its end. Bytes that do not decode make the scan
    // drop the entire file instead of using the part it could read.
    QTest::newRow("a manifest that is not UTF-8")
        << "appmanifest_48.acf" << QByteArray(manifestText("48", "X", "X")).append("\xff\xfe") << "X" << QStringList {};
    QTest::newRow("an empty manifest") << "appmanifest_49.acf" << QByteArray() << "X" << QStringList {};
}

void TestSteamLibraryScan::manifests()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(QString, folder);
    QFETCH(QStringList, expected);

    const QString library = steamApps(dataRoot(), "SteamGames");
    writeFile(library + "/" + file, text);
    if (!folder.isEmpty())
        writeFile(library + "/common/" + folder + "/Game.exe", "MZ");
    // The folders a manifest must never reach.
    writeFile(prefix(dataRoot(), "SteamGames") + steamInPrefix + "/Game.exe", "MZ");
    // Counted from common, ".." names this folder and "..\.." the Steam folder above it. Each
    // holds an executable, so its absence cannot be what keeps such a manifest out.
    writeFile(library + "/Game.exe", "MZ");

    const QList<SteamGame> games = scan();
    if (expected.isEmpty()) {
        // Compares the whole list, so a skipped manifest must not show up under another name or
        // folder either.
        QCOMPARE(games, QList<SteamGame> {});
    } else {
        const SteamGame game {expected[0], expected[1], real(library) + "/common/" + expected[2]};
        QCOMPARE(games, QList<SteamGame> {game});
    }
}

void TestSteamLibraryScan::aSkippedFolderDoesNotHoldItsIdBack()
{
    // Without a folder, and with a folder but no executable: both leave the id free for the copy in
    // a later prefix.
    writeFile(steamApps(dataRoot(), "SteamGames") + "/appmanifest_7.acf", manifestText("7", "Seven", "Seven"));
    // Alpha comes before Beta in scan order, so the incomplete copy is met first and has its
    // chance to claim the id.
    writeFile(steamApps(dataRoot(), "Alpha") + "/appmanifest_7.acf", manifestText("7", "Seven", "Seven"));
    writeFile(steamApps(dataRoot(), "Alpha") + "/common/Seven/readme.txt", "no game here");
    installGame(steamApps(dataRoot(), "Beta"), "7", "Seven", "Seven");

    const QList<SteamGame> games = scan();
    QCOMPARE(games.size(), 1);
    // An id is taken when its game is listed and not when its manifest is read; otherwise the list
    // would be empty here.
    QCOMPARE(games[0].installDir, real(steamApps(dataRoot(), "Beta")) + "/common/Seven");
}

void TestSteamLibraryScan::duplicatesAcrossPrefixesAndRoots()
{
    // The play prefix first, then the others by name (capitals first), then the legacy root.
    installGame(steamApps(dataRoot(), "alpha"), "1", "One", "One");
    installGame(steamApps(dataRoot(), "Zeta"), "1", "One", "One");
    installGame(steamApps(dataRoot(), "SteamGames"), "1", "One", "One");
    installGame(steamApps(dataRoot(), "alpha"), "2", "Two", "Two");
    installGame(steamApps(dataRoot(), "Zeta"), "2", "Two", "Two");
    installGame(steamApps(legacyRoot(), "Alpha"), "2", "Two", "Two");
    installGame(steamApps(legacyRoot(), "Alpha"), "3", "Three", "Three");
    // A prefix without a Steam folder, a Bottles entry that is a file, a steamapps that is a file.
    QVERIFY(QDir().mkpath(prefix(dataRoot(), "Programs") + "/drive_c"));
    writeFile(prefix(dataRoot(), "notes.txt"), "x");
    // A file stands where the steamapps folder should be; the entry is passed over and the
    // prefixes after it are still scanned.
    writeFile(steamApps(dataRoot(), "Broken"), "not a folder");

    // The play prefix leads whatever its name. The others follow by character code, where Z comes
    // before a, and the legacy root's library closes the list although "Alpha" would sort first by
    // name.
    QCOMPARE(SteamLibraryScan::libraryDirectories(SteamApp::dataRoots()),
        (QStringList {real(steamApps(dataRoot(), "SteamGames")), real(steamApps(dataRoot(), "Zeta")),
            real(steamApps(dataRoot(), "alpha")), real(steamApps(legacyRoot(), "Alpha"))}));

    const QList<SteamGame> games = scan();
    QCOMPARE(appIDs(games), (QStringList {"1", "3", "2"})); // One, Three, Two
    QCOMPARE(games[0].installDir, real(steamApps(dataRoot(), "SteamGames")) + "/common/One");
    // Id 2 is installed in alpha, Zeta and the legacy Alpha, but not in the play prefix. Zeta is
    // the first of the three in scan order, so its copy is the one listed.
    QCOMPARE(games[2].installDir, real(steamApps(dataRoot(), "Zeta")) + "/common/Two");
    QCOMPARE(games[1].installDir, real(steamApps(legacyRoot(), "Alpha")) + "/common/Three");
}

void TestSteamLibraryScan::aLinkedLibraryIsScannedOnceUnderItsRealPath()
{
    installGame(steamApps(dataRoot(), "Main"), "5", "Five", "Five");
    // Makes the Steam folder but not steamapps, whose place must be free for the link.
    QVERIFY(QDir().mkpath(prefix(dataRoot(), "SteamGames") + steamInPrefix));
    makeLink(steamApps(dataRoot(), "Main"), steamApps(dataRoot(), "SteamGames"));

    // The play prefix reaches the folder through the link and Main by its own path. Both resolve
    // to the same real path, so it counts once; comparing unresolved paths would scan it twice.
    QCOMPARE(
        SteamLibraryScan::libraryDirectories(SteamApp::dataRoots()), QStringList {real(steamApps(dataRoot(), "Main"))});
    const QList<SteamGame> games = scan();
    QCOMPARE(games, (QList<SteamGame> {{"5", "Five", real(steamApps(dataRoot(), "Main")) + "/common/Five"}}));
}

void TestSteamLibraryScan::furtherLibraryFolders()
{
    const QString play = prefix(dataRoot(), "SteamGames");
    const QString other = prefix(dataRoot(), "Other");
    QTemporaryDir host; // a library on the host's own disk, reached through drive Z
    QVERIFY(host.isValid());
    QVERIFY(QDir().mkpath(dataRoot() + "/DriveD/Games/Lib/steamapps"));
    makeLink(dataRoot() + "/DriveD", play + "/dosdevices/d:");
    QVERIFY(QDir().mkpath(play + "/drive_c/Games/steamapps"));
    QVERIFY(QDir().mkpath(host.path() + "/Lib/steamapps"));
    // A decoy: Other's list names Games\Lib on drive D, and taking drive C for the missing mapping
    // would find this folder.
    QVERIFY(QDir().mkpath(other + "/drive_c/Games/Lib/steamapps"));
    // Written as the file holds it, with doubled backslashes: a host folder /tmp/x becomes
    // Z:\\tmp\\x\\Lib.
    const QString hostWindows = "Z:" + QString(host.path()).replace('/', "\\\\") + "\\\\Lib";
    // Entry 0 is the library that holds this list and must not appear twice. Entries 1 to 3 reach
    // libraries through drives D, C and Z; 4 to 6 have an unmapped drive, no colon and no drive
    // letter and are dropped without ending the list.
    writeFile(steamApps(dataRoot(), "SteamGames") + "/libraryfolders.vdf",
        ("\"libraryfolders\"\n{\n"
         "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\n\t}\n"
         "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\Games\\\\Lib\"\n\t}\n"
         "\t\"2\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Games\"\n\t}\n"
         "\t\"3\"\n\t{\n\t\t\"path\"\t\t\""
            + hostWindows
            + "\"\n\t}\n"
              "\t\"4\"\n\t{\n\t\t\"path\"\t\t\"E:\\\\Unmapped\"\n\t}\n"
              "\t\"5\"\n\t{\n\t\t\"path\"\t\t\"NoDrive\"\n\t}\n"
              "\t\"6\"\n\t{\n\t\t\"path\"\t\t\":\\\\Empty\"\n\t}\n}\n")
            .toUtf8());
    // Drive D of the other prefix has no mapping: nothing.
    writeFile(steamApps(dataRoot(), "Other") + "/libraryfolders.vdf", "\"path\" \"D:\\\\Games\\\\Lib\"\n");
    // A further library's own list is not followed.
    installGame(host.path() + "/Second/steamapps", "62", "Not followed", "Second");
    // Cutting the last three characters takes off "Lib", so the path ends in "Second". That
    // library exists and holds game 62, which leaves not following the list as the reason for its
    // absence.
    writeFile(dataRoot() + "/DriveD/Games/Lib/steamapps/libraryfolders.vdf",
        ("\"path\" \"" + hostWindows.chopped(3) + "Second\"\n").toUtf8());
    installGame(dataRoot() + "/DriveD/Games/Lib/steamapps", "60", "On D", "OnD");
    installGame(host.path() + "/Lib/steamapps", "61", "On Z", "OnZ");

    QCOMPARE(SteamLibraryScan::steamLibraryFolders(steamApps(dataRoot(), "Other")), QStringList {});
    // The prefixes' own libraries come first, in prefix order, and the further folders follow in
    // the order of the list. Where an id is installed twice, a prefix's own copy thus goes before
    // one in a further library.
    QCOMPARE(SteamLibraryScan::libraryDirectories(SteamApp::dataRoots()),
        (QStringList {real(steamApps(dataRoot(), "SteamGames")), real(steamApps(dataRoot(), "Other")),
            real(dataRoot() + "/DriveD/Games/Lib/steamapps"), real(play + "/drive_c/Games/steamapps"),
            real(host.path() + "/Lib/steamapps")}));
    QCOMPARE(appIDs(scan()), (QStringList {"60", "61"}));
}

void TestSteamLibraryScan::gamesAreSortedByName()
{
    const QString library = steamApps(dataRoot(), "SteamGames");
    installGame(library, "1", "beta", "B");
    installGame(library, "2", "Alpha", "A");
    installGame(library, "3", "Échecs", "E");
    installGame(library, "4", "delta", "D");
    QStringList names;
    for (const SteamGame& game : scan())
        names.append(game.name);
    // These names belong to the ids 2, 1, 4 and 3, so neither the order of installing nor that of
    // the ids could give this list.
    QCOMPARE(names, (QStringList {"Alpha", "beta", "delta", "Échecs"}));
}

void TestSteamLibraryScan::noPrefixesGiveNoGames()
{
    QCOMPARE(scan(), QList<SteamGame> {}); // no Bottles folder
    QVERIFY(!QFileInfo::exists(dataRoot() + "/Bottles")); // and none made
    QVERIFY(QDir().mkpath(dataRoot() + "/Bottles"));
    QCOMPARE(scan(), QList<SteamGame> {});
    // With no data roots at all the answer is an empty list too, even though a Bottles folder
    // exists by now.
    QCOMPARE(SteamLibraryScan::scan({}, &BottleManager::mainExecutable), QList<SteamGame> {});
}

void TestSteamLibraryScan::refreshLinksScansAndPublishes()
{
    BottleManager& bottles = BottleManager::shared();
    // The spy must be connected before the first refresh, or its count would miss that signal.
    QSignalSpy changed(&bottles, &BottleManager::gamesChanged);

    // The fullest library lies in a prefix of the earlier generation's data root, outside what
    // undo may touch so far; the play prefix's client has an empty one.
    installGame(steamApps(legacyRoot(), "Main"), "8", "Eight", "Eight");
    // This empty folder occupies the place where the refresh is to put its link, so the test also
    // covers replacing it.
    QVERIFY(QDir().mkpath(steamApps(dataRoot(), "SteamGames")));
    const QString folder = real(steamApps(legacyRoot(), "Main")) + "/common/Eight";
    const QString written = folder + "/steam_appid.txt";
    writeFile(written, "8");
    FixJournal::shared().record(FixJournal::Created {written}, "steam-appid", "steam_appid.txt angelegt");
    // The same entry is asked before and after the refresh. Without this check the later one could
    // pass even if the refresh had changed nothing about what undo may reach.
    QVERIFY(!FixJournal::shared().entries().first().isRevertable());

    TestSupport::await(bottles.refreshGames());

    QCOMPARE(changed.size(), 1);
    // After linking, the game can also be reached through the play prefix, yet it is listed once
    // and under its real folder.
    QCOMPARE(bottles.games(), (QList<SteamGame> {{"8", "Eight", folder}}));
    // The link holds the path as it was put together, hence the comparison without real().
    QCOMPARE(TestSupport::linkTarget(steamApps(dataRoot(), "SteamGames")), steamApps(legacyRoot(), "Main"));
    // Undo may now act inside the game's folder.
    QVERIFY(FixJournal::shared().entries().first().isRevertable());

    // Published on every call, also unchanged; replaced by an empty list when the game is gone.
    TestSupport::await(bottles.refreshGames());
    QCOMPARE(changed.size(), 2);
    // The manifest stays behind; removing the folder is enough for the game to leave the list.
    QVERIFY(QDir(folder).removeRecursively());
    TestSupport::await(bottles.refreshGames());
    QCOMPARE(changed.size(), 3);
    QCOMPARE(bottles.games(), QList<SteamGame> {});
}

QUILLFERN_TEST_MAIN(TestSteamLibraryScan)

#include "TestSteamLibraryScan.moc"

void TestSteamLibraryScan::aRepeatedScanReadsOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("listings"); // library folders listed again
    QTest::addColumn<int>("reads"); // manifests and libraryfolders.vdf read again
    QTest::addColumn<int>("searches"); // game folders searched again for an executable
    QTest::addColumn<QStringList>("names");

    const QStringList all {"Alpha", "Beta", "Gamma"};
    // Each row names a change and then the work the second scan may do for it, beyond what the
    // first scan has already counted.
    QTest::newRow("nothing changed: nothing is read") << "none" << 0 << 0 << 0 << all;
    // The rewrite leaves the library folder and the game's folder alone, so one file is read and
    // nothing is listed or searched.
    QTest::newRow("a manifest renames its game") << "rename" << 0 << 1 << 0 << QStringList {"Alpha", "Beta", "Gamma II"};
    // "Gamma" and "Omega" have five letters each, so the size stays the same and cannot be what
    // reveals the change.
    QTest::newRow("a manifest rewritten with the same size") << "sameSize" << 0 << 1 << 0
                                                             << QStringList {"Alpha", "Beta", "Omega"};
    // The new file changes the library folder, which is listed again; of the four manifests just
    // the new one is read, and just its folder searched.
    QTest::newRow("a new manifest in the library folder") << "added" << 1 << 1 << 1
                                                          << QStringList {"Alpha", "Beta", "Delta", "Gamma"};
    // The folder is listed again because an entry is gone, while the two manifests left are
    // answered from memory.
    QTest::newRow("a manifest removed") << "removed" << 1 << 0 << 0 << QStringList {"Alpha", "Gamma"};
    // Deleting the file changes the game's own folder but not the library's, so one search
    // suffices to drop Beta.
    QTest::newRow("a game's executable removed") << "noExecutable" << 0 << 0 << 1 << QStringList {"Alpha", "Gamma"};
    // The new path lies on drive E, which has no mapping here, so the list is read again without
    // adding a library.
    QTest::newRow("libraryfolders.vdf changed") << "vdf" << 0 << 1 << 0 << all;
    // Written a moment ago, a file could change again within the same tick of a coarse clock.
    QTest::newRow("a tree written just now is read again") << "fresh" << 1 << 4 << 0 << all;
}

void TestSteamLibraryScan::aRepeatedScanReadsOnlyWhatChanged()
{
    QFETCH(QString, change);
    QFETCH(int, listings);
    QFETCH(int, reads);
    QFETCH(int, searches);
    QFETCH(QStringList, names);

    const QString library = steamApps(dataRoot(), "SteamGames");
    installGame(library, "10", "Alpha", "Alpha");
    installGame(library, "20", "Beta", "Beta");
    installGame(library, "30", "Gamma", "Gamma");
    writeFile(library + "/libraryfolders.vdf", "\"path\" \"C:\\\\Program Files (x86)\\\\Steam\"\n");
    // Aged files count as settled, so the second scan may rely on memory. The "fresh" row skips
    // this and therefore lists the library again and reads its three manifests and
    // libraryfolders.vdf, four files in all.
    if (change != QLatin1String("fresh"))
        ageTree(dataRoot() + "/Bottles");

    // Atomic, so the count stays right even if the scan calls the rule from more than one thread.
    std::atomic<int> ruleCalls {0};
    // Counts its calls independently of the memory's own counter and leaves the decision to the
    // real function.
    const SteamLibraryScan::MainExecutableRule rule = [&ruleCalls](const QString& folder) {
        ++ruleCalls;
        return BottleManager::anyExecutable(folder);
    };
    // Shared by the two scans and passed by address, so it has to outlive both.
    SteamLibraryScan::ScanMemory memory;
    const QList<SteamGame> first = SteamLibraryScan::scan(SteamApp::dataRoots(), rule, &memory);
    QCOMPARE(first.size(), 3);
    // Three manifests and libraryfolders.vdf make four reads, and the three games make three calls
    // of the rule.
    QCOMPARE(memory.fileReads(), 4);
    QCOMPARE(ruleCalls.load(), 3);

    if (change == QLatin1String("rename")) {
        rewriteInPlace(library + "/appmanifest_30.acf", manifestText("30", "Gamma II", "Gamma"));
    } else if (change == QLatin1String("sameSize")) {
        rewriteInPlace(library + "/appmanifest_30.acf", manifestText("30", "Omega", "Gamma"));
    } else if (change == QLatin1String("added")) {
        installGame(library, "40", "Delta", "Delta");
    } else if (change == QLatin1String("removed")) {
        // The folder common/Beta stays, with its executable; without a manifest it is no longer a
        // game.
        QVERIFY(QFile::remove(library + "/appmanifest_20.acf"));
    } else if (change == QLatin1String("noExecutable")) {
        QVERIFY(QFile::remove(library + "/common/Beta/Beta.exe"));
    } else if (change == QLatin1String("vdf")) {
        rewriteInPlace(library + "/libraryfolders.vdf", "\"path\" \"E:\\\\Elsewhere\"\n");
    }
    // The counters run on across scans, so they are noted after the change and before the second
    // scan, and the differences are what the row's numbers are compared with.
    const int listedBefore = memory.folderListings();
    const int readBefore = memory.fileReads();
    const int searchedBefore = memory.executableSearches();

    const QList<SteamGame> again = SteamLibraryScan::scan(SteamApp::dataRoots(), rule, &memory);

    QCOMPARE(memory.folderListings() - listedBefore, listings);
    QCOMPARE(memory.fileReads() - readBefore, reads);
    QCOMPARE(memory.executableSearches() - searchedBefore, searches);
    // The first scan's three calls are taken off; what is left must match the memory's own count
    // of searches.
    QCOMPARE(ruleCalls.load() - 3, searches);
    QStringList seen;
    for (const SteamGame& game : again)
        seen.append(game.name);
    QCOMPARE(seen, names);
    // Exactly what a scan without memory finds.
    QCOMPARE(again, SteamLibraryScan::scan(SteamApp::dataRoots(), &BottleManager::anyExecutable));
}

void TestSteamLibraryScan::aLargeLibraryIsTakenInScanOrder()
{
    // Enough manifests that the scan reads them on several threads. Forty games in the play
    // prefix, thirty of them also in "Zeta", scanned after it. By the id's remainder by four: 0
    // installed in both (the play prefix's copy wins, Zeta's is not even searched), 1 the play
    // prefix's manifest without a folder, 2 its folder without an executable (both leave the id to
    // Zeta), 3 only in the play prefix. The games of remainders 1 and 3 share one name, so their
    // order is the order in which they were scanned.
    const QString play = steamApps(dataRoot(), "SteamGames");
    const QString zeta = steamApps(dataRoot(), "Zeta");
    // Odd ids, which are the remainders 1 and 3, share "Doppelt"; even ones get their own name,
    // such as "Spiel 102".
    const auto name = [](int id) { return id % 2 ? QString("Doppelt") : QString("Spiel %1").arg(id); };
    // The ids 100 to 139 give ten games for each remainder, beginning with 0 at 100.
    for (int id = 100; id < 140; ++id) {
        const QString appID = QString::number(id);
        const QString folder = "Game" + appID;
        switch (id % 4) {
        case 0:
            installGame(play, appID, name(id), folder);
            installGame(zeta, appID, name(id), folder);
            break;
        case 1:
            // The manifest is there but no folder, so the play prefix has nothing to search and
            // Zeta's copy is used.
            writeFile(play + "/appmanifest_" + appID + ".acf", manifestText(appID, name(id), folder));
            installGame(zeta, appID, name(id), folder);
            break;
        case 2:
            writeFile(play + "/appmanifest_" + appID + ".acf", manifestText(appID, name(id), folder));
            writeFile(play + "/common/" + folder + "/readme.txt", "still downloading");
            installGame(zeta, appID, name(id), folder);
            break;
        default:
            installGame(play, appID, name(id), folder);
        }
    }
    // Each list names the library it lies in. That adds one file read per prefix, but no further
    // library.
    const QByteArray ownLibrary = "\"path\" \"C:\\\\Program Files (x86)\\\\Steam\"\n";
    writeFile(play + "/libraryfolders.vdf", ownLibrary);
    writeFile(zeta + "/libraryfolders.vdf", ownLibrary);
    ageTree(dataRoot() + "/Bottles");

    QStringList playDoubles; // remainder 3, in any order among themselves, before Zeta's
    QStringList zetaDoubles; // remainder 1
    QList<SteamGame> others; // by name
    for (int id = 100; id < 140; ++id) {
        const QString appID = QString::number(id);
        // The prefix whose copy should win: the play prefix for the remainders 0 and 3, Zeta for 1
        // and 2.
        const QString library = real(id % 4 == 0 || id % 4 == 3 ? play : zeta);
        if (id % 4 == 3)
            playDoubles.append(appID);
        else if (id % 4 == 1)
            zetaDoubles.append(appID);
        else
            others.append({appID, name(id), library + "/common/Game" + appID});
    }
    // A failed QCOMPARE returns from this lambda and not from the test, so the caller has to ask
    // for the failure itself.
    const auto check = [&](const QList<SteamGame>& games) {
        QCOMPARE(games.size(), 40);
        QStringList first;
        QStringList second;
        // "Doppelt" sorts before "Spiel", so the twenty games of that name fill the first places:
        // ten from the play prefix, then ten from Zeta.
        for (int index = 0; index < 20; ++index) {
            const SteamGame& game = games.at(index);
            QCOMPARE(game.name, QString("Doppelt"));
            const QString library = real(index < 10 ? play : zeta);
            QCOMPARE(game.installDir, library + "/common/Game" + game.appID);
            (index < 10 ? first : second).append(game.appID);
        }
        // The order of the ids within one library is left open, so each group is sorted before it
        // is compared; that the groups do not mix was checked in the loop.
        first.sort();
        second.sort();
        QCOMPARE(first, playDoubles);
        QCOMPARE(second, zetaDoubles);
        QCOMPARE(games.mid(20), others);
    };

    std::atomic<int> ruleCalls {0};
    const SteamLibraryScan::MainExecutableRule rule = [&ruleCalls](const QString& folder) {
        ++ruleCalls;
        return BottleManager::anyExecutable(folder);
    };
    SteamLibraryScan::ScanMemory memory;
    const QList<SteamGame> games = SteamLibraryScan::scan(SteamApp::dataRoots(), rule, &memory);
    check(games);
    // Stops here because the numbers below mean little once the list itself is wrong.
    if (QTest::currentTestFailed())
        return;
    // Two listings, seventy manifests and two libraryfolders.vdf. Searched: remainder 0 and 3 in
    // the play prefix, 1 in Zeta, 2 in both.
    QCOMPARE(memory.folderListings(), 2);
    // Forty manifests in the play prefix, thirty in Zeta and two lists make 72.
    QCOMPARE(memory.fileReads(), 72);
    // Twenty searches for the remainders 0 and 3, ten for 1, and twenty for 2, whose folders are
    // searched in both prefixes, make 50.
    QCOMPARE(memory.executableSearches(), 50);
    QCOMPARE(ruleCalls.load(), 50);
    // A scan without memory must give the same list in the same order, the games of equal name
    // included.
    QCOMPARE(SteamLibraryScan::scan(SteamApp::dataRoots(), &BottleManager::anyExecutable), games);

    // Unchanged, twice: only the folders without an executable are searched again, so each scan
    // keeps what it came across for the next.
    for (int again = 1; again <= 2; ++again) {
        QCOMPARE(SteamLibraryScan::scan(SteamApp::dataRoots(), rule, &memory), games);
        QCOMPARE(memory.folderListings(), 2);
        QCOMPARE(memory.fileReads(), 72);
        // The ten play prefix folders of remainder 2 hold just a readme.txt, and a search that
        // found nothing is repeated: 60 after the first pass and 70 after the second. Had the
        // first pass lost what it took over from memory, the second would count more.
        QCOMPARE(memory.executableSearches(), 50 + 10 * again);
        QCOMPARE(ruleCalls.load(), 50 + 10 * again);
    }
}
