/*
 * Runs a real Windows program that lacks one of its DLLs under Wine and checks what the diagnosis
 * makes of it. The program is placed in a test prefix and started with Wine's error channels on.
 * Its output goes to the installer log, whose tail is then examined together with the exit status,
 * the prefix's temp folder and the probe of the file.
 */
#include "programs/InstallerDiagnosis.h"

#include "engine/EngineManager.h"
#include "engine/ProcessRunner.h"
#include "platform/LogLines.h"
#include "programs/DotNetDetection.h"
#include "programs/ProgramPrefix.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/TestPaths.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

using namespace TestSupport;

class TestInstallerDiagnosisWine : public QObject
{
    Q_OBJECT

private slots:
    void missingLibraryIsNamedFromWinesOwnLine();
};

void TestInstallerDiagnosisWine::missingLibraryIsNamedFromWinesOwnLine()
{
    WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));
    const QString windowsPath = QStringLiteral("C:\\Program Files\\App\\needsmissing.exe");
    const QString exe = prefix.hostPath(windowsPath);
    QVERIFY(WindowsPrograms::install(TestPaths::given("NEEDS_MISSING_EXE"), exe));

    // The channels an installer run logs.
    ProcessRunner::Environment environment = prefix.environmentMap();
    // Wine reads this list from left to right: -all silences everything first, then the named
    // error channels come back. The import_dll lines expected below arrive on the module channel.
    environment.insert(QStringLiteral("WINEDEBUG"),
        QStringLiteral("-all,err+module,err+msi,err+mscoree,err+seh,err+ntoskrnl,err+service"));
    const QDateTime since = QDateTime::currentDateTime().addSecs(-2);
    const QStringList arguments {windowsPath};
    const int status = await(ProcessRunner::run(WinePrefix::wine(), arguments, environment,
        EngineManager::logFile(QStringLiteral("installer")), std::nullopt, 120.0));
    QVERIFY(status != 0);

    const QString wineLog = LogLines::cleanLogTail(QStringLiteral("installer"), 4000);
    const InstallerDiagnosis diagnosis = InstallerDiagnosis::examine(status, wineLog,
        ProgramPrefix::tempDirectory(prefix.path()), since,
        InstallerProbe::inspect(exe), TestSupport::await(DotNetDetection::hasDotNetFramework(prefix.path())));
    QVERIFY2(diagnosis.message
            == QStringLiteral("needsmissing.exe braucht die Windows-Bibliothek quillfernmissing.dll, die in der "
                              "Windows-Umgebung fehlt."),
        qPrintable(diagnosis.message + QStringLiteral("\n") + wineLog));
    // Checked before the loop, which would pass on an empty list without testing anything.
    QVERIFY(!diagnosis.evidence.isEmpty());
    for (const QString& line : diagnosis.evidence)
        QVERIFY2(line.contains(QLatin1String("import_dll")), qPrintable(line));
    // A library missing from the program's own files offers nothing to repeat the run with, so
    // only the message and the guide remain.
    QVERIFY(!diagnosis.remedy);
    QCOMPARE(diagnosis.guideID, std::optional(QStringLiteral("installer-fehler")));
}

QUILLFERN_TEST_MAIN(TestInstallerDiagnosisWine)
#include "TestInstallerDiagnosisWine.moc"
