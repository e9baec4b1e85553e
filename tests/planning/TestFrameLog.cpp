/*
 * Checks the way from log text to frame samples and on to the median and 20th percentile of the
 * frame rate. The helpers build log text from time gaps and frame steps and write it to a
 * temporary folder. The line cases go through both the in-memory parser and the file reader, so
 * the two have to agree, and a large generated log demands the same across block boundaries. The
 * time zone must be set before any other test runs, since all stamps are read as local time.
 */
#include "planning/FrameLog.h"
#include "steam/GameFingerprint.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>

// Unreal log lines become samples (local time stamp, continuous frame counter), neighbouring
// samples become frame rates, and a file of any size is read in blocks with the same result as
// the text in memory. The time zone is fixed, so the expected moments are the same on every
// machine.
class TestFrameLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void canMeasure_data();
    void canMeasure();
    void lines_data();
    void lines();
    void rates_data();
    void rates();
    void onlySamplesSinceTheGivenMoment();
    void invalidUTF8CostsOnlyItsOwnBytes();
    void bigFileReadsInBlocksLikeText();
    void unreadableFileGivesNothing();
};

namespace {

// No clock change falls on this day, so adding milliseconds to 18:00 gives each stamp a single
// meaning.
const QDate day(2024, 5, 1);

// "[2024.05.01-18.22.31:123][  7]LogTemp: …" for a moment given as milliseconds after 18:00:00
// local time.
QByteArray line(qint64 msAfterSix, qint64 counter, const QByteArray& beforeCounter = "  ")
{
    // Adding to a real moment lets seconds and minutes carry over: 4000 becomes 18.00.04:000 in
    // the stamp.
    const QDateTime moment = QDateTime(day, QTime(18, 0), Qt::LocalTime).addMSecs(msAfterSix);
    return "[" + moment.toString(QStringLiteral("yyyy.MM.dd-HH.mm.ss:zzz")).toLatin1() + "][" + beforeCounter
        + QByteArray::number(counter) + "]LogRHI: Display: frame\n";
}

QDateTime at(qint64 msAfterSix)
{
    // Starts from the same 18:00 as the generated lines, so expected samples and log text can't
    // drift apart.
    return QDateTime(day, QTime(18, 0), Qt::LocalTime).addMSecs(msAfterSix);
}

using Samples = QList<FrameLog::Sample>;

// A log whose neighbouring lines are `gaps[i]` ms and `steps[i]` frames apart.
QByteArray logWith(const QList<qint64>& gaps, const QList<qint64>& steps)
{
    // The header has no stamp at its start and must not become a sample.
    QByteArray text = "Log file open, 05/01/24 18:00:00\n";
    qint64 ms = 0;
    qint64 frame = 100;
    text += line(ms, frame);
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        ms += gaps[i];
        frame += steps[i];
        // The log shows only the last three digits of the counter. With steps of 850 and 60 the
        // lines read 100, 950 and 10, and the parser has to restore 1010.
        text += line(ms, frame % 1000);
    }
    return text;
}

QString write(const QTemporaryDir& dir, const QByteArray& bytes, const QString& name = QStringLiteral("Game.log"))
{
    const QString path = dir.filePath(name);
    TestSupport::writeFile(path, bytes);
    return path;
}

} // namespace

void TestFrameLog::initTestCase()
{
    // Central European summer time: 18:22:31 local is 16:22:31 UTC.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take over the changed variable.
    tzset();
    // Proves that the zone took effect. Without it the row about the skipped hour would fail,
    // because 02:30 exists on that day in other zones.
    QCOMPARE(QDateTime(day, QTime(18, 22, 31), Qt::LocalTime).toUTC(), QDateTime(day, QTime(16, 22, 31), Qt::UTC));
}

void TestFrameLog::canMeasure_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("project");
    QTest::addColumn<bool>("measurable");

    QTest::newRow("Unreal 5 with a project") << "unreal5"
                                             << "FactoryGame" << true;
    QTest::newRow("Unreal 4 with a project") << "unreal4"
                                             << "Pal" << true;
    QTest::newRow("Unreal 5 without a project") << "unreal5" << QString() << false;
    // The project name alone is not enough; the engine has to be an Unreal one as well.
    QTest::newRow("Unity with a project name") << "unity"
                                               << "FactoryGame" << false;
}

void TestFrameLog::canMeasure()
{
    QFETCH(QString, engine);
    QFETCH(QString, project);
    QFETCH(bool, measurable);

    GameFingerprint fingerprint;
    fingerprint.engine = *RawValue::fromString<GameEngineKind>(engine);
    // A null string leaves the field unset, which is the case of the row without a project.
    if (!project.isNull())
        fingerprint.unrealProject = project;
    QCOMPARE(FrameLog::canMeasure(fingerprint), measurable);
}

void TestFrameLog::lines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Samples>("expected");

    const QDateTime stamp(day, QTime(18, 22, 31, 123), Qt::LocalTime);
    QTest::newRow("stamp and counter with two blanks")
        << QByteArray("[2024.05.01-18.22.31:123][  7]LogTemp: hello\n") << Samples {{stamp, 7}};
    QTest::newRow("a blank before the stamp gives nothing")
        << QByteArray(" [2024.05.01-18.22.31:123][  7]LogTemp: hello\n") << Samples {};
    // The fall from 999 to 3 is read as a wrap, and 1000 is added to this and each following
    // counter.
    QTest::newRow("counter wraps 998 999 3 4 become continuous")
        << (line(0, 998) + line(100, 999) + line(200, 3) + line(300, 4))
        << Samples {{at(0), 998}, {at(100), 999}, {at(200), 1003}, {at(300), 1004}};
    QTest::newRow("a drop of exactly 400 is no wrap")
        << (line(0, 700) + line(100, 300)) << Samples {{at(0), 700}, {at(100), 300}};
    // Only a fall of more than 500 is a wrap. At exactly 500 the counter is taken as it stands, so
    // the frame number may go down.
    QTest::newRow("a drop of exactly 500 is no wrap")
        << (line(0, 600) + line(100, 100)) << Samples {{at(0), 600}, {at(100), 100}};
    QTest::newRow("a drop of 501 is a wrap")
        << (line(0, 600) + line(100, 99)) << Samples {{at(0), 600}, {at(100), 1099}};
    // The fall is measured between the counters as printed: 900 to 100 adds the first thousand,
    // 800 to 50 the second, which gives 2050.
    QTest::newRow("two wraps add two thousands")
        << (line(0, 900) + line(100, 100) + line(200, 800) + line(300, 50))
        << Samples {{at(0), 900}, {at(100), 1100}, {at(200), 1800}, {at(300), 2050}};
    // The stamp with its brackets takes 25 characters, then follow the opening bracket, 12 blanks
    // and the digit, which puts the closing bracket at 40. One more blank in the next row is too
    // much.
    QTest::newRow("counter bracket ends at the 40th character")
        << line(0, 7, QByteArray(12, ' ')) << Samples {{at(0), 7}};
    QTest::newRow("counter bracket ends at the 41st character") << line(0, 7, QByteArray(13, ' ')) << Samples {};
    QTest::newRow("tab before the counter") << line(0, 7, "\t") << Samples {{at(0), 7}};
    QTest::newRow("no blank before the counter") << line(0, 7, "") << Samples {{at(0), 7}};
    QTest::newRow("counter without digits") << QByteArray("[2024.05.01-18.22.31:123][  ]LogTemp\n") << Samples {};
    QTest::newRow("counter bracket not closed") << QByteArray("[2024.05.01-18.22.31:123][ 7 LogTemp\n") << Samples {};
    QTest::newRow("month 13 names no date")
        << QByteArray("[2024.13.01-18.22.31:123][7]\n[2024.05.01-18.22.31:123][8]\n") << Samples {{stamp, 8}};
    // If hour 24 rolled over into the next day, the second line would become a valid moment one
    // second after the first. It has to be dropped instead.
    QTest::newRow("24 o'clock is no hour, also right after midnight of the next day")
        << QByteArray("[2024.05.02-00.00.01:000][7]\n[2024.05.01-24.00.02:000][8]\n")
        << Samples {{QDateTime(day.addDays(1), QTime(0, 0, 1), Qt::LocalTime), 7}};
    QTest::newRow("31 April names no date") << QByteArray("[2024.04.31-18.22.31:123][7]\n") << Samples {};
    // In this zone the clock jumps from 02:00 to 03:00 that night, so 02:30 never occurred.
    QTest::newRow("a local time skipped by the clock change names no moment")
        << QByteArray("[2024.03.31-02.30.00:000][7]\n") << Samples {};
    QTest::newRow("two-digit milliseconds do not match") << QByteArray("[2024.05.01-18.22.31:12][7]\n") << Samples {};
    QTest::newRow("Windows line ends, empty lines and a last line without a break")
        << QByteArray("[2024.05.01-18.22.31:123][7]\r\n\r\n\r\n[2024.05.01-18.22.31:223][9]")
        << Samples {{stamp, 7}, {stamp.addMSecs(100), 9}};
    QTest::newRow("a carriage return alone ends a line too")
        << QByteArray("noise\r[2024.05.01-18.22.31:123][7]\r") << Samples {{stamp, 7}};
    // The mark is the one thing allowed before a stamp; a blank there costs the sample, as the
    // second row shows.
    QTest::newRow("a byte-order mark before the first line")
        << QByteArray("\xEF\xBB\xBF[2024.05.01-18.22.31:123][7]\n") << Samples {{stamp, 7}};
    QTest::newRow("lines without a stamp between samples do not break the wrap rule")
        << (line(0, 999) + "LogInit: Display: loading\n" + line(100, 2)) << Samples {{at(0), 999}, {at(100), 1002}};
}

void TestFrameLog::lines()
{
    QFETCH(QByteArray, text);
    QFETCH(Samples, expected);

    QCOMPARE(FrameLog::parse(text), expected);
    QTemporaryDir dir;
    // The same text has to give the same samples when it is read from a file.
    QCOMPARE(FrameLog::samples(write(dir, text)), expected);
}

void TestFrameLog::rates_data()
{
    QTest::addColumn<QList<qint64>>("gaps"); // ms between neighbouring lines
    QTest::addColumn<QList<qint64>>("steps"); // frames between them
    QTest::addColumn<bool>("hasReading");
    QTest::addColumn<double>("median");
    QTest::addColumn<double>("percentile20");
    QTest::addColumn<int>("count");

    QTest::newRow("0.04 s apart gives no rate") << QList<qint64> {40} << QList<qint64> {2} << false << 0.0 << 0.0 << 0;
    QTest::newRow("exactly 0.05 s apart gives no rate")
        << QList<qint64> {50} << QList<qint64> {2} << false << 0.0 << 0.0 << 0;
    // Three frames in 0.06 s are 50 per second. Both time limits are exclusive, so exactly 0.05 s
    // and exactly 3 s give no rate.
    QTest::newRow("0.06 s apart with 3 frames is 50 per second")
        << QList<qint64> {60} << QList<qint64> {3} << true << 50.0 << 50.0 << 1;
    QTest::newRow("4 s apart gives no rate") << QList<qint64> {4000} << QList<qint64> {200} << false << 0.0 << 0.0 << 0;
    QTest::newRow("exactly 3 s apart gives no rate")
        << QList<qint64> {3000} << QList<qint64> {90} << false << 0.0 << 0.0 << 0;
    // A counter that stands still is left out and not taken as 0 frames per second, which would
    // pull the percentile down.
    QTest::newRow("equal frames give no rate") << QList<qint64> {500} << QList<qint64> {0} << false << 0.0 << 0.0 << 0;
    // Sorted, the rates are 30, 40, 50, 60, 70: the median is the third and the 20th percentile
    // the second.
    QTest::newRow("five rates: median 50, 20th percentile 40")
        << QList<qint64> {1000, 1000, 1000, 1000, 1000} << QList<qint64> {70, 30, 50, 40, 60} << true << 50.0 << 40.0
        << 5;
    // With an even number the upper of the two middle values is the median, 50 of 30, 40, 50, 60,
    // and no mean is taken. The percentile falls on the lowest value.
    QTest::newRow("four rates: median 50, 20th percentile 30")
        << QList<qint64> {1000, 1000, 1000, 1000} << QList<qint64> {60, 40, 50, 30} << true << 50.0 << 30.0 << 4;
    QTest::newRow("a rate across the counter's wrap counts")
        << QList<qint64> {1000, 1000} << QList<qint64> {850, 60} << true << 850.0 << 60.0 << 2;
    QTest::newRow("pauses and loading screens are left out")
        << QList<qint64> {1000, 10000, 1000, 20} << QList<qint64> {40, 100, 60, 1} << true << 60.0 << 40.0 << 2;
    QTest::newRow("one line gives no reading") << QList<qint64> {} << QList<qint64> {} << false << 0.0 << 0.0 << 0;
}

void TestFrameLog::rates()
{
    QFETCH(QList<qint64>, gaps);
    QFETCH(QList<qint64>, steps);
    QFETCH(bool, hasReading);

    QTemporaryDir dir;
    const auto reading = FrameLog::reading(write(dir, logWith(gaps, steps)));
    QCOMPARE(reading.has_value(), hasReading);
    // Rows without a reading end here, so their zeros are not compared.
    if (!reading)
        return;
    QFETCH(double, median);
    QFETCH(double, percentile20);
    QFETCH(int, count);
    QCOMPARE(reading->median, median);
    QCOMPARE(reading->percentile20, percentile20);
    QCOMPARE(reading->sampleCount, count);
}

void TestFrameLog::onlySamplesSinceTheGivenMoment()
{
    QTemporaryDir dir;
    // 10 fps for the first five seconds, 60 fps after.
    const QString path = write(dir, logWith({1000, 1000, 1000, 1000, 1000, 1000, 1000}, {10, 10, 10, 10, 60, 60, 60}));

    // Samples at 0 to 7 s give seven rates: four of 10, then three of 60.
    const auto all = FrameLog::reading(path);
    QVERIFY(all);
    QCOMPARE(all->sampleCount, 7);
    QCOMPARE(all->percentile20, 10.0);

    // The bound is inclusive. The samples at 4, 5, 6 and 7 s give three rates of 60; without the
    // one at 4 s there would be two.
    const auto late = FrameLog::reading(path, at(4000)); // the sample at 4 s is kept
    QVERIFY(late);
    QCOMPARE(late->sampleCount, 3);
    QCOMPARE(late->percentile20, 60.0);

    // A rate needs two samples, so a single one gives no reading.
    QVERIFY(!FrameLog::reading(path, at(7000))); // one sample left
    QVERIFY(!FrameLog::reading(path, at(60000)));
}

void TestFrameLog::invalidUTF8CostsOnlyItsOwnBytes()
{
    QTemporaryDir dir;
    QByteArray text = line(0, 1);
    text += "[2024.05.01-18.00.01:000][  61]LogText: M\xFC"
            "ller \xC3\x28 \xFF\xFE\n"; // Latin-1, a bad pair
    text += "\xFF[2024.05.01-18.00.02:000][121]\n"; // a bad byte before the stamp: no sample
    text += line(4000, 181);
    const Samples samples = FrameLog::samples(write(dir, text));
    // Bad bytes after the counter leave the sample of their line intact. The line at 2 s is
    // missing because its bad byte stands where the stamp should begin.
    QCOMPARE(samples, (Samples {{at(0), 1}, {at(1000), 61}, {at(4000), 181}}));
    const auto reading = FrameLog::reading(write(dir, text));
    QVERIFY(reading);
    // 60 frames lie between 0 s and 1 s. The dropped line leaves a gap of exactly 3 s behind it,
    // which is already too long.
    QCOMPARE(reading->median, 60.0);
    QCOMPARE(reading->sampleCount, 1); // 1 s to 4 s is no rate
}

void TestFrameLog::bigFileReadsInBlocksLikeText()
{
    // About 11 MiB, read 1 MiB at a time. At each MiB boundary a sample line is placed so that the
    // boundary falls at a chosen place in it: at its start, after its first byte, inside the stamp,
    // inside the counter's brackets, at its 40th byte, between its "\r" and "\n". One line of
    // 3 MiB holds a stamp far from its start, which is no sample.
    constexpr qint64 block = 1 << 20;
    const QList<qsizetype> cuts = {0, 1, 10, 27, 39, -1}; // -1: before the line's "\n"
    QByteArray text;
    qint64 ms = 0;
    int expectedRates = 0;
    int placed = 0;
    for (int i = 0; i < 60000; ++i) {
        // Gaps run from 40 to 69 ms, and only those above 50 count: 19 of every 30 lines, 38000 in
        // all.
        const qint64 gap = 40 + i % 30;
        ms += gap;
        if (i > 0 && gap > 50)
            ++expectedRates;
        QByteArray sample = line(ms, i % 1000, " ");
        // Puts the carriage return in front of the line feed, which gives the generated line a
        // Windows ending.
        sample.insert(sample.size() - 1, '\r');
        const qint64 boundary = (text.size() / block + 1) * block;
        // Apart from the pad line and the 3 MiB line, a round adds fewer than 200 bytes, so the
        // text comes within 400 bytes of a boundary before it crosses it.
        if (placed < cuts.size() && boundary - text.size() < 400) {
            const qsizetype cut = cuts[placed] < 0 ? sample.size() - 1 : cuts[placed];
            const qsizetype pad = boundary - cut - text.size(); // at least 400 - 60
            // The label takes 8 bytes and the line end 2, so the whole line is exactly as long as
            // the pad and the next sample begins at the wanted distance from the boundary.
            text += "LogPad: " + QByteArray(pad - 10, '.') + "\r\n";
            QCOMPARE(text.size() + cut, boundary);
            ++placed;
        }
        text += sample;
        text += QByteArray("LogStreaming: Display: ") + QByteArray(i % 97, 'x') + "\r\n";
        // This line covers several blocks. A reader that forgot where the line began could take
        // the stamp near its end for a new line and return one sample too many.
        if (i == 9000)
            text += "LogSpam: " + QByteArray(3 << 20, 'y') + "[2024.05.01-18.22.31:123][7]\n";
    }
    // Guards the test itself: with too short a text some of the cuts would go untried without
    // notice.
    QCOMPARE(placed, cuts.size());
    QTemporaryDir dir;
    const QString path = write(dir, text);

    const Samples fromFile = FrameLog::samples(path);
    QCOMPARE(fromFile.size(), 60000);
    QCOMPARE(fromFile, FrameLog::parse(text));
    // The counter wraps 59 times on the way. A single one missed, for instance at a block
    // boundary, would lower the last frame number by 1000.
    QCOMPARE(fromFile.last().frame, 59999); // every wrap counted
    const auto reading = FrameLog::reading(path);
    QVERIFY(reading);
    QCOMPARE(reading->sampleCount, expectedRates);
}

void TestFrameLog::unreadableFileGivesNothing()
{
    QTemporaryDir dir;
    QCOMPARE(FrameLog::samples(dir.filePath(QStringLiteral("missing.log"))), Samples {});
    QVERIFY(!FrameLog::reading(dir.filePath(QStringLiteral("missing.log"))));
    // A folder exists under its path but has no text to read, so checking that the path exists is
    // not enough.
    QCOMPARE(FrameLog::samples(dir.path()), Samples {}); // a folder
    QVERIFY(!FrameLog::reading(dir.path()));
}

QUILLFERN_TEST_MAIN(TestFrameLog)
#include "TestFrameLog.moc"
