/*
 * Drives the fix journal through its shared instance and checks what each call leaves behind in
 * memory, in fixes.json, in the file tree and in the stored settings. A typical test records an
 * operation or takes a backup, optionally reloads the journal from disk, reverts the newest entry
 * and then inspects the results. init() must run first, since the tests count entries and files
 * from an empty start. Functions ending in _data supply the rows for the test of the same name.
 * Refusals and failures surface as exceptions, which revertFailure() turns into text so that rows
 * can compare messages.
 */
#include "doctor/FixJournal.h"
#include "engine/QuillfernError.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "platform/PlatformError.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

using TestSupport::readBytes;
using TestSupport::writeFile;

namespace {

// Dereferences the result without checking it, so the helper is only usable once the private home
// has been set up and a data root can be resolved.
QString dataRoot()
{
    return *Paths::dataRoot();
}

QString journalPath()
{
    return dataRoot() + QStringLiteral("/fixes.json");
}

// Parses the file afresh on each call, so it shows what was written and not what the journal holds
// in memory. Text that does not parse, or a root that is not an array, gives an empty array; a
// size of 0 therefore does not prove that the file exists.
QJsonArray journalOnDisk()
{
    return QJsonDocument::fromJson(readBytes(journalPath())).array();
}

// What revert made of an entry: absent when it completed without failure, else the message.
std::optional<QString> revertFailure(const FixJournal::Entry& entry)
{
    try {
        FixJournal::shared().revert(entry);
        // Absence of a failure does not mean the entry is gone: a move whose destination has
        // vanished also returns normally and stays in the journal. Callers have to check the entry
        // list separately.
        return std::nullopt;
    } catch (const QuillfernError& error) {
        // The two error types share no common handler here: one exposes its text as a field, the
        // other through a call. An exception of another type passes through and fails the test.
        return error.message;
    } catch (const PlatformError& error) {
        return error.text();
    }
}

// QFileInfo::exists() follows links and reports false for a link whose target is missing. The
// second check makes a dangling link count as present, which matters where a test claims that a
// link was removed.
bool exists(const QString& path)
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

} // namespace

// Qt Test calls the private slots in the order they are declared and calls init() before each one,
// and again before each data row. Rows therefore cannot see each other's files or entries.
class TestFixJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void keepsTheNewest200WithWholeSecondDates();
    void eachOperationRoundTripsThroughTheFile_data();
    void eachOperationRoundTripsThroughTheFile();
    void entriesThatDoNotDecodeCostOnlyThemselves_data();
    void entriesThatDoNotDecodeCostOnlyThemselves();
    void backupThenRevertRestoresTheBytes();
    void backupsOfOneNameWithinOneSecondDoNotCollide();
    void backupOfAMissingFileDoesNothing();
    void revertByOperation_data();
    void revertByOperation();
    void settingRevertWritesBackTheType_data();
    void settingRevertWritesBackTheType();
    void revertActsOnlyWhereTheJournalMayWrite_data();
    void revertActsOnlyWhereTheJournalMayWrite();
    void registeredFoldersAndTheShaderCacheAreAllowed();
    void dotNetSetupIsListedButNeverUndone();
    void backupMegabytesSumsTheBackupFolder();

private:
    // Kept out of the slots section, because Qt Test would otherwise run it as a test of its own.
    // It stands in for a new program start: afterwards the entries come from the file.
    void reload() { FixJournal::shared().reloadForTesting(); }
};

void TestFixJournal::init()
{
    // The home is replaced before the journal is reset, so the journal does not start over while
    // the previous test's files are still in place.
    TestSupport::PrivateHome::reset();
    FixJournal::shared().resetForTesting();
}

void TestFixJournal::keepsTheNewest200WithWholeSecondDates()
{
    FixJournal& journal = FixJournal::shared();
    QSignalSpy changed(&journal, &FixJournal::entriesChanged);
    // Records one entry more than the limit of 200. The summaries are the numbers 1 to 201, so the
    // list shows directly which entry was dropped.
    for (int i = 1; i <= 201; ++i)
        journal.record(FixJournal::Created {dataRoot() + QStringLiteral("/f%1").arg(i)}, QStringLiteral("ngx-bridge"),
            QString::number(i));
    // One signal for each record() call, including the last one, which adds an entry and drops
    // another while the size stays at 200.
    QCOMPARE(changed.count(), 201);
    QCOMPARE(journal.entries().size(), 200);
    // Entries are kept newest first: 201 stands at the front, 2 at the back, and 1 has fallen out.
    // Other tests rely on this order when they take first() as the entry just recorded.
    QCOMPARE(journal.entries().first().summary, QStringLiteral("201"));
    QCOMPARE(journal.entries().last().summary, QStringLiteral("2"));

    const QJsonArray file = journalOnDisk();
    QCOMPARE(file.size(), 200);
    QCOMPARE(file.first()[QStringLiteral("summary")].toString(), QStringLiteral("201"));
    static const QRegularExpression zDate(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    static const QRegularExpression upperUuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    for (const QJsonValue& entry : file) {
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
        // whole list also rules out additional keys.
        QCOMPARE(entry.toObject().keys(),
            QStringList({QStringLiteral("date"), QStringLiteral("id"), QStringLiteral("operation"),
                QStringLiteral("remedyID"), QStringLiteral("summary")}));
        QVERIFY(zDate.match(entry[QStringLiteral("date")].toString()).hasMatch());
        // The file form is upper case without braces, unlike QUuid's default text, which is lower
        // case with braces.
        QVERIFY(upperUuid.match(entry[QStringLiteral("id")].toString()).hasMatch());
    }

    // Read back by a new run: same entries in file order, dates to the whole second.
    const QList<FixJournal::Entry> before = journal.entries();
    // The list taken above is a value of its own, so it still holds the entries from before the
    // reload.
    reload();
    QCOMPARE(journal.entries().size(), 200);
    for (qsizetype i = 0; i < before.size(); ++i) {
        QCOMPARE(journal.entries()[i].id, before[i].id);
        // An entry in memory may carry milliseconds that the file drops, so both sides are
        // compared in whole seconds. An entry recorded at 14:05:09.700 reads back as 14:05:09.000,
        // which the next check confirms.
        QCOMPARE(journal.entries()[i].date.toSecsSinceEpoch(), before[i].date.toSecsSinceEpoch());
        QCOMPARE(journal.entries()[i].date.time().msec(), 0);
    }
}

// Each row pairs an operation with its exact JSON. The operation's name is the single outer key
// and its fields form the inner object. These texts are the on-disk format: changing one means
// that journals already written no longer decode the same way.
void TestFixJournal::eachOperationRoundTripsThroughTheFile_data()
{
    QTest::addColumn<FixJournal::Operation>("operation");
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("renamed") << FixJournal::Operation(FixJournal::Renamed {"/a/x", "/a/y"})
                             << QByteArray(R"({"renamed":{"from":"/a/x","to":"/a/y"}})");
    // The JSON lists backup before path although the struct takes the path first, because
    // QJsonObject writes its keys in sorted order.
    QTest::newRow("replaced") << FixJournal::Operation(FixJournal::Replaced {"/a/nvngx.dll", "/b/nvngx.dll"})
                              << QByteArray(R"({"replaced":{"backup":"/b/nvngx.dll","path":"/a/nvngx.dll"}})");
    QTest::newRow("created") << FixJournal::Operation(FixJournal::Created {"/a/_nvngx.dll"})
                             << QByteArray(R"({"created":{"path":"/a/_nvngx.dll"}})");
    // A setting that had no earlier value omits the key altogether and does not write null.
    // Reverting such an entry removes the setting.
    QTest::newRow("setting without previous value has no previous key")
        << FixJournal::Operation(FixJournal::Setting {"dotnet-framework", std::nullopt, std::nullopt})
        << QByteArray(R"({"setting":{"key":"dotnet-framework"}})");
    // Setting::of() notes the type of the stored value next to its text. Without previousType, a
    // text such as "1" would come back as a Bool, as the setting rows further down show.
    QTest::newRow("setting from a stored text keeps its type")
        << FixJournal::Operation(FixJournal::Setting::of("game.10.args", QVariant(QStringLiteral("-dx11 1"))))
        << QByteArray(R"({"setting":{"key":"game.10.args","previous":"-dx11 1","previousType":"string"}})");
    QTest::newRow("clearedAttribute")
        << FixJournal::Operation(FixJournal::ClearedAttribute {"/a/wine", "com.apple.quarantine"})
        << QByteArray(R"({"clearedAttribute":{"attribute":"com.apple.quarantine","path":"/a/wine"}})");
    QTest::newRow("moved") << FixJournal::Operation(FixJournal::Moved {"/c/Game-Win64-Shipping.exe", "/c/Game.exe"})
                           << QByteArray(R"({"moved":{"from":"/c/Game-Win64-Shipping.exe","to":"/c/Game.exe"}})");
}

void TestFixJournal::eachOperationRoundTripsThroughTheFile()
{
    QFETCH(FixJournal::Operation, operation);
    QFETCH(QByteArray, json);

    FixJournal::shared().record(operation, QStringLiteral("remedy"), QStringLiteral("Zusammenfassung"));
    const QJsonObject written = journalOnDisk().first()[QStringLiteral("operation")].toObject();
    // Compact output contains no whitespace, so the comparison is byte for byte and covers key
    // names, key order and missing keys.
    QCOMPARE(QJsonDocument(written).toJson(QJsonDocument::Compact), json);

    // Without the reload, the check below would compare the operation with the copy still in
    // memory and say nothing about decoding.
    reload();
    QCOMPARE(FixJournal::shared().entries().size(), 1);
    QVERIFY(FixJournal::shared().entries().first().operation == operation);
}

// Each row supplies a whole journal file and the number of entries that must survive loading it.
// An entry that cannot be decoded is skipped on its own; a file whose root is not an array yields
// none.
void TestFixJournal::entriesThatDoNotDecodeCostOnlyThemselves_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<int>("kept");

    const QByteArray good1
        = R"({"date":"2025-01-31T14:05:09Z","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","operation":{"created":{"path":"/x"}},"remedyID":"ngx-bridge","summary":"eins"})";
    // Written in a looser form than the journal itself uses, and still accepted: a date with a UTC
    // offset, a lower-case identifier and an explicit null for the previous value.
    const QByteArray good2
        = R"({"date":"2025-01-31T15:00:00+01:00","id":"e621e1f8-c36c-495a-93fc-0c247a3e6e60","operation":{"setting":{"key":"dotnet-framework","previous":null}},"remedyID":"dotnet-framework","summary":"zwei"})";
    // Places the faulty entry between two good ones, so a count of 2 shows that decoding continues
    // past the failure and does not merely keep what came before it.
    const auto file = [&](const QByteArray& bad) { return "[" + good1 + ",\n" + bad + ",\n" + good2 + "]"; };

    // An operation must have exactly one case key. Both cases here are well formed by themselves,
    // but together they leave open what a revert would undo.
    QTest::newRow("operation with two case keys") << file(
        R"({"date":"2025-01-31T14:05:09Z","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E61","operation":{"created":{"path":"/x"},"moved":{"from":"/a","to":"/b"}},"remedyID":"r","summary":"s"})")
                                                  << 2;
    QTest::newRow("unknown case name") << file(
        R"({"date":"2025-01-31T14:05:09Z","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E61","operation":{"deleted":{"path":"/x"}},"remedyID":"r","summary":"s"})")
                                       << 2;
    // A valid ISO date, but the journal accepts whole seconds only, matching what it writes.
    QTest::newRow("fractional seconds") << file(
        R"({"date":"2025-01-31T14:05:09.5Z","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E61","operation":{"created":{"path":"/x"}},"remedyID":"r","summary":"s"})")
                                        << 2;
    QTest::newRow("missing summary") << file(
        R"({"date":"2025-01-31T14:05:09Z","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E61","operation":{"created":{"path":"/x"}},"remedyID":"r"})")
                                     << 2;
    QTest::newRow("moved without its destination") << file(
        R"({"date":"2025-01-31T14:05:09Z","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E61","operation":{"moved":{"from":"/a"}},"remedyID":"r","summary":"s"})")
                                                   << 2;
    QTest::newRow("no identifier form") << file(
        R"({"date":"2025-01-31T14:05:09Z","id":"7","operation":{"created":{"path":"/x"}},"remedyID":"r","summary":"s"})")
                                        << 2;
    QTest::newRow("not an array at all") << QByteArray(R"({"entries":[]})") << 0;
    // The length is passed explicitly because the data begins with a zero byte, at which a plain C
    // string would end. It counts 2 escaped bytes plus the 8 characters of " garbage".
    QTest::newRow("no JSON") << QByteArray("\x00\xff garbage", 10) << 0;
}

void TestFixJournal::entriesThatDoNotDecodeCostOnlyThemselves()
{
    QFETCH(QByteArray, bad);
    QFETCH(int, kept);

    // The file has to be in place before the reload, since the journal was reset while none
    // existed.
    writeFile(journalPath(), bad);
    reload();
    QCOMPARE(FixJournal::shared().entries().size(), kept);
    if (kept == 2) {
        QCOMPARE(FixJournal::shared().entries()[0].summary, QStringLiteral("eins"));
        QCOMPARE(FixJournal::shared().entries()[1].summary, QStringLiteral("zwei"));
        // The offset is applied on reading: 15:00 at +01:00 is 14:00 UTC.
        QCOMPARE(FixJournal::shared().entries()[1].date, QDateTime(QDate(2025, 1, 31), QTime(14, 0), QTimeZone::utc()));
    }
    // Loading a damaged file must leave both it and its folder untouched; the copy set aside
    // appears only with the next write.
    QCOMPARE(readBytes(journalPath()), bad); // nothing is written at load
    QVERIFY(!exists(journalPath() + QStringLiteral(".unreadable")));

    FixJournal::shared().record(FixJournal::Created {QStringLiteral("/y")}, QStringLiteral("r"), QStringLiteral("neu"));
    // The first record() after such a load would overwrite the entries that could not be read, so
    // the old bytes are first kept beside the journal. With two entries kept, the new file holds
    // 3; with none, it holds 1.
    QCOMPARE(readBytes(journalPath() + QStringLiteral(".unreadable")), bad);
    QCOMPARE(journalOnDisk().size(), kept + 1);
}

void TestFixJournal::backupThenRevertRestoresTheBytes()
{
    const QString target = dataRoot() + QStringLiteral("/Bottles/SteamGames/drive_c/windows/system32/nvngx.dll");
    // The explicit length of 16 is 14 letters and a space included, plus a zero byte and a 0x01. A
    // backup that treated the content as text would lose the end.
    writeFile(target, QByteArray("original bytes\0\x01", 16));
    // backup() records the Replaced entry itself, so the caller must not record one as well. It
    // has to run before the target is overwritten.
    FixJournal::shared().backup(target, QStringLiteral("nvngx-stub"), QStringLiteral("nvngx.dll im Prefix ersetzt"));

    QCOMPARE(FixJournal::shared().entries().size(), 1);
    // Held as a copy, because a successful revert removes the entry from the list. The pointer
    // into its operation taken below stays valid for the same reason.
    const FixJournal::Entry entry = FixJournal::shared().entries().first();
    QCOMPARE(entry.remedyID, QStringLiteral("nvngx-stub"));
    QCOMPARE(entry.summary, QStringLiteral("nvngx.dll im Prefix ersetzt"));
    const auto* replaced = std::get_if<FixJournal::Replaced>(&entry.operation);
    QVERIFY(replaced);
    QCOMPARE(replaced->path, target);
    // A backup is named after its time and the original file name, for example
    // 20250131T14:05:09-nvngx.dll.
    static const QRegularExpression name(QStringLiteral("/Sicherungen/\\d{8}T\\d\\d:\\d\\d:\\d\\d-nvngx\\.dll$"));
    QVERIFY2(name.match(replaced->backup).hasMatch(), qPrintable(replaced->backup));
    QVERIFY(replaced->backup.startsWith(dataRoot()));
    QCOMPARE(readBytes(replaced->backup), QByteArray("original bytes\0\x01", 16));

    // Changes the target so that a revert which did nothing would be noticed.
    writeFile(target, "stub from the engine");
    QVERIFY(entry.isRevertable());
    QCOMPARE(revertFailure(entry), std::nullopt);
    QCOMPARE(readBytes(target), QByteArray("original bytes\0\x01", 16));
    QVERIFY(exists(replaced->backup)); // backups are never removed
    QVERIFY(FixJournal::shared().entries().isEmpty());
    QCOMPARE(journalOnDisk().size(), 0);
}

void TestFixJournal::backupsOfOneNameWithinOneSecondDoNotCollide()
{
    const QString target = dataRoot() + QStringLiteral("/Bottles/SteamGames/drive_c/windows/system32/nvapi64.dll");
    const QString folder = dataRoot() + QStringLiteral("/Sicherungen/");
    // Occupy the plain names of this second and the next, so both backups below meet a collision
    // wherever the clock stands.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // If the clock shows 14:05:09, the names for :09 and :10 are both taken. A backup made as the
    // second turns still meets an occupied name.
    for (const QDateTime& moment : {now, now.addSecs(1)})
        writeFile(folder + FixJournal::backupStamp(moment) + QStringLiteral("-nvapi64.dll"), "earlier");

    writeFile(target, "first");
    FixJournal::shared().backup(target, QStringLiteral("nvngx-stub"), QStringLiteral("nvapi64.dll im Prefix ersetzt"));
    writeFile(target, "second");
    FixJournal::shared().backup(target, QStringLiteral("nvngx-stub"), QStringLiteral("nvapi64.dll im Prefix ersetzt"));

    QCOMPARE(FixJournal::shared().entries().size(), 2);
    const QString newer = std::get<FixJournal::Replaced>(FixJournal::shared().entries()[0].operation).backup;
    // Entries are newest first, so index 1 is the backup made first.
    const QString older = std::get<FixJournal::Replaced>(FixJournal::shared().entries()[1].operation).backup;
    // On a collision, an underscore and a number go between the time and the hyphen, which keeps
    // the original file name intact at the end.
    static const QRegularExpression numbered(QStringLiteral("/\\d{8}T\\d\\d:\\d\\d:\\d\\d_\\d+-nvapi64\\.dll$"));
    QVERIFY2(numbered.match(older).hasMatch(), qPrintable(older));
    QVERIFY(newer != older);
    QCOMPARE(readBytes(older), QByteArray("first"));
    QCOMPARE(readBytes(newer), QByteArray("second"));
    // Two occupied names plus two new backups make 4 files; a smaller number would mean that one
    // backup had overwritten another file.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 4); // the occupied names kept their bytes
    for (const QDateTime& moment : {now, now.addSecs(1)})
        QCOMPARE(readBytes(folder + FixJournal::backupStamp(moment) + QStringLiteral("-nvapi64.dll")), "earlier");
}

// With nothing to save, backup() returns without failing and without side effects: no entry, no
// backup folder and no journal file.
void TestFixJournal::backupOfAMissingFileDoesNothing()
{
    FixJournal::shared().backup(
        dataRoot() + QStringLiteral("/nowhere.dll"), QStringLiteral("nvngx-stub"), QStringLiteral("x"));
    QVERIFY(FixJournal::shared().entries().isEmpty());
    QVERIFY(!exists(dataRoot() + QStringLiteral("/Sicherungen")));
    QVERIFY(!exists(journalPath()));
}

// Rows describe the file tree before and after a revert. The columns revertable, failure and
// entryGone are independent: an entry can be offered for undo and still fail, or not be offered
// and still be cleared away.
void TestFixJournal::revertByOperation_data()
{
    // Paths are relative to the data root; a name ending in "/" is a folder holding one file.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("a"); // path, or from
    QTest::addColumn<QString>("b"); // backup, or to
    QTest::addColumn<QStringList>("before");
    // What isRevertable() must answer before the revert is attempted.
    QTest::addColumn<bool>("revertable");
    QTest::addColumn<QString>("failure"); // empty: completes or leaves the entry without failure
    QTest::addColumn<bool>("entryGone");
    QTest::addColumn<QStringList>("after"); // must exist afterwards
    QTest::addColumn<QStringList>("gone"); // must not exist afterwards

    const QString game = QStringLiteral("Bottles/SteamGames/drive_c/Game/");
    QTest::newRow("created file is deleted")
        << "created" << game + "_nvngx.dll" << QString() << QStringList {game + "_nvngx.dll"} << true << QString()
        << true << QStringList {game + "Game.exe"} << QStringList {game + "_nvngx.dll"};
    QTest::newRow("created folder is deleted whole")
        << "created" << game + "bridge" << QString() << QStringList {game + "bridge/"} << true << QString() << true
        << QStringList {} << QStringList {game + "bridge"};
    // The created file is already gone, so there is nothing left to undo. The entry is not offered
    // for undo, yet reverting it drops it from the journal.
    QTest::newRow("created file removed by hand: entry goes without failure")
        << "created" << game + "_nvngx.dll" << QString() << QStringList {} << false << QString() << true
        << QStringList {} << QStringList {};
    QTest::newRow("moved back") << "moved" << game + "old/" << game + "new" << QStringList {game + "new/"} << true
                                << QString() << true << QStringList {game + "old/file"} << QStringList {game + "new"};
    // Unlike a created file that has vanished, a missing move destination leaves the entry in
    // place: the item was not put back, and no failure is reported either.
    QTest::newRow("moved whose destination is gone stays")
        << "moved" << game + "old" << game + "new" << QStringList {} << false << QString() << false << QStringList {}
        << QStringList {game + "old"};
    // isRevertable() does not look at whether the old place is occupied; only the revert itself
    // finds out. Neither item is touched.
    QTest::newRow("moved back onto an item fails and stays")
        << "moved" << game + "old" << game + "new" << QStringList {game + "new", game + "old"} << true
        << "verschoben werden: Dort liegt bereits etwas." << false << QStringList {game + "new", game + "old"}
        << QStringList {};
    // A rename differs from a move here: a file that has since appeared at the old name is
    // replaced.
    QTest::newRow("renamed back over the item at the old name")
        << "renamed" << game + "a.ini" << game + "b.ini" << QStringList {game + "a.ini", game + "b.ini"} << true
        << QString() << true << QStringList {game + "a.ini"} << QStringList {game + "b.ini"};
    QTest::newRow("renamed whose destination is gone stays")
        << "renamed" << game + "a.ini" << game + "b.ini" << QStringList {game + "a.ini"} << false << QString() << false
        << QStringList {game + "a.ini"} << QStringList {};
    // Without the backup, the present file must stay, because deleting it would leave nothing in
    // its place.
    QTest::newRow("replaced without its backup fails and stays")
        << "replaced" << game + "nvngx.dll"
        << "Sicherungen/20250131T14:05:09-nvngx.dll" << QStringList {game + "nvngx.dll"} << false
        << "Die Sicherung ist nicht mehr vorhanden." << false << QStringList {game + "nvngx.dll"} << QStringList {};
    // The target need not exist for a restore. The backup is copied back rather than moved, so it
    // is still there afterwards.
    QTest::newRow("replaced restores a file deleted since")
        << "replaced" << game + "nvngx.dll"
        << "Sicherungen/20250131T14:05:09-nvngx.dll" << QStringList {"Sicherungen/20250131T14:05:09-nvngx.dll"} << true
        << QString() << true << QStringList {game + "nvngx.dll", "Sicherungen/20250131T14:05:09-nvngx.dll"}
        << QStringList {};
    // The operation wrote a file: undo never removes a folder in its place (here the play prefix).
    QTest::newRow("replaced whose path is now a folder is refused")
        << "replaced" << QStringLiteral("Bottles/SteamGames")
        << "Sicherungen/20250131T14:05:09-nvngx.dll" << QStringList {"Sicherungen/20250131T14:05:09-nvngx.dll"} << false
        << "lässt sich nicht zurücknehmen" << false << QStringList {game + "Game.exe"} << QStringList {};
    // Replacing whatever lies at the old name applies to files only. A folder there is refused,
    // and its content stays.
    QTest::newRow("renamed with a folder at the old name is refused")
        << "renamed" << game + "a" << game + "b.ini" << QStringList {game + "a/", game + "b.ini"} << false
        << "lässt sich nicht zurücknehmen" << false << QStringList {game + "a/file", game + "b.ini"} << QStringList {};
    QTest::newRow("cleared attribute is never undone")
        << "clearedAttribute" << game + "Game.exe" << QString() << QStringList {} << false
        << "Ein entferntes Dateimerkmal lässt sich nicht sinnvoll zurücksetzen — es war der Grund des Problems."
        << false << QStringList {game + "Game.exe"} << QStringList {};
}

void TestFixJournal::revertByOperation()
{
    QFETCH(QString, kind);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QStringList, before);
    QFETCH(bool, revertable);
    QFETCH(QString, failure);
    QFETCH(bool, entryGone);
    QFETCH(QStringList, after);
    QFETCH(QStringList, gone);

    const QString root = dataRoot() + QLatin1Char('/');
    // Present in each row, so the game folder exists even when a row lists no files, and
    // "Game.exe" can serve as a bystander that must survive.
    writeFile(root + QStringLiteral("Bottles/SteamGames/drive_c/Game/Game.exe"), "MZ");
    // Each file contains its own relative name as listed in the row, so its bytes later tell where
    // it came from. An item ending in "/" becomes a folder with a file named "file" in it.
    for (const QString& item : before)
        writeFile(root + item + (item.endsWith(QLatin1Char('/')) ? QStringLiteral("file") : QString()), item.toUtf8());

    FixJournal::Operation operation;
    if (kind == QLatin1String("created"))
        operation = FixJournal::Created {root + a};
    else if (kind == QLatin1String("moved"))
        operation = FixJournal::Moved {root + a, root + b};
    else if (kind == QLatin1String("renamed"))
        operation = FixJournal::Renamed {root + a, root + b};
    else if (kind == QLatin1String("replaced"))
        operation = FixJournal::Replaced {root + a, root + b};
    else
        operation = FixJournal::ClearedAttribute {root + a, QStringLiteral("com.apple.quarantine")};
    // An unrelated entry recorded first ends up last in the list. It shows that a revert removes
    // its own entry and no other.
    FixJournal::shared().record(
        FixJournal::Created {root + QStringLiteral("other")}, QStringLiteral("x"), QStringLiteral("x"));
    FixJournal::shared().record(operation, QStringLiteral("remedy"), QStringLiteral("Änderung"));
    const FixJournal::Entry entry = FixJournal::shared().entries().first();

    QCOMPARE(entry.isRevertable(), revertable);
    const auto result = revertFailure(entry);
    // The row gives only a part of the message, as the full text may contain more around it. An
    // empty text demands that no failure is reported at all.
    if (failure.isEmpty())
        QCOMPARE(result, std::nullopt);
    else
        QVERIFY2(result && result->contains(failure), qPrintable(result.value_or(QStringLiteral("no failure"))));

    // Memory and file must agree: 1 entry when the reverted one is gone, 2 when it stays, with the
    // unrelated one counted in both cases.
    QCOMPARE(FixJournal::shared().entries().size(), entryGone ? 1 : 2);
    QCOMPARE(journalOnDisk().size(), entryGone ? 1 : 2);
    QCOMPARE(FixJournal::shared().entries().last().summary, QStringLiteral("x"));
    for (const QString& item : after)
        QVERIFY2(exists(root + item), qPrintable(item));
    for (const QString& item : gone)
        QVERIFY2(!exists(root + item), qPrintable(item));
    if (kind == QLatin1String("replaced") && entryGone)
        QCOMPARE(readBytes(root + a), b.toUtf8()); // the backup's bytes
}

// Rows with an empty third field carry no type, so the type is inferred from the text. Rows built
// with Setting::of() carry one, and the value must come back exactly as it was stored.
void TestFixJournal::settingRevertWritesBackTheType_data()
{
    QTest::addColumn<FixJournal::Setting>("setting");
    QTest::addColumn<QVariant>("restored"); // invalid: the key is removed

    const QString key = QStringLiteral("game.620.args");
    using S = FixJournal::Setting;
    // Bool is tried before integer, so an untyped "1" becomes true and not the number 1.
    QTest::newRow("\"1\" without a type is the Bool true") << S {key, "1", {}} << QVariant(true);
    QTest::newRow("\"false\" without a type is the Bool false") << S {key, "false", {}} << QVariant(false);
    QTest::newRow("\"42\" without a type is an integer") << S {key, "42", {}} << QVariant(qlonglong(42));
    QTest::newRow("\"+7\" without a type is an integer") << S {key, "+7", {}} << QVariant(qlonglong(7));
    QTest::newRow("\"2.5\" without a type is a real") << S {key, "2.5", {}} << QVariant(2.5);
    QTest::newRow("\"1e3\" without a type is a real") << S {key, "1e3", {}} << QVariant(1000.0);
    // The largest signed 64-bit integer is 9223372036854775807. This text exceeds it and falls
    // through to a real number, 1e20.
    QTest::newRow("an integer beyond 64 bits is a real") << S {key, "99999999999999999999", {}} << QVariant(1e20);
    QTest::newRow("\"-x\" stays text") << S {key, "-x", {}} << QVariant(QStringLiteral("-x"));
    // Qt's text-to-double conversion accepts "inf", so inference has to exclude it explicitly for
    // the text to survive.
    QTest::newRow("\"inf\" stays text") << S {key, "inf", {}} << QVariant(QStringLiteral("inf"));
    // An empty previous text is a value and is written back. Only an absent previous value removes
    // the key, as in the last row.
    QTest::newRow("empty stays text") << S {key, "", {}} << QVariant(QString());
    QTest::newRow("stored text \"1\" comes back as text")
        << S::of(key, QVariant(QStringLiteral("1"))) << QVariant(QStringLiteral("1"));
    QTest::newRow("stored text \"42\" comes back as text")
        << S::of(key, QVariant(QStringLiteral("42"))) << QVariant(QStringLiteral("42"));
    QTest::newRow("stored Bool comes back as Bool") << S::of(key, QVariant(false)) << QVariant(false);
    // The counterpart to the first row: with its type recorded, the text "1" is an integer again
    // and not a Bool.
    QTest::newRow("stored integer comes back as integer")
        << S::of(key, QVariant(qlonglong(1))) << QVariant(qlonglong(1));
    QTest::newRow("stored real comes back as real") << S::of(key, QVariant(0.1)) << QVariant(0.1);
    QTest::newRow("without a previous value the key is removed") << S::of(key, std::nullopt) << QVariant();
}

void TestFixJournal::settingRevertWritesBackTheType()
{
    QFETCH(FixJournal::Setting, setting);
    QFETCH(QVariant, restored);

    // The setting gets a value that differs from each expected result, so a revert without effect
    // cannot pass.
    Defaults::shared().setString(setting.key, QStringLiteral("-changed"));
    FixJournal::shared().record(setting, QStringLiteral("args-620"), QStringLiteral("Spiel: -dx12 entfernt"));
    reload(); // the type must survive the file
    const FixJournal::Entry entry = FixJournal::shared().entries().first();
    QVERIFY(entry.isRevertable());
    QCOMPARE(revertFailure(entry), std::nullopt);

    Defaults::shared().reload();
    const auto value = Defaults::shared().value(setting.key);
    // An invalid QVariant in the row means the key must be missing after the revert, not present
    // with an empty value.
    QCOMPARE(value.has_value(), restored.isValid());
    if (value) {
        // The types are compared separately because QVariant equality converts between number
        // types: an integer 1 equals a real 1.0.
        QCOMPARE(value->metaType(), restored.metaType());
        QCOMPARE(*value, restored);
    }
    QVERIFY(FixJournal::shared().entries().isEmpty());
}

// Each row is an entry that can be recorded but must not be undone. The journal is a file that
// could name any path, so a revert checks the places it would change or read from before it acts.
void TestFixJournal::revertActsOnlyWhereTheJournalMayWrite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("a"); // "<root>" and "<outside>" stand for the two folders
    QTest::addColumn<QString>("b");

    QTest::newRow("created outside") << "created"
                                     << "<outside>/important.txt" << QString();
    // The first ".." cancels "Bottles" and the other four climb above the data root. The path
    // begins with the root as text, so a plain prefix comparison would accept it.
    QTest::newRow("created climbing out with ..")
        << "created"
        << "<root>/Bottles/../../../../../<outsideName>/important.txt" << QString();
    // The path lies inside the data root as text, but a folder on the way is a link leading out of
    // it.
    QTest::newRow("created through a link to outside") << "created"
                                                       << "<root>/link/important.txt" << QString();
    // Only items beneath an allowed folder qualify, not the folder itself; undoing this entry
    // would otherwise delete all data.
    QTest::newRow("created at the data root itself") << "created"
                                                     << "<root>" << QString();
    QTest::newRow("relative path") << "created"
                                   << "important.txt" << QString();
    QTest::newRow("replaced outside from a backup") << "replaced"
                                                    << "<outside>/important.txt"
                                                    << "<root>/Sicherungen/x-important.txt";
    // The target is permitted here but the source is not: a restore accepts backups from the
    // backup folder only.
    QTest::newRow("replaced from a backup outside the backups") << "replaced"
                                                                << "<root>/Bottles/nvngx.dll"
                                                                << "<outside>/important.txt";
    // Both ends of a move count. The item lies inside the data root now, but its old place does
    // not.
    QTest::newRow("moved back to outside") << "moved"
                                           << "<outside>/important.txt"
                                           << "<root>/Bottles/moved.txt";
    QTest::newRow("renamed from outside") << "renamed"
                                          << "<root>/Bottles/a"
                                          << "<outside>/important.txt";
    QTest::newRow("setting of another family") << "setting"
                                               << "perf.frameCap" << QString();
    // Has the shape of a per-game key, but the middle part is not a number as it is in
    // "game.620.args".
    QTest::newRow("setting that looks per-game") << "setting"
                                                 << "game.abc.args" << QString();
}

void TestFixJournal::revertActsOnlyWhereTheJournalMayWrite()
{
    QFETCH(QString, kind);
    QFETCH(QString, a);
    QFETCH(QString, b);

    QTemporaryDir outside;
    const QString root = dataRoot();
    writeFile(outside.filePath(QStringLiteral("important.txt")), "keep me");
    writeFile(root + QStringLiteral("/Sicherungen/x-important.txt"), "backup");
    writeFile(root + QStringLiteral("/Bottles/nvngx.dll"), "in the prefix");
    writeFile(root + QStringLiteral("/Bottles/moved.txt"), "moved");
    TestSupport::makeLink(outside.path(), root + QStringLiteral("/link"));
    Defaults::shared().setInteger(QStringLiteral("perf.frameCap"), 60);
    Defaults::shared().setString(QStringLiteral("game.abc.args"), QStringLiteral("-x"));
    // Takes its text by value because QString::replace() changes the string in place; the row's
    // own value stays as fetched.
    const auto place = [&](QString text) {
        return text.replace(QStringLiteral("<root>"), root)
            .replace(QStringLiteral("<outsideName>"), QFileInfo(outside.path()).fileName())
            .replace(QStringLiteral("<outside>"), outside.path());
    };
    // The ".." row climbs from the data root out of the private home into the outside folder.
    if (a.contains(QStringLiteral("<outsideName>")))
        QCOMPARE(QDir::cleanPath(place(a)), outside.filePath(QStringLiteral("important.txt")));

    // In the setting case there is no previous value, so an undo that went ahead would remove the
    // key. The checks on the stored settings at the end would notice.
    FixJournal::Operation operation;
    if (kind == QLatin1String("created"))
        operation = FixJournal::Created {place(a)};
    else if (kind == QLatin1String("replaced"))
        operation = FixJournal::Replaced {place(a), place(b)};
    else if (kind == QLatin1String("moved"))
        operation = FixJournal::Moved {place(a), place(b)};
    else if (kind == QLatin1String("renamed"))
        operation = FixJournal::Renamed {place(a), place(b)};
    else
        operation = FixJournal::Setting {a, std::nullopt, std::nullopt};
    FixJournal::shared().record(operation, QStringLiteral("remedy"), QStringLiteral("bearbeitet"));
    const FixJournal::Entry entry = FixJournal::shared().entries().first();

    QVERIFY(!entry.isRevertable());
    // Called although isRevertable() has just said no: revert() must refuse by itself and not
    // depend on callers asking first.
    const auto failure = revertFailure(entry);
    QVERIFY(failure);
    QVERIFY2(failure->startsWith(QStringLiteral("Diese Änderung lässt sich nicht zurücknehmen")), qPrintable(*failure));
    QCOMPARE(FixJournal::shared().entries().size(), 1);

    // The refusal must come before any change, so each file and setting an entry could have
    // reached still has its first value.
    QCOMPARE(readBytes(outside.filePath(QStringLiteral("important.txt"))), QByteArray("keep me"));
    QVERIFY(exists(root));
    QCOMPARE(readBytes(root + QStringLiteral("/Bottles/nvngx.dll")), QByteArray("in the prefix"));
    QCOMPARE(readBytes(root + QStringLiteral("/Bottles/moved.txt")), QByteArray("moved"));
    QCOMPARE(Defaults::shared().integer(QStringLiteral("perf.frameCap")), std::optional<qint64>(60));
    QCOMPARE(Defaults::shared().string(QStringLiteral("game.abc.args")), std::optional<QString>(QStringLiteral("-x")));
}

void TestFixJournal::registeredFoldersAndTheShaderCacheAreAllowed()
{
    QTemporaryDir library;
    const QString bridge = library.filePath(QStringLiteral("common/Game/_nvngx.dll"));
    writeFile(bridge, "bridge");
    FixJournal::shared().record(FixJournal::Created {bridge}, QStringLiteral("ngx-bridge"), QStringLiteral("DLSS"));
    // Recording is allowed for a path outside the permitted folders; it is only the undo that is
    // withheld.
    QVERIFY(!FixJournal::shared().entries().first().isRevertable());

    FixJournal::shared().addAllowedRoot(library.path() + QStringLiteral("/common/"));
    // The same entry becomes revertable once its folder is registered, so permission is decided
    // when asked and not when recorded. The trailing slash in the registered path makes no
    // difference.
    QVERIFY(FixJournal::shared().entries().first().isRevertable());
    QCOMPARE(revertFailure(FixJournal::shared().entries().first()), std::nullopt);
    QVERIFY(!exists(bridge));
    // Undo removes the created file and leaves the folder around it.
    QVERIFY(exists(library.filePath(QStringLiteral("common/Game"))));

    // The shader cache: a cache moved to the current executable's name goes back.
    const QString cache = Paths::cacheDirectory() + QStringLiteral("/d3dm/");
    writeFile(cache + QStringLiteral("Game.exe/shaders.bin"), "cache");
    FixJournal::shared().record(
        FixJournal::Moved {cache + QStringLiteral("Game-Win64-Shipping.exe"), cache + QStringLiteral("Game.exe")},
        QStringLiteral("cache-migrate"),
        QStringLiteral("1 MB Shader-Zwischenspeicher von Game-Win64-Shipping.exe übernommen"));
    // The cache folder was not registered in this test, so the journal permits it by itself. Its
    // destination is a folder, which moves back with its content.
    QCOMPARE(revertFailure(FixJournal::shared().entries().first()), std::nullopt);
    QCOMPARE(readBytes(cache + QStringLiteral("Game-Win64-Shipping.exe/shaders.bin")), QByteArray("cache"));

    // A link inside the data root to a folder outside: undo removes the link, never the target.
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("keep.txt")), "keep");
    const QString link = dataRoot() + QStringLiteral("/Bottles/SteamGames/drive_c/Game");
    TestSupport::makeLink(outside.path(), link);
    FixJournal::shared().record(FixJournal::Created {link}, QStringLiteral("x"), QStringLiteral("x"));
    // Permitted although the link leads outside, because the link itself is the created item. This
    // differs from the refused row in which a link is only a folder on the way to the file.
    QCOMPARE(revertFailure(FixJournal::shared().entries().first()), std::nullopt);
    QVERIFY(!exists(link));
    QCOMPARE(readBytes(outside.filePath(QStringLiteral("keep.txt"))), QByteArray("keep"));
}

void TestFixJournal::dotNetSetupIsListedButNeverUndone()
{
    // Undoing a settings key would show .NET as removed while it stays installed in the prefix.
    Defaults::shared().setString(QStringLiteral("dotnet-framework"), QStringLiteral("kept"));
    // An entry with this shape would normally remove the key on undo. The key is treated
    // separately and only documents that the setup took place.
    FixJournal::shared().record(FixJournal::Setting {QStringLiteral("dotnet-framework"), {}, {}},
        QStringLiteral("dotnet-framework"), QStringLiteral(".NET Framework 4.8 im Windows-Prefix eingerichtet"));
    reload();
    const FixJournal::Entry entry = FixJournal::shared().entries().first();
    QCOMPARE(entry.remedyID, QStringLiteral("dotnet-framework"));
    QVERIFY(!entry.isRevertable());
    // The message is compared in full, since it explains to the user why this entry stays in the
    // list.
    QCOMPARE(revertFailure(entry),
        QStringLiteral("Die Einrichtung von .NET Framework lässt sich nicht zurücknehmen — es bleibt im "
                       "Windows-Prefix installiert."));
    QCOMPARE(FixJournal::shared().entries().size(), 1);
    QCOMPARE(Defaults::shared().string(QStringLiteral("dotnet-framework")), std::optional<QString>(QStringLiteral("kept")));
}

void TestFixJournal::backupMegabytesSumsTheBackupFolder()
{
    // A backup folder that does not exist counts as 0 and is not an error.
    QCOMPARE(FixJournal::shared().backupMegabytes(), 0.0);
    const QString folder = dataRoot() + QStringLiteral("/Sicherungen");
    // 3145728 bytes are 3 times 1048576, so a megabyte here means 1048576 bytes.
    writeFile(folder + QStringLiteral("/20250131T14:05:09-nvngx.dll"), QByteArray(3145728, 'x'));
    QCOMPARE(FixJournal::shared().backupMegabytes(), 3.0);
    // The sum includes subfolders and hidden files: 524288 bytes add exactly 0.5.
    writeFile(folder + QStringLiteral("/deeper/.hidden"), QByteArray(524288, 'y'));
    QCOMPARE(FixJournal::shared().backupMegabytes(), 3.5);
    // A link counts for nothing, whatever it points at.
    TestSupport::makeLink(folder + QStringLiteral("/20250131T14:05:09-nvngx.dll"), folder + QStringLiteral("/link"));
    QCOMPARE(FixJournal::shared().backupMegabytes(), 3.5);
}

// The class is declared in a source file, so the code generated for Q_OBJECT has to be included
// after it for the slots to link.
QUILLFERN_TEST_MAIN(TestFixJournal)
#include "TestFixJournal.moc"
