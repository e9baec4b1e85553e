/*
 * Pins the stored form of a game fingerprint and the texts derived from it. One filled record,
 * built in memory, feeds the round trip, the key list and the decoding failures, so those tests
 * share a single valid starting point. The decoding tests change keys of its JSON form and check
 * whether fromJson gives a record or nothing. The summary tests go the other way: they build
 * records from table rows and compare the German display texts. The last test fixes the raw names
 * of the enumerations, on which the stored form rests.
 */
#include "platform/JsonCoding.h"
#include "steam/GameFingerprint.h"
#include "support/TestMain.h"

#include <QJsonArray>

// Fingerprints are stored in games.json; an unreadable record makes the whole document unreadable,
// so the decoder must refuse exactly what it cannot represent and accept what it wrote.
class TestGameFingerprint : public QObject
{
    Q_OBJECT

private slots:
    void freshRecord();
    void roundTrip_data();
    void roundTrip();
    void absentOptionalsAreLeftOut();
    void decodingFailures_data();
    void decodingFailures();
    void nullOptionalsDecodeAsAbsent();
    void summaries_data();
    void summaries();
    void vocabulary();
};

namespace {

// Sets all twelve fields, the four optional ones included, so a field that toJson or fromJson
// forgets shows up in the round trip or in the key count.
GameFingerprint unreal5Game()
{
    GameFingerprint f;
    f.engine = GameEngineKind::unreal5;
    f.availableAPIs = {RenderAPI::d3d12, RenderAPI::d3d11};
    f.defaultAPI = RenderAPI::d3d12;
    f.upscalers = {Upscaler::dlss, Upscaler::fsr};
    f.executablePath = QStringLiteral("/data/steamapps/common/Satisfactory/FactoryGameSteam.exe");
    f.is64Bit = true;
    f.unrealProject = QStringLiteral("FactoryGame");
    f.shipsAgilitySDK = true;
    f.anticheat = QStringLiteral("easyAntiCheat");
    f.scanVersion = GameFingerprint::currentScanVersion;
    // Whole seconds in UTC, because the stored date has no fraction: a time with milliseconds
    // would not come back equal.
    f.takenAt = QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);
    f.executableSize = 5'368'709'120; // beyond 32 bits
    return f;
}

// Hands out a new object on each call, so a test may remove or replace keys without touching
// another test's data.
QJsonObject storedUnreal5Game()
{
    return unreal5Game().toJson();
}

} // namespace

// The defaults matter because a fresh record is itself storable: the date is the epoch and not an
// invalid QDateTime, so it encodes to a text that can be read back.
void TestGameFingerprint::freshRecord()
{
    const GameFingerprint f;
    QCOMPARE(f.engine, GameEngineKind::unknown);
    QVERIFY(f.is64Bit);
    QCOMPARE(f.scanVersion, 0);
    QCOMPARE(f.takenAt.toSecsSinceEpoch(), 0);
    QCOMPARE(f.toJson().value(QStringLiteral("takenAt")).toString(), QStringLiteral("1970-01-01T00:00:00Z"));
}

void TestGameFingerprint::roundTrip_data()
{
    QTest::addColumn<GameFingerprint>("fingerprint");
    QTest::newRow("every field filled") << unreal5Game();
    QTest::newRow("fresh record") << GameFingerprint {};
    // Lists the four upscalers the filled record lacks and leaves defaultAPI unset, so the two
    // rows together carry six upscaler names through the file.
    GameFingerprint opengl;
    opengl.engine = GameEngineKind::idTech;
    opengl.availableAPIs = {RenderAPI::vulkan, RenderAPI::openGL};
    opengl.upscalers = {
        Upscaler::dlssFrameGeneration, Upscaler::dlssRayReconstruction, Upscaler::fsrFrameGeneration, Upscaler::xess};
    // The opposite of the default: a decoder that dropped the flag would give true here and fail
    // the comparison.
    opengl.is64Bit = false;
    QTest::newRow("32-bit game without default API") << opengl;
}

void TestGameFingerprint::roundTrip()
{
    QFETCH(GameFingerprint, fingerprint);
    // Through the bytes of games.json, as the store writes and reads them.
    const QByteArray bytes = JsonCoding::encodePretty(fingerprint.toJson());
    const std::optional<QJsonDocument> document = JsonCoding::decode(bytes);
    // QVERIFY returns from the test when it fails, so the optional is not dereferenced empty
    // further down.
    QVERIFY(document);
    const std::optional<GameFingerprint> decoded = GameFingerprint::fromJson(document->object());
    QVERIFY(decoded);
    QVERIFY(*decoded == fingerprint);
}

void TestGameFingerprint::absentOptionalsAreLeftOut()
{
    const QJsonObject stored = GameFingerprint {}.toJson();
    // QJsonObject returns its keys sorted, hence the alphabetical order. These eight are the
    // required keys; each one has its own "missing" row among the decoding failures.
    const QStringList expected {"availableAPIs", "engine", "executableSize", "is64Bit", "scanVersion",
        "shipsAgilitySDK", "takenAt", "upscalers"};
    QCOMPARE(stored.keys(), expected);

    const QJsonObject full = storedUnreal5Game();
    QCOMPARE(full.value(QStringLiteral("engine")).toString(), QStringLiteral("unreal5"));
    // The order of the list is kept as set, d3d12 before d3d11; it is not sorted on the way out.
    QCOMPARE(full.value(QStringLiteral("availableAPIs")).toArray(), (QJsonArray {"d3d12", "d3d11"}));
    QCOMPARE(full.value(QStringLiteral("upscalers")).toArray(), (QJsonArray {"dlss", "fsr"}));
    QCOMPARE(full.value(QStringLiteral("takenAt")).toString(), QStringLiteral("2025-03-14T09:26:53Z"));
    // Eight required keys plus the four optional ones: defaultAPI, executablePath, unrealProject
    // and anticheat.
    QCOMPARE(full.keys().size(), 12);
}

// Each row spoils exactly one key of an otherwise valid record, so a refusal can only come from
// that key.
void TestGameFingerprint::decodingFailures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // undefined: the key is removed

    const QJsonValue missing(QJsonValue::Undefined);
    QTest::newRow("executableSize missing") << "executableSize" << missing;
    QTest::newRow("engine missing") << "engine" << missing;
    QTest::newRow("availableAPIs missing") << "availableAPIs" << missing;
    QTest::newRow("upscalers missing") << "upscalers" << missing;
    QTest::newRow("is64Bit missing") << "is64Bit" << missing;
    QTest::newRow("shipsAgilitySDK missing") << "shipsAgilitySDK" << missing;
    QTest::newRow("scanVersion missing") << "scanVersion" << missing;
    QTest::newRow("takenAt missing") << "takenAt" << missing;
    // Null stands for absent only with optional keys. For a required key it is refused like a
    // missing one.
    QTest::newRow("required key null") << "is64Bit" << QJsonValue(QJsonValue::Null);
    // One unknown element refuses the whole record, though d3d12 beside it is valid; the list is
    // not shortened to what is known.
    QTest::newRow("unknown API d3d8") << "availableAPIs" << QJsonValue(QJsonArray {"d3d12", "d3d8"});
    // An optional key that is present must still hold a known value. It is refused here and not
    // read as "no default API".
    QTest::newRow("raw value in other letter case") << "defaultAPI" << QJsonValue("D3D11");
    QTest::newRow("engine of a newer version") << "engine" << QJsonValue("unreal6");
    QTest::newRow("unknown upscaler") << "upscalers" << QJsonValue(QJsonArray {"dlss", "metalfx"});
    QTest::newRow("flag as text") << "is64Bit" << QJsonValue("true");
    // A fraction is refused and not cut to 2.
    QTest::newRow("fractional scan version") << "scanVersion" << QJsonValue(2.5);
    QTest::newRow("size as text") << "executableSize" << QJsonValue("1024");
    // The date has one accepted precision, whole seconds, the same that toJson writes.
    QTest::newRow("date with fractional seconds") << "takenAt" << QJsonValue("2025-03-14T09:26:53.5Z");
    QTest::newRow("date as a number") << "takenAt" << QJsonValue(1700000000);
    QTest::newRow("optional text of the wrong type") << "executablePath" << QJsonValue(42);
    QTest::newRow("anti-cheat as a list") << "anticheat" << QJsonValue(QJsonArray {"vanguard"});
    QTest::newRow("API list as text") << "availableAPIs" << QJsonValue("d3d11");
}

void TestGameFingerprint::decodingFailures()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject stored = storedUnreal5Game();
    if (value.isUndefined())
        stored.remove(key);
    else
        stored.insert(key, value);
    // Any failure gives an empty optional for the whole record; there is no partly filled result.
    QVERIFY(!GameFingerprint::fromJson(stored));
}

// Covers both ways an optional can be empty: two keys are removed and two hold null, and all four
// must read the same.
void TestGameFingerprint::nullOptionalsDecodeAsAbsent()
{
    QJsonObject stored = storedUnreal5Game();
    stored.remove(QStringLiteral("anticheat"));
    stored.remove(QStringLiteral("unrealProject"));
    stored.insert(QStringLiteral("defaultAPI"), QJsonValue::Null);
    stored.insert(QStringLiteral("executablePath"), QJsonValue::Null);
    // An unknown key is passed over, so a record with an added field still decodes. An unknown
    // value under a known key is not forgiven in this way.
    stored.insert(QStringLiteral("laterField"), QStringLiteral("ignored"));
    const std::optional<GameFingerprint> decoded = GameFingerprint::fromJson(stored);
    QVERIFY(decoded);
    QVERIFY(!decoded->anticheat && !decoded->unrealProject && !decoded->defaultAPI && !decoded->executablePath);
    // The size passes through a JSON number. Doubles hold integers exactly up to 2^53, so
    // 5368709120 comes back without loss.
    QCOMPARE(decoded->executableSize, 5'368'709'120);
}

void TestGameFingerprint::summaries_data()
{
    // Engine and API travel as int so that -1 can stand for "no default API"; summaries() casts
    // them back.
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("defaultAPI"); // -1: none
    QTest::addColumn<QList<Upscaler>>("upscalers");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("shortSummary");
    QTest::addColumn<bool>("anyDLSS");

    // The stream operator of a test row needs the column's exact type, so the enum cases are
    // turned into int first.
    const auto e = [](GameEngineKind k) { return int(k); };
    const auto a = [](RenderAPI k) { return int(k); };
    // The long text uses full names and says what is possible, the short one abbreviates: "DirectX
    // 12" becomes "DX12" and the upscaling note becomes "DLSS".
    QTest::newRow("Unreal 5 with DLSS") << e(GameEngineKind::unreal5) << a(RenderAPI::d3d12)
                                        << QList<Upscaler> {Upscaler::dlss}
                                        << "Unreal Engine 5 · DirectX 12 · Upscaling möglich"
                                        << "Unreal 5 · DX12 · DLSS" << true;
    QTest::newRow("unknown engine on DirectX 11")
        << e(GameEngineKind::unknown) << a(RenderAPI::d3d11) << QList<Upscaler> {} << "Windows-Spiel · DirectX 11"
        << "Windows-Spiel · DX11" << false;
    // The short text names DLSS only after an API, so it ends at the engine although hasAnyDLSS()
    // is true. The long text still adds its note, as ray reconstruction counts as DLSS.
    QTest::newRow("no default API: the engine alone, DLSS or not")
        << e(GameEngineKind::creation) << -1 << QList<Upscaler> {Upscaler::dlssRayReconstruction}
        << "Creation Engine · Upscaling möglich"
        << "Creation Engine" << true;
    QTest::newRow("FSR and XeSS alone add nothing")
        << e(GameEngineKind::unity) << a(RenderAPI::vulkan) << QList<Upscaler> {Upscaler::fsr, Upscaler::xess}
        << "Unity · Vulkan"
        << "Unity · Vulkan" << false;
    // The long text has room for one note and frame generation takes it. The short text still
    // shows DLSS, because dlss is in the list as well.
    QTest::newRow("FSR frame generation wins over DLSS")
        << e(GameEngineKind::unreal4) << a(RenderAPI::d3d11)
        << QList<Upscaler> {Upscaler::dlss, Upscaler::fsrFrameGeneration}
        << "Unreal Engine 4 · DirectX 11 · Zwischenbilder möglich"
        << "Unreal 4 · DX11 · DLSS" << true;
    QTest::newRow("OpenGL and Source 2") << e(GameEngineKind::source2) << a(RenderAPI::openGL) << QList<Upscaler> {}
                                         << "Source 2 · OpenGL"
                                         << "Source 2 · OpenGL" << false;
}

void TestGameFingerprint::summaries()
{
    QFETCH(int, engine);
    QFETCH(int, defaultAPI);
    QFETCH(QList<Upscaler>, upscalers);
    QFETCH(QString, summary);
    QFETCH(QString, shortSummary);
    QFETCH(bool, anyDLSS);

    GameFingerprint f;
    f.engine = GameEngineKind(engine);
    // With -1 the optional stays empty; casting -1 would make a value that is no case of the
    // enumeration.
    if (defaultAPI >= 0)
        f.defaultAPI = RenderAPI(defaultAPI);
    f.upscalers = upscalers;
    QCOMPARE(f.summary(), summary);
    QCOMPARE(f.shortSummary(), shortSummary);
    QCOMPARE(f.hasAnyDLSS(), anyDLSS);
}

void TestGameFingerprint::vocabulary()
{
    // Raw values are the case names, in case order, and reading them is case-sensitive.
    QCOMPARE(RawValue::allCases<RenderAPI>().size(), 6);
    QCOMPARE(RawValue::toString(RenderAPI::openGL), QStringLiteral("openGL"));
    QCOMPARE(RawValue::fromString<RenderAPI>(u"openGL"), RenderAPI::openGL);
    QVERIFY(!RawValue::fromString<RenderAPI>(u"D3D11"));
    QVERIFY(!RawValue::fromString<RenderAPI>(u""));
    // The last case is also the engine a fresh record starts with.
    QCOMPARE(RawValue::allCases<GameEngineKind>().last(), GameEngineKind::unknown);
    QCOMPARE(RawValue::fromString<GameEngineKind>(u"reEngine"), GameEngineKind::reEngine);
    QCOMPARE(RawValue::fromString<Upscaler>(u"dlssRayReconstruction"), Upscaler::dlssRayReconstruction);
    // The display name differs from the raw value: source1 is shown as "Source" but stored under
    // its case name.
    QCOMPARE(displayName(GameEngineKind::source1), QStringLiteral("Source"));

    // Filters the six cases in case order, so the expected list checks both which three are
    // handled and their order.
    QList<RenderAPI> translated;
    for (RenderAPI api : RawValue::allCases<RenderAPI>()) {
        if (isHandledByD3DMetal(api))
            translated.append(api);
    }
    QCOMPARE(translated, (QList<RenderAPI> {RenderAPI::d3d10, RenderAPI::d3d11, RenderAPI::d3d12}));
    QCOMPARE(markerFiles(Upscaler::fsr).size(), 5);
}

// Q_OBJECT stands in a .cpp file here, so the moc output has to be included at the end, after the
// class is declared.
QUILLFERN_TEST_MAIN(TestGameFingerprint)
#include "TestGameFingerprint.moc"
