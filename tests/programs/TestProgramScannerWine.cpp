#include "support/Await.h"
#include "support/Files.h"
#include "support/TestMain.h"
#include "support/TestPaths.h"
#include "support/WinePrefix.h"

#include "engine/ProcessRunner.h"
#include "programs/ProgramScanner.h"

using namespace TestSupport;

namespace {

const QString commonMenu = QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");

} // namespace

// The scanner on a prefix booted by Debian's Wine, with shortcuts written by Wine's own shell the
// way installers write them.
class TestProgramScannerWine : public QObject
{
    Q_OBJECT

private slots:
    void findsWhatWinesShellWroteAndNothingOfWinesOwn();

private:
    // Writes a shortcut through IShellLinkW inside the prefix; true when the writer succeeded.
    bool writeShortcut(const WinePrefix& prefix, const QString& shortcut, const QString& target)
    {
        const QStringList arguments {TestPaths::given("QUILLFERN_MAKESHORTCUT_EXE"), shortcut, target};
        const int status = TestSupport::await(ProcessRunner::run(
            WinePrefix::wine(), arguments, prefix.environmentMap(), std::nullopt, std::nullopt, 120.0));
        return status == 0;
    }
};

void TestProgramScannerWine::findsWhatWinesShellWroteAndNothingOfWinesOwn()
{
    WinePrefix prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.errorString()));

    // A freshly booted prefix holds only Wine's own components.
    QCOMPARE(ProgramScanner::scan(prefix.path()).size(), 0);

    writeFile(prefix.hostPath(QStringLiteral("C:\\Program Files\\Studio\\game.exe")), QByteArray(4096, 'x'));
    writeFile(prefix.hostPath(QStringLiteral("C:\\Program Files\\Studio\\uninstall.exe")), QByteArray(8192, 'x'));
    writeFile(prefix.hostPath(QStringLiteral("C:\\Games\\Kart\\kart.exe")), QByteArray(100, 'x'));
    QDir().mkpath(prefix.hostPath(commonMenu + QStringLiteral("\\Studio")));

    QVERIFY(writeShortcut(prefix, commonMenu + QStringLiteral("\\Studio\\Größtes Spiel.lnk"),
        QStringLiteral("C:\\Program Files\\Studio\\game.exe")));
    QVERIFY(writeShortcut(prefix, commonMenu + QStringLiteral("\\Studio\\Studio entfernen.lnk"),
        QStringLiteral("C:\\Program Files\\Studio\\uninstall.exe")));
    QVERIFY(
        writeShortcut(prefix, commonMenu + QStringLiteral("\\Kart.lnk"), QStringLiteral("C:\\Games\\Kart\\kart.exe")));
    QVERIFY(QFileInfo::exists(prefix.hostPath(commonMenu + QStringLiteral("\\Kart.lnk"))));

    const QList<WindowsProgram> programs = ProgramScanner::scan(prefix.path());
    QStringList found;
    for (const WindowsProgram& program : programs)
        found.append(program.name + QLatin1Char('|') + program.windowsPath);
    // The shortcut names the program of the folder Studio; the uninstaller's shortcut is passed
    // over although its name says nothing, because its target does.
    QCOMPARE(found,
        QStringList({QStringLiteral("Größtes Spiel|C:\\Program Files\\Studio\\game.exe"),
            QStringLiteral("Kart|C:\\Games\\Kart\\kart.exe")}));
    for (const WindowsProgram& program : programs)
        QVERIFY2(QFileInfo::exists(ProgramScanner::fileURL(program.windowsPath, prefix.path())),
            qPrintable(program.windowsPath));
}

QUILLFERN_TEST_MAIN(TestProgramScannerWine)
#include "TestProgramScannerWine.moc"
