/*
 * Runs a shortcut-writing Windows program under Wine and checks that ShellLink reads back the
 * target that was asked for. One prefix and one installed writer serve all rows: initTestCase sets
 * them up, and each row then installs a program at the target, configures the writer, runs it and
 * reads the resulting link from the host side.
 */
#include "support/Await.h"
#include "support/TestMain.h"
#include "support/WindowsPrograms.h"
#include "support/WinePrefix.h"

#include "engine/ProcessRunner.h"
#include "engine/ShellLink.h"

#include <memory>

using namespace TestSupport;

// Shortcuts as Wine's own shell-link object writes them, read back by ShellLink.
class TestShellLinkWine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Drops the prefix once the last row is done, without waiting for the test object to be
    // destroyed.
    void cleanupTestCase() { m_prefix.reset(); }

    void shortcutGivesItsTarget_data();
    void shortcutGivesItsTarget();

private:
    std::unique_ptr<WinePrefix> m_prefix;
    QString m_writer; // Windows path of the shortcut writer
};

void TestShellLinkWine::initTestCase()
{
    m_prefix = std::make_unique<WinePrefix>();
    QVERIFY2(m_prefix->isValid(), qPrintable(m_prefix->errorString()));
    m_writer = QStringLiteral("C:\\Tools\\fakeshortcut.exe");
    QVERIFY(WindowsPrograms::install(WindowsPrograms::shortcutWriter(), m_prefix->hostPath(m_writer)));
}

void TestShellLinkWine::shortcutGivesItsTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("an accented folder and file") << QStringLiteral("C:\\Games\\Café\\café.exe");
    QTest::newRow("an umlaut folder") << QStringLiteral("C:\\Spiele\\Übung\\Start.exe");
    QTest::newRow("plain ASCII with spaces") << QStringLiteral("C:\\Program Files\\Notepad++\\notepad++.exe");
}

void TestShellLinkWine::shortcutGivesItsTarget()
{
    QFETCH(QString, target);
    // The program exists, as it does for every shortcut an installer lays down.
    QVERIFY(WindowsPrograms::install(WindowsPrograms::game(), m_prefix->hostPath(target)));
    // The tag names the link, so it must be valid as a Windows file name and differ from row to
    // row.
    const QString shortcut = QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\%1.lnk")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()));
    // Must happen before the run: the command line carries nothing but the writer's own path, so
    // this is how it learns the shortcut and the target.
    QVERIFY(WindowsPrograms::configure(
        m_prefix->hostPath(m_writer), {{QStringLiteral("shortcut"), shortcut}, {QStringLiteral("target"), target}}));

    const QStringList arguments {m_writer};
    const int status = TestSupport::await(ProcessRunner::run(
        WinePrefix::wine(), arguments, m_prefix->environmentMap(), std::nullopt, std::nullopt, 120.0));
    QCOMPARE(status, 0);

    const QString file = m_prefix->hostPath(shortcut);
    // Separates a link that was never written from one that ShellLink could not read.
    QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
    QCOMPARE(ShellLink::target(file), std::optional<QString>(target));
}

QUILLFERN_TEST_MAIN(TestShellLinkWine)
#include "TestShellLinkWine.moc"
