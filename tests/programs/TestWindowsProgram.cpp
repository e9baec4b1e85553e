/*
 * Pins down the program record: how its Windows path is formed and shortened to a name, how it is
 * written to and read from JSON, and what makes two records equal. Path tests compare plain text.
 * The JSON and equality tests mostly begin with the fully filled record from full() and change or
 * clear single fields, so a field that gets lost shows up as a difference. Decoding tests feed
 * hand-written JSON to fromJson, which answers with an empty optional when a record is not
 * acceptable.
 */
#include "support/TestMain.h"

#include "programs/WindowsProgram.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace {

// Text that does not parse, or is no JSON object, gives an empty object and no error; decoding()
// checks for that.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// A record with every field set to something other than its default.
WindowsProgram full()
{
    WindowsProgram program;
    program.id = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    program.name = QStringLiteral("Foo");
    program.windowsPath = QStringLiteral("C:\\Program Files\\Foo\\foo.exe");
    program.arguments = QStringLiteral("-windowed \"C:\\a b\"");
    program.workingDirectory = QStringLiteral("C:\\Program Files\\Foo");
    program.discovered = true;
    program.hidden = true;
    // The 250 ms here and the 500 ms below are exact binary fractions, .25 and .5, which keeps the
    // expected JSON text short and unambiguous.
    program.addedAt = QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9, 250), QTimeZone::utc());
    program.lastUsedAt = QDateTime(QDate(2025, 2, 1), QTime(8, 0, 0, 500), QTimeZone::utc());
    return program;
}

} // namespace

class TestWindowsProgram : public QObject
{
    Q_OBJECT

private slots:
    void executableName_data();
    void executableName();
    void windowsForm_data();
    void windowsForm();
    void pickedFileBecomesAHandAddedRecord();
    void encodesSecondsSince2001AndUpperCaseIds();
    void optionalKeysAreWrittenOnlyWhenPresent();
    void roundTripKeepsEveryFieldToTheMillisecond();
    void decoding_data();
    void decoding();
    void equalityAndHashCoverEveryField_data();
    void equalityAndHashCoverEveryField();
};

void TestWindowsProgram::executableName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("last piece of a Windows path")
        << QStringLiteral("C:\\Games\\Foo\\foo.exe") << QStringLiteral("foo.exe");
    // The empty piece after the last backslash is passed over, so the name is "Foo" and not empty.
    QTest::newRow("a trailing backslash names the folder")
        << QStringLiteral("C:\\Games\\Foo\\") << QStringLiteral("Foo");
    QTest::newRow("a bare file name") << QStringLiteral("foo.exe") << QStringLiteral("foo.exe");
    QTest::newRow("empty") << QString() << QString();
    // Two backslashes contain no piece that could be a name, so the path comes back unchanged.
    QTest::newRow("only backslashes name themselves") << QStringLiteral("\\\\") << QStringLiteral("\\\\");
    // Only the backslash separates here; a slash is an ordinary character, and the host path stays
    // in one piece.
    QTest::newRow("a host path names itself whole")
        << QStringLiteral("/home/a/foo.exe") << QStringLiteral("/home/a/foo.exe");
}

void TestWindowsProgram::executableName()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    WindowsProgram program;
    program.windowsPath = path;
    QCOMPARE(program.executableName(), expected);
}

void TestWindowsProgram::windowsForm_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    const QString prefix = QStringLiteral("/data/Bottles/Programs");
    QTest::newRow("a file in drive_c becomes a C: path")
        << prefix << QStringLiteral("/data/Bottles/Programs/drive_c/Program Files/Foo/foo.exe")
        << QStringLiteral("C:\\Program Files\\Foo\\foo.exe");
    // Nothing follows drive_c, so no backslash is added either.
    QTest::newRow("drive_c itself is C:")
        << prefix << QStringLiteral("/data/Bottles/Programs/drive_c") << QStringLiteral("C:");
    // Comparing only the beginning of the text would take drive_cx for drive_c; the match has to
    // end at a folder boundary.
    QTest::newRow("a sibling drive_cx is a host path")
        << prefix << QStringLiteral("/data/Bottles/Programs/drive_cx/foo.exe")
        << QStringLiteral("/data/Bottles/Programs/drive_cx/foo.exe");
    // Outside drive_c the slashes stay as they are, so such a path can be told from a Windows path
    // by its form.
    QTest::newRow("a file outside the prefix keeps its host path")
        << prefix << QStringLiteral("/home/a/Spiele/Größe.exe") << QStringLiteral("/home/a/Spiele/Größe.exe");
    QTest::newRow("a prefix given with a trailing slash")
        << QStringLiteral("/data/Bottles/Programs/") << QStringLiteral("/data/Bottles/Programs/drive_c/x.exe")
        << QStringLiteral("C:\\x.exe");
    // "Games/.." cancels out before the conversion, leaving x.exe directly under C:.
    QTest::newRow("dots in the file path are cleaned first")
        << prefix << QStringLiteral("/data/Bottles/Programs/drive_c/Games/../x.exe") << QStringLiteral("C:\\x.exe");
}

void TestWindowsProgram::windowsForm()
{
    QFETCH(QString, prefix);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QCOMPARE(WindowsProgram::windowsForm(prefix, file), expected);
}

void TestWindowsProgram::pickedFileBecomesAHandAddedRecord()
{
    // Together with a second reading of the clock below, this brackets addedAt, whose exact value
    // cannot be known.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const WindowsProgram picked
        = WindowsProgram::picked(QStringLiteral("/p"), QStringLiteral("/p/drive_c/Tools/Map.Editor.exe"));
    // Only the last suffix is cut off: "Map.Editor.exe" becomes "Map.Editor", not "Map".
    QCOMPARE(picked.name, QStringLiteral("Map.Editor"));
    QCOMPARE(picked.windowsPath, QStringLiteral("C:\\Tools\\Map.Editor.exe"));
    QVERIFY(!picked.id.isNull());
    QCOMPARE(picked.arguments, QString());
    QCOMPARE(picked.workingDirectory, std::nullopt);
    QVERIFY(!picked.discovered);
    QVERIFY(!picked.hidden);
    QVERIFY(picked.addedAt >= before && picked.addedAt <= QDateTime::currentDateTimeUtc());
    QCOMPARE(picked.lastUsedAt, std::nullopt);
    // Ids are drawn anew for each record, whichever of the two functions makes it.
    QVERIFY(WindowsProgram::make(QStringLiteral("a"), QStringLiteral("b"), true).id != picked.id);
}

void TestWindowsProgram::encodesSecondsSince2001AndUpperCaseIds()
{
    WindowsProgram program = full();
    // The same id as in full(), but given in lower case; the output must be in upper case however
    // it was read.
    program.id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    const QByteArray written = QJsonDocument(QJsonArray {program.toJson()}).toJson(QJsonDocument::Indented);
    // Compared as text, so spelling, number format and key order all count; QJsonObject keeps its
    // keys sorted. Dates are seconds since the start of 2001 in UTC. For addedAt, 8796 whole days
    // make 759974400 s, and 14:05:09.25 adds 50709.25, giving 760025109.25.
    const QByteArray expected = R"([
    {
        "addedAt": 760025109.25,
        "arguments": "-windowed \"C:\\a b\"",
        "discovered": true,
        "hidden": true,
        "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
        "lastUsedAt": 760089600.5,
        "name": "Foo",
        "windowsPath": "C:\\Program Files\\Foo\\foo.exe",
        "workingDirectory": "C:\\Program Files\\Foo"
    }
]
)";
    QCOMPARE(written, expected);
}

void TestWindowsProgram::optionalKeysAreWrittenOnlyWhenPresent()
{
    WindowsProgram program = full();
    // An absent value must leave its key out altogether; writing null would make keys() longer
    // than the list below.
    program.workingDirectory.reset();
    program.lastUsedAt.reset();
    const QStringList keys = program.toJson().keys();
    // In alphabetical order, because that is how QJsonObject returns its keys.
    QCOMPARE(keys,
        QStringList({QStringLiteral("addedAt"), QStringLiteral("arguments"), QStringLiteral("discovered"),
            QStringLiteral("hidden"), QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("windowsPath")}));
}

void TestWindowsProgram::roundTripKeepsEveryFieldToTheMillisecond()
{
    const WindowsProgram program = full();
    // Goes through text and not just through QJsonObject, so that the printing and parsing of the
    // numbers is tested too.
    const QByteArray text = QJsonDocument(program.toJson()).toJson();
    const std::optional<WindowsProgram> back = WindowsProgram::fromJson(QJsonDocument::fromJson(text).object());
    QVERIFY(back);
    // Compared separately first, so that a lost millisecond shows up as two numbers instead of a
    // bare "not equal".
    QCOMPARE(back->addedAt.toMSecsSinceEpoch(), program.addedAt.toMSecsSinceEpoch());
    QVERIFY(*back == program);

    // Milliseconds that binary fractions cannot hold exactly survive as well.
    WindowsProgram odd = full();
    // 250 - 249 leaves 1 ms, so the stored number ends in .001, which a double only approximates.
    // Its error at this size is far below a millisecond: rounding to the nearest one restores the
    // date, while cutting off could lose one.
    odd.addedAt = odd.addedAt.addMSecs(-249);
    odd.lastUsedAt = odd.lastUsedAt->addMSecs(-499);
    const QByteArray oddText = QJsonDocument(odd.toJson()).toJson();
    const std::optional<WindowsProgram> oddBack = WindowsProgram::fromJson(QJsonDocument::fromJson(oddText).object());
    QVERIFY(oddBack);
    QVERIFY(*oddBack == odd);

    WindowsProgram bare = full();
    bare.workingDirectory.reset();
    bare.lastUsedAt.reset();
    // Skips the text this time, since the point is that missing keys come back as absent values.
    const std::optional<WindowsProgram> bareBack = WindowsProgram::fromJson(bare.toJson());
    QVERIFY(bareBack);
    QVERIFY(*bareBack == bare);
}

void TestWindowsProgram::decoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");

    // The text is left open after windowsPath, so each addition must begin with a comma; the
    // closing brace comes last. Inside the raw string, "C:\\foo.exe" is JSON's spelling of a
    // single backslash.
    const auto with = [](const char* members) {
        return QByteArray(R"({"addedAt": 7.5e8, "arguments": "", "discovered": false, "hidden": false,
                              "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "Foo",
                              "windowsPath": "C:\\foo.exe")")
            + members + "}";
    };
    QTest::newRow("all required keys") << with("") << true;
    QTest::newRow("null optionals count as absent")
        << with(R"(, "lastUsedAt": null, "workingDirectory": null)") << true;
    QTest::newRow("unknown keys are ignored") << with(R"(, "icon": "x.png")") << true;
    QTest::newRow("a lower-case id is read") << QByteArray(R"({"addedAt": 1, "arguments": "", "discovered": true,
        "hidden": false, "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "name": "a", "windowsPath": "b"})")
                                             << true;
    QTest::newRow("addedAt missing") << QByteArray(R"({"arguments": "", "discovered": false, "hidden": false,
        "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "Foo", "windowsPath": "C:\\foo.exe"})")
                                     << false;
    QTest::newRow("addedAt as date text") << QByteArray(R"({"addedAt": "2025-01-31T14:05:09Z", "arguments": "",
        "discovered": false, "hidden": false, "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "Foo",
        "windowsPath": "C:\\foo.exe"})") << false;
    // A valid JSON number, so checking the type is not enough: the value has to be tested against
    // the range a date can hold.
    QTest::newRow("a date beyond any calendar") << with(R"(, "lastUsedAt": 1e300)") << false;
    // Being optional excuses a key from being present, not from having the right type; the next
    // row asks the same of workingDirectory.
    QTest::newRow("lastUsedAt as text") << with(R"(, "lastUsedAt": "gestern")") << false;
    QTest::newRow("workingDirectory as a number") << with(R"(, "workingDirectory": 3)") << false;
    // QUuid itself reads ids with braces, so the decoder has to refuse this form on its own.
    QTest::newRow("id with braces") << QByteArray(R"({"addedAt": 1, "arguments": "", "discovered": true,
        "hidden": false, "id": "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", "name": "a", "windowsPath": "b"})")
                                    << false;
    QTest::newRow("id that is no UUID") << QByteArray(R"({"addedAt": 1, "arguments": "", "discovered": true,
        "hidden": false, "id": "7", "name": "a", "windowsPath": "b"})")
                                        << false;
    // The text "true" is not converted into a boolean.
    QTest::newRow("discovered as text") << QByteArray(R"({"addedAt": 1, "arguments": "", "discovered": "true",
        "hidden": false, "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "a", "windowsPath": "b"})")
                                        << false;
    // Null counts as absent for optional keys only; for a required one it makes the record
    // unreadable.
    QTest::newRow("name null") << QByteArray(R"({"addedAt": 1, "arguments": "", "discovered": true,
        "hidden": false, "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": null, "windowsPath": "b"})")
                               << false;
}

void TestWindowsProgram::decoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    const QJsonObject parsed = object(json);
    // Without this, a typing error in a row's JSON would pass as a record that was rightly
    // refused.
    QVERIFY2(!parsed.isEmpty(), json.constData());
    const std::optional<WindowsProgram> program = WindowsProgram::fromJson(parsed);
    QCOMPARE(program.has_value(), decodes);
    // Matches only the row with null optionals, whose two optional fields must both come back as
    // absent.
    if (program && json.contains("lastUsedAt\": null")) {
        QCOMPARE(program->lastUsedAt, std::nullopt);
        QCOMPARE(program->workingDirectory, std::nullopt);
    }
}

void TestWindowsProgram::equalityAndHashCoverEveryField_data()
{
    QTest::addColumn<WindowsProgram>("changed");
    // Applies one change to a fresh full() record, so each row differs from the original in a
    // single field.
    const auto changed = [](auto change) {
        WindowsProgram program = full();
        change(program);
        return program;
    };
    QTest::newRow("id") << changed([](WindowsProgram& p) { p.id = QUuid::createUuid(); });
    // "Foo" against "foo": names differ by case alone, and the next row asks the same of paths.
    QTest::newRow("name") << changed([](WindowsProgram& p) { p.name = QStringLiteral("foo"); });
    QTest::newRow("path") << changed([](WindowsProgram& p) { p.windowsPath = p.windowsPath.toLower(); });
    QTest::newRow("arguments") << changed([](WindowsProgram& p) { p.arguments.clear(); });
    // Absent here, empty in the next row; each is compared with the folder set in full(), not with
    // the other.
    QTest::newRow("working folder absent") << changed([](WindowsProgram& p) { p.workingDirectory.reset(); });
    QTest::newRow("working folder empty") << changed([](WindowsProgram& p) { p.workingDirectory = QString(); });
    QTest::newRow("discovered") << changed([](WindowsProgram& p) { p.discovered = false; });
    QTest::newRow("hidden") << changed([](WindowsProgram& p) { p.hidden = false; });
    QTest::newRow("added a millisecond later") << changed([](WindowsProgram& p) { p.addedAt = p.addedAt.addMSecs(1); });
    QTest::newRow("only lastUsedAt differs") << changed([](WindowsProgram& p) { p.lastUsedAt.reset(); });
}

void TestWindowsProgram::equalityAndHashCoverEveryField()
{
    QFETCH(WindowsProgram, changed);
    const WindowsProgram original = full();
    // Two records built separately must be equal and hash alike; otherwise the inequalities below
    // would prove nothing.
    QVERIFY(original == full());
    QCOMPARE(qHash(original), qHash(full()));
    QVERIFY(!(changed == original));
    // Asks for more than a hash container needs, as unequal records may share a hash. It shows
    // that the changed field really enters the hash.
    QVERIFY(qHash(changed) != qHash(original));
}

QUILLFERN_TEST_MAIN(TestWindowsProgram)
#include "TestWindowsProgram.moc"
