// The toolkit import end to end: disk images made here (ISO 9660 images from xorriso, tar archives
// named like disk images) mounted by the hdiutil stand-in, D3DMetal copied into the older toolkit
// engine, the stash and the game engine. Fake hdiutil scripts drive the failure paths.

#include "engine/GPTKManager.h"

#include "engine/EngineManager.h"
#include "engine/QuillfernError.h"
#include "platform/PlatformError.h"
#include "platform/SystemTools.h"
#include "platform/Timing.h"
#include "support/Files.h"
#include "support/Await.h"
#include "support/PrivateHome.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

using TestSupport::isRunning;
using TestSupport::linkTarget;
using TestSupport::makeLink;
using TestSupport::readBytes;
using TestSupport::writeFile;

// Each test packs a small fake toolkit into an image, or fakes hdiutil's answer, and runs the
// import through the one shared manager. It then compares the files under a private home, the
// mounted volumes, the status message and the working flag with what it expects. File contents
// carry a tag such as "nested" or "cx", so reading a file back tells which source it came from.
// The init slot empties the work folder and resets the home, tools and time scale before each
// test. The cleanup slot then waits until no volume is mounted, because a detach may still be
// running when an import returns.
const QString kReadyPrefix = QStringLiteral("D3DMetal ");
// The tests compare these texts in full, so a change of wording in the manager has to be made here
// too.
const QString kMounting = QStringLiteral("GPTK-DMG wird eingebunden…");
const QString kMountingNested = QStringLiteral("Evaluations-Umgebung wird eingebunden…");
const QString kUpdating = QStringLiteral("D3DMetal wird aktualisiert…");
const QString kInvalid = QStringLiteral("Fehler: Kein gültiges Game-Porting-Toolkit-DMG.");
const QString kNotMounted = QStringLiteral("DMG konnte nicht eingebunden werden.");
const QString kNoD3DMetal = QStringLiteral("Im DMG wurde kein D3DMetal (redist/lib/external) gefunden.");
// A relative link resolves from the folder that holds it: two levels up from the Unix module
// folder, then into external beside wine.
const QString kLinkToShared = QStringLiteral("../../external/libd3dshared.dylib");

// The fake toolkit and the fake game engine are both built from this list, so each toolkit DLL has
// an engine DLL of the same name to replace.
const QStringList kDlls {QStringLiteral("d3d10.dll"), QStringLiteral("d3d11.dll"), QStringLiteral("d3d12.dll"),
    QStringLiteral("dxgi.dll"), QStringLiteral("nvapi64.dll"), QStringLiteral("nvngx-on-metalfx.dll")};

// ready("1.1") gives "D3DMetal 1.1 ist bereit!".
QString ready(const QString& version)
{
    return kReadyPrefix + version + QStringLiteral(" ist bereit!");
}

QStringList entriesOf(const QString& folder)
{
    // Hidden and System also bring in dot files and broken links, so an unexpected leftover shows
    // up in a comparison. Sorting by name makes the result comparable with a literal list, and a
    // missing folder gives an empty one.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool runs(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The wait has no time limit. It also returns false when the program could not be started, so
    // a missing xorriso or tar ends in the warning below and a false result.
    if (process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    qWarning("%s: %s", qPrintable(program), process.readAll().constData());
    return false;
}

// An ISO 9660 image with Rock Ridge (long names, links) and this volume label (at most 32
// characters).
[[nodiscard]] bool makeIso(const QString& source, const QString& label, const QString& image)
{
    return runs(QStringLiteral("xorriso"),
        {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-quiet"), QStringLiteral("-R"),
            QStringLiteral("-V"), label, QStringLiteral("-o"), image, source});
}

// A tar archive named like a disk image: it carries no label, so its volume is named after the
// file, which gives the long volume names of the toolkit's evaluation image.
[[nodiscard]] bool makeTar(const QString& source, const QString& image)
{
    // The image may be the first thing put into its folder, as with a nested image written to a
    // "tree" that does not exist yet, and tar does not create that folder.
    QDir().mkpath(QFileInfo(image).absolutePath());
    // Packing "." from inside the source puts the tree's contents at the top of the volume, with
    // no enclosing folder.
    return runs(
        QStringLiteral("tar"), {QStringLiteral("-C"), source, QStringLiteral("-cf"), image, QStringLiteral(".")});
}

// A toolkit library folder; `tag` marks its contents so a test can tell which toolkit was copied.
void buildLibrary(const QString& lib, const QByteArray& tag, bool withUnixModules = true, bool withLibrary = true)
{
    // Without this file the external folder and its framework still exist, which gives a toolkit
    // that looks right but is incomplete.
    if (withLibrary)
        writeFile(lib + "/external/libd3dshared.dylib", tag + " libd3dshared");
    const QString framework = lib + "/external/D3DMetal.framework";
    writeFile(framework + "/Versions/A/D3DMetal", tag + " d3dmetal");
    // Two links lead to the binary: D3DMetal points to Versions/Current/D3DMetal, and Current
    // points to A. Reading the framework's top-level D3DMetal therefore gives the tagged contents
    // only if both links are intact.
    makeLink("A", framework + "/Versions/Current");
    makeLink("Versions/Current/D3DMetal", framework + "/D3DMetal");
    // This extra file tells a copy of the whole external folder, as in the stash, from the
    // narrower copy in the older toolkit engine.
    writeFile(lib + "/external/libextra.dylib", tag + " extra");
    for (const QString& dll : kDlls)
        writeFile(lib + "/wine/x86_64-windows/" + dll, tag + ' ' + dll.toUtf8());
    // Leaving this out means the x86_64-unix folder is not there at all, rather than being empty.
    if (withUnixModules)
        writeFile(lib + "/wine/x86_64-unix/d3d11.so", tag + " unixlib");
}

// The installed game engine as unpacked, with its own DLLs and Unix modules.
void buildGameEngine()
{
    writeFile(EngineManager::wineCXWine(), "cx wine");
    for (const QString& dll : kDlls) {
        writeFile(EngineManager::wineCXWindowsDirectory() + '/' + dll, "cx " + dll.toUtf8());
        // The module takes the DLL's name up to the last dot, so "nvapi64.dll" is paired with
        // "nvapi64.so".
        const QString module = dll.left(dll.lastIndexOf('.')) + ".so";
        writeFile(EngineManager::wineCXUnixDirectory() + '/' + module, "cx " + module.toUtf8());
    }
}

QString volumesFolder()
{
    return TestSupport::PrivateHome::path() + QStringLiteral("/.run/quillfern/Volumes");
}

// The names of the volumes mounted right now.
QStringList mountedVolumes()
{
    QStringList volumes;
    // Volumes sit two levels down, each inside a holder folder, so a holder that is left empty
    // adds nothing to the list.
    for (const QString& holder : entriesOf(volumesFolder()))
        volumes += entriesOf(volumesFolder() + '/' + holder);
    // The listing includes hidden entries, so this one has to be taken out or it would count as a
    // mounted volume.
    volumes.removeAll(QStringLiteral(".unpacking"));
    // The names were gathered holder by holder. Sorting them makes the result independent of how
    // the holders are called.
    volumes.sort();
    return volumes;
}

QString stash()
{
    return EngineManager::d3dMetalStashDirectory();
}

QString overlay()
{
    return EngineManager::toolkitWineDirectory() + QStringLiteral("/lib/external");
}

QString versionFile()
{
    return EngineManager::requireQuillfernDirectory() + QStringLiteral("/d3dmetal.version");
}

} // namespace

// The manager outlives each test, so its status message carries over from one to the next. Tests
// therefore record changes from a point just before their own import, or read the message after
// it.
class TestGPTKManager : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole class. It is emptied by init, not replaced, so paths in it stay
    // the same from test to test.
    QTemporaryDir m_work;

    GPTKManager& manager() { return GPTKManager::shared(); }

    QString path(const QString& relative) { return m_work.filePath(relative); }

    // Runs the import and tells why when it fails.
    bool importSucceeds(const QString& image)
    {
        if (const auto failure = importFailure(image)) {
            qWarning("import failed: %s", qPrintable(QuillfernError::from(failure).message));
            return false;
        }
        return true;
    }

    // The import's error, or none.
    std::exception_ptr importFailure(const QString& image)
    {
        try {
            TestSupport::await(manager().importFromDMG(image));
        } catch (...) {
            // Keeping the exception itself, not just its text, lets a test rethrow it and tell a
            // PlatformError from a QuillfernError.
            return std::current_exception();
        }
        return nullptr;
    }

    // A fake hdiutil: "attach" prints `answer` and ends with `status`; "detach" records its
    // arguments, one run per line.
    QString fakeHdiutil(const QByteArray& answer, int status)
    {
        // The answer goes through a file that the script prints with cat, so quotes and line
        // breaks in the XML need no shell escaping.
        writeFile(path("fake/answer"), answer);
        // The "detached" file comes into being with the first detach, so its absence proves that
        // none ran. "$*" joins the arguments with blanks, giving lines such as "detach -force
        // /some/volume".
        return TestSupport::writeScript(path("fake/hdiutil"),
            QStringLiteral("case \"$1\" in\n"
                           "attach) cat '%1'; exit %2;;\n"
                           "detach) echo \"$*\" >> '%3';;\n"
                           "esac\n")
                .arg(path("fake/answer"))
                .arg(status)
                .arg(path("fake/detached")));
    }

    static QByteArray plist(const QByteArray& body)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
               "<plist version=\"1.0\">\n"
            + body + "\n</plist>\n";
    }

private slots:
    void init()
    {
        // Overrides and time scale are reset here as well as in cleanup, because a failed wait
        // there leaves the function before its own resets.
        SystemTools::resetForTesting();
        Timing::setScale(1.0);
        TestSupport::PrivateHome::reset();
        QVERIFY(m_work.isValid());
        // This removes the folder itself along with its contents, which is why it is made again on
        // the next line.
        QDir(m_work.path()).removeRecursively();
        QDir().mkpath(m_work.path());
        QVERIFY(QFileInfo(SystemTools::path(QStringLiteral("hdiutil"))).isExecutable());
        buildGameEngine();
    }

    void cleanup()
    {
        // The outer image's detach finishes on its own; no test leaves a volume behind.
        QTRY_COMPARE_WITH_TIMEOUT(mountedVolumes(), QStringList(), 20000);
        SystemTools::resetForTesting();
        Timing::setScale(1.0);
    }

    // The copies into the stash and GPTK-Wine queue on the engine worker behind what runs there, so
    // a completion never reads a stash that is half written.
    void copiesWaitForTheEngineWorker()
    {
        buildLibrary(path("tree/redist/lib"), "queued");
        const QString image = path("Evaluation environment for Windows games 1.2.dmg");
        QVERIFY(makeTar(path("tree"), image));

        // Shared with the job, and released however the test ends, so the worker never stays held.
        auto release = std::make_shared<QSemaphore>();
        // On the normal path the semaphore is released twice, here and in the test body. The extra
        // release does no harm, as nothing else waits on this semaphore.
        const auto unblock = qScopeGuard([release] { release->release(); });
        // This job occupies the engine worker until the semaphore is released, so whatever the
        // import queues there has to wait behind it.
        const auto holding = EngineManager::shared().engineFileWork([release] { release->acquire(); });
        bool done = false;
        std::exception_ptr failure;
        // The coroutine lambda captures nothing and gets everything as parameters. Parameters are
        // copied into the coroutine's frame, while captures would live in the lambda object and be
        // read through it after a suspension.
        auto importing
            = [](GPTKManager* manager, QString dmg, bool* doneOut, std::exception_ptr* failureOut) -> QCoro::Task<> {
            try {
                co_await manager->importFromDMG(dmg);
            } catch (...) {
                *failureOut = std::current_exception();
            }
            *doneOut = true;
        };
        // The task starts at once and runs to its first suspension, so the test goes on while the
        // import is under way. Awaiting it here would block, because the worker is still held.
        auto task = importing(&manager(), image, &done, &failure);

        // This message means that the image is mounted and the toolkit found, so the copies are
        // the next step.
        QTRY_COMPARE_WITH_TIMEOUT(manager().statusMessage(), kUpdating, 20000);
        // Whatever might still copy elsewhere has finished: the tree walk ran on the global pool.
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 20000);
        QVERIFY(!QFileInfo::exists(stash()));
        QVERIFY(!QFileInfo::exists(overlay()));
        // An import that ended here would have reported success, or failed, without waiting for
        // its copies.
        QVERIFY(!done);

        release->release();
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        // The message is built only when there is an exception, since the macro's text argument
        // would otherwise be made from a null pointer.
        QVERIFY2(!failure, failure ? qPrintable(QuillfernError::from(failure).message) : "");
        QCOMPARE(readBytes(stash() + "/external/libd3dshared.dylib"), QByteArray("queued libd3dshared"));
        QCOMPARE(readBytes(overlay() + "/libd3dshared.dylib"), QByteArray("queued libd3dshared"));
        QCOMPARE(manager().statusMessage(), ready("1.2"));
    }

    void importsToolkitWhoseVolumeHoldsRedistDirectly()
    {
        buildLibrary(path("tree/redist/lib"), "direct");
        writeFile(path("tree/Read Me.txt"), "toolkit");
        // The tar volume is named after the file without ".dmg", and the version comes from the
        // end of that name: "Evaluation environment for Windows games 1.1" gives "1.1".
        const QString image = path("Evaluation environment for Windows games 1.1.dmg");
        QVERIFY(makeTar(path("tree"), image));

        QSignalSpy working(&manager(), &GPTKManager::isWorkingChanged);
        QStringList statuses;
        QObject recording; // the recording ends with this scope, however the test leaves it
        connect(&manager(), &GPTKManager::statusMessageChanged, &recording,
            [&statuses, this] { statuses << manager().statusMessage(); });

        QVERIFY(importSucceeds(image));

        // The exact list also shows that no nested mounting was announced, since this image holds
        // the toolkit itself.
        QCOMPARE(statuses, (QStringList {kMounting, kUpdating, ready("1.1")}));
        // One change to working and one back. A third would mean that the flag flickered between
        // steps.
        QCOMPARE(working.count(), 2);
        QCOMPARE(manager().isWorking(), false);
        QCOMPARE(manager().property("statusMessage").toString(), ready("1.1"));

        // The stash holds the toolkit's three folders, links kept as links.
        QCOMPARE(readBytes(stash() + "/external/libd3dshared.dylib"), QByteArray("direct libd3dshared"));
        QCOMPARE(readBytes(stash() + "/external/libextra.dylib"), QByteArray("direct extra"));
        // A copy that followed links would leave a real folder here and no link target to read.
        QCOMPARE(linkTarget(stash() + "/external/D3DMetal.framework/Versions/Current"), QStringLiteral("A"));
        QCOMPARE(readBytes(stash() + "/external/D3DMetal.framework/D3DMetal"), QByteArray("direct d3dmetal"));
        for (const QString& dll : kDlls)
            QCOMPARE(readBytes(stash() + "/pe-dlls/" + dll), "direct " + dll.toUtf8());
        QCOMPARE(readBytes(stash() + "/unixlibs/d3d11.so"), QByteArray("direct unixlib"));

        // The older toolkit engine gets only the library and the framework.
        QCOMPARE(entriesOf(overlay()), (QStringList {"D3DMetal.framework", "libd3dshared.dylib"}));
        QCOMPARE(readBytes(overlay() + "/libd3dshared.dylib"), QByteArray("direct libd3dshared"));
        QCOMPARE(linkTarget(overlay() + "/D3DMetal.framework/D3DMetal"), QStringLiteral("Versions/Current/D3DMetal"));

        // The game engine is completed from the stash.
        QCOMPARE(readBytes(EngineManager::wineCXExternalDirectory() + "/libd3dshared.dylib"),
            QByteArray("direct libd3dshared"));
        // The engine's own "cx d3d11.dll" has been overwritten by the toolkit's copy.
        QCOMPARE(readBytes(EngineManager::wineCXWindowsDirectory() + "/d3d11.dll"), QByteArray("direct d3d11.dll"));
        // The Unix module is replaced by a link into external, and the engine's own module is kept
        // beside it under the ".winecx-orig" suffix.
        QCOMPARE(linkTarget(EngineManager::wineCXUnixDirectory() + "/d3d11.so"), kLinkToShared);
        QCOMPARE(readBytes(EngineManager::wineCXUnixDirectory() + "/d3d11.so.winecx-orig"), QByteArray("cx d3d11.so"));

        // The record holds the bare version with no line end.
        QCOMPARE(readBytes(versionFile()), QByteArray("1.1"));
        QCOMPARE(GPTKManager::installedVersion(), std::optional<QString>(QStringLiteral("1.1")));
    }

    void importsFromNestedEvaluationImage_data()
    {
        QTest::addColumn<QString>("nestedName");
        QTest::addColumn<bool>("nestedUsed");
        QTest::addColumn<QString>("version");

        QTest::newRow("the evaluation image's volume names the version")
            << "Evaluation environment for Windows games 2.1.dmg" << true << "2.1";
        // The name is matched without regard to case, extension included. The volume is then
        // called "Evaluation", which has no number in it, so the whole name stands as the version.
        QTest::newRow("an upper-case Evaluation.DMG is found") << "Evaluation.DMG" << true << "Evaluation";
        // The extension decides here: an .iso is passed over, the outer toolkit is used, and the
        // version is the outer volume's label.
        QTest::newRow("evaluation.iso is no evaluation image") << "evaluation.iso" << false << "Game Porting Toolkit";
    }

    void importsFromNestedEvaluationImage()
    {
        QFETCH(QString, nestedName);
        QFETCH(bool, nestedUsed);
        QFETCH(QString, version);

        // Both images hold a complete toolkit under different tags. The nested one must win when
        // it qualifies, even though the outer one could be imported directly.
        buildLibrary(path("nested/redist/lib"), "nested");
        buildLibrary(path("outer/redist/lib"), "outer");
        writeFile(path("outer/Read Me.txt"), "toolkit");
        QVERIFY(makeTar(path("nested"), path("outer/") + nestedName));
        // The file name has underscores and the label has blanks, so a version of "Game Porting
        // Toolkit" can only have come from the label.
        const QString image = path("Game_Porting_Toolkit.iso");
        QVERIFY(makeIso(path("outer"), QStringLiteral("Game Porting Toolkit"), image));

        QStringList statuses;
        QObject recording; // the recording ends with this scope, however the test leaves it
        connect(&manager(), &GPTKManager::statusMessageChanged, &recording,
            [&statuses, this] { statuses << manager().statusMessage(); });
        QVERIFY(importSucceeds(image));

        // The nested image is gone before the import returns; the outer one follows on its own.
        QVERIFY(mountedVolumes().isEmpty() || mountedVolumes() == QStringList {"Game Porting Toolkit"});
        QTRY_COMPARE_WITH_TIMEOUT(mountedVolumes(), QStringList(), 20000);

        QCOMPARE(statuses.contains(kMountingNested), nestedUsed);
        QCOMPARE(manager().statusMessage(), ready(version));
        QCOMPARE(manager().isWorking(), false);
        const QByteArray tag = nestedUsed ? "nested" : "outer";
        QCOMPARE(readBytes(stash() + "/external/libd3dshared.dylib"), tag + " libd3dshared");
        QCOMPARE(readBytes(stash() + "/pe-dlls/dxgi.dll"), tag + " dxgi.dll");
        QCOMPARE(readBytes(EngineManager::wineCXExternalDirectory() + "/libd3dshared.dylib"), tag + " libd3dshared");
        QCOMPARE(readBytes(versionFile()), version.toUtf8());
    }

    void findsD3DMetalDeeperThroughTheWalk()
    {
        // There is no redist folder at the top of this volume, so the library can be found only by
        // searching the tree.
        buildLibrary(path("tree/Toolkit/Payload/lib"), "deep");
        writeFile(path("tree/Docs/Read Me.txt"), "toolkit");
        const QString image = path("deep.iso");
        QVERIFY(makeIso(path("tree"), QStringLiteral("Toolkit Deep"), image));

        QVERIFY(importSucceeds(image));

        QCOMPARE(readBytes(stash() + "/external/libd3dshared.dylib"), QByteArray("deep libd3dshared"));
        QCOMPARE(readBytes(stash() + "/unixlibs/d3d11.so"), QByteArray("deep unixlib"));
        QCOMPARE(readBytes(overlay() + "/libd3dshared.dylib"), QByteArray("deep libd3dshared"));
        QCOMPARE(manager().statusMessage(), ready("Toolkit Deep"));
        QCOMPARE(GPTKManager::installedVersion(), std::optional<QString>(QStringLiteral("Toolkit Deep")));
    }

    void refusesImageWithoutD3DMetal_data()
    {
        QTest::addColumn<bool>("nested");
        QTest::newRow("redist/lib/external without the library, D3DMetal elsewhere not looked for") << false;
        QTest::newRow("a nested evaluation image without D3DMetal is detached first") << true;
    }

    void refusesImageWithoutD3DMetal()
    {
        QFETCH(bool, nested);
        if (nested) {
            writeFile(path("evaluation/Read Me.txt"), "nothing here");
            QVERIFY(makeTar(path("evaluation"), path("tree/Evaluation environment for Windows games 2.1.dmg")));
        } else {
            // The expected folder is present, with its framework but without libd3dshared.dylib.
            buildLibrary(path("tree/redist/lib"), "incomplete", true, false);
            // This library is complete and a search of the tree could find it. The import must
            // fail all the same, because an existing redist/lib/external settles where to look.
            buildLibrary(path("tree/Toolkit/lib"), "elsewhere");
        }
        writeFile(path("tree/Read Me.txt"), "toolkit");
        const QString image = path("toolkit.iso");
        QVERIFY(makeIso(path("tree"), QStringLiteral("Game Porting Toolkit"), image));

        const auto failure = importFailure(image);
        QVERIFY(failure);
        QVERIFY(mountedVolumes().isEmpty() || mountedVolumes() == QStringList {"Game Porting Toolkit"});

        try {
            std::rethrow_exception(failure);
        } catch (const QuillfernError& error) {
            QCOMPARE(error.message, kNoD3DMetal);
            // The error carries the message alone, with no details, log or guide attached.
            QVERIFY(!error.details && !error.logName && !error.guideID);
        } catch (...) {
            QFAIL(qPrintable(QuillfernError::from(std::current_exception()).message));
        }
        // The status line and the thrown error use different texts: the status calls the image
        // invalid, while the error says what was not found in it.
        QCOMPARE(manager().statusMessage(), kInvalid);
        QCOMPARE(manager().isWorking(), false);
        QVERIFY(!QFileInfo::exists(stash()));
        QVERIFY(!QFileInfo::exists(overlay()));
        QVERIFY(!QFileInfo::exists(versionFile()));
        QCOMPARE(GPTKManager::installedVersion(), std::nullopt);
    }

    void refusesFileThatIsNoDiskImage()
    {
        const QString image = path("notes.dmg");
        writeFile(image, "these are notes, not a disk image\n");
        QSignalSpy working(&manager(), &GPTKManager::isWorkingChanged);

        const auto failure = importFailure(image);

        QVERIFY(failure);
        QCOMPARE(QuillfernError::from(failure).message, kNotMounted);
        // When mounting fails the status keeps its last progress text. The "Fehler" text belongs
        // to an image that was mounted but holds no D3DMetal.
        QCOMPARE(manager().statusMessage(), kMounting);
        QCOMPARE(manager().isWorking(), false);
        // The flag goes on and off again on the failing path too.
        QCOMPARE(working.count(), 2);
        QCOMPARE(mountedVolumes(), QStringList());
        QVERIFY(!QFileInfo::exists(stash()));
    }

    void keepsOldUnixLibsWhenToolkitHasNone()
    {
        // What an earlier import left.
        writeFile(stash() + "/external/libd3dshared.dylib", "old libd3dshared");
        writeFile(stash() + "/external/old-only.dylib", "old");
        writeFile(stash() + "/pe-dlls/old-only.dll", "old");
        writeFile(stash() + "/unixlibs/d3d11.so", "old unixlib");
        writeFile(overlay() + "/libd3dshared.dylib", "old libd3dshared");
        writeFile(overlay() + "/D3DMetal.framework/Versions/A/D3DMetal", "old d3dmetal");
        writeFile(versionFile(), "2.0\n");
        QCOMPARE(GPTKManager::installedVersion(), std::optional<QString>(QStringLiteral("2.0")));

        // The new toolkit comes without an x86_64-unix folder.
        buildLibrary(path("tree/redist/lib"), "new", false);
        const QString image = path("Evaluation environment for Windows games 2.1.dmg");
        QVERIFY(makeTar(path("tree"), image));

        QVERIFY(importSucceeds(image));

        QCOMPARE(readBytes(stash() + "/external/libd3dshared.dylib"), QByteArray("new libd3dshared"));
        // external and pe-dlls are replaced as a whole, so files known only to the earlier toolkit
        // are gone.
        QVERIFY(!QFileInfo::exists(stash() + "/external/old-only.dylib"));
        QVERIFY(!QFileInfo::exists(stash() + "/pe-dlls/old-only.dll"));
        QCOMPARE(readBytes(stash() + "/pe-dlls/d3d12.dll"), QByteArray("new d3d12.dll"));
        // With nothing to put in its place, the earlier unixlibs folder is kept as it was.
        QCOMPARE(entriesOf(stash() + "/unixlibs"), QStringList {"d3d11.so"});
        QCOMPARE(readBytes(stash() + "/unixlibs/d3d11.so"), QByteArray("old unixlib"));
        QCOMPARE(readBytes(overlay() + "/libd3dshared.dylib"), QByteArray("new libd3dshared"));
        // The old framework had Versions/A but no links. Finding Current here shows that the new
        // framework came over with its structure, not just its binary.
        QCOMPARE(entriesOf(overlay() + "/D3DMetal.framework/Versions"), (QStringList {"A", "Current"}));
        QCOMPARE(readBytes(overlay() + "/D3DMetal.framework/D3DMetal"), QByteArray("new d3dmetal"));
        QCOMPARE(readBytes(versionFile()), QByteArray("2.1"));
        QCOMPARE(manager().statusMessage(), ready("2.1"));
    }

    void aFailedCopyEndsTheImportAfterTheNestedDetach()
    {
        // The stash's place is taken by a file, so the stash folder cannot be made.
        writeFile(stash(), "in the way");
        buildLibrary(path("evaluation/redist/lib"), "nested");
        QVERIFY(makeTar(path("evaluation"), path("tree/Evaluation environment for Windows games 2.1.dmg")));
        const QString image = path("toolkit.iso");
        QVERIFY(makeIso(path("tree"), QStringLiteral("Game Porting Toolkit"), image));

        const auto failure = importFailure(image);

        QVERIFY(failure);
        QVERIFY(mountedVolumes().isEmpty() || mountedVolumes() == QStringList {"Game Porting Toolkit"});
        try {
            std::rethrow_exception(failure);
        } catch (const PlatformError& error) {
            // The file error reaches the caller as a PlatformError, unwrapped, and its text names
            // the stash folder that could not be made.
            QVERIFY2(error.text().contains(QStringLiteral("D3DMetal-4.0")), qPrintable(error.text()));
        } catch (...) {
            QFAIL(qPrintable(QuillfernError::from(std::current_exception()).message));
        }
        QCOMPARE(manager().statusMessage(), kUpdating);
        QCOMPARE(manager().isWorking(), false);
        // The overlay came first and stays; nothing after the failed step happened.
        QCOMPARE(readBytes(overlay() + "/libd3dshared.dylib"), QByteArray("nested libd3dshared"));
        // The fake game engine is built without an external folder, so its absence means that
        // completing the engine never began.
        QVERIFY(!QFileInfo::exists(EngineManager::wineCXExternalDirectory()));
        QCOMPARE(readBytes(EngineManager::wineCXWindowsDirectory() + "/d3d11.dll"), QByteArray("cx d3d11.dll"));
        QVERIFY(!QFileInfo::exists(versionFile()));
    }

    void anUnwritableVersionRecordDoesNotFailTheImport()
    {
        QDir().mkpath(versionFile()); // a folder where the record belongs
        buildLibrary(path("tree/redist/lib"), "direct");
        const QString image = path("Evaluation environment for Windows games 2.2.dmg");
        QVERIFY(makeTar(path("tree"), image));

        QVERIFY(importSucceeds(image));

        QCOMPARE(manager().statusMessage(), ready("2.2"));
        QCOMPARE(readBytes(stash() + "/external/libd3dshared.dylib"), QByteArray("direct libd3dshared"));
        // The record cannot be read from a folder, so no version is known afterwards, although the
        // import itself reported 2.2.
        QCOMPARE(GPTKManager::installedVersion(), std::nullopt);
    }

    void aStalledAttachEndsAtTheTimeLimit()
    {
        // 300 s become 0.3 s; the stalled hdiutil ignores the terminate request and must be killed.
        Timing::setScale(0.001);
        const QString pidFile = path("stalled.pid");
        QDir().mkpath(path("stalled"));
        // The shell writes its process number and then turns into sleep, which keeps both that
        // number and the ignored TERM signal. The number in the file is thus the one of the
        // process that has to be killed.
        SystemTools::setForTesting(QStringLiteral("hdiutil"),
            TestSupport::writeScript(
                path("stalled/hdiutil"), QStringLiteral("trap '' TERM\necho $$ > '%1'\nexec sleep 60\n").arg(pidFile)));
        writeFile(path("toolkit.dmg"), "image");

        const auto failure = importFailure(path("toolkit.dmg"));

        QVERIFY(failure);
        const QuillfernError error = QuillfernError::from(failure);
        QCOMPARE(error.message, kNotMounted);
        // The text names the unscaled limit of 300 seconds, although the test waited only a
        // fraction of a second.
        QCOMPARE(
            error.details, std::optional<QString>(QStringLiteral("hdiutil hat nach 300 Sekunden nicht geantwortet.")));
        QCOMPARE(manager().isWorking(), false);
        QCOMPARE(manager().statusMessage(), kMounting);
        const qint64 pid = readBytes(pidFile).trimmed().toLongLong();
        QVERIFY(pid > 0);
        // The import may return slightly before the killed process has disappeared, so this check
        // is repeated for a while.
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(pid), 20000);
    }

    void attachAnswersWithoutMountPointFail_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");

        // This answer is valid in itself. Paired with status 1, it shows that a failed exit counts
        // even when a mount point was printed.
        const QByteArray good = plist("<dict><key>system-entities</key><array><dict>"
                                      "<key>mount-point</key><string>/tmp</string></dict></array></dict>");
        QTest::newRow("a non-zero exit status") << good << 1;
        QTest::newRow("output that is no property list") << QByteArray("/dev/disk4s1\tApple_HFS\t/tmp\n") << 0;
        QTest::newRow("no output at all") << QByteArray() << 0;
        QTest::newRow("no system-entities") << plist("<dict><key>other</key><array/></dict>") << 0;
        QTest::newRow("system-entities that is no list")
            << plist("<dict><key>system-entities</key><dict/></dict>") << 0;
        // The dictionary after the text entry has a usable mount point, yet the answer is refused:
        // one entry of the wrong kind spoils the whole list.
        QTest::newRow("an entity that is no dictionary")
            << plist("<dict><key>system-entities</key><array><string>/tmp</string>"
                     "<dict><key>mount-point</key><string>/tmp</string></dict></array></dict>")
            << 0;
        QTest::newRow("no entity with a mount point")
            << plist("<dict><key>system-entities</key><array><dict><key>content-hint</key>"
                     "<string>GUID_partition_scheme</string></dict></array></dict>")
            << 0;
        QTest::newRow("a mount point that is no text")
            << plist("<dict><key>system-entities</key><array><dict>"
                     "<key>mount-point</key><integer>1</integer></dict></array></dict>")
            << 0;
        // "tmp" has no leading slash and would otherwise be taken relative to the current folder.
        QTest::newRow("a relative mount point")
            << plist("<dict><key>system-entities</key><array><dict>"
                     "<key>mount-point</key><string>tmp</string></dict></array></dict>")
            << 0;
    }

    void attachAnswersWithoutMountPointFail()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        SystemTools::setForTesting(QStringLiteral("hdiutil"), fakeHdiutil(answer, status));
        writeFile(path("toolkit.dmg"), "image");

        const auto failure = importFailure(path("toolkit.dmg"));

        QVERIFY(failure);
        const QuillfernError error = QuillfernError::from(failure);
        QCOMPARE(error.message, kNotMounted);
        // Unlike the time limit, these failures add no details to the message.
        QVERIFY(!error.details);
        QCOMPARE(manager().statusMessage(), kMounting);
        QCOMPARE(manager().isWorking(), false);
        QVERIFY(!QFileInfo::exists(path("fake/detached"))); // nothing was mounted, so nothing to detach
    }

    void anHdiutilThatCannotStartFailsWithItsLaunchError()
    {
        // Nothing exists at this path, so the process cannot even be started. That is a different
        // case from an hdiutil that runs and reports failure.
        SystemTools::setForTesting(QStringLiteral("hdiutil"), path("missing/hdiutil"));
        writeFile(path("toolkit.dmg"), "image");

        const auto failure = importFailure(path("toolkit.dmg"));

        QVERIFY(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const PlatformError& error) {
            QVERIFY(!error.text().isEmpty());
        } catch (...) {
            // Ending up here would mean that the launch error had been turned into another kind,
            // such as the general mounting message.
            QFAIL("the launch error is passed on as it is");
        }
        QCOMPARE(manager().statusMessage(), kMounting);
        QCOMPARE(manager().isWorking(), false);
    }

    void usesTheFirstMountPointAndDetachesItForcibly()
    {
        // hdiutil names the partition scheme first; only the volume entry carries a mount point.
        const QString volume = path("Volumes/Evaluation environment for Windows games 3.0");
        buildLibrary(volume + "/redist/lib", "listed");
        // The entry without a mount point is skipped, and the last one names a folder with no
        // toolkit in it, so an import that chose it would fail.
        const QByteArray answer = plist("<dict><key>system-entities</key><array>"
                                        "<dict><key>content-hint</key><string>GUID_partition_scheme</string></dict>"
                                        "<dict><key>mount-point</key><string>"
            + volume.toUtf8()
            + "</string></dict>"
              "<dict><key>mount-point</key><string>/somewhere/else</string></dict>"
              "</array></dict>");
        SystemTools::setForTesting(QStringLiteral("hdiutil"), fakeHdiutil(answer, 0));
        writeFile(path("toolkit.dmg"), "image");

        QVERIFY(importSucceeds(path("toolkit.dmg")));

        QCOMPARE(manager().statusMessage(), ready("3.0"));
        QCOMPARE(readBytes(stash() + "/external/libd3dshared.dylib"), QByteArray("listed libd3dshared"));
        // The detach may come after the import has returned, hence the wait. Comparing the whole
        // file also proves that there was exactly one detach, for this volume.
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(path("fake/detached")), "detach -force " + volume.toUtf8() + '\n', 20000);
    }

    void installedVersion_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("contents");
        QTest::addColumn<std::optional<QString>>("version");

        QTest::newRow("a line end is trimmed") << std::optional<QByteArray>("2.1\n") << std::optional<QString>("2.1");
        QTest::newRow("blanks on both ends are trimmed")
            << std::optional<QByteArray>(" \t2.1 \r\n") << std::optional<QString>("2.1");
        // Empty contents in the first column mean that no file is written, which differs from an
        // empty file.
        QTest::newRow("a missing file gives no version") << std::optional<QByteArray>() << std::optional<QString>();
        // The expected value is a present but empty string, so a caller that only asks whether
        // there is a version gets yes.
        QTest::newRow("only white space gives an empty version, not none")
            << std::optional<QByteArray>(" \n\t") << std::optional<QString>("");
        // The bytes FF and FE cannot occur in UTF-8, so the readable "2." before them is dropped
        // as well.
        QTest::newRow("text that is not UTF-8 gives no version")
            << std::optional<QByteArray>("2.\xff\xfe") << std::optional<QString>();
    }

    void installedVersion()
    {
        QFETCH(std::optional<QByteArray>, contents);
        QFETCH(std::optional<QString>, version);
        // For the missing-file row nothing is written, which relies on init having reset the
        // private home.
        if (contents)
            writeFile(versionFile(), *contents);

        QCOMPARE(GPTKManager::installedVersion(), version);
        QCOMPARE(manager().isWorking(), false); // a question, not an operation
    }
};

// Q_OBJECT is used in a source file here, so the moc output has to be included below the class
// that it describes.
QUILLFERN_TEST_MAIN(TestGPTKManager)
#include "TestGPTKManager.moc"
