/*
 * Tests the store that turns a played session into a frame-rate measurement, and the comparisons
 * built on those measurements. The usual path writes an artificial game log, opens a session,
 * pushes a fake clock forward, closes the session and looks at the list in memory and the JSON
 * file. The store is one shared object that takes its time from g_now, so init renews the home,
 * the clock and the store's contents before each test. Tests of results and regressions skip
 * playing and write the measurements file themselves. The last test follows a kept session into
 * the self-tuning code.
 */
#include "planning/BenchmarkStore.h"
#include "planning/SelfTuning.h"
#include "planning/TranslationPlan.h"
#include "platform/Defaults.h"
#include "platform/JsonCoding.h"
#include "platform/Paths.h"
#include "prefix/SteamGame.h"
#include "steam/GamePreferences.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>

// A measured session is closed from the newest Unreal log of the game's folder: long enough, past
// its first minute, with enough frame rates; measurements.json keeps the newest 12 per game and
// configuration, survives entries that do not decode and answers which configuration ran best.
class TestBenchmarkStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void closingThresholds_data();
    void closingThresholds();
    void theNewestLogFileIsMeasured();
    void noLogFolderLeavesNoTrace();
    void beginningASession();
    void aSessionBegunWhileClosingStaysOpen();
    void keptMeasurementsArePrunedPerConfiguration();
    void fileIsACompactArrayOfMeasurements();
    void loading_data();
    void loading();
    void results_data();
    void results();
    void regression_data();
    void regression();
    void aKeptSessionLetsSelfTuningJudge();
};

namespace {

const QString appID = QStringLiteral("526870");
// These equal the signatures of plan() for the two APIs; a played session joins the stored
// measurements of a configuration only if the strings match.
const QString fastKey = QStringLiteral("d3d12|d3dMetal|proven");
const QString slowKey = QStringLiteral("d3d11|d3dMetal|proven");

// The clock the store sees, kept in UTC. Tests move it by hand, so real time plays no part in a
// session's length.
QDateTime g_now;

BenchmarkStore& store()
{
    return BenchmarkStore::shared();
}

QString measurementsPath()
{
    return *Paths::dataRoot() + QStringLiteral("/measurements.json");
}

QString prefix()
{
    return *Paths::dataRoot() + QStringLiteral("/Bottles/SteamGames");
}

QString logFolder()
{
    // FactoryGame here is the unrealProject of unreal5(); change it in one place only and the
    // store no longer looks where the tests write.
    return prefix() + QStringLiteral("/drive_c/users/crossover/AppData/Local/FactoryGame/Saved/Logs");
}

GameFingerprint unreal5(const std::optional<QString>& project = QStringLiteral("FactoryGame"))
{
    GameFingerprint fingerprint;
    fingerprint.engine = GameEngineKind::unreal5;
    fingerprint.availableAPIs = {RenderAPI::d3d12, RenderAPI::d3d11};
    fingerprint.unrealProject = project;
    return fingerprint;
}

TranslationPlan plan(RenderAPI api = RenderAPI::d3d12)
{
    TranslationPlan plan;
    plan.api = api;
    plan.backend = GraphicsBackend::d3dMetal;
    return plan;
}

SteamGame game()
{
    return SteamGame {appID, QStringLiteral("Satisfactory"), QStringLiteral("/games/Satisfactory")};
}

// A log whose lines start `from` seconds after `start`, half a second apart, with `rates` frame
// rates of `fps` frames per second.
QByteArray logText(const QDateTime& start, double from, int rates, int fps = 50)
{
    QByteArray text = "Log file open\r\n";
    // One line more than rates, because a frame rate takes two lines: the time between them and
    // the difference of their frame counters.
    for (int i = 0; i <= rates; ++i) {
        // Stamps are written in local time although start is in UTC, so the reader has to convert
        // them back.
        const QDateTime moment = start.addMSecs(qint64(from * 1000) + i * 500).toLocalTime();
        text += "[" + moment.toString(QStringLiteral("yyyy.MM.dd-HH.mm.ss:zzz")).toLatin1() + "]["
            + QByteArray::number((i * fps / 2) % 1000).rightJustified(3, ' ') + "]LogRHI: frame\r\n";
    }
    return text;
}

PlayMeasurement measurement(
    const QString& configuration, double median, int daysAgo, double percentile20 = 0, const QString& game = appID)
{
    // With no percentile20 given, 80 % of the median stands in, so 50 yields 40. The new UUID
    // keeps entries with equal numbers distinct.
    return PlayMeasurement {QUuid::createUuid(), game, g_now.addDays(-daysAgo), configuration,
        QStringLiteral("Label ") + configuration, median, percentile20 > 0 ? percentile20 : median * 0.8, 120, 30.0};
}

void useMeasurements(const QList<PlayMeasurement>& measurements)
{
    // Goes through the file and a reload, which replaces whatever the store held.
    QJsonArray array;
    for (const PlayMeasurement& m : measurements)
        array.append(m.toJson());
    TestSupport::writeFile(measurementsPath(), QJsonDocument(array).toJson());
    store().reloadForTesting();
}

// Opens a session, lets `seconds` pass and closes it.
void playFor(double seconds, RenderAPI api = RenderAPI::d3d12)
{
    // The log must be written before this call, while g_now is still the session's start, since
    // its lines count from there.
    store().beginSession(game(), plan(api), unreal5(), prefix());
    g_now = g_now.addMSecs(qint64(seconds * 1000));
    TestSupport::await(store().finishSession());
}

} // namespace

void TestBenchmarkStore::initTestCase()
{
    // New York is four hours behind UTC in May, so mixing up local and universal time would move
    // the log lines out of the session. tzset makes the C library take over the changed variable.
    qputenv("TZ", "America/New_York");
    tzset();
    // The lambda reads the global at each call, so later changes of g_now take effect without
    // setting the clock again.
    store().setClockForTesting([] { return g_now; });
}

void TestBenchmarkStore::init()
{
    // The home comes before the reload at the end, which would otherwise read the measurements of
    // the previous test.
    TestSupport::PrivateHome::reset();
    // 18:00 in New York is 22:00 UTC on this day, the start that the date checks further down
    // count from.
    g_now = QDateTime(QDate(2024, 5, 1), QTime(18, 0), Qt::LocalTime).toUTC();
    store().reloadForTesting();
}

void TestBenchmarkStore::closingThresholds_data()
{
    QTest::addColumn<double>("seconds"); // from opening to closing
    QTest::addColumn<double>("logFrom"); // seconds after opening of the first log line
    QTest::addColumn<int>("rates"); // in the whole log
    QTest::addColumn<int>("kept"); // frame rates of the kept measurement; 0: nothing kept

    // The log holds 100 rates from 61 s to 111 s, more than enough, so only the length of 119 s
    // can cause the drop.
    QTest::newRow("1 min 59 s records nothing") << 119.0 << 61.0 << 100 << 0;
    // Both limits are met exactly: 120 s of play and 20 rates, from lines at 61 s to 71 s.
    QTest::newRow("2 min with 20 rates is kept") << 120.0 << 61.0 << 20 << 20;
    QTest::newRow("19 rates are dropped") << 120.0 << 61.0 << 19 << 0;
    // The 81 lines run from 30 s to 70 s. Those from 60 s on are the last 21, which give 20 rates.
    QTest::newRow("only lines from 60 s on are measured") << 300.0 << 30.0 << 80 << 20;
    QTest::newRow("a log that ends before 60 s gives nothing") << 300.0 << 0.0 << 100 << 0;
}

void TestBenchmarkStore::closingThresholds()
{
    QFETCH(double, seconds);
    QFETCH(double, logFrom);
    QFETCH(int, rates);
    QFETCH(int, kept);

    QSignalSpy changed(&store(), &BenchmarkStore::measurementsChanged);
    TestSupport::writeFile(logFolder() + QStringLiteral("/FactoryGame.log"), logText(g_now, logFrom, rates));
    playFor(seconds);

    QVERIFY(!store().session());
    // A dropped session must leave nothing behind: no entry, no file, no signal.
    if (kept == 0) {
        QVERIFY(store().measurements().isEmpty());
        QVERIFY(!QFileInfo::exists(measurementsPath()));
        QCOMPARE(changed.count(), 0);
        return;
    }
    QCOMPARE(store().measurements().size(), 1);
    const PlayMeasurement& m = store().measurements().first();
    QCOMPARE(m.appID, appID);
    // The date is the moment of closing, as playFor has moved g_now on by then.
    QCOMPARE(m.date, g_now);
    QCOMPARE(m.configuration, plan().signature());
    QCOMPARE(m.configurationLabel, plan().signatureLabel());
    QCOMPARE(m.median, 50.0);
    // The artificial log has a constant frame rate, so the percentile equals the median.
    QCOMPARE(m.percentile20, 50.0);
    QCOMPARE(m.sampleCount, kept);
    QCOMPARE(m.minutes, seconds / 60);
    QVERIFY(!m.id.isNull());
    QCOMPARE(changed.count(), 1);
    QVERIFY(QFileInfo::exists(measurementsPath()));
}

// Each file has its own frame rate, so the median tells which one was read: 50 belongs to
// FactoryGame.log, the newest file whose name ends in exactly .log.
void TestBenchmarkStore::theNewestLogFileIsMeasured()
{
    const QDateTime start = g_now;
    const QDateTime old = start.addDays(-1);
    struct File {
        const char* name;
        int fps;
        QDateTime modified;
    };
    // FactoryGame.log and FactoryGame.LOG are two files only on a case-sensitive file system,
    // which this test therefore needs.
    const QList<File> files = {
        {"FactoryGame-backup-2024.04.30.log", 30, old},
        {"FactoryGame.log", 50, start.addSecs(300)},
        {"FactoryGame.LOG", 70, start.addSecs(600)}, // the extension is compared exactly
        {"notes.txt", 90, start.addSecs(600)},
        {"crash.log.gz", 110, start.addSecs(600)},
    };
    for (const File& file : files) {
        const QString path = logFolder() + QLatin1Char('/') + QLatin1String(file.name);
        TestSupport::writeFile(path, logText(start, 61, 40, file.fps));
        // Setting the time needs an open handle and has to come after the writing, which would
        // stamp the file anew. ReadWrite keeps the contents.
        QFile handle(path);
        QVERIFY(handle.open(QIODevice::ReadWrite));
        QVERIFY(handle.setFileTime(file.modified, QFileDevice::FileModificationTime));
    }
    // Its time comes from the real clock and lies after the times set for the files, which makes
    // it the newest entry in the folder.
    QDir().mkpath(logFolder() + QStringLiteral("/newest.log")); // a folder is no log
    playFor(600);

    QCOMPARE(store().measurements().size(), 1);
    QCOMPARE(store().measurements().first().median, 50.0);
}

void TestBenchmarkStore::noLogFolderLeavesNoTrace()
{
    playFor(600);
    QVERIFY(store().measurements().isEmpty());
    QVERIFY(!QFileInfo::exists(measurementsPath()));
    TestSupport::await(store().finishSession()); // no session: nothing happens
    QVERIFY(store().measurements().isEmpty());
}

void TestBenchmarkStore::beginningASession()
{
    store().beginSession(game(), plan(), unreal5(), prefix());
    QVERIFY(store().session());
    // A copy, because the next beginSession replaces the stored session.
    const BenchmarkStore::Session session = *store().session();
    QCOMPARE(session.appID, appID);
    QCOMPARE(session.configuration, QStringLiteral("d3d12|d3dMetal|proven"));
    QCOMPARE(session.label, plan().signatureLabel());
    QCOMPARE(session.logDirectory, logFolder());
    QCOMPARE(session.startedAt, g_now);
    QCOMPARE(session.fingerprint, unreal5());

    // Only the engine differs from the fingerprint that has just opened a session, so the engine
    // must be the cause.
    GameFingerprint unity = unreal5();
    unity.engine = GameEngineKind::unity;
    store().beginSession(game(), plan(), unity, prefix());
    QVERIFY2(!store().session(), "a game that cannot be measured drops the open session");

    store().beginSession(game(), plan(), unreal5(QStringLiteral("..")), prefix());
    QVERIFY2(!store().session(), "a project name that leaves the profile folder");
    // The project name becomes a folder in the log path. Below Local, a/../../.. would end at
    // users/crossover, so such a name opens no session.
    store().beginSession(game(), plan(), unreal5(QStringLiteral("a/../../..")), prefix());
    QVERIFY(!store().session());
    store().beginSession(game(), plan(), unreal5(QStringLiteral("a\\..\\..")), prefix());
    QVERIFY2(!store().session(), "a Windows separator counts as a separator too");
}

void TestBenchmarkStore::aSessionBegunWhileClosingStaysOpen()
{
    TestSupport::writeFile(logFolder() + QStringLiteral("/FactoryGame.log"), logText(g_now, 61, 40));
    store().beginSession(game(), plan(), unreal5(), prefix());
    g_now = g_now.addSecs(600);
    // The coroutine runs at once up to its first suspension, and the session is already taken out
    // by then. Were it cleared only at the end, the session opened below would be lost.
    QCoro::Task<> closing = store().finishSession();
    QVERIFY(!store().session());
    store().beginSession(game(), plan(RenderAPI::d3d11), unreal5(), prefix());
    TestSupport::await(std::move(closing));

    // The first session gives the one measurement, and the session still open is the d3d11 one.
    QCOMPARE(store().measurements().size(), 1);
    QVERIFY(store().session());
    QCOMPARE(store().session()->configuration, slowKey);
}

void TestBenchmarkStore::keptMeasurementsArePrunedPerConfiguration()
{
    QList<PlayMeasurement> existing;
    // Twelve entries fill the limit, with medians from 52 twelve days ago down to 41 yesterday;
    // the session played below is the thirteenth.
    for (int day = 12; day >= 1; --day)
        existing.append(measurement(fastKey, 40 + day, day));
    // Older than the entries above, yet of another configuration: these would be the first to go
    // if the limit counted per game.
    existing.append(measurement(slowKey, 30, 30));
    existing.append(measurement(slowKey, 31, 29));
    existing.append(measurement(fastKey, 30, 20, 0, QStringLiteral("570")));
    useMeasurements(existing);

    TestSupport::writeFile(logFolder() + QStringLiteral("/FactoryGame.log"), logText(g_now, 61, 40));
    playFor(600);

    const QList<PlayMeasurement>& kept = store().measurements();
    QCOMPARE(kept.size(), 12 + 2 + 1);
    const auto countOf = [&](const QString& game, const QString& key) {
        return std::count_if(kept.cbegin(), kept.cend(),
            [&](const PlayMeasurement& m) { return m.appID == game && m.configuration == key; });
    };
    QCOMPARE(countOf(appID, fastKey), 12);
    QCOMPARE(countOf(appID, slowKey), 2);
    QCOMPARE(countOf(QStringLiteral("570"), fastKey), 1);
    // 52 occurs once, in the entry that is twelve days old, so its absence shows which one was
    // removed.
    QVERIFY2(std::none_of(kept.cbegin(), kept.cend(), [](const PlayMeasurement& m) { return m.median == 52.0; }),
        "the oldest of the full configuration is gone");
    // The slowKey entries were appended last although they are older, so the order by date is the
    // store's doing.
    QVERIFY(std::is_sorted(kept.cbegin(), kept.cend(),
        [](const PlayMeasurement& a, const PlayMeasurement& b) { return a.date < b.date; }));
    QCOMPARE(kept.last().date, g_now);

    store().reloadForTesting();
    QCOMPARE(store().measurements(), kept);
}

void TestBenchmarkStore::fileIsACompactArrayOfMeasurements()
{
    TestSupport::writeFile(logFolder() + QStringLiteral("/FactoryGame.log"), logText(g_now, 61, 30));
    playFor(150);

    const QByteArray bytes = TestSupport::readBytes(measurementsPath());
    QVERIFY(bytes.startsWith("[{\""));
    QVERIFY(!bytes.contains('\n'));
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    QCOMPARE(array.size(), 1);
    const QJsonObject object = array.first().toObject();
    // keys() comes back sorted by name, so this checks which keys exist and not where they stand
    // in the file.
    QCOMPARE(object.keys(),
        (QStringList {"appID", "configuration", "configurationLabel", "date", "id", "median", "minutes", "percentile20",
            "sampleCount"}));
    // QUuid::toString gives lower case in braces by default, so this form needs a conversion when
    // writing.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                .match(object.value("id").toString())
                .hasMatch());
    // The session starts at 736293600, which is 22:00:00 UTC, and the 150 s of play are added.
    QCOMPARE(object.value("date").toDouble(), 736293750.0); // 2024-05-01 22:02:30 UTC, seconds since 2001
    QCOMPARE(object.value("sampleCount").toInteger(), 30);
    QCOMPARE(object.value("minutes").toDouble(), 2.5);
    QCOMPARE(object.value("configurationLabel").toString(), plan().signatureLabel());
    QVERIFY(bytes.contains("\"sampleCount\":30}"));
}

void TestBenchmarkStore::loading_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<bool>("keptBeside");

    // extra supplies the last fields, so a row can drop or spoil one of them while the rest stays
    // valid.
    const auto entry = [](const char* extra) {
        return QByteArray(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","appID":"526870","date":736293600.5,)"
                          R"("configuration":"d3d12|d3dMetal|proven","configurationLabel":"DirectX 12",)"
                          R"("median":50.5,"percentile20":41,)")
            + extra + "}";
    };
    const QByteArray complete = entry(R"("sampleCount":120,"minutes":30)");
    QTest::newRow("a complete entry") << "[" + complete + "]" << 1 << false;
    QTest::newRow("an entry without minutes costs only that entry")
        << "[" + complete + "," + entry(R"("sampleCount":120)") + "]" << 1 << true;
    // 12.5 is not a whole count. The bad entry comes first here, so reading must go on after a
    // failure.
    QTest::newRow("a fractional sample count")
        << "[" + entry(R"("sampleCount":12.5,"minutes":30)") + "," + complete + "]" << 1 << true;
    QTest::newRow("a date as text") << "[" + QByteArray(complete).replace("736293600.5", "\"2024-05-01\"") + "]" << 0
                                    << true;
    QTest::newRow("a lower-case id loads")
        << "[" + entry(R"("sampleCount":120,"minutes":30)").replace("E621E1F8-C36C-495A", "e621e1f8-c36c-495a") + "]"
        << 1 << false;
    QTest::newRow("no JSON") << QByteArray("[{\"id\":") << 0 << true;
    QTest::newRow("an object instead of a list") << QByteArray("{}") << 0 << true;
    // Nothing is lost in this row, so no copy is expected beside the file.
    QTest::newRow("an empty file") << QByteArray() << 0 << false;
}

void TestBenchmarkStore::loading()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, loaded);
    QFETCH(bool, keptBeside);

    TestSupport::writeFile(measurementsPath(), contents);
    store().reloadForTesting();
    QCOMPARE(store().measurements().size(), loaded);
    if (loaded > 0) {
        const PlayMeasurement& m = store().measurements().first();
        QCOMPARE(m.id, QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
        // 736293600.5 has a half second, which must survive as 500 ms.
        QCOMPARE(m.date, QDateTime(QDate(2024, 5, 1), QTime(22, 0, 0, 500), Qt::UTC));
        QCOMPARE(m.median, 50.5);
        QCOMPARE(m.percentile20, 41.0);
        QCOMPARE(m.sampleCount, 120);
    }

    // A further session forces a save over the file. By then contents that did not load completely
    // must have been set aside under .unreadable, byte for byte.
    TestSupport::writeFile(logFolder() + QStringLiteral("/FactoryGame.log"), logText(g_now, 61, 40));
    playFor(600);
    QCOMPARE(store().measurements().size(), loaded + 1);
    QCOMPARE(QFileInfo::exists(measurementsPath() + QStringLiteral(".unreadable")), keptBeside);
    if (keptBeside)
        QCOMPARE(TestSupport::readBytes(measurementsPath() + QStringLiteral(".unreadable")), contents);
    QCOMPARE(QJsonDocument::fromJson(TestSupport::readBytes(measurementsPath())).array().size(), loaded + 1);
}

using Medians = QList<double>;

void TestBenchmarkStore::results_data()
{
    QTest::addColumn<Medians>("fast"); // session medians of one configuration, oldest first
    QTest::addColumn<Medians>("slow"); // … and of another
    QTest::addColumn<double>("fastMedian");
    QTest::addColumn<double>("slowMedian");

    QTest::newRow("medians 40 60 50 give 50") << Medians {40, 60, 50} << Medians {30} << 50.0 << 30.0;
    // With an even count the upper of the two middle values is taken: 40, 50 gives 50 and 10, 20,
    // 30, 40 gives 30. Averages would be 45 and 25.
    QTest::newRow("two medians 40 50 give 50") << Medians {40, 50} << Medians {20, 30, 10, 40} << 50.0 << 30.0;
    QTest::newRow("the better configuration comes first even when measured last")
        << Medians {70} << Medians {60, 61} << 70.0 << 61.0;
}

void TestBenchmarkStore::results()
{
    QFETCH(Medians, fast);
    QFETCH(Medians, slow);
    QFETCH(double, fastMedian);
    QFETCH(double, slowMedian);

    QList<PlayMeasurement> list;
    // day falls with every entry, so each is newer than the one before and all of slow is older
    // than fast.
    int day = 100;
    for (double m : slow)
        list.append(measurement(slowKey, m, day--, m / 2));
    for (double m : fast)
        list.append(measurement(fastKey, m, day--, m / 2));
    list.append(measurement(fastKey, 999, 1, 0, QStringLiteral("570"))); // another game
    useMeasurements(list);

    const QList<ConfigurationResult> results = store().results(appID);
    QCOMPARE(results.size(), 2);
    QCOMPARE(results[0].configuration, fastKey);
    QCOMPARE(results[0].median, fastMedian);
    QCOMPARE(results[0].percentile20, fastMedian / 2); // the middle value again, not a percentile
    QCOMPARE(results[0].sessions, int(fast.size()));
    QCOMPARE(results[0].label, QStringLiteral("Label ") + fastKey);
    QCOMPARE(results[0].lastPlayed, g_now.addDays(-(day + 1)));
    QCOMPARE(results[1].configuration, slowKey);
    QCOMPARE(results[1].median, slowMedian);
    QCOMPARE(results[1].sessions, int(slow.size()));
    // The first slow entry is 100 days old; with four of them the newest is 100 - 4 + 1 = 97 days
    // old.
    QCOMPARE(results[1].lastPlayed, g_now.addDays(-(100 - slow.size() + 1)));
    QVERIFY(store().results(QStringLiteral("999")).isEmpty());
}

void TestBenchmarkStore::regression_data()
{
    QTest::addColumn<Medians>("current"); // played last
    QTest::addColumn<Medians>("best");
    QTest::addColumn<bool>("found");

    // The limit itself does not count: 1.15 × 40 is 46, and a regression takes more than that.
    QTest::newRow("46 is not more than 1.15 × 40") << Medians {40, 40} << Medians {46, 46} << false;
    QTest::newRow("47 is") << Medians {40, 40} << Medians {47, 47} << true;
    // 47 beats the limit, but a single session on either side is not enough.
    QTest::newRow("the best measured once") << Medians {40, 40} << Medians {47} << false;
    QTest::newRow("the current measured once") << Medians {40} << Medians {47, 47} << false;
    QTest::newRow("the current is the best") << Medians {47, 47} << Medians {40, 40} << false;
}

void TestBenchmarkStore::regression()
{
    QFETCH(Medians, current);
    QFETCH(Medians, best);
    QFETCH(bool, found);

    QList<PlayMeasurement> list;
    // best is entered first and gets the higher day numbers, which makes slowKey the configuration
    // played last and so the current one.
    int day = 50;
    for (double m : best)
        list.append(measurement(fastKey, m, day--));
    for (double m : current)
        list.append(measurement(slowKey, m, day--));
    useMeasurements(list);

    const auto regression = store().regression(appID);
    QCOMPARE(regression.has_value(), found);
    if (found) {
        QCOMPARE(regression->current.configuration, slowKey);
        QCOMPARE(regression->better.configuration, fastKey);
        QCOMPARE(regression->better.median, 47.0);
    }
}

void TestBenchmarkStore::aKeptSessionLetsSelfTuningJudge()
{
    // Two sessions of the fast configuration are stored and one of the slow; the session played
    // below becomes the second slow one.
    useMeasurements({measurement(fastKey, 50, 3), measurement(fastKey, 50, 2), measurement(slowKey, 40, 1)});
    // Sets up an experiment under way: the mark that it is running and, in the next line, the
    // d3d11 setting on trial.
    Defaults::shared().setString(QStringLiteral("selftuning.%1.running").arg(appID), QStringLiteral("api.d3d11"));
    GamePreferences::setAPI(QStringLiteral("d3d11"), appID);

    // This log runs at 40 frames per second, so the slow configuration stays at 40 against 50.
    TestSupport::writeFile(logFolder() + QStringLiteral("/FactoryGame.log"), logText(g_now, 61, 40, 40));
    playFor(600, RenderAPI::d3d11);

    QCOMPARE(store().measurements().size(), 4);
    // The test calls nothing of SelfTuning to bring this about, so closing the session must have
    // triggered the judgement.
    QCOMPARE(SelfTuning::runningExperiment(appID), std::nullopt);
    QCOMPARE(SelfTuning::finished(appID), QSet<QString> {QStringLiteral("api.d3d11")});
    // The setting ends at the API of the faster configuration.
    QCOMPARE(GamePreferences::api(appID), QStringLiteral("d3d12"));
    QCOMPARE(SelfTuning::log(appID),
        QStringList {QStringLiteral("„DirectX 11“ war langsamer (40 statt 50 Bilder/s) — zurückgenommen.")});
}

QUILLFERN_TEST_MAIN(TestBenchmarkStore)
#include "TestBenchmarkStore.moc"
