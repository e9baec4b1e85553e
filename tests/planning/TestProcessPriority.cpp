#include "planning/ProcessPriority.h"
#include "platform/SystemTools.h"
#include "support/Await.h"
#include "support/Processes.h"
#include "support/TestMain.h"
#include "support/TestPaths.h"

#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

// Real web-helper stand-ins (renamed sleeps) found by the real pgrep, lowered and restored.
class TestProcessPriority : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void noHelperRunning();
    void yieldAndRestore();
    void missingToolFindsNothing();
    void asOrdinaryUser_data();
    void asOrdinaryUser();

private:
    QTemporaryDir m_dir;
};

namespace {

// The nice value of a process, from the kernel's own account.
std::optional<int> niceness(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // After the name: state is field 3, nice is field 19.
    return fields.size() > 16 ? std::optional(fields.at(16).toInt()) : std::nullopt;
}

void end(const std::unique_ptr<QProcess>& process)
{
    process->kill();
    process->waitForFinished();
}

} // namespace

void TestProcessPriority::initTestCase()
{
    // The machine may run other programs with these names; only this test's children count.
    TestSupport::writeScript(m_dir.filePath(QStringLiteral("pgrep")),
        QStringLiteral("exec /usr/bin/pgrep -P %1 \"$@\"\n").arg(QCoreApplication::applicationPid()));
}

void TestProcessPriority::cleanup()
{
    SystemTools::resetForTesting();
}

void TestProcessPriority::noHelperRunning()
{
    SystemTools::setForTesting(QStringLiteral("pgrep"), m_dir.filePath(QStringLiteral("pgrep")));
    QCOMPARE(TestSupport::await(ProcessPriority::yieldBackgroundProcesses()), 0);
    QCOMPARE(TestSupport::await(ProcessPriority::restoreBackgroundProcesses()), 0);
}

void TestProcessPriority::yieldAndRestore()
{
    SystemTools::setForTesting(QStringLiteral("pgrep"), m_dir.filePath(QStringLiteral("pgrep")));
    const auto starter = TestSupport::startNamed(QStringLiteral("C:\\Steam\\bin\\cef\\cef.win64\\steamwebhelper.exe"),
        QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    const auto renderer = TestSupport::startNamed(
        QStringLiteral("steamwebhelper-real.exe"), QStringLiteral("/bin/sleep"), {QStringLiteral("61")});
    const auto gpu = TestSupport::startNamed(
        QStringLiteral("steamwebhelper-real.exe"), QStringLiteral("/bin/sleep"), {QStringLiteral("62")});
    const auto bystander
        = TestSupport::startNamed(QStringLiteral("steam.exe"), QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    const QList<qint64> helpers {starter->processId(), renderer->processId(), gpu->processId()};

    QCOMPARE(TestSupport::await(ProcessPriority::yieldBackgroundProcesses()), 3);
    for (qint64 pid : helpers)
        QCOMPARE(niceness(pid), 10);
    QCOMPARE(niceness(bystander->processId()), niceness(QCoreApplication::applicationPid()));

    // Setting a priority back up needs a privilege; the count says what really happened.
    const int restored = TestSupport::await(ProcessPriority::restoreBackgroundProcesses());
    int atNormal = 0;
    for (qint64 pid : helpers)
        atNormal += niceness(pid) == 0 ? 1 : 0;
    QCOMPARE(restored, atNormal);
    if (::geteuid() == 0)
        QCOMPARE(restored, 3);
    for (const auto* process : {&starter, &renderer, &gpu, &bystander})
        end(*process);
}

void TestProcessPriority::missingToolFindsNothing()
{
    SystemTools::setForTesting(QStringLiteral("pgrep"), m_dir.filePath(QStringLiteral("no-such-pgrep")));
    const auto helper = TestSupport::startNamed(
        QStringLiteral("steamwebhelper.exe"), QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    QCOMPARE(TestSupport::await(ProcessPriority::yieldBackgroundProcesses()), 0);
    QCOMPARE(niceness(helper->processId()), niceness(QCoreApplication::applicationPid()));
    end(helper);
}

void TestProcessPriority::asOrdinaryUser_data()
{
    QTest::addColumn<QStringList>("rights"); // what the user may do beyond an ordinary user
    QTest::addColumn<QString>("expected"); // yielded, nice, restored, nice

    // Lowered, the helper would stay at 10 until Steam restarts: it is left alone.
    QTest::newRow("no way back up: the helper keeps its priority") << QStringList() << QStringLiteral("0 0 1 0");
    QTest::newRow("the right to raise priorities: yielded and restored")
        << QStringList {QStringLiteral("--inh-caps=+sys_nice"), QStringLiteral("--ambient-caps=+sys_nice")}
        << QStringLiteral("1 10 1 0");
}

// Root may always raise a priority again, so under root the probe runs the same steps as the user
// "nobody"; an ordinary user runs it as itself. Either way its nice limit, RLIMIT_NICE, is 0: no way
// back up without the right.
void TestProcessPriority::asOrdinaryUser()
{
    QFETCH(QStringList, rights);
    QFETCH(QString, expected);
    const bool root = ::geteuid() == 0;
    if (!root && !rights.isEmpty())
        QSKIP("granting a capability to the probe needs root");
    QStringList limited {QStringLiteral("--nice=0"), QStringLiteral("--")};
    if (root)
        limited << QStringLiteral("/usr/bin/setpriv") << QStringLiteral("--reuid=nobody")
                << QStringLiteral("--regid=nogroup") << QStringLiteral("--clear-groups") << rights;
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    probe.setProcessEnvironment(environment);
    probe.setWorkingDirectory(QStringLiteral("/"));
    probe.start(QStringLiteral("/usr/bin/prlimit"), limited << TestPaths::given("PRIORITY_PROBE"));
    QVERIFY(probe.waitForFinished(60000));
    QVERIFY2(probe.exitCode() == 0, probe.readAllStandardError().constData());
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), expected);
}

QUILLFERN_TEST_MAIN(TestProcessPriority)
#include "TestProcessPriority.moc"
