/*
 * Pins how the settings of a game are kept in the defaults store and what is made of values that
 * do not fit. Settings live under keys of the form game.<appID>.<name>; the setters normalise or
 * refuse values, and the getters check again, because a stored value may come from elsewhere. The
 * tests therefore write both through the setters and directly with storeRaw(), then read through
 * the getters and the raw store. Whether a key exists matters as much as its value: hasOverrides()
 * goes by the keys, and reset() removes some of them and keeps others.
 */
#include "platform/Defaults.h"
#include "steam/GamePreferences.h"
#include "steam/GameSettings.h"
#include "support/Files.h"
#include "support/TestMain.h"

namespace {

const QString kGame = QStringLiteral("292030");

// Spells the key out and does not ask GamePreferences::key(), so a change to the stored key form
// makes the tests fail: "fps" gives "game.292030.fps".
QString gameKey(const char* name)
{
    return QStringLiteral("game.292030.") + QLatin1String(name);
}

// Writes a value with exactly its own type, the way another part of the app or an older version
// may have left it.
void storeRaw(const QString& key, const QVariant& value)
{
    Defaults& d = Defaults::shared();
    // The type has to survive, since the getters tell a Bool, a number and a text apart: false, 0
    // and "false" give different answers for viaSteam. Types not listed end up as text.
    switch (value.typeId()) {
    case QMetaType::Bool:
        d.setBool(key, value.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        d.setInteger(key, value.toLongLong());
        break;
    case QMetaType::Double:
        d.setReal(key, value.toDouble());
        break;
    default:
        d.setString(key, value.toString());
        break;
    }
}

// A defaults file as the app has always written it, holding every raw value of the enumerated
// overrides (render API, GPU identity, tuning profile, power mode) once.
const QByteArray kStoredOverrides = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "\t<key>game.1.api</key>\n"
    "\t<string>d3d9</string>\n"
    "\t<key>game.1.identity</key>\n"
    "\t<string>native</string>\n"
    "\t<key>game.1.power</key>\n"
    "\t<string>automatic</string>\n"
    "\t<key>game.1.profile</key>\n"
    "\t<string>proven</string>\n"
    "\t<key>game.2.api</key>\n"
    "\t<string>d3d10</string>\n"
    "\t<key>game.2.identity</key>\n"
    "\t<string>geForceRTX</string>\n"
    "\t<key>game.2.power</key>\n"
    "\t<string>maximum</string>\n"
    "\t<key>game.2.profile</key>\n"
    "\t<string>experimental</string>\n"
    "\t<key>game.3.api</key>\n"
    "\t<string>d3d11</string>\n"
    "\t<key>game.3.identity</key>\n"
    "\t<string>radeon</string>\n"
    "\t<key>game.3.power</key>\n"
    "\t<string>balanced</string>\n"
    "\t<key>game.4.api</key>\n"
    "\t<string>d3d12</string>\n"
    "\t<key>game.4.power</key>\n"
    "\t<string>efficiency</string>\n"
    "\t<key>game.5.api</key>\n"
    "\t<string>vulkan</string>\n"
    "\t<key>game.6.api</key>\n"
    "\t<string>openGL</string>\n"
    "</dict>\n"
    "</plist>\n";

} // namespace

class TestGamePreferences : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so a key that a row leaves out is really absent.
    void init() { TestSupport::PrivateHome::reset(); }

    void settingRenderPercent_data();
    void settingRenderPercent();
    void readingStoredRenderPercent_data();
    void readingStoredRenderPercent();
    void extraArgumentsSplitAtPlainSpacesOnly_data();
    void extraArgumentsSplitAtPlainSpacesOnly();
    void launchViaSteamIsTrueUnlessABoolSaysOtherwise_data();
    void launchViaSteamIsTrueUnlessABoolSaysOtherwise();
    void fpsCapReadsAnythingStoredAsANumber_data();
    void fpsCapReadsAnythingStoredAsANumber();
    void enumeratedOverridesReadOnlyKnownValues();
    void storedOverridesRoundTripUnchanged();
    void emptyArgumentsCountAsAnOverride();
    void resetClearsOverridesAndSteamChoiceOnly();
    void trialsAreStoredSorted();
};

void TestGamePreferences::settingRenderPercent_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<int>("readBack");

    // Full resolution is stored as 0 and read back as 100, so the stored number and the percentage
    // differ for this one case.
    QTest::newRow("100 stores 0 and reads 100") << 100 << qint64(0) << 100;
    QTest::newRow("above 100 is full resolution") << 140 << qint64(0) << 100;
    QTest::newRow("75 stays") << 75 << qint64(75) << 75;
    QTest::newRow("30 is raised to 50") << 30 << qint64(50) << 50;
    // The setter takes 0 as a percentage below the minimum. Only in the store does 0 mean full
    // resolution, so passing it through would turn the smallest request into the largest.
    QTest::newRow("0 is raised to 50, not taken as full") << 0 << qint64(50) << 50;
    QTest::newRow("99 stays") << 99 << qint64(99) << 99;
}

void TestGamePreferences::settingRenderPercent()
{
    QFETCH(int, percent);
    QFETCH(qint64, stored);
    QFETCH(int, readBack);

    GameSettings::setRenderPercent(percent, kGame);
    // Looks at the raw number first, as the getter alone would not show that 100 is stored as 0.
    QCOMPARE(Defaults::shared().integer(gameKey("renderPercent")), std::optional<qint64>(stored));
    Defaults::shared().reload(); // as the next run of the app reads it
    QCOMPARE(GameSettings::renderPercent(kGame), readBack);
}

void TestGamePreferences::readingStoredRenderPercent_data()
{
    // An invalid QVariant stands for a key that is not there.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("percent");

    QTest::newRow("absent is full resolution") << QVariant() << 100;
    QTest::newRow("0 is full resolution") << QVariant(0) << 100;
    QTest::newRow("120 is lowered to 100") << QVariant(120) << 100;
    // The limits 50 and 100 are applied on reading too, because a stored value need not have come
    // through the setter.
    QTest::newRow("10 is raised to 50") << QVariant(10) << 50;
    // Only exactly 0 means full resolution; -20 is an ordinary number below the minimum.
    QTest::newRow("negative is raised to 50") << QVariant(-20) << 50;
    // Cut, not rounded: 62.9 gives 62, where rounding would give 63.
    QTest::newRow("a real is cut to its integer") << QVariant(62.9) << 62;
    QTest::newRow("text is no number, so full") << QVariant(QStringLiteral("75")) << 100;
    QTest::newRow("a Bool is no number, so full") << QVariant(true) << 100;
}

void TestGamePreferences::readingStoredRenderPercent()
{
    QFETCH(QVariant, stored);
    QFETCH(int, percent);

    if (stored.isValid())
        storeRaw(gameKey("renderPercent"), stored);
    QCOMPARE(GameSettings::renderPercent(kGame), percent);
}

void TestGamePreferences::extraArgumentsSplitAtPlainSpacesOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");

    // Runs of spaces leave no empty arguments behind: two come out, not the empty pieces a plain
    // split would add.
    QTest::newRow("leading, trailing and repeated spaces")
        << QStringLiteral("  -dx11   -windowed ") << QStringList {QStringLiteral("-dx11"), QStringLiteral("-windowed")};
    QTest::newRow("a tab is part of the argument")
        << QStringLiteral("-a\t-b -c") << QStringList {QStringLiteral("-a\t-b"), QStringLiteral("-c")};
    // Qt counts U+00A0 as white space, so splitting at white space in general would tear this
    // argument apart. Only the plain space separates.
    QTest::newRow("a no-break space is part of the argument")
        << QStringLiteral("-name=Big\u00A0Map") << QStringList {QStringLiteral("-name=Big\u00A0Map")};
    // The quote characters stay in the text and the space between them still splits, so a path
    // with a space becomes two arguments.
    QTest::newRow("quotes do not group") << QStringLiteral("\"C:\\My Games\"")
                                         << QStringList {QStringLiteral("\"C:\\My"), QStringLiteral("Games\"")};
    QTest::newRow("only spaces") << QStringLiteral("   ") << QStringList {};
    QTest::newRow("empty text") << QString() << QStringList {};
}

void TestGamePreferences::extraArgumentsSplitAtPlainSpacesOnly()
{
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);

    GameSettings::setExtraArguments(text, kGame);
    // The text is stored with its spaces and is split anew on reading.
    QCOMPARE(Defaults::shared().string(gameKey("args")), std::optional<QString>(text)); // kept as typed
    QCOMPARE(GameSettings::extraArguments(kGame), arguments);
}

void TestGamePreferences::launchViaSteamIsTrueUnlessABoolSaysOtherwise_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("viaSteam");

    QTest::newRow("never configured") << QVariant() << true;
    QTest::newRow("false from the detail sheet") << QVariant(false) << false;
    QTest::newRow("true from the detail sheet") << QVariant(true) << true;
    QTest::newRow("the text false is no Bool") << QVariant(QStringLiteral("false")) << true;
    // The integer 0 is not converted to false: only a stored Bool can turn the launch through
    // Steam off.
    QTest::newRow("the integer 0 is no Bool") << QVariant(0) << true;
}

void TestGamePreferences::launchViaSteamIsTrueUnlessABoolSaysOtherwise()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, viaSteam);

    if (stored.isValid())
        storeRaw(gameKey("viaSteam"), stored);
    QCOMPARE(GameSettings::launchViaSteam(kGame), viaSteam);
    // Reset removes the key, so the default true returns in each row, also where false was stored.
    GamePreferences::reset(kGame);
    QVERIFY(GameSettings::launchViaSteam(kGame));
}

void TestGamePreferences::fpsCapReadsAnythingStoredAsANumber_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<std::optional<qint64>>("cap");

    QTest::newRow("absent is no cap") << QVariant() << std::optional<qint64>();
    QTest::newRow("an integer") << QVariant(60) << std::optional<qint64>(60);
    QTest::newRow("a real is cut") << QVariant(59.9) << std::optional<qint64>(59);
    // The cap exists as soon as its key does, so unreadable text gives 0 and not "no cap". The
    // render percentage treats text differently and falls back to its default.
    QTest::newRow("text is no number and reads 0") << QVariant(QStringLiteral("60")) << std::optional<qint64>(0);
}

void TestGamePreferences::fpsCapReadsAnythingStoredAsANumber()
{
    QFETCH(QVariant, stored);
    QFETCH(std::optional<qint64>, cap);

    if (stored.isValid())
        storeRaw(gameKey("fps"), stored);
    QCOMPARE(GamePreferences::fpsCap(kGame), cap);
    // Goes by the key alone: the text row counts as an override although no number can be read
    // from it.
    QCOMPARE(GamePreferences::hasOverrides(kGame), stored.isValid());
}

void TestGamePreferences::enumeratedOverridesReadOnlyKnownValues()
{
    GamePreferences::setAPI(QStringLiteral("d3d12"), kGame);
    GamePreferences::setIdentity(QStringLiteral("geForceRTX"), kGame);
    GamePreferences::setProfile(QStringLiteral("experimental"), kGame);
    GameSettings::setPowerMode(QStringLiteral("efficiency"), kGame);
    // Reads the store back from its file, so the four values are checked as saved and not as held
    // in memory.
    Defaults::shared().reload();
    QCOMPARE(GamePreferences::api(kGame), std::optional<QString>(QStringLiteral("d3d12")));
    QCOMPARE(GamePreferences::identity(kGame), std::optional<QString>(QStringLiteral("geForceRTX")));
    QCOMPARE(GamePreferences::profile(kGame), std::optional<QString>(QStringLiteral("experimental")));
    QCOMPARE(GameSettings::powerMode(kGame), std::optional<QString>(QStringLiteral("efficiency")));

    // Raw values are case-sensitive; an unknown one reads as none but is still an override.
    GamePreferences::reset(kGame);
    // The setter would refuse this spelling, so it is written past it. The reset before it removes
    // the four valid overrides, which leaves this key as the only one that can count.
    storeRaw(gameKey("api"), QStringLiteral("D3D12"));
    QCOMPARE(GamePreferences::api(kGame), std::nullopt);
    QVERIFY(GamePreferences::hasOverrides(kGame));

    // None removes the key, so it no longer counts.
    GamePreferences::setAPI(std::nullopt, kGame);
    QVERIFY(!Defaults::shared().contains(gameKey("api")));
    QVERIFY(!GamePreferences::hasOverrides(kGame));

    // A text that is no raw value is not stored.
    GamePreferences::setIdentity(QStringLiteral("geforce"), kGame);
    GameSettings::setPowerMode(QStringLiteral("turbo"), kGame);
    // Both keys were cleared by the reset above, so their absence shows that the refused text was
    // not written.
    QVERIFY(!Defaults::shared().contains(gameKey("identity")));
    QVERIFY(!Defaults::shared().contains(gameKey("power")));
}

// Reads each override and writes back just what was read, then compares the file byte for byte. A
// raw value that changed its spelling would be lost or altered here.
void TestGamePreferences::storedOverridesRoundTripUnchanged()
{
    TestSupport::writeFile(Defaults::filePath(), kStoredOverrides);
    // The store was loaded before the file was replaced, so it has to read it again.
    Defaults::shared().reload();

    // Every stored text reads as itself and is written back as it was read.
    for (int game = 1; game <= 6; ++game) {
        const QString appID = QString::number(game);
        const auto api = GamePreferences::api(appID);
        const auto identity = GamePreferences::identity(appID);
        const auto profile = GamePreferences::profile(appID);
        const auto power = GameSettings::powerMode(appID);
        // Catches a stored text that is no longer known: its key exists while the getter gives
        // none. Game 5 has only an API, so there the other three must be absent on both sides.
        QCOMPARE(api.has_value(), Defaults::shared().contains(GamePreferences::key(appID, QStringLiteral("api"))));
        QCOMPARE(identity.has_value(),
            Defaults::shared().contains(GamePreferences::key(appID, QStringLiteral("identity"))));
        QCOMPARE(profile.has_value(),
            Defaults::shared().contains(GamePreferences::key(appID, QStringLiteral("profile"))));
        QCOMPARE(power.has_value(), Defaults::shared().contains(GamePreferences::key(appID, QStringLiteral("power"))));
        // Where nothing was read, none is passed on, and setting none leaves the missing key
        // missing.
        GamePreferences::setAPI(api, appID);
        GamePreferences::setIdentity(identity, appID);
        GamePreferences::setProfile(profile, appID);
        GameSettings::setPowerMode(power, appID);
    }
    // Brings the changes to disk before the file is read past the store.
    Defaults::shared().flush();

    QCOMPARE(TestSupport::readBytes(Defaults::filePath()), kStoredOverrides);
}

void TestGamePreferences::emptyArgumentsCountAsAnOverride()
{
    // A null QString still creates the key. Cleared arguments are thus a choice of their own and
    // differ from arguments never set.
    GameSettings::setExtraArguments(QString(), kGame);
    QVERIFY(GamePreferences::hasOverrides(kGame));
    QVERIFY(GameSettings::extraArguments(kGame).isEmpty());
    // The check is made per game: a game without keys has no overrides, whatever another one
    // stores.
    QVERIFY(!GamePreferences::hasOverrides(QStringLiteral("570")));
}

void TestGamePreferences::resetClearsOverridesAndSteamChoiceOnly()
{
    GamePreferences::setAPI(QStringLiteral("vulkan"), kGame);
    GamePreferences::setIdentity(QStringLiteral("radeon"), kGame);
    GamePreferences::setProfile(QStringLiteral("proven"), kGame);
    // Written as an integer straight into the store, as is the Bool for viaSteam; the other values
    // go through their setters.
    storeRaw(gameKey("fps"), 45);
    GameSettings::setPowerMode(QStringLiteral("maximum"), kGame);
    GameSettings::setExtraArguments(QStringLiteral("-dx11"), kGame);
    Defaults::shared().setBool(gameKey("viaSteam"), false);
    // The render percentage and the trials are not overrides in this sense: they must outlast the
    // reset, so they are set to values that differ from their defaults.
    GameSettings::setRenderPercent(70, kGame);
    GameSettings::setTrial(QStringLiteral("metalfx"), true, kGame);
    GamePreferences::setAPI(QStringLiteral("d3d9"), QStringLiteral("570")); // another game

    GamePreferences::reset(kGame);

    QVERIFY(!GamePreferences::hasOverrides(kGame));
    // Listing the keys by prefix shows a leftover that the getters would hide, and that the two
    // kept keys are still there.
    QCOMPARE(Defaults::shared().keys(QStringLiteral("game.292030.")),
        QStringList({gameKey("renderPercent"), gameKey("trials")}));
    QCOMPARE(GameSettings::renderPercent(kGame), 70);
    QCOMPARE(GameSettings::trials(kGame), QSet<QString> {QStringLiteral("metalfx")});
    QCOMPARE(GamePreferences::api(QStringLiteral("570")), std::optional<QString>(QStringLiteral("d3d9")));
}

void TestGamePreferences::trialsAreStoredSorted()
{
    QVERIFY(GameSettings::trials(kGame).isEmpty());
    // Given out of order and with "alpha" twice; the stored array is sorted and holds it once.
    for (const char* id : {"zeta", "alpha", "metalfx", "alpha"})
        GameSettings::setTrial(QLatin1String(id), true, kGame);
    QCOMPARE(Defaults::shared().array(gameKey("trials")),
        std::optional<QVariantList>({QStringLiteral("alpha"), QStringLiteral("metalfx"), QStringLiteral("zeta")}));

    // Switching off an ID that was never on changes nothing.
    for (const char* id : {"alpha", "metalfx", "zeta", "unknown"})
        GameSettings::setTrial(QLatin1String(id), false, kGame);
    // The key stays with an empty array after the last trial is switched off; it is not removed.
    QCOMPARE(Defaults::shared().array(gameKey("trials")), std::optional<QVariantList>(QVariantList {}));
    QVERIFY(GameSettings::trials(kGame).isEmpty());

    // Items of another type in a hand-edited array are passed over.
    Defaults::shared().setArray(gameKey("trials"), {QStringLiteral("b"), 7, QStringLiteral("a")});
    QCOMPARE(GameSettings::trials(kGame), (QSet<QString> {QStringLiteral("a"), QStringLiteral("b")}));
}

QUILLFERN_TEST_MAIN(TestGamePreferences)
#include "TestGamePreferences.moc"
