/*
 * Tests how the manager finds the two Wine engines, decides whether they are ready, and completes
 * the game engine with libraries and D3DMetal. The build helpers lay out dummy engines and
 * D3DMetal sources below the private data root, a test starts prepareWineCX(),
 * transplantD3DMetal() or refreshStatus(), and the files and links it leaves are read back.
 * failureOf() turns the exception of an operation into a value, and settleEngineWork() waits for
 * the background queue. The manager is one object for the whole process and its jobs work on
 * files, so init() empties that queue before the home is reset under it.
 */
#include "engine/EngineManager.h"

#include "engine/QuillfernError.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "platform/Timing.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QCoro/QCoroFuture>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <plist/plist.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using TestSupport::linkTarget;
using TestSupport::makeLink;
using TestSupport::readBytes;
using TestSupport::writeFile;

// Relative to the folder that holds the modules: from lib/wine/x86_64-unix two steps up lead to
// lib, and from there to lib/external/libd3dshared.dylib. The link therefore stays valid when the
// bundle is moved.
const QString kLink = QStringLiteral("../../external/libd3dshared.dylib");
// The DLLs the transplant exchanges. The fixtures are built from this list and the number of
// backups is compared with its length, so it has to match what the manager replaces.
const QStringList kDlls {QStringLiteral("d3d10.dll"), QStringLiteral("d3d11.dll"), QStringLiteral("d3d12.dll"),
    QStringLiteral("dxgi.dll"), QStringLiteral("nvapi64.dll"), QStringLiteral("nvngx-on-metalfx.dll")};

QString stem(const QString& dll)
{
    // Cuts at the last dot only: "nvngx-on-metalfx.dll" becomes "nvngx-on-metalfx".
    return dll.left(dll.lastIndexOf(QLatin1Char('.')));
}

QString root()
{
    return EngineManager::requireQuillfernDirectory();
}

bool isLink(const QString& path)
{
    // True for a link whose target is missing as well, whereas QFileInfo::exists() follows the
    // link and answers false there.
    return QFileInfo(path).isSymLink();
}

QStringList backupsIn(const QString& folder)
{
    // The trailing star also finds a backup with something added to its name, so a second backup
    // cannot go unnoticed. QDir::System is needed to list links without a target.
    return QDir(folder).entryList({QStringLiteral("*.winecx-orig*")}, QDir::Files | QDir::System, QDir::Name);
}

QByteArray xmlPlist(const QString& category = {})
{
    // The bundle name is there so that a test can see whether other keys survive a rewrite.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                     "<plist version=\"1.0\">\n<dict>\n"
                     "\t<key>CFBundleName</key>\n\t<string>Wine Crossover</string>\n";
    if (!category.isEmpty())
        xml += "\t<key>LSApplicationCategoryType</key>\n\t<string>" + category.toUtf8() + "</string>\n";
    xml += "</dict>\n</plist>\n";
    return xml;
}

QByteArray binaryPlist(const QByteArray& xml)
{
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &node);
    char* bytes = nullptr;
    uint32_t size = 0;
    plist_to_bin(node, &bytes, &size);
    // Copies the bytes, so the library's buffer can be released right afterwards. Buffer and node
    // are separate allocations and each is freed on its own.
    QByteArray result(bytes, static_cast<qsizetype>(size));
    plist_to_bin_free(bytes);
    plist_free(node);
    return result;
}

// The string values of a property-list dictionary, and whether the file was binary.
struct PlistRead {
    bool binary = false;
    QMap<QString, QString> strings;
};

PlistRead readPlist(const QString& path)
{
    PlistRead result;
    const QByteArray bytes = readBytes(path);
    // Noted before parsing, because the parsed node no longer tells which format the file had.
    result.binary = plist_is_binary(bytes.constData(), static_cast<uint32_t>(bytes.size())) != 0;
    plist_t node = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &node);
    // Contents that cannot be parsed leave no node; the result then has no strings.
    if (!node)
        return result;
    for (const char* key : {"CFBundleName", "LSApplicationCategoryType"}) {
        plist_t item = plist_dict_get_item(node, key);
        // A key that is missing or not a string is left out of the map, so contains() can be used
        // to check for its absence.
        if (item && plist_get_node_type(item) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(item, &text);
            result.strings.insert(QString::fromLatin1(key), QString::fromUtf8(text));
            // The library hands out a copy that belongs to the caller.
            free(text);
        }
    }
    plist_free(node);
    return result;
}

// Fixture engines: dummy files in the layout the real engines have. Contents name their origin so
// a test can tell which copy ended up where.

void buildSteamEngine()
{
    // Each library stands for one case of the completion: freetype and MoltenVK also exist in the
    // game engine, gnutls is missing there, one entry is a link, one is hidden, and the README
    // must not be taken along.
    writeFile(EngineManager::stagingWine(), "steam wine");
    const QString lib = EngineManager::stagingLibDirectory();
    writeFile(lib + "/libfreetype.6.dylib", "steam freetype");
    writeFile(lib + "/libgnutls.30.dylib", "steam gnutls");
    makeLink("libgnutls.30.dylib", lib + "/libgnutls.dylib");
    writeFile(lib + "/.libhidden.dylib", "steam hidden");
    writeFile(lib + "/libMoltenVK.dylib", "steam moltenvk");
    writeFile(lib + "/README.txt", "not a library");
}

// The game engine as unpacked: its own versions of the DLLs D3DMetal replaces with their Unix
// modules, MoltenVK, an Info.plist.
void buildGameEngine(const QByteArray& infoPlist = xmlPlist())
{
    writeFile(EngineManager::wineCXWine(), "cx wine");
    writeFile(EngineManager::wineCXWineserver(), "cx wineserver");
    writeFile(EngineManager::wineCXInfoPlist(), infoPlist);
    const QString lib = EngineManager::wineCXLibDirectory();
    writeFile(lib + "/libMoltenVK.dylib", "cx moltenvk");
    writeFile(lib + "/libfreetype.6.dylib", "cx freetype");
    for (const QString& dll : kDlls) {
        writeFile(EngineManager::wineCXWindowsDirectory() + '/' + dll, "cx " + dll.toUtf8());
        // Each DLL gets the module of the same name: d3d11.dll in the Windows folder goes with
        // d3d11.so in the Unix folder.
        writeFile(EngineManager::wineCXUnixDirectory() + '/' + stem(dll) + ".so", "cx " + stem(dll).toUtf8() + ".so");
    }
}

// The toolkit import's stash; `tag` marks the contents of one import.
void buildStash(bool withFramework = true, const QByteArray& tag = "stash")
{
    const QString stash = EngineManager::d3dMetalStashDirectory();
    writeFile(stash + "/external/libd3dshared.dylib", tag + " libd3dshared");
    if (withFramework) {
        const QString framework = stash + "/external/D3DMetal.framework";
        writeFile(framework + "/Versions/A/D3DMetal", tag + " d3dmetal");
        // The usual links of a macOS framework. Both are relative, so a copy that keeps links as
        // links stays complete in itself: D3DMetal leads through Versions/Current to Versions/A.
        makeLink("A", framework + "/Versions/Current");
        makeLink("Versions/Current/D3DMetal", framework + "/D3DMetal");
    }
    for (const QString& dll : kDlls)
        writeFile(stash + "/pe-dlls/" + dll, tag + ' ' + dll.toUtf8());
    // The transplant tests expect links to the shared library in the engine's Unix folder, not the
    // contents of this module.
    writeFile(stash + "/unixlibs/d3d11.so", tag + " unixlib");
}

void buildToolkitEngine()
{
    // Unlike the stash, this source is a whole Wine tree: its DLLs lie in lib/wine/x86_64-windows
    // instead of pe-dlls.
    const QString wine = EngineManager::toolkitWineDirectory();
    writeFile(wine + "/lib/external/libd3dshared.dylib", "toolkit libd3dshared");
    for (const QString& dll : kDlls)
        writeFile(wine + "/lib/wine/x86_64-windows/" + dll, "toolkit " + dll.toUtf8());
}

// Everything below the data root: type, link target, contents and identity of each entry, so a
// run that changes nothing leaves an equal snapshot.
QStringList snapshot()
{
    QStringList lines;
    // Hidden and System bring in dot files and links without a target. Linked folders are not
    // entered, so Versions/Current appears as a link and its contents are not listed twice.
    QDirIterator it(
        root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {
        };
        // lstat() describes the link itself; stat() would report the inode and time of its target.
        lstat(QFile::encodeName(path).constData(), &st);
        // The inode reveals a file that was replaced by an equal one, the time in nanoseconds one
        // that was written again in place. Contents alone would show neither.
        QString line = path.mid(root().size()) + QStringLiteral(" inode=") + QString::number(st.st_ino)
            + QStringLiteral(" mtime=") + QString::number(st.st_mtim.tv_sec) + '.'
            + QString::number(st.st_mtim.tv_nsec);
        // Links come first, because isFile() follows them and would record the target's contents
        // instead.
        if (isLink(path))
            line += QStringLiteral(" -> ") + linkTarget(path);
        else if (QFileInfo(path).isFile())
            line += QStringLiteral(" = ") + QString::fromUtf8(readBytes(path).toHex());
        lines << line;
    }
    // The iterator promises no order, so two snapshots can only be compared after sorting.
    lines.sort();
    return lines;
}

} // namespace

class TestEngineManager : public QObject
{
    Q_OBJECT

private:
    EngineManager& engines() { return EngineManager::shared(); }

    // Waits until the engine worker has finished every job queued so far (the completion a status
    // refresh queued included). Awaited, not waitForFinished(): that would run the empty job at once
    // on this thread, ahead of the queue.
    void settleEngineWork()
    {
        // The future is a parameter and not a capture, so the coroutine keeps its own copy while
        // it is suspended.
        auto settled = [](QFuture<std::exception_ptr> job) -> QCoro::Task<> { co_await job; };
        TestSupport::await(settled(engines().engineFileWork([] {})));
    }

    // The error an operation ends with, or none, caught inside a coroutine and handed out as a value.
    template <typename Operation> std::exception_ptr failureOf(Operation operation)
    {
        // A type of its own makes the caught error an ordinary result, apart from the exception a
        // task may carry itself.
        struct Outcome {
            std::exception_ptr error;
        };
        auto caught = [](QCoro::Task<> task) -> QCoro::Task<Outcome> {
            try {
                // The task's exception is rethrown here and caught whatever its type, so a test
                // can still tell a PlatformError from a QuillfernError.
                co_await std::move(task);
            } catch (...) {
                co_return Outcome {std::current_exception()};
            }
            co_return Outcome {};
        };
        // A null pointer means that the operation succeeded, which is why tests write
        // QVERIFY(!failureOf(…)).
        return TestSupport::await(caught(operation())).error;
    }

private slots:
    void init()
    {
        // A job left over from the previous test could otherwise write into the home while it is
        // being reset.
        settleEngineWork();
        TestSupport::PrivateHome::reset();
        Timing::setScale(1.0);
        Paths::setApplicationSupportUnavailableForTesting(false);
        // The manager still publishes the readiness of the previous test. Refreshing in the empty
        // home takes it back to false, and the second wait covers a completion this may have
        // queued.
        engines().refreshStatus();
        settleEngineWork();
    }

    void cleanup()
    {
        Paths::setApplicationSupportUnavailableForTesting(false);
        settleEngineWork();
    }

    void startsIdleAndPublishesOnlyChanges()
    {
        auto& manager = engines();
        // These start values hold only if no earlier test left the shared manager busy or with an
        // error; the end of this test puts them back for the same reason.
        QCOMPARE(manager.isWorking(), false);
        QCOMPARE(manager.progress(), 0.0);
        QCOMPARE(manager.statusMessage(), QString());
        QVERIFY(!manager.lastError());
        QCOMPARE(manager.isEngineReady(), false);

        QSignalSpy working(&manager, &EngineManager::isWorkingChanged);
        QSignalSpy progress(&manager, &EngineManager::progressChanged);
        QSignalSpy status(&manager, &EngineManager::statusMessageChanged);
        QSignalSpy error(&manager, &EngineManager::lastErrorChanged);

        manager.setWorkingForTesting(true);
        manager.setWorkingForTesting(true);
        manager.setProgressForTesting(0.25);
        manager.setProgressForTesting(0.25);
        manager.setProgressForTesting(1.7); // a server that sends more than it announced
        manager.setStatusMessageForTesting(QStringLiteral("Spiele-Engine wird entpackt…"));
        manager.setStatusMessageForTesting(QStringLiteral("Spiele-Engine wird entpackt…"));
        // There is no error yet, so clearing it is no change and must not be signalled.
        manager.setLastErrorForTesting(std::nullopt);
        manager.setLastErrorForTesting(QuillfernError(QStringLiteral("Kaputt.")));

        QCOMPARE(working.count(), 1);
        // Three calls set the progress but only two change it: 0 to 0.25, the same again, then
        // 1.7, which is limited to 1.
        QCOMPARE(progress.count(), 2);
        QCOMPARE(manager.progress(), 1.0);
        QCOMPARE(status.count(), 1);
        // Read by property name, so a property that is renamed or bound to another getter fails
        // here.
        QCOMPARE(manager.property("statusMessage").toString(), QStringLiteral("Spiele-Engine wird entpackt…"));
        QCOMPARE(error.count(), 1);
        QCOMPARE(manager.lastError()->message, QStringLiteral("Kaputt."));

        manager.setWorkingForTesting(false);
        manager.setProgressForTesting(0);
        manager.setStatusMessageForTesting({});
        manager.setLastErrorForTesting(std::nullopt);
        // Clearing a present error is a change too: one signal for setting it, one for removing
        // it.
        QCOMPARE(error.count(), 2);
        QVERIFY(!manager.lastError());
    }

    void enginePathsLieBelowTheDataRoot()
    {
        // The paths are written out so that a changed layout is noticed: engines unpacked under
        // the old paths would no longer be found.
        const QString r = root();
        QCOMPARE(EngineManager::stagingWine(), r + "/Wine Staging.app/Contents/Resources/wine/bin/wine");
        QCOMPARE(EngineManager::stagingLibDirectory(), r + "/Wine Staging.app/Contents/Resources/wine/lib");
        const QString cx = r + "/WineCX/Wine Crossover 26.1.0.app";
        QCOMPARE(EngineManager::wineCXInfoPlist(), cx + "/Contents/Info.plist");
        QCOMPARE(EngineManager::wineCXWine(), cx + "/Contents/Resources/wine/bin/wine");
        QCOMPARE(EngineManager::wineCXWineserver(), cx + "/Contents/Resources/wine/bin/wineserver");
        QCOMPARE(EngineManager::wineCXExternalDirectory(), cx + "/Contents/Resources/wine/lib/external");
        QCOMPARE(EngineManager::wineCXWindowsDirectory(), cx + "/Contents/Resources/wine/lib/wine/x86_64-windows");
        QCOMPARE(EngineManager::wineCXUnixDirectory(), cx + "/Contents/Resources/wine/lib/wine/x86_64-unix");
        QCOMPARE(EngineManager::d3dMetalStashDirectory(), r + "/D3DMetal-4.0");
        QCOMPARE(
            EngineManager::toolkitWineDirectory(), r + "/GPTK-Wine/Game Porting Toolkit.app/Contents/Resources/wine");
    }

    void readinessIsPresenceOnly_data()
    {
        QTest::addColumn<QString>("steamWine"); // "file", "link", "dangling" or "" for absent
        QTest::addColumn<QString>("gameWine");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("gameReady");

        QTest::newRow("nothing installed") << ""
                                           << "" << false << false;
        QTest::newRow("Steam engine without WineCX folder") << "file"
                                                            << "" << false << false;
        // The game engine can be ready by itself, but the engines as a whole are ready only with
        // both.
        QTest::newRow("game engine alone") << ""
                                           << "file" << false << true;
        QTest::newRow("both present though not executable") << "file"
                                                            << "file" << true << true;
        QTest::newRow("a link to an existing wine counts") << "link"
                                                           << "link" << true << true;
        // The presence check follows links, so a link without a target counts as absent.
        QTest::newRow("a link to a missing wine does not count") << "file"
                                                                 << "dangling" << false << false;
    }

    void readinessIsPresenceOnly()
    {
        QFETCH(QString, steamWine);
        QFETCH(QString, gameWine);
        QFETCH(bool, ready);
        QFETCH(bool, gameReady);

        // Any other kind, such as the empty string, puts nothing in place.
        const auto place = [](const QString& kind, const QString& path) {
            if (kind == "file")
                writeFile(path, "not even a program"); // mode 0644: present, not executable
            else if (kind == "link")
                makeLink("/bin/true", path);
            else if (kind == "dangling")
                makeLink(root() + "/nowhere/wine", path);
        };
        place(steamWine, EngineManager::stagingWine());
        place(gameWine, EngineManager::wineCXWine());

        // init() has left the readiness at false, so a ready row must signal exactly once and the
        // others not at all.
        QSignalSpy changed(&engines(), &EngineManager::isEngineReadyChanged);
        engines().refreshStatus();
        QCOMPARE(engines().isEngineReady(), ready);
        QCOMPARE(EngineManager::isWineCXReady(), gameReady);
        QCOMPARE(changed.count(), ready ? 1 : 0);

        if (steamWine == "file" && gameWine == "file") {
            // Present is not the same as working: neither file is even started.
            QVERIFY(!TestSupport::await(EngineManager::runs(EngineManager::stagingWine())));
            QVERIFY(!TestSupport::await(EngineManager::runs(EngineManager::wineCXWine())));
        }
    }

    void withoutDataRootNothingIsPresent()
    {
        // Everything is in place, so the negative answers further down can only come from the
        // missing data root.
        buildSteamEngine();
        buildGameEngine();
        writeFile(EngineManager::wineCXExternalDirectory() + "/libd3dshared.dylib", "cx d3dshared");
        engines().refreshStatus();
        QVERIFY(engines().isEngineReady());

        Paths::setApplicationSupportUnavailableForTesting(true);
        engines().refreshStatus();
        QCOMPARE(engines().isEngineReady(), false);
        QCOMPARE(EngineManager::isWineCXReady(), false);
        QCOMPARE(EngineManager::isD3DMetalAvailable(), false);
        // Without a data root the completion has nothing to do and ends without an error, whereas
        // a transplant that was asked for must report why it cannot work.
        QVERIFY(!failureOf([this] { return engines().prepareWineCX(); }));
        const auto failure = failureOf([this] { return engines().transplantD3DMetal(); });
        QVERIFY(failure);
        QCOMPARE(QuillfernError::from(failure).message,
            QStringLiteral("Der Datenordner von Quillfern ist nicht erreichbar."));
    }

    void d3dMetalAvailability_data()
    {
        QTest::addColumn<QString>("external"); // what the engine's lib/external holds
        QTest::addColumn<bool>("available");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("the shared library") << "library" << true;
        // Only libd3dshared.dylib decides, since that is the file the module links lead to.
        QTest::newRow("only the framework") << "framework" << false;
        QTest::newRow("a link to a missing library") << "dangling" << false;
    }

    void d3dMetalAvailability()
    {
        QFETCH(QString, external);
        QFETCH(bool, available);
        const QString folder = EngineManager::wineCXExternalDirectory();
        QDir().mkpath(folder);
        if (external == "library")
            writeFile(folder + "/libd3dshared.dylib", "d3dshared");
        else if (external == "framework")
            writeFile(folder + "/D3DMetal.framework/Versions/A/D3DMetal", "d3dmetal");
        else if (external == "dangling")
            makeLink(root() + "/gone.dylib", folder + "/libd3dshared.dylib");
        QCOMPARE(EngineManager::isD3DMetalAvailable(), available);
    }

    void d3dMetalQuestionCreatesNoFolder()
    {
        // A fresh user: not even the application-data folder exists yet.
        const QString applicationData = TestSupport::PrivateHome::path() + "/.local/share";
        // Removes what the private home brings along, so that a folder created by merely asking
        // would be visible.
        QVERIFY(QDir(applicationData).removeRecursively());

        QCOMPARE(EngineManager::isD3DMetalAvailable(), false);

        QVERIFY(!QFileInfo::exists(applicationData));
        QVERIFY(QDir().mkpath(applicationData)); // as the home had it
    }

    void runsRefusesWhatIsNotAnExecutableFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("file without execute permission") << "plain";
        QTest::newRow("folder") << "folder";
    }

    void runsRefusesWhatIsNotAnExecutableFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString wine = dir.filePath("wine");
        const QString marker = dir.filePath("started");
        if (kind == "plain") {
            // The script would leave the marker if it were started. Its execute permission is
            // taken away next, so the file is present but cannot be run.
            TestSupport::writeScript(wine, "touch '" + marker + "'\n");
            QFile::setPermissions(wine, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else if (kind == "folder") {
            QDir().mkpath(wine);
        }

        auto task = EngineManager::runs(wine);
        // The task is finished as soon as the call returns: the file is refused before anything is
        // waited for.
        QVERIFY2(task.isReady(), "answered without waiting for any process");
        QCOMPARE(TestSupport::await(std::move(task)), false);
        QVERIFY(!QFileInfo::exists(marker));
    }

    void runsAnswersByExitStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("works");
        QTest::newRow("status 0 works") << 0 << true;
        QTest::newRow("status 1 does not") << 1 << false;
        QTest::newRow("status 127 does not") << 127 << false;
    }

    void runsAnswersByExitStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, works);
        QTemporaryDir dir;
        const QString arguments = dir.filePath("arguments");
        // Writes each argument followed by "|", so "--version|" also proves that there was exactly
        // one. QString::arg() replaces only % followed by a digit and leaves "%s" alone.
        const QString wine = TestSupport::writeScript(
            dir.filePath("wine"), QStringLiteral("printf '%s|' \"$@\" > '%1'\nexit %2\n").arg(arguments).arg(status));
        QCOMPARE(TestSupport::await(EngineManager::runs(wine)), works);
        QCOMPARE(readBytes(arguments), QByteArray("--version|"));
    }

    void runsGivesUpOnAHangingWine()
    {
        Timing::setScale(0.1); // 15 s become 1.5 s
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("pid");
        // exec turns the shell into sleep under the same process ID. Without it, the recorded ID
        // would be the shell's, and sleep would be a child with another one.
        const QString wine = TestSupport::writeScript(
            dir.filePath("wine"), QStringLiteral("echo $$ > '%1'\nexec sleep 600\n").arg(pidFile));

        QCOMPARE(TestSupport::await(EngineManager::runs(wine)), false);

        const qint64 pid = readBytes(pidFile).trimmed().toLongLong();
        QVERIFY2(pid > 0, "the hanging wine had started");
        // Signal 0 only asks whether the process exists, and ESRCH means it is gone. An ended
        // process that nobody has waited for still exists, so this also needs it to be reaped,
        // which may take a moment.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH, 5000);
    }

    void completionNeedsTheGameEngine()
    {
        buildSteamEngine();
        buildStash();
        // An engine tree without bin/wine, as a half-deleted engine leaves it.
        writeFile(EngineManager::wineCXLibDirectory() + "/libMoltenVK.dylib", "cx moltenvk");
        writeFile(EngineManager::wineCXInfoPlist(), xmlPlist());
        const QStringList before = snapshot();

        // Without bin/wine there is no engine to complete. That is not an error, and the libraries
        // and D3DMetal at hand must not be put into the remains.
        QVERIFY(!failureOf([this] { return engines().prepareWineCX(); }));
        QCOMPARE(snapshot(), before);
    }

    void completionAddsWhatIsMissing()
    {
        buildSteamEngine();
        buildGameEngine();
        buildStash();

        QVERIFY(!failureOf([this] { return engines().prepareWineCX(); }));

        const QString lib = EngineManager::wineCXLibDirectory();
        // Only gnutls is missing in the game engine and comes from the Steam engine. Where both
        // have a library, as with freetype and MoltenVK, the game engine keeps its own.
        QCOMPARE(readBytes(lib + "/libgnutls.30.dylib"), QByteArray("steam gnutls"));
        QVERIFY2(isLink(lib + "/libgnutls.dylib"), "a link is copied as a link");
        QCOMPARE(linkTarget(lib + "/libgnutls.dylib"), QStringLiteral("libgnutls.30.dylib"));
        QCOMPARE(readBytes(lib + "/.libhidden.dylib"), QByteArray("steam hidden"));
        QCOMPARE(readBytes(lib + "/libfreetype.6.dylib"), QByteArray("cx freetype"));
        QCOMPARE(readBytes(lib + "/libMoltenVK.dylib"), QByteArray("cx moltenvk"));
        QVERIFY(!QFileInfo::exists(lib + "/README.txt"));

        // This link is absolute, unlike the module links, and leads to the game engine's own
        // MoltenVK.
        QCOMPARE(linkTarget(lib + "/libvulkan.1.dylib"), lib + "/libMoltenVK.dylib");
        QVERIFY(EngineManager::isD3DMetalAvailable());

        const QString windows = EngineManager::wineCXWindowsDirectory();
        const QString unix = EngineManager::wineCXUnixDirectory();
        // The DLL named nvngx-on-metalfx.dll in the source is placed a second time as nvngx.dll,
        // and its module is a link like the others.
        QCOMPARE(readBytes(windows + "/nvngx.dll"), QByteArray("stash nvngx-on-metalfx.dll"));
        QCOMPARE(linkTarget(unix + "/nvngx.so"), kLink);
        QCOMPARE(readPlist(EngineManager::wineCXInfoPlist()).strings.value("LSApplicationCategoryType"),
            QStringLiteral("public.app-category.games"));
    }

    void secondCompletionChangesNothing()
    {
        buildSteamEngine();
        buildGameEngine();
        buildStash();
        QVERIFY(!failureOf([this] { return engines().prepareWineCX(); }));
        const QStringList before = snapshot();

        QVERIFY(!failureOf([this] { return engines().prepareWineCX(); }));
        // Completion runs again with status refreshes, so it must recognise finished steps. The
        // snapshot holds inodes and times, so even writing the same contents again would fail.
        QCOMPARE(snapshot(), before);
    }

    void existingNvngxDllIsKept()
    {
        // There is no Steam engine here, so no libraries can be added; the completion still has to
        // succeed.
        buildGameEngine();
        buildStash();
        writeFile(EngineManager::wineCXWindowsDirectory() + "/nvngx.dll", "the engine's own nvngx");

        QVERIFY(!failureOf([this] { return engines().prepareWineCX(); }));

        QCOMPARE(
            readBytes(EngineManager::wineCXWindowsDirectory() + "/nvngx.dll"), QByteArray("the engine's own nvngx"));
        // The DLL and its module are judged separately: the engine's DLL stays, and the missing
        // module link is still made.
        QCOMPARE(linkTarget(EngineManager::wineCXUnixDirectory() + "/nvngx.so"), kLink);
    }

    void categoryAlreadySetIsNotRewritten_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::newRow("XML property list") << false;
        QTest::newRow("binary property list") << true;
    }

    void categoryAlreadySetIsNotRewritten()
    {
        QFETCH(bool, binary);
        const QByteArray xml = xmlPlist(QStringLiteral("public.app-category.games"));
        const QByteArray bytes = binary ? binaryPlist(xml) : xml;
        buildGameEngine(bytes);
        buildStash();
        struct stat before {
        };
        QCOMPARE(stat(QFile::encodeName(EngineManager::wineCXInfoPlist()).constData(), &before), 0);

        QVERIFY(!failureOf([this] { return engines().prepareWineCX(); }));

        struct stat after {
        };
        QCOMPARE(stat(QFile::encodeName(EngineManager::wineCXInfoPlist()).constData(), &after), 0);
        // An unchanged inode rules out a new file moved over the old one, and unchanged times rule
        // out writing in place.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(readBytes(EngineManager::wineCXInfoPlist()), bytes);
    }

    void categoryIsSetKeepingTheRest_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QString>("category");
        QTest::newRow("XML without a category") << false << QString();
        // A different category is replaced; only the games category counts as already set.
        QTest::newRow("XML with another category") << false << QStringLiteral("public.app-category.utilities");
        QTest::newRow("binary without a category stays binary") << true << QString();
    }

    void categoryIsSetKeepingTheRest()
    {
        QFETCH(bool, binary);
        QFETCH(QString, category);
        const QByteArray xml = xmlPlist(category);
        buildGameEngine(binary ? binaryPlist(xml) : xml);
        buildStash();

        QVERIFY(!failureOf([this] { return engines().prepareWineCX(); }));

        const PlistRead plist = readPlist(EngineManager::wineCXInfoPlist());
        // The file must be written back in the format it was read in.
        QCOMPARE(plist.binary, binary);
        QCOMPARE(plist.strings.value("LSApplicationCategoryType"), QStringLiteral("public.app-category.games"));
        QCOMPARE(plist.strings.value("CFBundleName"), QStringLiteral("Wine Crossover"));
    }

    void unusablePropertyListIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // The length is given because the data begins with a zero byte, at which a plain C string
        // would already end.
        QTest::newRow("not a property list") << QByteArray("\x00\x01garbage<dict", 13);
        QTest::newRow("a list instead of a dictionary")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    }

    void unusablePropertyListIsLeftAlone()
    {
        QFETCH(QByteArray, contents);
        buildGameEngine(contents);
        buildStash();

        // A property list that cannot be used does not fail the completion; the module link
        // checked below shows that the rest was done.
        QVERIFY(!failureOf([this] { return engines().prepareWineCX(); }));

        QCOMPARE(readBytes(EngineManager::wineCXInfoPlist()), contents);
        QCOMPARE(linkTarget(EngineManager::wineCXUnixDirectory() + "/nvngx.so"), kLink);
    }

    void withoutD3DMetalSourceTheLaterStepsWait()
    {
        // Both engines, but neither the stash nor the older toolkit engine that D3DMetal could
        // come from.
        buildSteamEngine();
        buildGameEngine();

        const auto failure = failureOf([this] { return engines().prepareWineCX(); });
        QVERIFY(failure);
        const QuillfernError error = QuillfernError::from(failure);
        QCOMPARE(error.message, QStringLiteral("Keine D3DMetal-Quelle gefunden (weder DMG-Import noch GPTK-Wine)."));
        QVERIFY(!error.details);
        QVERIFY(!error.logName);
        QVERIFY(!error.guideID);

        // The steps before D3DMetal were done, the ones after it wait for D3DMetal.
        const QString lib = EngineManager::wineCXLibDirectory();
        QVERIFY(QFileInfo::exists(lib + "/libgnutls.30.dylib"));
        QVERIFY(isLink(lib + "/libvulkan.1.dylib"));
        QVERIFY(!QFileInfo::exists(EngineManager::wineCXWindowsDirectory() + "/nvngx.dll"));
        QVERIFY(!isLink(EngineManager::wineCXUnixDirectory() + "/nvngx.so"));
        QVERIFY(!readPlist(EngineManager::wineCXInfoPlist()).strings.contains("LSApplicationCategoryType"));

        // A status refresh tries again, quietly, and the engines still count as installed.
        QSignalSpy errors(&engines(), &EngineManager::lastErrorChanged);
        engines().refreshStatus();
        settleEngineWork();
        // Readiness asks only for the two wine files, so a failed completion does not change it.
        QVERIFY(engines().isEngineReady());
        // Nobody asked for this attempt, so its failure is not published as the manager's last
        // error.
        QCOMPARE(errors.count(), 0);
        QVERIFY(!QFileInfo::exists(EngineManager::wineCXWindowsDirectory() + "/nvngx.dll"));

        // Once D3DMetal arrives, the next refresh completes the rest.
        buildStash();
        engines().refreshStatus();
        settleEngineWork();
        QCOMPARE(
            readBytes(EngineManager::wineCXWindowsDirectory() + "/nvngx.dll"), QByteArray("stash nvngx-on-metalfx.dll"));
        QCOMPARE(linkTarget(EngineManager::wineCXUnixDirectory() + "/nvngx.so"), kLink);
        QCOMPARE(readPlist(EngineManager::wineCXInfoPlist()).strings.value("LSApplicationCategoryType"),
            QStringLiteral("public.app-category.games"));
    }

    void transplantKeepsTheEnginesOwnFilesOnce()
    {
        buildGameEngine();
        buildStash();

        QVERIFY(!failureOf([this] { return engines().transplantD3DMetal(); }));

        const QString external = EngineManager::wineCXExternalDirectory();
        const QString windows = EngineManager::wineCXWindowsDirectory();
        const QString unix = EngineManager::wineCXUnixDirectory();
        QCOMPARE(readBytes(external + "/libd3dshared.dylib"), QByteArray("stash libd3dshared"));
        // Read through both links of the framework, so it only succeeds if they were copied
        // intact.
        QCOMPARE(readBytes(external + "/D3DMetal.framework/D3DMetal"), QByteArray("stash d3dmetal"));
        QCOMPARE(linkTarget(external + "/D3DMetal.framework/Versions/Current"), QStringLiteral("A"));
        for (const QString& dll : kDlls) {
            QCOMPARE(readBytes(windows + '/' + dll), "stash " + dll.toUtf8());
            QCOMPARE(linkTarget(unix + '/' + stem(dll) + ".so"), kLink);
            QVERIFY(QFileInfo::exists(unix + '/' + stem(dll) + ".so")); // resolves to the shared library
        }
        for (const QString& dll : kDlls) {
            // What the engine brought along is kept beside the new file under an added suffix.
            QCOMPARE(readBytes(windows + '/' + dll + ".winecx-orig"), "cx " + dll.toUtf8());
            QCOMPARE(readBytes(unix + '/' + stem(dll) + ".so.winecx-orig"), "cx " + stem(dll).toUtf8() + ".so");
        }
        // The count shows that nothing besides the listed DLLs and modules was set aside.
        QCOMPARE(backupsIn(windows).size(), kDlls.size());
        QCOMPARE(backupsIn(unix).size(), kDlls.size());
    }

    void secondTransplantMakesNoSecondBackup()
    {
        buildGameEngine();
        buildStash();
        QVERIFY(!failureOf([this] { return engines().transplantD3DMetal(); }));
        const QStringList windowsBackups = backupsIn(EngineManager::wineCXWindowsDirectory());
        const QStringList unixBackups = backupsIn(EngineManager::wineCXUnixDirectory());

        // A newer toolkit import, and links that went astray since.
        QDir(EngineManager::d3dMetalStashDirectory()).removeRecursively();
        // Different contents under the same names, so files left from the first import can be told
        // from newly copied ones.
        buildStash(true, "newer");
        const QString external = EngineManager::wineCXExternalDirectory();
        // Merging the new framework into the old folder would leave this file behind.
        writeFile(external + "/D3DMetal.framework/Stale", "left from before");
        const QString unix = EngineManager::wineCXUnixDirectory();
        // Three ways a link can be wrong: it is missing, a regular file has taken its place, or it
        // leads elsewhere. Each must end as the right link.
        QFile::remove(unix + "/dxgi.so");
        QFile::remove(unix + "/d3d11.so");
        writeFile(unix + "/d3d11.so", "a module put back by hand");
        QFile::remove(unix + "/d3d12.so");
        makeLink("/somewhere/else.dylib", unix + "/d3d12.so");

        QVERIFY(!failureOf([this] { return engines().transplantD3DMetal(); }));

        const QString windows = EngineManager::wineCXWindowsDirectory();
        QCOMPARE(backupsIn(windows), windowsBackups);
        QCOMPARE(backupsIn(unix), unixBackups);
        // The backup must still hold the engine's own file. Backing up again would store the first
        // import, "stash d3d11.dll", over it and lose the original. The same goes for the module
        // that was put back by hand.
        QCOMPARE(readBytes(windows + "/d3d11.dll.winecx-orig"), QByteArray("cx d3d11.dll"));
        QCOMPARE(readBytes(unix + "/d3d11.so.winecx-orig"), QByteArray("cx d3d11.so"));
        for (const QString& dll : kDlls) {
            QCOMPARE(readBytes(windows + '/' + dll), "newer " + dll.toUtf8());
            QCOMPARE(linkTarget(unix + '/' + stem(dll) + ".so"), kLink);
        }
        QCOMPARE(readBytes(external + "/libd3dshared.dylib"), QByteArray("newer libd3dshared"));
        QCOMPARE(readBytes(external + "/D3DMetal.framework/D3DMetal"), QByteArray("newer d3dmetal"));
        QVERIFY2(!QFileInfo::exists(external + "/D3DMetal.framework/Stale"), "the framework is a fresh copy");
    }

    void stashWithoutFrameworkCopiesTheLibraryAlone()
    {
        buildGameEngine();
        // The framework is optional in a source; the shared library alone is enough for a
        // transplant.
        buildStash(false);

        QVERIFY(!failureOf([this] { return engines().transplantD3DMetal(); }));

        const QString external = EngineManager::wineCXExternalDirectory();
        QCOMPARE(readBytes(external + "/libd3dshared.dylib"), QByteArray("stash libd3dshared"));
        QVERIFY(!QFileInfo::exists(external + "/D3DMetal.framework"));
        // The exact listing also rules out an empty framework folder.
        QCOMPARE(QDir(external).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList {"libd3dshared.dylib"});
    }

    void sourceIsTheStashElseTheOlderToolkitEngine_data()
    {
        QTest::addColumn<bool>("stash");
        QTest::addColumn<QByteArray>("origin");
        QTest::newRow("only the older toolkit engine") << false << QByteArray("toolkit");
        QTest::newRow("stash and older toolkit engine: the stash wins") << true << QByteArray("stash");
    }

    void sourceIsTheStashElseTheOlderToolkitEngine()
    {
        QFETCH(bool, stash);
        QFETCH(QByteArray, origin);
        buildGameEngine();
        buildToolkitEngine();
        if (stash)
            buildStash();

        QVERIFY(!failureOf([this] { return engines().transplantD3DMetal(); }));

        // The contents begin with the name of their source, so one comparison shows which of the
        // two was used.
        QCOMPARE(readBytes(EngineManager::wineCXExternalDirectory() + "/libd3dshared.dylib"), origin + " libd3dshared");
        QCOMPARE(readBytes(EngineManager::wineCXWindowsDirectory() + "/d3d12.dll"), origin + " d3d12.dll");
    }

    void dllMissingInTheSourceIsLeftAlone()
    {
        buildGameEngine();
        buildStash();
        // The source now lacks one DLL, while the engine has both that DLL and its module.
        QFile::remove(EngineManager::d3dMetalStashDirectory() + "/pe-dlls/nvapi64.dll");
        // A module that already is a link is the engine's business; it is replaced, not kept.
        const QString unix = EngineManager::wineCXUnixDirectory();
        QFile::remove(unix + "/d3d10.so");
        // The target does not exist, so replacing the module has to work on the link itself and
        // not on what it leads to.
        makeLink("d3d10-real.so", unix + "/d3d10.so");

        QVERIFY(!failureOf([this] { return engines().transplantD3DMetal(); }));

        const QString windows = EngineManager::wineCXWindowsDirectory();
        // DLL and module are exchanged together or not at all. A link to the shared library beside
        // the engine's own DLL would pair two halves that do not belong together.
        QCOMPARE(readBytes(windows + "/nvapi64.dll"), QByteArray("cx nvapi64.dll"));
        QCOMPARE(readBytes(unix + "/nvapi64.so"), QByteArray("cx nvapi64.so"));
        QVERIFY(!isLink(unix + "/nvapi64.so"));
        QVERIFY(!QFileInfo::exists(windows + "/nvapi64.dll.winecx-orig"));
        QVERIFY(!QFileInfo::exists(unix + "/nvapi64.so.winecx-orig"));

        QVERIFY(!QFileInfo::exists(unix + "/d3d10.so.winecx-orig"));
        QCOMPARE(linkTarget(unix + "/d3d10.so"), kLink);
    }

    void failedCopyEndsTheTransplantKeepingEarlierCopies()
    {
        buildGameEngine();
        buildStash();
        // The Windows folder is blocked by a file, so no DLL can be placed in it.
        const QString windows = EngineManager::wineCXWindowsDirectory();
        QDir(windows).removeRecursively();
        writeFile(windows, "in the way");

        const auto failure = failureOf([this] { return engines().transplantD3DMetal(); });
        QVERIFY(failure);
        try {
            // Thrown again to see its concrete type, since QuillfernError::from() would hide
            // whether it was a file error.
            std::rethrow_exception(failure);
        } catch (const PlatformError& error) {
            // d3d10.dll is the first DLL to be placed, so it is the one the message names,
            // together with the target folder.
            QVERIFY2(error.text().startsWith(QStringLiteral("„d3d10.dll“ konnte nicht nach „") + windows),
                qPrintable(error.text()));
        } catch (...) {
            QFAIL("a file error was expected");
        }
        // The shared library and the framework are placed before the DLLs and stay there: a failed
        // transplant is not rolled back.
        QCOMPARE(readBytes(EngineManager::wineCXExternalDirectory() + "/libd3dshared.dylib"),
            QByteArray("stash libd3dshared"));
        QVERIFY(QFileInfo::exists(EngineManager::wineCXExternalDirectory() + "/D3DMetal.framework/D3DMetal"));
        // Nothing after the failed DLL was touched.
        QCOMPARE(readBytes(EngineManager::wineCXUnixDirectory() + "/d3d11.so"), QByteArray("cx d3d11.so"));
    }

    void blockedExternalFolderFailsTheTransplant()
    {
        buildGameEngine();
        buildStash();
        // The game engine fixture creates no lib/external, so the path is free for a file, and the
        // folder can then not be created.
        writeFile(EngineManager::wineCXExternalDirectory(), "in the way");

        const auto failure = failureOf([this] { return engines().transplantD3DMetal(); });
        QVERIFY(failure);
        QVERIFY2(QuillfernError::from(failure).message.startsWith(QStringLiteral("Der Ordner „")),
            qPrintable(QuillfernError::from(failure).message));
        // The external folder is the first step, so its failure leaves the engine's DLLs as they
        // were.
        QCOMPARE(readBytes(EngineManager::wineCXWindowsDirectory() + "/d3d11.dll"), QByteArray("cx d3d11.dll"));
    }

    void refreshCompletesTheEngineInTheBackground()
    {
        buildSteamEngine();
        buildGameEngine();
        buildStash();

        engines().refreshStatus();
        // Readiness is already known when refreshStatus() returns. The files are completed by the
        // worker, so they can be checked only after waiting for it.
        QVERIFY(engines().isEngineReady());
        settleEngineWork();

        QVERIFY(EngineManager::isD3DMetalAvailable());
        QCOMPARE(linkTarget(EngineManager::wineCXUnixDirectory() + "/nvngx.so"), kLink);
        QCOMPARE(readPlist(EngineManager::wineCXInfoPlist()).strings.value("LSApplicationCategoryType"),
            QStringLiteral("public.app-category.games"));

        // Refreshes in a row queue at most one completion that has not begun yet; all of them
        // leave the completed engine as it is.
        const QStringList before = snapshot();
        for (int i = 0; i < 5; ++i)
            engines().refreshStatus();
        settleEngineWork();
        QCOMPARE(snapshot(), before);
    }
};

QUILLFERN_TEST_MAIN(TestEngineManager)
#include "TestEngineManager.moc"
