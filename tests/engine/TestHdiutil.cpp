// The hdiutil stand-in as a program: images unpacked by 7-Zip into private volume folders named
// after the volume, and detach removing only such folders.

#include "engine/DiskImage.h"
#include "platform/SystemTools.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/Processes.h"
#include "support/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using TestSupport::isRunning;
using TestSupport::linkTarget;
using TestSupport::makeLink;
using TestSupport::readBytes;
using TestSupport::writeFile;

// status is the exit code after a normal end and -1 after a crash. Exit codes are not negative, so
// no comparison with 0 or 1 can pass by accident.
struct Run {
    int status = -1;
    QByteArray output;
    QByteArray errors;
};

// Runs the tool to its end with no time limit. QProcess collects both channels while waiting, so
// they can be read afterwards and large output does not block the child. Output and errors stay
// apart because attach parses the first as a plist. The environment parameter lets a test move the
// place where volumes are kept.
Run runTool(
    const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(SystemTools::path(QStringLiteral("hdiutil")), arguments);
    process.waitForFinished(-1);
    Run run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

// QVERIFY2 returns from the function it stands in, so this helper has to be void. A failure is
// recorded for the running test, but the caller goes on with its next statement.
void runOrFail(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // With the channels merged, readAll also brings what the program wrote to its error channel,
    // which is usually where the reason stands.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    QVERIFY2(process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
        qPrintable(program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll())));
}

// An ISO 9660 image with Rock Ridge (names, links) and the given volume label.
void makeIso(const QString& source, const QString& label, const QString& image)
{
    runOrFail(QStringLiteral("xorriso"),
        {QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-quiet"), QStringLiteral("-R"),
            QStringLiteral("-V"), label, QStringLiteral("-o"), image, source});
}

// A plain tar archive: a format without a volume label.
void makeTar(const QString& source, const QString& image)
{
    // With -C and "." the members are stored relative to the source folder, so README.txt lands at
    // the top of the volume and not below a folder named after the tree.
    runOrFail(QStringLiteral("tar"), {QStringLiteral("-C"), source, QStringLiteral("-cf"), image, QStringLiteral(".")});
}

// Puts the path together as text without creating anything. Until something has been attached the
// folder may be missing, and entriesOf then gives an empty list, just as for an empty folder.
QString volumesFolder()
{
    return TestSupport::PrivateHome::path() + QStringLiteral("/.run/quillfern/Volumes");
}

// Hidden and System bring in dot files and broken links, so that an "is empty" check also notices
// such leftovers. Sorting by name makes the result comparable with a fixed list.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives the permission bits with the set-id and sticky bits, without the file type: a folder with
// st_mode 040700 gives 0700. lstat looks at a link itself, so a link in place of a folder is not
// reported with its target's mode. Failure gives -1, which equals no mode.
int modeOf(const QString& path)
{
    struct stat st {
    };
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

} // namespace

// Each data row starts from a reset private home and an empty image folder, since Qt Test calls
// init before every one. A slot ending in _data supplies the rows of the slot with the same name,
// and QFETCH has to use the column names and types declared there.
class TestHdiutil : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and is shared by all tests, so its path stays the same
    // while init replaces its contents.
    QTemporaryDir m_images;

    // A small volume: a file, a folder with a file, and a link inside the volume.
    QString sampleTree(const QString& name)
    {
        // The trees get a subfolder of their own, so that an image written directly into m_images
        // never lies inside the tree being packed.
        const QString tree = m_images.filePath(QStringLiteral("trees/") + name);
        writeFile(tree + QStringLiteral("/README.txt"), "read me");
        writeFile(tree + QStringLiteral("/redist/lib/external/libd3dshared.dylib"), "shared library");
        // The target is relative to redist, the folder holding the link, so it still leads to
        // redist/lib/external after the tree has been unpacked elsewhere. An absolute target would
        // point back at the source tree.
        makeLink(QStringLiteral("lib/external"), tree + QStringLiteral("/redist/current"));
        return tree;
    }

    // Attaches with -plist and returns the mount point, checked to be a folder of its own below
    // the volumes folder.
    QString attach(const QString& image)
    {
        const Run run
            = runTool({QStringLiteral("attach"), QStringLiteral("-nobrowse"), QStringLiteral("-plist"), image});
        if (run.status != 0) {
            qWarning("attach failed: %s", run.errors.constData());
            return {};
        }
        // Goes through the application's own plist parser, so the tool's output is checked in the
        // form the application reads.
        const auto mountPoint = DiskImage::firstMountPoint(run.output);
        if (!mountPoint)
            return {};
        // The expected layout is Volumes/<holder>/<volume>. Going up once from the mount point
        // gives the holder, and going up again must give the volumes folder. The right side is
        // canonical and the left is plain text, so the tool has to report a path with its links
        // resolved. Callers see any mismatch as an empty string.
        const QString holder = QFileInfo(*mountPoint).path();
        if (QFileInfo(holder).path() != QFileInfo(volumesFolder()).canonicalFilePath())
            return {};
        return *mountPoint;
    }

private slots:
    void init()
    {
        TestSupport::PrivateHome::reset();
        QVERIFY(m_images.isValid());
        // removeRecursively deletes the folder itself too, so it is made again under the same
        // path, which m_images goes on using.
        QDir(m_images.path()).removeRecursively();
        QDir().mkpath(m_images.path());
        // Stops here when the tool is missing or not executable, before a test draws conclusions
        // from its exit status.
        QVERIFY(QFileInfo(SystemTools::path(QStringLiteral("hdiutil"))).isExecutable());
    }

    // Follows one volume through its whole life: attach, compare the contents, detach, then detach
    // once more.
    void attachUnpacksIntoPrivateVolumeAndDetachRemovesIt()
    {
        const QString image = m_images.filePath(QStringLiteral("toolkit.iso"));
        makeIso(sampleTree(QStringLiteral("toolkit")), QStringLiteral("GPTK Volume"), image);

        const QString mountPoint = attach(image);
        QVERIFY(!mountPoint.isEmpty());
        QCOMPARE(QFileInfo(mountPoint).fileName(), QStringLiteral("GPTK Volume"));
        QVERIFY(!mountPoint.startsWith(m_images.path())); // never beside the image
        QCOMPARE(modeOf(volumesFolder()), 0700);
        QCOMPARE(readBytes(mountPoint + QStringLiteral("/README.txt")), QByteArray("read me"));
        QCOMPARE(readBytes(mountPoint + QStringLiteral("/redist/lib/external/libd3dshared.dylib")),
            QByteArray("shared library"));
        // symLinkTarget returns an absolute path, so this shows that the relative link survived
        // unpacking and resolves inside the mounted volume, not in the source tree.
        QCOMPARE(QFileInfo(mountPoint + QStringLiteral("/redist/current")).symLinkTarget(),
            mountPoint + QStringLiteral("/redist/lib/external"));
        // The holder contains the volume and nothing else, hidden entries included, so no helper
        // or partial file was left beside it.
        QCOMPARE(entriesOf(QFileInfo(mountPoint).path()), QStringList {QStringLiteral("GPTK Volume")});

        const Run detach = runTool({QStringLiteral("detach"), QStringLiteral("-force"), mountPoint});
        QCOMPARE(detach.status, 0);
        // An empty list means that the holder went together with the volume. Had detach removed
        // just the mount point, the holder would still be listed.
        QCOMPARE(entriesOf(volumesFolder()), QStringList());
        QVERIFY(QFileInfo::exists(image));

        // The volume is gone by now, so a second detach has to report failure instead of quietly
        // succeeding.
        const Run again = runTool({QStringLiteral("detach"), mountPoint});
        QCOMPARE(again.status, 1);
    }

    void volumeNameFollowsLabelOrFileName_data()
    {
        QTest::addColumn<QString>("format"); // "iso" or "tar"
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("volume");

        QTest::newRow("the ISO label names the volume") << "iso"
                                                        << "Toolkit 2.0"
                                                        << "image.iso"
                                                        << "Toolkit 2.0";
        // The label is exactly 32 characters long, the most an ISO 9660 volume identifier holds,
        // and the file name starts with the same 32. Just the last extension is dropped, so the
        // "2.1" stays whole.
        QTest::newRow("an ISO label cut at 32 characters gives way to the file name that continues it")
            << "iso"
            << "Evaluation environment for Windo"
            << "Evaluation environment for Windows games 2.1.iso"
            << "Evaluation environment for Windows games 2.1";
        QTest::newRow("a full 32-character label stays when the file name does not continue it")
            << "iso"
            << "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"
            << "other.iso"
            << "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
        // A slash cannot be part of a folder name. Taken as it is, "Tools/2.0" would make two
        // nested folders instead of one volume.
        QTest::newRow("a slash in the label shows as a colon") << "iso"
                                                               << "Tools/2.0"
                                                               << "image.iso"
                                                               << "Tools:2.0";
        // The file is a tar despite its .dmg ending, so attaching it cannot depend on the
        // extension matching the format.
        QTest::newRow("a tar has no label: the file name without its extension")
            << "tar"
            << ""
            << "Evaluation environment for Windows games 2.1.dmg"
            << "Evaluation environment for Windows games 2.1";
        // "..dmg" without its extension leaves ".", which means the current folder and cannot name
        // a new one.
        QTest::newRow("a file name without a usable name gives Untitled") << "tar"
                                                                          << ""
                                                                          << "..dmg"
                                                                          << "Untitled";
    }

    void volumeNameFollowsLabelOrFileName()
    {
        QFETCH(QString, format);
        QFETCH(QString, label);
        QFETCH(QString, fileName);
        QFETCH(QString, volume);

        const QString image = m_images.filePath(fileName);
        // The tree is called "named" in every row, a name no row expects, so a volume named after
        // the source folder would be noticed.
        const QString tree = sampleTree(QStringLiteral("named"));
        if (format == "iso")
            makeIso(tree, label, image);
        else
            makeTar(tree, image);

        const QString mountPoint = attach(image);
        QVERIFY(!mountPoint.isEmpty());
        QCOMPARE(QFileInfo(mountPoint).fileName(), volume);
        QCOMPARE(readBytes(mountPoint + QStringLiteral("/README.txt")), QByteArray("read me"));
        QCOMPARE(runTool({QStringLiteral("detach"), mountPoint}).status, 0);
    }

    // Attaches one image twice while the first volume is still there. The two share the volume
    // name and differ in the holder, so detaching one must leave the other whole.
    void everyAttachGetsItsOwnFolder()
    {
        const QString image = m_images.filePath(QStringLiteral("toolkit.iso"));
        makeIso(sampleTree(QStringLiteral("toolkit")), QStringLiteral("Same Name"), image);

        const QString first = attach(image);
        // Without -plist the mount point is printed as a line of its own.
        const Run plain = runTool({QStringLiteral("attach"), image});
        QCOMPARE(plain.status, 0);
        // trimmed drops the line end first, then the text after the last tab is taken. A line
        // without a tab is used whole.
        const QString second = QString::fromUtf8(plain.output).trimmed().section(QLatin1Char('\t'), -1);

        QVERIFY(!first.isEmpty());
        QVERIFY(first != second);
        QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("Same Name"));
        QVERIFY(QFileInfo::exists(first + QStringLiteral("/README.txt")));
        QVERIFY(QFileInfo::exists(second + QStringLiteral("/README.txt")));

        QCOMPARE(runTool({QStringLiteral("detach"), first}).status, 0);
        QVERIFY(QFileInfo::exists(second + QStringLiteral("/README.txt")));
        QCOMPARE(runTool({QStringLiteral("detach"), second}).status, 0);
        QCOMPARE(entriesOf(volumesFolder()), QStringList());
    }

    void theImageNameIsTakenLiterally()
    {
        // 7-Zip would read "*" as a pattern and open both archives.
        writeFile(m_images.filePath(QStringLiteral("star/only.txt")), "star");
        // The decoy: if "a*b.tar" were read as a pattern it would match axb.tar too, and other.txt
        // would show up in the volume.
        writeFile(m_images.filePath(QStringLiteral("other/other.txt")), "other");
        makeTar(m_images.filePath(QStringLiteral("star")), m_images.filePath(QStringLiteral("a*b.tar")));
        makeTar(m_images.filePath(QStringLiteral("other")), m_images.filePath(QStringLiteral("axb.tar")));

        const QString mountPoint = attach(m_images.filePath(QStringLiteral("a*b.tar")));
        QVERIFY(!mountPoint.isEmpty());
        QCOMPARE(QFileInfo(mountPoint).fileName(), QStringLiteral("a*b"));
        QCOMPARE(entriesOf(mountPoint), QStringList {QStringLiteral("only.txt")});
        QCOMPARE(runTool({QStringLiteral("detach"), mountPoint}).status, 0);
    }

    void attachRefusesWhatIsNoImage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a text file") << "text";
        QTest::newRow("a missing file") << "missing";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("an archive that needs a password") << "encrypted";
    }

    void attachRefusesWhatIsNoImage()
    {
        QFETCH(QString, kind);
        // The "missing" row has no branch below, so this path is passed on without a file behind
        // it.
        QString image = m_images.filePath(QStringLiteral("image.dmg"));
        if (kind == "text") {
            writeFile(image, "just some notes\n");
        } else if (kind == "folder") {
            QDir().mkpath(image);
        } else if (kind == "encrypted") {
            image = m_images.filePath(QStringLiteral("locked.7z"));
            // Without header encryption a 7z archive can be listed without its password, and
            // extracting is what fails. The attach must also not stop to ask for the password,
            // because runTool waits without limit.
            runOrFail(QStringLiteral("7zz"),
                {QStringLiteral("a"), QStringLiteral("-psecret"), image, sampleTree(QStringLiteral("locked"))});
        }

        const Run run
            = runTool({QStringLiteral("attach"), QStringLiteral("-nobrowse"), QStringLiteral("-plist"), image});
        QCOMPARE(run.status, 1);
        QVERIFY(run.output.isEmpty());
        QVERIFY2(run.errors.contains("hdiutil: attach failed"), run.errors.constData());
        // A refused image must not leave an empty holder or half-unpacked files behind.
        QCOMPARE(entriesOf(volumesFolder()), QStringList());
    }

    void detachRemovesOnlyVolumesItMade_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("a folder outside the volumes folder") << "outside";
        QTest::newRow("the volumes folder itself") << "volumes";
        QTest::newRow("the holder folder of a volume") << "holder";
        QTest::newRow("a link planted as a volume") << "link";
        QTest::newRow("a path that climbs out with ..") << "climb";
    }

    void detachRemovesOnlyVolumesItMade()
    {
        QFETCH(QString, target);
        const QString image = m_images.filePath(QStringLiteral("toolkit.iso"));
        makeIso(sampleTree(QStringLiteral("toolkit")), QStringLiteral("Kept"), image);
        // A real volume is attached first, so the volumes folder and a holder exist as targets,
        // and the last check can show that this volume survived the refused detach.
        const QString mountPoint = attach(image);
        QVERIFY(!mountPoint.isEmpty());
        const QString outside = m_images.filePath(QStringLiteral("precious"));
        writeFile(outside + QStringLiteral("/keep.txt"), "keep");

        QString path;
        if (target == "outside") {
            path = outside;
        } else if (target == "volumes") {
            path = volumesFolder();
        } else if (target == "holder") {
            path = QFileInfo(mountPoint).path();
        } else if (target == "link") {
            // The planted path has the same holder and volume depth as a real one, so its shape
            // gives no reason to refuse it. What differs is that the last part is a link to a
            // folder outside.
            QDir().mkpath(volumesFolder() + QStringLiteral("/planted"));
            path = volumesFolder() + QStringLiteral("/planted/Volume");
            makeLink(outside, path);
        } else {
            // The text begins with the volumes folder but climbs out of it through ".." parts, so
            // comparing prefixes alone would accept it. The check below makes sure that the path
            // really has this form.
            path = volumesFolder() + QLatin1Char('/') + QDir(volumesFolder()).relativeFilePath(outside);
            QVERIFY(path.contains(QStringLiteral("/../")));
        }

        // -force is passed on purpose: it must not lift the refusal.
        const Run run = runTool({QStringLiteral("detach"), QStringLiteral("-force"), path});
        QCOMPARE(run.status, 1);
        QCOMPARE(readBytes(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
        QVERIFY(QFileInfo::exists(mountPoint + QStringLiteral("/README.txt")));
    }

    void aStoppedAttachLeavesNothingBehind()
    {
        // A 7-Zip that has begun to unpack and then hangs.
        const QString bin = m_images.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString pidFile = m_images.filePath(QStringLiteral("7zz.pid"));
        // The loop finds the output folder in 7-Zip's -o<folder> argument. The partial file is
        // written before the pid, so once the pid can be read there is something to clean up. exec
        // lets sleep take over the shell's process, so the recorded pid is that of the hanging
        // program itself.
        TestSupport::writeScript(bin + QStringLiteral("/7zz"),
            QStringLiteral("for a; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done\n"
                           "echo partial > \"$out/partial\"\n"
                           "echo $$ > '%1'\n"
                           "exec sleep 30\n")
                .arg(pidFile));
        const QString image = m_images.filePath(QStringLiteral("slow.iso"));
        writeFile(image, "whatever");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The fake's folder comes first so that its 7zz is found before a real one. The rest of
        // PATH stays, because the script needs sleep.
        environment.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        QProcess hdiutil;
        hdiutil.setProcessEnvironment(environment);
        hdiutil.start(SystemTools::path(QStringLiteral("hdiutil")),
            {QStringLiteral("attach"), QStringLiteral("-nobrowse"), QStringLiteral("-plist"), image});
        // The shell creates the pid file before filling it, so the test waits for content and not
        // just for the file.
        QTRY_VERIFY_WITH_TIMEOUT(!readBytes(pidFile).trimmed().isEmpty(), 20000);
        const qint64 unpacker = readBytes(pidFile).trimmed().toLongLong();
        QVERIFY(isRunning(unpacker));
        // Proves that a holder exists while unpacking runs. Without this, the empty list after the
        // stop could also mean that nothing was ever made.
        QCOMPARE(entriesOf(volumesFolder()).size(), 1);

        hdiutil.terminate();
        QVERIFY(hdiutil.waitForFinished(20000));
        // On Unix terminate sends SIGTERM, number 15, so the expected code is 143, by the shell
        // convention for a program ended by a signal.
        QCOMPARE(hdiutil.exitCode(), 128 + SIGTERM);
        QVERIFY(hdiutil.readAllStandardOutput().isEmpty());
        QCOMPARE(entriesOf(volumesFolder()), QStringList());
        // The unpacker may disappear a moment after hdiutil has ended, so its end is polled for
        // instead of being checked once.
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(unpacker), 20000);
    }

    void volumesFallBackToPrivateTempFolder_data()
    {
        QTest::addColumn<QString>("before"); // what already stands at <temp>/quillfern-<uid>
        QTest::addColumn<bool>("attaches");
        QTest::newRow("made private when missing") << "nothing" << true;
        QTest::newRow("an open folder of this user is closed") << "open" << true;
        QTest::newRow("a planted link is refused") << "link" << false;
    }

    // Without XDG_RUNTIME_DIR and with TMPDIR set, the volumes have to land below the test's own
    // temp folder. The test calls runTool directly, because attach uses the unchanged environment
    // and expects the usual volumes folder.
    void volumesFallBackToPrivateTempFolder()
    {
        QFETCH(QString, before);
        QFETCH(bool, attaches);
        const QString temp = m_images.filePath(QStringLiteral("tmp"));
        QDir().mkpath(temp);
        const QString base = temp + QStringLiteral("/quillfern-") + QString::number(getuid());
        const QString elsewhere = m_images.filePath(QStringLiteral("elsewhere"));
        QDir().mkpath(elsewhere);
        if (before == "open") {
            QDir().mkpath(base);
            // These flags give mode 0707, full access for the owner and for others. The tool has
            // to narrow it to the 0700 checked at the end.
            QFile::setPermissions(base,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                    | QFileDevice::WriteOther | QFileDevice::ExeOther);
        } else if (before == "link") {
            makeLink(elsewhere, base);
        }
        const QString image = m_images.filePath(QStringLiteral("toolkit.iso"));
        makeIso(sampleTree(QStringLiteral("toolkit")), QStringLiteral("Temp Volume"), image);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), temp);
        const Run run = runTool({QStringLiteral("attach"), QStringLiteral("-plist"), image}, environment);

        if (!attaches) {
            QCOMPARE(run.status, 1);
            // Besides failing, the attach must not have written anything through the link into the
            // folder it points to.
            QCOMPARE(entriesOf(elsewhere), QStringList());
            return;
        }
        QCOMPARE(run.status, 0);
        const auto mountPoint = DiskImage::firstMountPoint(run.output);
        QVERIFY(mountPoint);
        QCOMPARE(QFileInfo(QFileInfo(*mountPoint).path()).path(), base + QStringLiteral("/Volumes"));
        QCOMPARE(modeOf(base), 0700);
        QCOMPARE(modeOf(base + QStringLiteral("/Volumes")), 0700);
        // Detach gets the same changed environment, since it has to work out the same volumes
        // folder to recognise the mount point as one of its own.
        QCOMPARE(runTool({QStringLiteral("detach"), *mountPoint}, environment).status, 0);
        QCOMPARE(entriesOf(base + QStringLiteral("/Volumes")), QStringList());
    }
};

QUILLFERN_TEST_MAIN(TestHdiutil)
#include "TestHdiutil.moc"
