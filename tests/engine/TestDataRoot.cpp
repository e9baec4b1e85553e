#include "engine/EngineManager.h"
#include "engine/ProcessRunner.h"
#include "engine/QuillfernError.h"
#include "platform/Paths.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <stdexcept>

class TestDataRoot : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::PrivateHome::reset(); }
    void cleanup() { Paths::setApplicationSupportUnavailableForTesting(false); }

    void errorWithOnlyAMessage();
    void otherErrorsBecomeQuillfernErrors();
    void logsFolderIsCreatedOnRead();
    void twoRunsUnderOneLogNameLeaveTheSecond();
    void unavailableRootAnswersAbsentAndFailsOperations();
};

void TestDataRoot::errorWithOnlyAMessage()
{
    const QuillfernError error(QStringLiteral("Die Spiele-Engine startet nicht."));
    QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Die Spiele-Engine startet nicht."));
    QVERIFY(!error.details && !error.logName && !error.guideID);
}

void TestDataRoot::otherErrorsBecomeQuillfernErrors()
{
    const QuillfernError converted = QuillfernError::from(std::make_exception_ptr(std::runtime_error("kaputt")));
    QCOMPARE(converted.message, QStringLiteral("kaputt"));
    QVERIFY(!converted.details && !converted.logName && !converted.guideID);

    const QuillfernError original(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"));
    const QuillfernError kept = QuillfernError::from(std::make_exception_ptr(original));
    QCOMPARE(kept.details, original.details);
    QCOMPARE(kept.guideID, original.guideID);

    const ProcessRunner::Timeout timeout(QStringLiteral("wine"), 15);
    QCOMPARE(QuillfernError::from(std::make_exception_ptr(timeout)).message,
             QStringLiteral("wine hat nach 15 Sekunden nicht geantwortet."));
}

void TestDataRoot::logsFolderIsCreatedOnRead()
{
    const QString expectedRoot = TestSupport::PrivateHome::path() + QStringLiteral("/.local/share/Quillfern");
    QCOMPARE(EngineManager::quillfernDirectory(), std::optional<QString>(expectedRoot));
    QVERIFY(!QFileInfo::exists(expectedRoot)); // the root accessor creates nothing

    const auto logs = EngineManager::logsDirectory();
    QCOMPARE(logs, std::optional<QString>(expectedRoot + QStringLiteral("/Logs")));
    QVERIFY(QFileInfo(*logs).isDir());
    QCOMPARE(EngineManager::logFile(QStringLiteral("entpacken")), *logs + QStringLiteral("/entpacken.log"));
}

void TestDataRoot::twoRunsUnderOneLogNameLeaveTheSecond()
{
    const QString log = EngineManager::logFile(QStringLiteral("entpacken"));
    TestSupport::await(ProcessRunner::run(QStringLiteral("/bin/echo"), {QStringLiteral("erster Lauf")}, std::nullopt, log));
    TestSupport::await(ProcessRunner::run(QStringLiteral("/bin/echo"), {QStringLiteral("zweiter")}, std::nullopt, log));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("zweiter\n"));
}

void TestDataRoot::unavailableRootAnswersAbsentAndFailsOperations()
{
    Paths::setApplicationSupportUnavailableForTesting(true);
    QVERIFY(!EngineManager::quillfernDirectory());
    QVERIFY(!EngineManager::logsDirectory());
    QVERIFY_THROWS_EXCEPTION(QuillfernError, EngineManager::requireQuillfernDirectory());
    QVERIFY_THROWS_EXCEPTION(QuillfernError, EngineManager::logFile(QStringLiteral("fonts")));
}

QUILLFERN_TEST_MAIN(TestDataRoot)
#include "TestDataRoot.moc"
