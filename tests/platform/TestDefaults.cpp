/*
 * Checks the settings store from both sides: what its typed getters answer, and what ends up in
 * its file. Tests change values through the shared store, then call reload() so that the next
 * answers come from the file and not from memory. Changes wait until the event loop turns, flush()
 * is called or the program ends, and each of these ways is covered, the last one with a separate
 * process. Files that cannot be read must count as empty and be kept under another name once
 * something is written. The store is shared by all tests, so init() resets the home before each of
 * them.
 */
#include "platform/Defaults.h"
#include "support/Files.h"
#include "support/TestMain.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QProcess>

#include <limits>
#include <optional>

// Lets QTest carry this type in a data column; the rows for number() need it to tell "none" from
// 0.
Q_DECLARE_METATYPE(std::optional<qint64>)

// What a typed getter answers for a key, by type name.
static QVariant readAs(const QString& type, const QString& key)
{
    Defaults& d = Defaults::shared();
    // An empty optional becomes an invalid QVariant, so callers can tell an absent value from a
    // stored false, 0 or empty text with isValid().
    if (type == QLatin1String("bool"))
        return d.boolValue(key) ? QVariant(*d.boolValue(key)) : QVariant();
    if (type == QLatin1String("integer"))
        return d.integer(key) ? QVariant(static_cast<qlonglong>(*d.integer(key))) : QVariant();
    if (type == QLatin1String("real"))
        return d.real(key) ? QVariant(*d.real(key)) : QVariant();
    if (type == QLatin1String("string"))
        return d.string(key) ? QVariant(*d.string(key)) : QVariant();
    if (type == QLatin1String("date"))
        return d.date(key) ? QVariant(*d.date(key)) : QVariant();
    if (type == QLatin1String("data"))
        return d.data(key) ? QVariant(*d.data(key)) : QVariant();
    if (type == QLatin1String("array"))
        return d.array(key) ? QVariant(*d.array(key)) : QVariant();
    if (type == QLatin1String("dictionary"))
        return d.dictionary(key) ? QVariant(*d.dictionary(key)) : QVariant();
    return {};
}

// Picks the setter by type name and converts the value to that setter's type first. An unknown
// type name stores nothing.
static void writeAs(const QString& type, const QString& key, const QVariant& value)
{
    Defaults& d = Defaults::shared();
    if (type == QLatin1String("bool"))
        d.setBool(key, value.toBool());
    else if (type == QLatin1String("integer"))
        d.setInteger(key, value.toLongLong());
    else if (type == QLatin1String("real"))
        d.setReal(key, value.toDouble());
    else if (type == QLatin1String("string"))
        d.setString(key, value.toString());
    else if (type == QLatin1String("date"))
        d.setDate(key, value.toDateTime());
    else if (type == QLatin1String("data"))
        d.setData(key, value.toByteArray());
    else if (type == QLatin1String("array"))
        d.setArray(key, value.toList());
    else if (type == QLatin1String("dictionary"))
        d.setDictionary(key, value.toMap());
}

class TestDefaults : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before each test function and each data row. The tests count on it:
    // removeAndAbsence() expects no consent keys at its start, and the tests of unreadable files
    // expect no kept file yet.
    void init() { TestSupport::PrivateHome::reset(); }

    void roundTripsThroughTheFile_data();
    void roundTripsThroughTheFile();
    void removeAndAbsence();
    void unreadableFileCountsAsEmptyAndIsKept_data();
    void unreadableFileCountsAsEmptyAndIsKept();
    void secondUnreadableFileDoesNotReplaceTheFirstKept();
    void numberReadsIntegersAndReals_data();
    void numberReadsIntegersAndReals();
    void changesOfOneTurnAreWrittenTogetherWhenTheLoopTurns();
    void pendingChangesReachTheFileWhenTheProgramEnds_data();
    void pendingChangesReachTheFileWhenTheProgramEnds();
};

namespace {

// Where the store puts an unreadable file aside: number 1 gives the settings path plus
// ".unreadable", number 2 the same plus "-2", number 3 plus "-3".
QString keptPath(int number)
{
    return Defaults::filePath() + QStringLiteral(".unreadable")
        + (number == 1 ? QString() : QStringLiteral("-%1").arg(number));
}

// Puts raw bytes in the settings file's place, behind the store's back; the store has to reload()
// to see them. The folder is made first because opening a file does not create it, and the file is
// closed on return, so the bytes are written by then.
void writeSettingsFile(const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(Defaults::filePath()).absolutePath());
    QFile file(Defaults::filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

void TestDefaults::roundTripsThroughTheFile_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("bool true") << "bool" << QVariant(true);
    QTest::newRow("bool false") << "bool" << QVariant(false);
    QTest::newRow("integer") << "integer" << QVariant(qlonglong(1048576));
    QTest::newRow("negative integer") << "integer" << QVariant(qlonglong(-42));
    // This is 2^53 + 1, which a double cannot hold: an integer passing through one would come back
    // as 9007199254740992.
    QTest::newRow("large integer") << "integer" << QVariant(qlonglong(9007199254740993LL));
    QTest::newRow("real") << "real" << QVariant(58.25);
    // Must come back through real() and not through integer(), so the file has to keep the two
    // types apart even without a fraction.
    QTest::newRow("whole real stays real") << "real" << QVariant(60.0);
    QTest::newRow("string with umlauts") << "string" << QVariant(QStringLiteral("Spiele-Engine für Änderungen <&>"));
    // Empty text is a stored value, not an absent one: readAs() has to give a valid QVariant for
    // it.
    QTest::newRow("empty string") << "string" << QVariant(QString(""));
    QTest::newRow("date") << "date" << QVariant(QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9), Qt::UTC));
    QTest::newRow("date before 2001") << "date" << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 0, 0), Qt::UTC));
    // A zero byte and 0xff, which is never valid in UTF-8, would be cut off or altered if the
    // bytes were handled as text.
    QTest::newRow("data") << "data" << QVariant(QByteArray::fromHex("0001ff") + QByteArray("binary"));
    QTest::newRow("array of mixed values")
        << "array" << QVariant(QVariantList{QVariant(qlonglong(1)), QVariant(QStringLiteral("zwei")), QVariant(true)});
    QTest::newRow("nested dictionary")
        << "dictionary"
        << QVariant(QVariantMap{{"fps", QVariant(59.5)},
                                {"list", QVariant(QVariantList{QVariant(qlonglong(3))})},
                                {"inner", QVariant(QVariantMap{{"on", QVariant(false)}})}});
}

void TestDefaults::roundTripsThroughTheFile()
{
    QFETCH(QString, type);
    QFETCH(QVariant, value);

    const QString key = QStringLiteral("test.") + type;
    writeAs(type, key, value);
    // Answered from memory. The loop has not turned and flush() was not called, so the reload()
    // that follows must not lose the waiting change.
    QCOMPARE(readAs(type, key), value);

    // Read back from the file alone.
    Defaults::shared().reload();
    QCOMPARE(readAs(type, key), value);

    // Every other typed getter says "absent or of another type".
    for (const char* other : {"bool", "integer", "real", "string", "date", "data", "array", "dictionary"}) {
        // The row's own type is left out, which leaves seven getters. Numbers are strict here too:
        // a stored integer is absent for real(), and the other way round.
        if (type != QLatin1String(other))
            QVERIFY2(!readAs(QLatin1String(other), key).isValid(), other);
    }
}

void TestDefaults::removeAndAbsence()
{
    Defaults& d = Defaults::shared();
    // A choice never made is none, not false; further down a stored false must come back as false.
    QVERIFY(!d.boolValue(QStringLiteral("consent.analytics")));
    QVERIFY(!d.contains(QStringLiteral("consent.analytics")));
    d.setBool(QStringLiteral("consent.analytics"), false);
    d.setInteger(QStringLiteral("consent.legalVersion"), 4);
    QCOMPARE(d.boolValue(QStringLiteral("consent.analytics")), std::optional<bool>(false));
    QCOMPARE(d.keys(QStringLiteral("consent.")).size(), 2);

    d.remove(QStringLiteral("consent.analytics"));
    d.reload();
    QVERIFY(!d.contains(QStringLiteral("consent.analytics")));
    QCOMPARE(d.integer(QStringLiteral("consent.legalVersion")), std::optional<qint64>(4));

    QFile file(Defaults::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The settings are written as an XML property list, not in the binary form.
    QVERIFY(file.readAll().startsWith("<?xml"));
}

void TestDefaults::unreadableFileCountsAsEmptyAndIsKept_data()
{
    QTest::addColumn<bool>("folder"); // a folder in the file's place: it exists but cannot be opened
    QTest::addColumn<QByteArray>("contents");

    QTest::newRow("not a property list") << false << QByteArray("not a property list");
    QTest::newRow("a property list that is no dictionary")
        << false << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string></plist>");
    QTest::newRow("cannot be opened") << true << QByteArray();
}

void TestDefaults::unreadableFileCountsAsEmptyAndIsKept()
{
    QFETCH(bool, folder);
    QFETCH(QByteArray, contents);

    // Creates a folder with the settings file's own name, so that opening it as a file fails.
    if (folder)
        QVERIFY(QDir().mkpath(Defaults::filePath()));
    else
        writeSettingsFile(contents);

    Defaults& d = Defaults::shared();
    d.reload();
    QVERIFY(d.keys().isEmpty());
    // Reading alone leaves the file where it is.
    QVERIFY(!QFileInfo::exists(keptPath(1)));

    // The first write is what moves the unreadable file aside; flush() does it at once, without
    // waiting for the event loop.
    d.setString(QStringLiteral("steam.graphicsSignature"), QStringLiteral("wined3d"));
    d.flush();

    if (folder) {
        // The folder itself was moved to the kept name, which frees its old place for a regular
        // file.
        QVERIFY(QFileInfo(keptPath(1)).isDir());
    } else {
        QFile kept(keptPath(1));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), contents);
    }
    QVERIFY(QFileInfo(Defaults::filePath()).isFile());
    d.reload();
    QCOMPARE(d.string(QStringLiteral("steam.graphicsSignature")), std::optional<QString>(QStringLiteral("wined3d")));

    // Kept once: later writes replace the new, readable file only.
    d.setBool(QStringLiteral("consent.analytics"), true);
    d.flush();
    QVERIFY(!QFileInfo::exists(keptPath(2)));
}

void TestDefaults::secondUnreadableFileDoesNotReplaceTheFirstKept()
{
    Defaults& d = Defaults::shared();
    for (const QByteArray& broken :
        {QByteArray("first broken file"), QByteArray("second broken file"), QByteArray("third broken file")}) {
        writeSettingsFile(broken);
        // Without this the store would go on with the values it holds from the round before and
        // never meet the broken bytes. Each round then finds the earlier kept names taken and uses
        // the next number.
        d.reload();
        d.setInteger(QStringLiteral("consent.legalVersion"), 1);
        d.flush();
    }
    QCOMPARE(TestSupport::readBytes(keptPath(1)), QByteArray("first broken file"));
    QCOMPARE(TestSupport::readBytes(keptPath(2)), QByteArray("second broken file"));
    QCOMPARE(TestSupport::readBytes(keptPath(3)), QByteArray("third broken file"));
}

// Rows for number(), which is more lenient than integer(): it takes reals as well, answers 0 for a
// value of another type, and none only when the key is absent.
void TestDefaults::numberReadsIntegersAndReals_data()
{
    QTest::addColumn<QString>("type"); // empty: nothing stored
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<std::optional<qint64>>("expected");

    using N = std::optional<qint64>;
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    QTest::newRow("absent is none") << "" << QVariant() << N();
    QTest::newRow("integer") << "integer" << QVariant(qlonglong(60)) << N(60);
    QTest::newRow("negative integer") << "integer" << QVariant(qlonglong(-7)) << N(-7);
    // Rounding would give 60 here; in the next row rounding down would give -3 instead of -2.
    QTest::newRow("real is cut towards zero") << "real" << QVariant(59.9) << N(59);
    QTest::newRow("negative real is cut towards zero") << "real" << QVariant(-2.5) << N(-2);
    // Converting a double outside the integer's range is undefined in C++, so the limit has to be
    // applied before the conversion: 1e300 gives 9223372036854775807.
    QTest::newRow("real above the integer range is held at its end") << "real" << QVariant(1e300) << N(largest);
    QTest::newRow("real below the integer range is held at its end") << "real" << QVariant(-1e300) << N(smallest);
    QTest::newRow("text with digits is not a number") << "string" << QVariant(QStringLiteral("60")) << N(0);
    QTest::newRow("bool is not a number") << "bool" << QVariant(true) << N(0);
    QTest::newRow("date is not a number")
        << "date" << QVariant(QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC)) << N(0);
    QTest::newRow("array is not a number") << "array" << QVariant(QVariantList {QVariant(qlonglong(60))}) << N(0);
}

void TestDefaults::numberReadsIntegersAndReals()
{
    QFETCH(QString, type);
    QFETCH(QVariant, stored);
    QFETCH(std::optional<qint64>, expected);

    const QString key = QStringLiteral("game.1234.fps");
    // The row without a type writes nothing, so the key stays absent.
    if (!type.isEmpty())
        writeAs(type, key, stored);
    QCOMPARE(Defaults::shared().number(key), expected);
    // The same from the file alone.
    Defaults::shared().reload();
    QCOMPARE(Defaults::shared().number(key), expected);
}

void TestDefaults::changesOfOneTurnAreWrittenTogetherWhenTheLoopTurns()
{
    Defaults& d = Defaults::shared();
    d.setBool(QStringLiteral("consent.analytics"), true);
    // Turns the event loop until the first change is in the file, so nothing is waiting when the
    // file's bytes are taken for comparison.
    QTRY_VERIFY(QFileInfo::exists(Defaults::filePath()));
    const QFileInfo before(Defaults::filePath());
    const QByteArray written = TestSupport::readBytes(Defaults::filePath());

    // A screen storing several keys in one go: none of them is written before the loop turns.
    d.setInteger(QStringLiteral("perf.fpsCap"), 60);
    d.setString(QStringLiteral("perf.overlay"), QStringLiteral("compact"));
    d.remove(QStringLiteral("consent.analytics"));
    // Has to be a plain comparison: a QTRY macro would turn the event loop and let the waiting
    // changes be written.
    QCOMPARE(TestSupport::readBytes(Defaults::filePath()), written);

    QTRY_VERIFY(TestSupport::readBytes(Defaults::filePath()) != written);
    // Read once, as soon as the file differs. Both new values must be there and the removed key
    // gone in this one reading, which shows that the three changes arrived together.
    const QByteArray after = TestSupport::readBytes(Defaults::filePath());
    QVERIFY(after.contains("perf.fpsCap"));
    QVERIFY(after.contains("compact"));
    QVERIFY(!after.contains("consent.analytics"));
    d.reload();
    QCOMPARE(d.integer(QStringLiteral("perf.fpsCap")), std::optional<qint64>(60));
    QCOMPARE(d.string(QStringLiteral("perf.overlay")), std::optional<QString>(QStringLiteral("compact")));
    QVERIFY(!d.contains(QStringLiteral("consent.analytics")));
}

void TestDefaults::pendingChangesReachTheFileWhenTheProgramEnds_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("the event loop quits right after the change") << "quit";
    QTest::newRow("main returns without turning the loop") << "return";
}

// The end of a program can only be watched from outside, so a second process stores the value and
// ends, and this one then looks into the file.
void TestDefaults::pendingChangesReachTheFileWhenTheProgramEnds()
{
    QFETCH(QString, mode);
    QProcess writer;
    writer.setProgram(TestPaths::given("DEFAULTS_WRITER"));
    writer.setArguments({mode, QStringLiteral("test.writtenAtEnd"), QStringLiteral("geschrieben")});
    writer.start();
    QVERIFY(writer.waitForFinished(30000));
    // Checked before the exit code, which means nothing after a crash. The writer ends with 2 when
    // its arguments are not complete, so 0 also shows that mode, key and value arrived.
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);

    // The value was written by the other process, so this store has to read the file again to
    // learn of it.
    Defaults::shared().reload();
    QCOMPARE(Defaults::shared().string(QStringLiteral("test.writtenAtEnd")),
        std::optional<QString>(QStringLiteral("geschrieben")));
}

QUILLFERN_TEST_MAIN(TestDefaults)
#include "TestDefaults.moc"
