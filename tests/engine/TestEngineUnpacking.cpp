/*
 * Checks two steps of the engine set-up on their own: extractForTesting() puts an archive's bundle
 * in its place, and removeQuarantineForTesting() clears the quarantine attribute. The unpacking
 * tests build an archive in the data root, usually with gameArchive(), run extract() and then look
 * at the bundle, the archive and the temporary folders. The pattern behind them is that a tree is
 * unpacked beside its destination, checked, and only then moved, so a failure leaves the installed
 * engine as it was. The quarantine tests replace the xattr tool with scripts or let it work on
 * marked files.
 */
#include "engine/EngineManager.h"

#include "engine/QuillfernError.h"
#include "platform/SystemTools.h"
#include "support/Files.h"
#include "support/Await.h"
#include "support/PrivateHome.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QCoro/QCoroFuture>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;

namespace {

using TestSupport::linkTarget;
using TestSupport::makeLink;
using TestSupport::readBytes;
using TestSupport::writeFile;

// Relative to the folder that is packed, so it is also the path inside the archive.
const QString kStagingWine = QStringLiteral("Wine Staging.app/Contents/Resources/wine/bin/wine");
// Has to match the bundle name EngineManager expects, since the tests look for the result under
// wineCXBundle().
const QString kGameBundle = QStringLiteral("Wine Crossover 26.1.0.app");
const QByteArray kQuarantine = "user.com.apple.quarantine";

QString root()
{
    return EngineManager::requireQuillfernDirectory();
}

// A `wine` that answers like a working one.
void writeWine(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TestSupport::writeScript(path, QStringLiteral("exit 0\n"));
}

// Packs the named entries of `folder` into `archive`; xz or gzip after the archive's ending.
void pack(const QString& folder, const QStringList& entries, const QString& archive)
{
    QProcess tar;
    // The entries follow after -C, so tar looks them up in that folder and stores them without its
    // path.
    QStringList arguments {QStringLiteral("-c"),
        archive.endsWith(QStringLiteral(".xz")) ? QStringLiteral("-J") : QStringLiteral("-z"), QStringLiteral("-f"),
        archive, QStringLiteral("-C"), folder};
    tar.start(QStringLiteral("tar"), arguments + entries);
    QVERIFY(tar.waitForFinished(60000));
    QVERIFY2(tar.exitCode() == 0, tar.readAllStandardError().constData());
}

// QDir::System is needed to list broken links on Unix too; a leftover of that kind would otherwise
// go unnoticed.
QStringList temporaryFolders()
{
    return QDir(root()).entryList({QStringLiteral(".entpacken-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Reads the attribute of the entry itself; for a link that is the link and not its target.
bool hasQuarantine(const QString& path)
{
    return lgetxattr(QFile::encodeName(path).constData(), kQuarantine.constData(), nullptr, 0) >= 0;
}

// Stores five bytes as the value. Only the presence of the attribute matters to the tests, not
// what it says.
void quarantine(const QString& path)
{
    QVERIFY2(
        lsetxattr(QFile::encodeName(path).constData(), kQuarantine.constData(), "0081;", 5, 0) == 0, qPrintable(path));
}

} // namespace

// Unpacking an engine archive into its place, and removing the quarantine attribute afterwards.
class TestEngineUnpacking : public QObject
{
    Q_OBJECT

private:
    EngineManager& engines() { return EngineManager::shared(); }

    // Turns the exception into a value: empty means success, so tests write !extract(...) for a
    // good run. Only QuillfernError is caught; any other exception passes through to the test.
    std::optional<QuillfernError> extract(const QString& archive, const QString& into, const QString& name)
    {
        try {
            TestSupport::await(engines().extractForTesting(archive, into, name));
        } catch (const QuillfernError& error) {
            return error;
        }
        return std::nullopt;
    }

    void removeQuarantine() { TestSupport::await(engines().removeQuarantineForTesting()); }

    // A game engine archive in the data root whose bundle holds `marker` and what `extra` adds.
    QString gameArchive(const QByteArray& marker, const std::function<void(const QString& bundle)>& extra = {})
    {
        // Lives only until the return. The archive is written to the data root instead, so it
        // outlasts the tree it was made from.
        QTemporaryDir source;
        const QString bundle = source.filePath(kGameBundle);
        writeWine(bundle + "/Contents/Resources/wine/bin/wine");
        writeFile(bundle + "/Contents/marker", marker);
        // Called after the basic files are written and before packing, so it can add to the bundle
        // or link to what is already in it.
        if (extra)
            extra(bundle);
        const QString archive = root() + QStringLiteral("/winecx.tar.gz");
        pack(source.path(), {kGameBundle}, archive);
        return archive;
    }

    // Shared by the tests of the run, so scripts and records of an earlier row are still in it.
    QTemporaryDir m_fakes;

private slots:
    void init()
    {
        // Each test starts with an empty data root. The folder is made again right away, because
        // tar needs it for the archive.
        TestSupport::PrivateHome::reset();
        QVERIFY(QDir().mkpath(root()));
        SystemTools::resetForTesting();
    }

    // Also runs after a failed test, so a replaced xattr cannot reach the next one.
    void cleanup() { SystemTools::resetForTesting(); }

    // The Steam engine is placed directly in the data root, next to the user's own folders, so
    // what else the archive carries at its top level matters.
    void steamEngineUnpacksIntoTheDataRoot()
    {
        QTemporaryDir source;
        writeWine(source.filePath(kStagingWine));
        writeFile(source.filePath(QStringLiteral(".DS_Store")), "hidden");
        const QString archive = root() + QStringLiteral("/wine-staging.tar.xz");
        pack(source.path(), {QStringLiteral("Wine Staging.app"), QStringLiteral(".DS_Store")}, archive);

        QVERIFY(!extract(archive, root(), QStringLiteral("Steam-Engine")));

        QVERIFY(QFileInfo(EngineManager::stagingWine()).isExecutable());
        // A hidden entry beside the bundle goes with the temporary folder.
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/.DS_Store")));
        QVERIFY(temporaryFolders().isEmpty());
        QVERIFY(QFileInfo::exists(archive)); // deleting it is the caller's decision
        QVERIFY(QFileInfo::exists(EngineManager::logFile(QStringLiteral("entpacken"))));
    }

    // Only the bundle of the same name is exchanged, and as a whole: the old bundle is not merged
    // with the new one, while a file next to it in WineCX stays.
    void gameEngineReplacesTheOldBundle()
    {
        writeFile(EngineManager::wineCXBundle() + "/Contents/old-only", "old");
        writeFile(EngineManager::wineCXFolder() + "/notes.txt", "mine");
        const QString archive = gameArchive("new");

        QVERIFY(!extract(archive, EngineManager::wineCXFolder(), QStringLiteral("Spiele-Engine")));

        QCOMPARE(readBytes(EngineManager::wineCXBundle() + "/Contents/marker"), QByteArray("new"));
        // Would still exist if the new tree had been copied over the old one.
        QVERIFY(!QFileInfo::exists(EngineManager::wineCXBundle() + "/Contents/old-only"));
        QCOMPARE(readBytes(EngineManager::wineCXFolder() + "/notes.txt"), QByteArray("mine"));
        QVERIFY(QFileInfo(EngineManager::wineCXWine()).isExecutable());
        QVERIFY(temporaryFolders().isEmpty());
    }

    // A cut archive must cost the user nothing but another download: the engine installed before
    // keeps working.
    void truncatedArchive()
    {
        writeFile(EngineManager::wineCXBundle() + "/Contents/marker", "installed before");
        const QString archive = gameArchive(QByteArray(200000, 'x'));
        {
            // The block closes the file, so the shortened size is on disk before tar opens it.
            QFile file(archive);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(file.size() / 2));
        }

        const auto error = extract(archive, EngineManager::wineCXFolder(), QStringLiteral("Spiele-Engine"));

        QVERIFY(error);
        QCOMPARE(error->message,
            QStringLiteral("Die Spiele-Engine ließ sich nicht entpacken — der Download war "
                           "vermutlich unvollständig. Einfach erneut versuchen, Quillfern lädt sie neu."));
        QCOMPARE(error->details, QStringLiteral("tar-Exitcode 2"));
        QCOMPARE(error->logName, QStringLiteral("entpacken"));
        QCOMPARE(error->guideID, QStringLiteral("engine-download"));
        // A kept archive would be found by the next set-up and fail in the same way.
        QVERIFY(!QFileInfo::exists(archive)); // fetched anew next time
        QVERIFY(!readBytes(EngineManager::logFile(QStringLiteral("entpacken"))).isEmpty());
        QVERIFY(temporaryFolders().isEmpty());
        // Moving starts only after tar succeeded: what was installed stays.
        QCOMPARE(readBytes(EngineManager::wineCXBundle() + "/Contents/marker"), QByteArray("installed before"));
    }

    // Three ways for a link to lead outside, from the plainest to one that shows only when the
    // links on its path are followed.
    void treesThatMustNotBePlaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("absolute link out of the data root") << "absolute";
        QTest::newRow("relative link climbing out of the data root") << "climbing";
        QTest::newRow("'..' behind a link that points up") << "behind-link";
    }

    void treesThatMustNotBePlaced()
    {
        // The three archives unpack without an error from tar. They are refused by the check of
        // the unpacked tree, before anything is moved.
        QFETCH(QString, kind);
        const QString archive = gameArchive("new", [&](const QString& bundle) {
            if (kind == QLatin1String("absolute")) {
                makeLink(QStringLiteral("/etc"), bundle + "/Contents/Resources/wine/lib/etc");
            } else if (kind == QLatin1String("climbing")) {
                // lib -> wine -> Resources -> Contents -> bundle -> WineCX -> data root -> out
                makeLink(QStringLiteral("../../../../../../../elsewhere"), bundle + "/Contents/Resources/wine/lib/out");
            } else {
                // "up" leads to the data root, which is fine; "../" behind it would climb past it
                // although the text alone seems to stay inside.
                makeLink(QStringLiteral("../../../.."), bundle + "/Contents/Resources/up");
                // As text, "up/../x" shortens to "x" beside the link and looks harmless. On disk
                // "up" is followed first, four levels from Resources to the data root, and ".."
                // then leads to the folder above it.
                makeLink(QStringLiteral("up/../x"), bundle + "/Contents/Resources/escape");
            }
        });

        const auto error = extract(archive, EngineManager::wineCXFolder(), QStringLiteral("Spiele-Engine"));

        QVERIFY(error);
        // "nicht sicher" sets this apart from the message for a damaged archive, though both lead
        // to the same guide.
        QVERIFY2(error->message.startsWith(QStringLiteral("Die Spiele-Engine ließ sich nicht sicher entpacken")),
            qPrintable(error->message));
        QVERIFY2(error->details && error->details->contains(QStringLiteral("außerhalb des Datenordners")),
            qPrintable(error->details.value_or(QString())));
        QCOMPARE(error->guideID, QStringLiteral("engine-download"));
        // The tree is refused as a whole: no bundle, no archive and no temporary folder remain.
        QVERIFY(!QFileInfo::exists(EngineManager::wineCXBundle()));
        QVERIFY(!QFileInfo::exists(archive));
        QVERIFY(temporaryFolders().isEmpty());
    }

    // The counterpart to the refused trees: being a link, being absolute or climbing upwards is no
    // reason to refuse as long as the target stays within the data root.
    void linksInsideTheDataRootArePlaced()
    {
        const QString archive = gameArchive("new", [&](const QString& bundle) {
            const QString lib = bundle + "/Contents/Resources/wine/lib";
            writeFile(lib + "/libfreetype.6.dylib", "freetype");
            makeLink(QStringLiteral("libfreetype.6.dylib"), lib + "/libfreetype.dylib");
            // Six steps up from lib: wine, Resources, Contents, bundle, WineCX, data root. The
            // refused link above has a seventh, so the data root itself is just inside the limit.
            makeLink(QStringLiteral("../../../../../.."), lib + "/dataroot"); // exactly the data root
            // Nothing is created at the target, so the link is placed although it points to
            // nothing yet. The check below asks for isSymLink(), because exists() follows the link
            // and would say no.
            makeLink(root() + QStringLiteral("/D3DMetal-4.0/external"), lib + "/external");
        });

        QVERIFY(!extract(archive, EngineManager::wineCXFolder(), QStringLiteral("Spiele-Engine")));

        QCOMPARE(readBytes(EngineManager::wineCXLibDirectory() + "/libfreetype.dylib"), QByteArray("freetype"));
        QVERIFY(QFileInfo(EngineManager::wineCXLibDirectory() + "/dataroot").isSymLink());
        QVERIFY(QFileInfo(EngineManager::wineCXLibDirectory() + "/external").isSymLink());
    }

    // Here WineCX itself is a link to a folder outside the data root. The bundle goes there, and
    // its inner links must not be taken for links that lead out.
    void engineFolderLinkedElsewhere()
    {
        QTemporaryDir otherDisk;
        makeLink(otherDisk.path(), EngineManager::wineCXFolder());
        const QString archive = gameArchive("new", [&](const QString& bundle) {
            const QString lib = bundle + "/Contents/Resources/wine/lib";
            writeFile(lib + "/libfreetype.6.dylib", "freetype");
            makeLink(QStringLiteral("libfreetype.6.dylib"), lib + "/libfreetype.dylib");
        });

        QVERIFY(!extract(archive, EngineManager::wineCXFolder(), QStringLiteral("Spiele-Engine")));

        // Reads at the real location and through the inner link, which proves both that the bundle
        // arrived there and that the link still works.
        QCOMPARE(readBytes(otherDisk.filePath(kGameBundle + "/Contents/Resources/wine/lib/libfreetype.dylib")),
            QByteArray("freetype"));
    }

    void engineFolderOnAnotherFileSystem_data()
    {
        QTest::addColumn<bool>("copyFails");
        QTest::newRow("the new bundle is copied across and replaces the old one") << false;
        // A named pipe cannot be copied: the placement fails half-way through the copy.
        QTest::newRow("a copy that fails keeps the old bundle") << true;
    }

    // WineCX linked to another disk: moving the bundle there is a copy, and the old bundle stays
    // until the new one stands in its place.
    void engineFolderOnAnotherFileSystem()
    {
        // A rename works only within one file system, so /dev/shm stands in for the second disk.
        // Where it is missing or not separate the test is skipped, since it would not reach the
        // copy.
        QFETCH(bool, copyFails);
        QTemporaryDir otherDisk(QStringLiteral("/dev/shm/quillfern-test-XXXXXX"));
        if (!otherDisk.isValid())
            QSKIP("no /dev/shm to stand for another disk");
        struct stat here {
        };
        struct stat there {
        };
        QVERIFY(::stat(QFile::encodeName(root()).constData(), &here) == 0);
        QVERIFY(::stat(QFile::encodeName(otherDisk.path()).constData(), &there) == 0);
        // Equal device numbers mean one file system, where the bundle could simply be renamed.
        if (here.st_dev == there.st_dev)
            QSKIP("/dev/shm lies on the data root's file system here");

        makeLink(otherDisk.path(), EngineManager::wineCXFolder());
        // Written through the link, so the old bundle lies on the other disk from the start.
        writeFile(EngineManager::wineCXBundle() + "/Contents/marker", "old");
        writeFile(EngineManager::wineCXBundle() + "/Contents/old-only", "old");
        const QString archive = gameArchive("new", [&](const QString& bundle) {
            const QString lib = bundle + "/Contents/Resources/wine/lib";
            writeFile(lib + "/libfreetype.6.dylib", "freetype");
            makeLink(QStringLiteral("libfreetype.6.dylib"), lib + "/libfreetype.dylib");
            if (copyFails)
                QVERIFY(::mkfifo(QFile::encodeName(lib + "/pipe").constData(), 0644) == 0);
        });

        // Does not use extract(): a failing copy may throw something other than QuillfernError,
        // and here any exception counts.
        std::exception_ptr failure;
        try {
            TestSupport::await(
                engines().extractForTesting(archive, EngineManager::wineCXFolder(), QStringLiteral("Spiele-Engine")));
        } catch (...) {
            failure = std::current_exception();
        }

        const QString bundle = otherDisk.filePath(kGameBundle);
        if (copyFails) {
            QVERIFY(failure);
            // Both files of the old bundle are still there, so it was neither removed early nor
            // partly overwritten.
            QCOMPARE(readBytes(bundle + "/Contents/marker"), QByteArray("old"));
            QCOMPARE(readBytes(bundle + "/Contents/old-only"), QByteArray("old"));
        } else {
            QVERIFY2(!failure, failure ? qPrintable(QuillfernError::from(failure).message) : "");
            QCOMPARE(readBytes(bundle + "/Contents/marker"), QByteArray("new"));
            QVERIFY(!QFileInfo::exists(bundle + "/Contents/old-only"));
            QVERIFY(QFileInfo(bundle + "/Contents/Resources/wine/bin/wine").isExecutable());
            // The link must be copied as a link with its relative target. Following it would leave
            // a second copy of the library instead.
            QCOMPARE(linkTarget(bundle + "/Contents/Resources/wine/lib/libfreetype.dylib"),
                QStringLiteral("libfreetype.6.dylib"));
        }
        // Nothing is left beside the bundle: no copy in the making, no old bundle set aside.
        QCOMPARE(QDir(otherDisk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList {kGameBundle});
        QVERIFY(temporaryFolders().isEmpty());
    }

    // The archive brings a second top-level folder whose name is taken by the user's Wine
    // prefixes. Placing it would replace them, so the whole archive is refused, the good bundle
    // included.
    void steamEngineCannotReplaceOtherEntries()
    {
        // Stands for data that cannot be downloaded again, which is why the test checks its
        // contents and not just its presence.
        writeFile(root() + QStringLiteral("/Bottles/SteamGames/system.reg"), "the user's prefix");
        QTemporaryDir source;
        writeWine(source.filePath(kStagingWine));
        writeFile(source.filePath(QStringLiteral("Bottles/empty")), "");
        const QString archive = root() + QStringLiteral("/wine-staging.tar.xz");
        pack(source.path(), {QStringLiteral("Wine Staging.app"), QStringLiteral("Bottles")}, archive);

        const auto error = extract(archive, root(), QStringLiteral("Steam-Engine"));

        QVERIFY(error);
        QVERIFY(error->message.startsWith(QStringLiteral("Die Steam-Engine ließ sich nicht sicher entpacken")));
        QCOMPARE(readBytes(root() + QStringLiteral("/Bottles/SteamGames/system.reg")), QByteArray("the user's prefix"));
        QVERIFY(!QFileInfo::exists(EngineManager::stagingBundle()));
        QVERIFY(temporaryFolders().isEmpty());
    }

    // The first column is what exists in the data root, the second what the command must name.
    // They differ in order on purpose: the call follows a fixed order, not the one in which the
    // entries were made.
    void quarantineCallNamesTheExistingEntries_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("both engines: WineCX first")
            << QStringList {"Wine Staging.app", "WineCX"} << QStringList {"WineCX", "Wine Staging.app"};
        QTest::newRow("all four, in their order") << QStringList {"D3DMetal-4.0", "GPTK-Wine", "Wine Staging.app",
            "WineCX"} << QStringList {"WineCX", "Wine Staging.app", "GPTK-Wine", "D3DMetal-4.0"};
        QTest::newRow("none: nothing runs") << QStringList {} << QStringList {};
    }

    // Looks only at the command line. The fake tool removes nothing, so empty folders are enough.
    void quarantineCallNamesTheExistingEntries()
    {
        QFETCH(QStringList, present);
        QFETCH(QStringList, expected);
        for (const QString& entry : present)
            QVERIFY(QDir().mkpath(root() + QLatin1Char('/') + entry));
        const QString record = m_fakes.filePath(QStringLiteral("xattr-arguments"));
        // The record of the row before is still in m_fakes and would make the last row, which
        // expects no call, fail.
        QFile::remove(record);
        // Writes one argument per line. The file is overwritten by each call, so a complete list
        // also proves that one call named all the entries.
        SystemTools::setForTesting(QStringLiteral("xattr"),
            TestSupport::writeScript(m_fakes.filePath(QStringLiteral("xattr")),
                QStringLiteral("printf '%s\\n' \"$@\" > '%1'\n").arg(record)));

        removeQuarantine();

        // With nothing to clean the tool must not be started at all, so the record never comes
        // into being.
        if (expected.isEmpty()) {
            QVERIFY(!QFileInfo::exists(record));
            return;
        }
        // The options stand for delete, recursive and acting on links themselves rather than their
        // targets.
        QStringList arguments {QStringLiteral("-drs"), QStringLiteral("com.apple.quarantine")};
        for (const QString& entry : expected)
            arguments.append(root() + QLatin1Char('/') + entry);
        // Splitting at line ends keeps "Wine Staging.app" together, so a path torn apart at its
        // space would be noticed.
        QCOMPARE(QString::fromUtf8(readBytes(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts), arguments);
    }

    // Works with the regular xattr tool, since init() has put back the defaults, and looks at the
    // result on disk.
    void quarantineIsRemovedFromTheTrees()
    {
        const QString wine = EngineManager::wineCXWine();
        const QString stash = EngineManager::d3dMetalStashDirectory() + "/external/libd3dshared.dylib";
        writeFile(wine, "wine");
        writeFile(stash, "d3dmetal");
        // A link within the tree, so the recursive run also meets an entry that is not a plain
        // file or folder.
        makeLink(QStringLiteral("wine"), QFileInfo(wine).absolutePath() + "/wine-link");
        // Marks folders as well as files: the attribute has to go from the top entry, the levels
        // below it and the stash alike.
        for (const QString& item : {wine, stash, EngineManager::wineCXBundle(), EngineManager::wineCXFolder()})
            quarantine(item);
        // A second attribute on the same file shows that only the quarantine is deleted and not
        // the whole set.
        const QByteArray other = "user.other";
        QCOMPARE(setxattr(QFile::encodeName(wine).constData(), other.constData(), "kept", 4, 0), 0);

        removeQuarantine();

        for (const QString& item : {wine, stash, EngineManager::wineCXBundle(), EngineManager::wineCXFolder()})
            QVERIFY2(!hasQuarantine(item), qPrintable(item));
        // 4 is the length of "kept", so the attribute is still there with its full value size.
        QVERIFY(getxattr(QFile::encodeName(wine).constData(), other.constData(), nullptr, 0) == 4);
    }

    // Two kinds of failure: the program cannot be started at all, or it starts and ends with an
    // error.
    void failingXattrIsIgnored_data()
    {
        QTest::addColumn<bool>("startable");
        QTest::newRow("xattr missing") << false;
        QTest::newRow("xattr fails") << true;
    }

    void failingXattrIsIgnored()
    {
        QFETCH(bool, startable);
        // At least one entry has to exist, because the tool is not called for an empty data root
        // and the failure would never happen.
        QVERIFY(QDir().mkpath(EngineManager::wineCXFolder()));
        const QString fake = m_fakes.filePath(QStringLiteral("failing-xattr"));
        if (startable)
            TestSupport::writeScript(fake, QStringLiteral("echo broken >&2\nexit 1\n"));
        // Nothing is ever written under "none", so starting it fails.
        SystemTools::setForTesting(
            QStringLiteral("xattr"), startable ? fake : m_fakes.filePath(QStringLiteral("none")));

        // An exception would come out of the await inside and fail the test, so reaching the next
        // line is the real check.
        removeQuarantine(); // returns, reports nothing
        QVERIFY(QFileInfo::exists(EngineManager::wineCXFolder()));
    }
};

// Supplies main() for this test program; the moc output follows because the class is declared in
// this .cpp.
QUILLFERN_TEST_MAIN(TestEngineUnpacking)
#include "TestEngineUnpacking.moc"
