#include "steam/SteamClientRepair.h"

#include "platform/FileFlags.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "steam/SteamApp.h"
#include "support/Files.h"
#include "support/PrivateHome.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

using TestSupport::readBytes;
using TestSupport::setImmutable;
using TestSupport::writeFile;

namespace {

constexpr qint64 kSearched = 512 * 1024;

// Bytes that hold no marker, different for each seed.
QByteArray genuine(qint64 size, char seed)
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) % 251);
    bytes.replace(0, 2, "MZ");
    return bytes;
}

// A genuine helper of `size` bytes with the current marker at `offset`.
QByteArray markedAt(qint64 size, qint64 offset)
{
    QByteArray bytes = genuine(size, 'm');
    bytes.replace(offset, SteamClientRepair::marker.size(), SteamClientRepair::marker);
    return bytes;
}

QByteArray starterOf(qint64 size, const QByteArray& marker = SteamClientRepair::marker)
{
    QByteArray bytes = QByteArray("MZ") + QByteArray(62, '\x90') + marker + QByteArray(1, '\0');
    bytes.append(QByteArray(std::max<qint64>(0, size - bytes.size()), '\xcc'));
    return bytes;
}

QFileDevice::Permissions mode0755()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
}

QFileDevice::Permissions permissionsOf(const QString& path)
{
    // QFileInfo also reports the "user" bits, which depend on who runs the test.
    return QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

} // namespace

// Steam starts whatever stands at steamwebhelper.exe: a wrong judgement either leaves Steam
// without its interface (a starter with nothing behind it) or loses Steam's own helper.
class TestSteamClientRepair : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void installStarter_data();
    void installStarter();
    void failedWriteKeepsTheStepsBefore();
    void linksAreReplacedAndPipesRefused_data();
    void linksAreReplacedAndPipesRefused();
    void immutableFlagIsReadOfTheItemItself();
    void theBuiltStarterStandsInFrontOfTheFakeHelper();

private:
    QString folder() const { return m_steam->path() + QStringLiteral("/bin/cef/cef.win64"); }
    QString helper() const { return folder() + QStringLiteral("/steamwebhelper.exe"); }
    QString real() const { return folder() + QStringLiteral("/steamwebhelper-real.exe"); }
    QStringList asideNames() const
    {
        return QDir(folder()).entryList({QStringLiteral("steamwebhelper-quillfern-*")}, QDir::Files);
    }

    std::unique_ptr<QTemporaryDir> m_steam;
    QStringList m_flagged; // files that may still carry the immutable flag
};

void TestSteamClientRepair::init()
{
    TestSupport::PrivateHome::reset();
    m_steam = std::make_unique<QTemporaryDir>();
    QVERIFY(m_steam->isValid());
}

void TestSteamClientRepair::cleanup()
{
    // An immutable file would keep its folder from being removed.
    for (const QString& path : std::as_const(m_flagged)) {
        try {
            if (QFileInfo::exists(path) && FileFlags::isImmutable(path))
                FileFlags::clearImmutable(path);
        } catch (const PlatformError&) {
        }
    }
    m_flagged.clear();
    m_steam.reset();
    Paths::setResourcesDirectoryForTesting(std::nullopt);
    SteamApp::shared().forgetWebhelperStarterForTesting();
}

void TestSteamClientRepair::installStarter_data()
{
    QTest::addColumn<QByteArray>("inPlace"); // at steamwebhelper.exe; empty: nothing there
    QTest::addColumn<QByteArray>("behind"); // at steamwebhelper-real.exe; empty: nothing there
    QTest::addColumn<QByteArray>("starter");
    QTest::addColumn<bool>("immutable"); // steamwebhelper.exe carries the immutable flag
    QTest::addColumn<bool>("changed");
    // "unchanged"; "moved behind": the helper in place became the genuine helper and the starter
    // took its place; "installed": the starter took the place and the genuine helper stayed; "moved
    // aside": the file in place went to a ".bak" name.
    QTest::addColumn<QString>("outcome");

    const QByteArray helper = genuine(700000, 'g');
    const QByteArray olderCopy = genuine(650000, 'r');
    const QByteArray starter = starterOf(4096);
    const QByteArray older = starterOf(5000, SteamClientRepair::legacyMarker);

    QTest::newRow("an empty helper folder: nothing")
        << QByteArray() << QByteArray() << starter << false << false << "unchanged";
    QTest::newRow("a genuine helper moves behind the starter, which is padded to its size")
        << helper << QByteArray() << starter << false << true << "moved behind";
    QTest::newRow("a genuine helper replaces an older copy behind the starter")
        << helper << olderCopy << starter << false << true << "moved behind";
    QTest::newRow("a genuine helper replaces a starter at the genuine helper's place")
        << helper << older << starter << false << true << "moved behind";
    QTest::newRow("the current starter before a genuine helper stays")
        << starter << olderCopy << starter << false << false << "unchanged";
    QTest::newRow("an immutable current starter is only unlocked")
        << starter << olderCopy << starter << true << true << "unchanged";
    QTest::newRow("an immutable genuine helper is unlocked and moves behind the starter")
        << helper << QByteArray() << starter << true << true << "moved behind";
    QTest::newRow("an older starter gives way to the current one, padded to the genuine helper")
        << older << olderCopy << starter << false << true << "installed";
    QTest::newRow("a starter without a genuine helper is moved aside")
        << starter << QByteArray() << starter << false << true << "moved aside";
    QTest::newRow("an older starter without a genuine helper is moved aside")
        << older << QByteArray() << starter << false << true << "moved aside";
    QTest::newRow("a starter before another starter is moved aside, the other stays")
        << starter << older << starter << false << true << "moved aside";
    QTest::newRow("a marker that begins beyond 512 KiB is not seen")
        << markedAt(700000, kSearched) << QByteArray() << starter << false << true << "moved behind";
    QTest::newRow("a marker that runs past 512 KiB is not seen")
        << markedAt(700000, kSearched - 10) << QByteArray() << starter << false << true << "moved behind";
    QTest::newRow("a marker that ends at 512 KiB is seen")
        << markedAt(700000, kSearched - SteamClientRepair::marker.size()) << olderCopy << starter << false << false
        << "unchanged";
    QTest::newRow("a starter larger than the genuine helper is written whole")
        << helper << QByteArray() << starterOf(800000) << false << true << "moved behind";
}

void TestSteamClientRepair::installStarter()
{
    QFETCH(QByteArray, inPlace);
    QFETCH(QByteArray, behind);
    QFETCH(QByteArray, starter);
    QFETCH(bool, immutable);
    QFETCH(bool, changed);
    QFETCH(QString, outcome);

    QVERIFY(QDir().mkpath(folder()));
    if (!inPlace.isEmpty())
        writeFile(helper(), inPlace);
    if (!behind.isEmpty()) {
        writeFile(real(), behind);
        QVERIFY(QFile::setPermissions(real(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    if (immutable) {
        m_flagged.append(helper());
        if (!setImmutable(helper()))
            QSKIP("this user or file system cannot set the immutable flag");
        QVERIFY(FileFlags::isImmutable(helper()));
    }
    const QFileDevice::Permissions realMode = permissionsOf(real());

    QCOMPARE(SteamClientRepair::installStarter(m_steam->path(), starter), changed);

    if (!inPlace.isEmpty() && outcome != QLatin1String("moved aside"))
        QVERIFY(!FileFlags::isImmutable(helper()));
    if (outcome == QLatin1String("unchanged")) {
        QCOMPARE(readBytes(helper()), inPlace);
        QCOMPARE(readBytes(real()), behind);
        QCOMPARE(permissionsOf(real()), realMode);
        QVERIFY(asideNames().isEmpty());
        if (inPlace.isEmpty())
            QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {});
    } else if (outcome != QLatin1String("moved aside")) {
        const bool helperWasGenuine = outcome == QLatin1String("moved behind");
        const QByteArray genuineHelper = helperWasGenuine ? inPlace : behind;
        QCOMPARE(readBytes(real()), genuineHelper);
        QByteArray expected = starter;
        if (expected.size() < genuineHelper.size())
            expected.append(QByteArray(genuineHelper.size() - expected.size(), '\0'));
        QCOMPARE(readBytes(helper()).size(), expected.size());
        QVERIFY(readBytes(helper()) == expected);
        QCOMPARE(permissionsOf(helper()), mode0755());
        QCOMPARE(permissionsOf(real()), helperWasGenuine ? mode0755() : realMode);
        QVERIFY(asideNames().isEmpty());
    } else {
        QVERIFY(!QFileInfo::exists(helper()));
        const QStringList aside = asideNames();
        QCOMPARE(aside.size(), 1);
        QVERIFY2(
            QRegularExpression(
                QStringLiteral(
                    "^steamwebhelper-quillfern-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.bak$"))
                .match(aside.first())
                .hasMatch(),
            qPrintable(aside.first()));
        QCOMPARE(readBytes(folder() + QLatin1Char('/') + aside.first()), inPlace);
        QCOMPARE(readBytes(real()), behind);
    }

    // The folder is in its final state: a second run finds nothing to do.
    const QStringList entries = QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QByteArray helperNow = readBytes(helper());
    const QByteArray realNow = readBytes(real());
    QCOMPARE(SteamClientRepair::installStarter(m_steam->path(), starter), false);
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    QVERIFY(readBytes(helper()) == helperNow);
    QVERIFY(readBytes(real()) == realNow);
}

void TestSteamClientRepair::failedWriteKeepsTheStepsBefore()
{
    // Where the genuine helper must go stands a folder: the copy cannot replace it.
    const QByteArray helperBytes = genuine(100000, 'g');
    writeFile(helper(), helperBytes);
    writeFile(real() + QStringLiteral("/inside.txt"), "x");

    try {
        SteamClientRepair::installStarter(m_steam->path(), starterOf(4096));
        QFAIL("the starter was installed without a genuine helper behind it");
    } catch (const PlatformError& error) {
        QVERIFY2(error.text().contains(real()), qPrintable(error.text()));
    }
    QCOMPARE(readBytes(helper()), helperBytes);
    QCOMPARE(readBytes(real() + QStringLiteral("/inside.txt")), QByteArray("x"));
}

void TestSteamClientRepair::linksAreReplacedAndPipesRefused_data()
{
    QTest::addColumn<QString>("helperKind"); // "file", "link" (to a file outside F) or "fifo"
    QTest::addColumn<QString>("realKind"); // "none", "file" (genuine) or "link" (to a file outside F)
    QTest::addColumn<bool>("installed");

    QTest::newRow("a genuine helper reached through a link") << "link" << "none" << true;
    QTest::newRow("a link at the genuine helper's place is replaced") << "file" << "link" << true;
    QTest::newRow("an older starter before a link to a genuine helper") << "older" << "link" << true;
    QTest::newRow("a pipe at the helper's place fails without waiting") << "fifo" << "file" << false;
}

// What a link leads to lies outside the Steam folder (an earlier prefix, the user's files): it is
// never written and keeps its permissions. A pipe would keep an open waiting for a writer.
void TestSteamClientRepair::linksAreReplacedAndPipesRefused()
{
    QFETCH(QString, helperKind);
    QFETCH(QString, realKind);
    QFETCH(bool, installed);

    QTemporaryDir elsewhere;
    const QString outsideHelper = elsewhere.filePath(QStringLiteral("helper.exe"));
    const QString outsideReal = elsewhere.filePath(QStringLiteral("real.exe"));
    const QByteArray helperBytes = helperKind == QLatin1String("older")
        ? starterOf(5000, SteamClientRepair::legacyMarker)
        : genuine(70000, 'h');
    const QByteArray realBytes = genuine(80000, 'r');
    writeFile(outsideHelper, helperBytes);
    writeFile(outsideReal, realBytes);
    QVERIFY(QFile::setPermissions(outsideHelper, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(outsideReal, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QDir().mkpath(folder()));
    if (helperKind == QLatin1String("link"))
        QVERIFY(QFile::link(outsideHelper, helper()));
    else if (helperKind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(helper()).constData(), 0644), 0);
    else
        writeFile(helper(), helperBytes);
    if (realKind == QLatin1String("link"))
        QVERIFY(QFile::link(outsideReal, real()));
    else if (realKind == QLatin1String("file"))
        writeFile(real(), realBytes);

    const QByteArray starter = starterOf(4096);
    try {
        QVERIFY(SteamClientRepair::installStarter(m_steam->path(), starter));
        QVERIFY(installed);
    } catch (const PlatformError& error) {
        QVERIFY2(!installed, qPrintable(error.text()));
        QVERIFY2(error.text().contains(helper()), qPrintable(error.text()));
    }

    // Outside F nothing changed: neither bytes nor permissions.
    QCOMPARE(readBytes(outsideHelper), helperBytes);
    QCOMPARE(readBytes(outsideReal), realBytes);
    QCOMPARE(permissionsOf(outsideHelper), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(permissionsOf(outsideReal), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!installed)
        return;
    QVERIFY(!QFileInfo(helper()).isSymLink());
    QVERIFY(readBytes(helper()).startsWith(starter));
    QCOMPARE(permissionsOf(helper()), mode0755());
    if (helperKind != QLatin1String("older")) {
        // The genuine helper now stands behind the starter as a file of its own.
        QVERIFY(!QFileInfo(real()).isSymLink());
        QCOMPARE(readBytes(real()), helperBytes);
    }
}

void TestSteamClientRepair::immutableFlagIsReadOfTheItemItself()
{
    const QString file = m_steam->path() + QStringLiteral("/file");
    writeFile(file, "x");
    QVERIFY(!FileFlags::isImmutable(file));
    QVERIFY(!FileFlags::isImmutable(m_steam->path()));

    const QString link = m_steam->path() + QStringLiteral("/link");
    TestSupport::makeLink(file, link);
    m_flagged.append(file);
    if (setImmutable(file)) {
        QVERIFY(FileFlags::isImmutable(file));
        // A link is not its target: it carries no flags of its own.
        QVERIFY(!FileFlags::isImmutable(link));
        FileFlags::clearImmutable(file);
        QVERIFY(!FileFlags::isImmutable(file));
    }

    // Attributes that cannot be read are an error, not "no flag".
    QVERIFY_THROWS_EXCEPTION(PlatformError, FileFlags::isImmutable(m_steam->path() + QStringLiteral("/missing")));
    QVERIFY_THROWS_EXCEPTION(PlatformError, FileFlags::clearImmutable(m_steam->path() + QStringLiteral("/missing")));
}

void TestSteamClientRepair::theBuiltStarterStandsInFrontOfTheFakeHelper()
{
    // The app's own starter carries the current marker where the search finds it.
    const QByteArray built = readBytes(Paths::resourcesDirectory() + QStringLiteral("/helperstub.exe"));
    QVERIFY2(!built.isEmpty(), "the build's resources hold no helperstub.exe");
    const qsizetype at = built.indexOf(SteamClientRepair::marker);
    QVERIFY(at >= 0 && at + SteamClientRepair::marker.size() <= kSearched);
    QVERIFY(!built.contains(SteamClientRepair::legacyMarker));

    // Steam's web helper as the fake installer lays it down, in the play prefix.
    SteamApp& steam = SteamApp::shared();
    const QByteArray fake = readBytes(TestSupport::WindowsPrograms::webHelper());
    const QString playHelper = SteamApp::webHelperFolder() + QStringLiteral("/steamwebhelper.exe");
    const QString playReal = SteamApp::webHelperFolder() + QStringLiteral("/steamwebhelper-real.exe");
    writeFile(playHelper, fake);

    // Without the resource nothing is installed.
    QTemporaryDir empty;
    Paths::setResourcesDirectoryForTesting(empty.path());
    steam.installWebhelperStarter();
    QCOMPARE(readBytes(playHelper), fake);
    QVERIFY(!QFileInfo::exists(playReal));

    // Looked up anew in the next run of the app; then kept for the rest of it.
    steam.forgetWebhelperStarterForTesting();
    Paths::setResourcesDirectoryForTesting(std::nullopt);
    steam.installWebhelperStarter();
    Paths::setResourcesDirectoryForTesting(empty.path());
    QCOMPARE(readBytes(playReal), fake);
    const QByteArray installed = readBytes(playHelper);
    QVERIFY(installed.startsWith(built));
    QCOMPARE(installed.size(), std::max(built.size(), fake.size()));
    QVERIFY(installed.mid(built.size()).count('\0') == installed.size() - built.size());

    writeFile(playHelper, fake);
    steam.installWebhelperStarter();
    QVERIFY(readBytes(playHelper).startsWith(built));
}

QUILLFERN_TEST_MAIN(TestSteamClientRepair)

#include "TestSteamClientRepair.moc"
