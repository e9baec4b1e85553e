#include "programs/DotNetDetection.h"

#include "engine/EngineManager.h"
#include "support/Await.h"
#include "support/Engines.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

using namespace TestSupport;

class TestDotNetDetectionWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void detectionFollowsThePrefix();
};

void TestDotNetDetectionWine::initTestCase()
{
    // wineOutput runs the game engine's wine, a launcher of Debian's.
    QVERIFY(installEngines(EngineManager::requireQuillfernDirectory()));
}

void TestDotNetDetectionWine::detectionFollowsThePrefix()
{
    WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    const ProcessRunner::Environment environment = prefix.environmentMap();

    // A fresh prefix: Wine's own mscoree.dll and no .NET key.
    QVERIFY(QFile::exists(prefix.hostPath(QStringLiteral("C:\\windows\\system32\\mscoree.dll"))));
    QVERIFY(!DotNetDetection::hasNativeMscoree(prefix.path()));
    QCOMPARE(DotNetDetection::dotNetRelease(prefix.path()), std::nullopt);
    QCOMPARE(await(DotNetDetection::queryDotNetRelease(environment)), std::nullopt);
    QVERIFY(!TestSupport::await(DotNetDetection::hasDotNetFramework(prefix.path())));

    // The values the .NET set-up writes.
    const QStringList add {QStringLiteral("reg"), QStringLiteral("add"),
        QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full"), QStringLiteral("/v"),
        QStringLiteral("Release"), QStringLiteral("/t"), QStringLiteral("REG_DWORD"), QStringLiteral("/d"),
        QStringLiteral("533325"), QStringLiteral("/f")};
    await(DotNetDetection::wineOutput(add, environment));
    QCOMPARE(await(DotNetDetection::queryDotNetRelease(environment)), std::optional<qint64>(533325));
    QVERIFY(prefix.waitForServer());
    QCOMPARE(DotNetDetection::dotNetRelease(prefix.path()), std::optional<qint64>(533325));

    // Still Wine's mscoree.dll: no .NET Framework, whatever the registry says.
    QVERIFY(!TestSupport::await(DotNetDetection::hasDotNetFramework(prefix.path())));

    // A Windows DLL in its place, as .NET Framework 4.0 installs it. The prefix's file is a hard
    // link into the shared template: remove it before writing.
    const QString mscoree = prefix.hostPath(QStringLiteral("C:\\windows\\system32\\mscoree.dll"));
    QVERIFY(QFile::remove(mscoree));
    QVERIFY(QFile::copy(WindowsPrograms::pe64Graphics(), mscoree));
    QVERIFY(DotNetDetection::hasNativeMscoree(prefix.path()));
    QVERIFY(TestSupport::await(DotNetDetection::hasDotNetFramework(prefix.path())));
}

QUILLFERN_TEST_MAIN(TestDotNetDetectionWine)
#include "TestDotNetDetectionWine.moc"
