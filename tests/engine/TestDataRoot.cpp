/*
 * Checks where the app keeps its data, what callers get when that place cannot be had, and the
 * error type that reports it. The static functions of EngineManager and Paths are asked directly,
 * and the data root they answer follows from HOME, XDG_DATA_HOME and a testing override. Those
 * three belong to the whole process, so init() resets the private home before each test and
 * cleanup() puts the override and both variables back afterwards.
 */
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
    void cleanup();

    void errorWithOnlyAMessage();
    void otherErrorsBecomeQuillfernErrors();
    void logsFolderIsCreatedOnRead();
    void twoRunsUnderOneLogNameLeaveTheSecond();
    void unavailableRootAnswersAbsentAndFailsOperations();
    void folderThatCannotBeCreatedCountsAsUnavailable_data();
    void folderThatCannotBeCreatedCountsAsUnavailable();
};

void TestDataRoot::cleanup()
{
    // Qt Test calls cleanup() after a failed test too, so a test that stops half-way cannot hand
    // its unusable data root to the next one.
    Paths::setApplicationSupportUnavailableForTesting(false);
    const QByteArray home = TestSupport::PrivateHome::path().toUtf8();
    qputenv("HOME", home);
    // Set again explicitly because one data row removes the variable altogether.
    qputenv("XDG_DATA_HOME", home + "/.local/share");
}

void TestDataRoot::errorWithOnlyAMessage()
{
    const QuillfernError error(QStringLiteral("Die Spiele-Engine startet nicht."));
    QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Die Spiele-Engine startet nicht."));
    // The extra fields are optionals and must stay unset; an empty string in one of them would
    // count as present.
    QVERIFY(!error.details && !error.logName && !error.guideID);
}

void TestDataRoot::otherErrorsBecomeQuillfernErrors()
{
    // make_exception_ptr() stands in for a catch block. For a foreign exception only the what()
    // text survives, as the message.
    const QuillfernError converted = QuillfernError::from(std::make_exception_ptr(std::runtime_error("kaputt")));
    QCOMPARE(converted.message, QStringLiteral("kaputt"));
    QVERIFY(!converted.details && !converted.logName && !converted.guideID);

    // An error that already has the right type must keep its extra fields and not be reduced to
    // its message.
    const QuillfernError original(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"));
    const QuillfernError kept = QuillfernError::from(std::make_exception_ptr(original));
    QCOMPARE(kept.details, original.details);
    QCOMPARE(kept.guideID, original.guideID);

    // The program name and the seconds both end up in the text: "wine" and 15 give "wine hat nach
    // 15 Sekunden …".
    const ProcessRunner::Timeout timeout(QStringLiteral("wine"), 15);
    QCOMPARE(QuillfernError::from(std::make_exception_ptr(timeout)).message,
             QStringLiteral("wine hat nach 15 Sekunden nicht geantwortet."));
}

void TestDataRoot::logsFolderIsCreatedOnRead()
{
    const QString expectedRoot = TestSupport::PrivateHome::path() + QStringLiteral("/.local/share/Quillfern");
    QCOMPARE(EngineManager::quillfernDirectory(), std::optional<QString>(expectedRoot));
    QVERIFY(!QFileInfo::exists(expectedRoot)); // the root accessor creates nothing

    // This has to follow the check above, since asking for the logs folder creates it, and the
    // root along with it.
    const auto logs = EngineManager::logsDirectory();
    QCOMPARE(logs, std::optional<QString>(expectedRoot + QStringLiteral("/Logs")));
    QVERIFY(QFileInfo(*logs).isDir());
    QCOMPARE(EngineManager::logFile(QStringLiteral("entpacken")), *logs + QStringLiteral("/entpacken.log"));
}

void TestDataRoot::twoRunsUnderOneLogNameLeaveTheSecond()
{
    // The second output is shorter on purpose. Appending would leave "erster Lauf\nzweiter\n", and
    // writing over the old bytes without truncating would leave "zweiter\nauf\n".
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
    // The accessors returning an optional can answer "none"; the two calls below return a plain
    // path and therefore have to throw.
    QVERIFY(!EngineManager::quillfernDirectory());
    QVERIFY(!EngineManager::logsDirectory());
    QVERIFY_THROWS_EXCEPTION(QuillfernError, EngineManager::requireQuillfernDirectory());
    QVERIFY_THROWS_EXCEPTION(QuillfernError, EngineManager::logFile(QStringLiteral("fonts")));
}

void TestDataRoot::folderThatCannotBeCreatedCountsAsUnavailable_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("dataHome"); // empty: not set, so it lies below the home

    // Qt Test runs the data function before init() prepares the home for a row, so the rows carry
    // a marker that the test replaces with the real path.
    const QString file = QStringLiteral("<file>");
    QTest::newRow("the home is a file") << file << QString();
    // An empty home leaves HOME as init() set it.
    QTest::newRow("the application-data folder is a file") << QString() << file;
    QTest::newRow("the application-data folder lies below a file") << QString() << file + QStringLiteral("/share");
}

void TestDataRoot::folderThatCannotBeCreatedCountsAsUnavailable()
{
    QFETCH(QString, home);
    QFETCH(QString, dataHome);

    // A regular file where a folder is needed, so nothing can be created at or below this path.
    const QString file = TestSupport::PrivateHome::path() + QStringLiteral("/kein-ordner");
    QFile plain(file);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("nur eine Datei");
    plain.close();
    if (!home.isEmpty())
        qputenv("HOME", home.replace(QStringLiteral("<file>"), file).toUtf8());
    // In the first row the folder must be derived from HOME, which then points at the file.
    if (dataHome.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHome.replace(QStringLiteral("<file>"), file).toUtf8());

    QVERIFY(!Paths::applicationSupportDirectory());
    QVERIFY(!EngineManager::quillfernDirectory());
    QVERIFY(!EngineManager::logsDirectory());
    QVERIFY(!EngineManager::isD3DMetalAvailable());
    // Caught by hand because the message is compared as well as the type.
    try {
        EngineManager::requireQuillfernDirectory();
        QFAIL("a data root was given");
    } catch (const QuillfernError& error) {
        QCOMPARE(error.message, QStringLiteral("Der Datenordner von Quillfern ist nicht erreichbar."));
    }
    QVERIFY_THROWS_EXCEPTION(QuillfernError, EngineManager::logFile(QStringLiteral("entpacken")));
    QVERIFY(QFileInfo(file).isFile()); // nothing was made of it
}

QUILLFERN_TEST_MAIN(TestDataRoot)
#include "TestDataRoot.moc"
