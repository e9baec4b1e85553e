/*
 * Plays series of attempts, successes and failures against the crash sentry and compares what it
 * returns with what it leaves in the defaults store. An attempt stores a pending set, the next
 * outcome uses it up, and the second failure running blocks a switch from that set if a known,
 * unblocked one is left. The tests also read and write the store's keys directly, so renaming a
 * key breaks them even if the behaviour stays the same. Two further tests cover how a plan's
 * settings map to switches and how blocks are listed for several games.
 */
#include "planning/CrashSentry.h"
#include "planning/TranslationPlan.h"
#include "platform/Defaults.h"
#include "prefix/SteamGame.h"
#include "support/TestMain.h"

#include <QSignalSpy>

// Failed starts in a row block one risky switch at a time, in table order, and only among the
// switches that were on; everything lives in the defaults store under "sentry.<appID>.*".
class TestCrashSentry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sequences_data();
    void sequences();
    void blockStoresItsFailureCount();
    void unblocking();
    void allBlocks();
    void activeSwitches_data();
    void activeSwitches();
    void titles();
};

namespace {

const QString game = QStringLiteral("526870");

QSet<QString> set(std::initializer_list<const char*> keys)
{
    QSet<QString> result;
    for (const char* key : keys)
        result.insert(QString::fromLatin1(key));
    return result;
}

qint64 failures(const QString& appID = game)
{
    // The -1 tells a missing counter from a stored 0, so a test that expects 0 also demands that
    // the counter was written.
    return Defaults::shared().integer(QStringLiteral("sentry.%1.failures").arg(appID)).value_or(-1);
}

} // namespace

void TestCrashSentry::init()
{
    // Qt Test runs this before each data row as well, so no count or block reaches the next row.
    TestSupport::PrivateHome::reset();
}

// Steps: "a:<keys>" records an attempt with comma-separated keys, "s" a success, "f" a failure
// that blocks nothing, "f:<key>" a failure that blocks that key.
void TestCrashSentry::sequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QSet<QString>>("blocked");
    QTest::addColumn<int>("failures");

    QTest::newRow("first failure counts, blocks nothing")
        << QStringList {"a:spoof,metal4", "f"} << QSet<QString> {} << 1;
    // The attempt names metal4 first, yet spoof is blocked: the order given by the caller has no
    // influence. The count goes 1, 2 and then back to 0 with the block.
    QTest::newRow("second failure in a row blocks the first switch in table order")
        << QStringList {"a:metal4,spoof", "f", "a:metal4,spoof", "f:spoof"} << set({"spoof"}) << 0;
    QTest::newRow("a success in between starts the count again")
        << QStringList {"a:spoof", "f", "a:spoof", "s", "a:spoof", "f"} << QSet<QString> {} << 1;
    // Each block costs two failures of its own. If the count ran on after spoof, the third failure
    // would already block metal4, but that step expects nothing.
    QTest::newRow("after a block the count begins at 0 again")
        << QStringList {"a:spoof,metal4", "f", "a:spoof,metal4", "f:spoof", "a:metal4", "f", "a:metal4", "f:metal4"}
        << set({"spoof", "metal4"}) << 0;
    QTest::newRow("without pending switches only the count rises")
        << QStringList {"a:", "f", "a:", "f", "a:", "f"} << QSet<QString> {} << 3;
    QTest::newRow("a failure without any attempt blocks nothing") << QStringList {"f", "f"} << QSet<QString> {} << 2;
    // The second failure blocks barriers and resets the count. Failures three and four find no
    // candidate left, so nothing resets the count again and it ends at 2.
    QTest::newRow("every pending switch already blocked: nothing more, the count stays")
        << QStringList {"a:barriers", "f", "a:barriers", "f:barriers", "a:barriers", "f", "a:barriers", "f"}
        << set({"barriers"}) << 2;
    QTest::newRow("unknown keys are carried but never blocked")
        << QStringList {"a:later.switch", "f", "a:later.switch", "f"} << QSet<QString> {} << 2;
    // An attempt without outcome is not a failure: if it were, the first "f" would be the second
    // in a row and would block api.d3d12 one round too early.
    QTest::newRow("a new attempt replaces one without outcome")
        << QStringList {"a:spoof", "a:api.d3d12", "f", "a:api.d3d12", "f:api.d3d12"} << set({"api.d3d12"}) << 0;
}

void TestCrashSentry::sequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QSet<QString>, blocked);
    QFETCH(int, failures);

    for (const QString& step : steps) {
        if (step.startsWith(QLatin1String("a:"))) {
            // Skipping empty parts turns "a:" into an empty set; otherwise the set would hold one
            // empty key.
            const QStringList keys = step.mid(2).split(QLatin1Char(','), Qt::SkipEmptyParts);
            CrashSentry::recordAttempt(game, QSet<QString>(keys.cbegin(), keys.cend()));
            // This also runs for the "a:" steps, so an attempt without switches must leave a
            // pending list too.
            QVERIFY(Defaults::shared().array(QStringLiteral("sentry.%1.pending").arg(game)));
            QVERIFY(Defaults::shared().real(QStringLiteral("sentry.%1.pendingAt").arg(game)).value_or(0) > 1.7e9);
        } else if (step == QLatin1String("s")) {
            CrashSentry::recordSuccess(game);
        } else {
            const std::optional<CrashSentry::Switch> result = CrashSentry::recordFailure(game);
            // For a plain "f" nothing is left after the cut, which equals the empty key used when
            // no switch was blocked. One comparison therefore serves both kinds of failure step.
            const QString expected = step.mid(2);
            QCOMPARE(result ? result->key : QString(), expected);
            if (result)
                QCOMPARE(result->title, CrashSentry::title(expected));
        }
        // Either outcome must clear the pending list, or a later failure without an attempt could
        // block a switch from an old start.
        if (!step.startsWith(QLatin1String("a:")))
            QVERIFY(!Defaults::shared().contains(QStringLiteral("sentry.%1.pending").arg(game)));
    }
    QCOMPARE(CrashSentry::blocked(game), blocked);
    // The leading colons reach the helper function, because the fetched variable of the same name
    // hides it here.
    QCOMPARE(::failures(), failures);
}

void TestCrashSentry::blockStoresItsFailureCount()
{
    // The spy has to exist before the first attempt. The signal belongs to a change of the block
    // list, not to a failure: its count is 0 after the first failure and 1 after the second.
    QSignalSpy changed(&CrashSentry::shared(), &CrashSentry::blocksChanged);
    CrashSentry::recordAttempt(game, set({"metal4", "spoof"}));
    QVERIFY(!CrashSentry::recordFailure(game));
    QCOMPARE(changed.count(), 0);
    CrashSentry::recordAttempt(game, set({"metal4", "spoof"}));
    const auto blocked = CrashSentry::recordFailure(game);
    QCOMPARE(blocked, (CrashSentry::Switch {"spoof", "GeForce-Kennung (DLSS/Frame Generation)"}));
    // This key keeps the count that led to the block, here 2, while the running counter has
    // already gone back to 0.
    QCOMPARE(Defaults::shared().integer(QStringLiteral("sentry.%1.failuresAt.spoof").arg(game)), 2);
    QCOMPARE(Defaults::shared().array(QStringLiteral("sentry.%1.blocked").arg(game)), (QVariantList {"spoof"}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toString(), game);
    // Another game is untouched.
    QVERIFY(CrashSentry::blocked(QStringLiteral("1091500")).isEmpty());
}

void TestCrashSentry::unblocking()
{
    // Failures one and two block spoof, three and four block metal4. Spoof is still part of the
    // later attempts but is passed over because it is already blocked.
    for (int i = 0; i < 4; ++i) {
        CrashSentry::recordAttempt(game, set({"spoof", "metal4"}));
        CrashSentry::recordFailure(game);
    }
    QCOMPARE(CrashSentry::blocked(game), set({"spoof", "metal4"}));
    // One more failure brings the count to 1, so that the reset by the next unblock can be seen.
    CrashSentry::recordAttempt(game, set({"barriers"}));
    CrashSentry::recordFailure(game);
    QCOMPARE(::failures(), 1);

    // Lifting a switch that is not blocked still writes the list and resets the count.
    CrashSentry::unblock(QStringLiteral("barriers"), game);
    QCOMPARE(::failures(), 0);
    QCOMPARE(CrashSentry::blocked(game), set({"spoof", "metal4"}));

    CrashSentry::unblock(QStringLiteral("spoof"), game);
    QCOMPARE(CrashSentry::blocked(game), set({"metal4"}));
    // The count at the time of the block stays for the diagnosis' history.
    QVERIFY(Defaults::shared().contains(QStringLiteral("sentry.%1.failuresAt.spoof").arg(game)));

    CrashSentry::unblock(QStringLiteral("metal4"), game);
    // Lifting the last block leaves an empty list under the key, whereas unblockAll further down
    // removes the key itself.
    QCOMPARE(Defaults::shared().array(QStringLiteral("sentry.%1.blocked").arg(game)), QVariantList {});

    CrashSentry::recordAttempt(game, set({"spoof"}));
    CrashSentry::recordFailure(game);
    CrashSentry::recordAttempt(game, set({"spoof"}));
    CrashSentry::recordFailure(game);
    QCOMPARE(CrashSentry::blocked(game), set({"spoof"}));
    CrashSentry::unblockAll(game);
    QVERIFY(!Defaults::shared().contains(QStringLiteral("sentry.%1.blocked").arg(game)));
    QCOMPARE(::failures(), 0);
}

void TestCrashSentry::allBlocks()
{
    QVERIFY(CrashSentry::allBlocks({}).isEmpty());

    const QString other = QStringLiteral("1091500");
    // The stored order, mvk.prefill before spoof, must come back unchanged in the result. Only
    // spoof gets a failure count, so mvk.prefill has to report 0.
    Defaults::shared().setArray(QStringLiteral("sentry.%1.blocked").arg(game), {"mvk.prefill", "spoof"});
    Defaults::shared().setInteger(QStringLiteral("sentry.%1.failuresAt.spoof").arg(game), 3);
    Defaults::shared().setArray(QStringLiteral("sentry.%1.blocked").arg(other), {});
    // This app is not in the list of games passed in, so its block must not show up.
    Defaults::shared().setArray(QStringLiteral("sentry.999.blocked"), {"metal4"});

    // The game with the empty block list comes first and must add no entry of its own.
    const QList<SteamGame> games {
        {other, QStringLiteral("Cyberpunk 2077"), {}}, {game, QStringLiteral("Satisfactory"), {}}};
    // The game's name is taken from the list passed in, since the store holds only the app ID.
    const QList<CrashBlock> expected {
        {"mvk.prefill", "Vulkan-Befehlspuffer vorfüllen", game, "Satisfactory", 0},
        {"spoof", "GeForce-Kennung (DLSS/Frame Generation)", game, "Satisfactory", 3},
    };
    QCOMPARE(CrashSentry::allBlocks(games), expected);
}

void TestCrashSentry::activeSwitches_data()
{
    QTest::addColumn<GPUIdentity>("identity");
    QTest::addColumn<TuningProfile>("profile");
    QTest::addColumn<RenderAPI>("api");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QSet<QString>>("active");

    // The identity alone switches spoof on. Direct3D 12 counts as a risk only together with the
    // experimental profile, which is why api.d3d12 is missing here and present in the next row.
    QTest::newRow("GeForce identity, proven, Direct3D 12")
        << GPUIdentity::geForceRTX << TuningProfile::proven << RenderAPI::d3d12 << QStringList {} << set({"spoof"});
    QTest::newRow("GeForce identity, experimental, Direct3D 12")
        << GPUIdentity::geForceRTX << TuningProfile::experimental << RenderAPI::d3d12 << QStringList {}
        << set({"spoof", "api.d3d12"});
    // Four variables give three switches: D3DM_ENABLE_METALFX is not tied to one. The experimental
    // profile adds nothing by itself when the API is Direct3D 11.
    QTest::newRow("experimental Direct3D 11 with every variable")
        << GPUIdentity::native << TuningProfile::experimental << RenderAPI::d3d11
        << QStringList {"D3DM_MTL4", "D3DM_IGNORE_D3D11_RENDER_BARRIERS", "MVK_CONFIG_PREFILL_METAL_COMMAND_BUFFERS",
               "D3DM_ENABLE_METALFX"}
        << set({"metal4", "barriers", "mvk.prefill"});
    QTest::newRow("nothing risky") << GPUIdentity::native << TuningProfile::proven << RenderAPI::d3d12
                                   << QStringList {"D3DM_MAX_FPS"} << QSet<QString> {};
}

void TestCrashSentry::activeSwitches()
{
    QFETCH(GPUIdentity, identity);
    QFETCH(TuningProfile, profile);
    QFETCH(RenderAPI, api);
    QFETCH(QStringList, variables);
    QFETCH(QSet<QString>, active);

    TranslationPlan plan;
    plan.identity = identity;
    plan.profile = profile;
    plan.api = api;
    // Presence counts, not the value.
    for (const QString& name : variables)
        plan.environment.insert(name, QStringLiteral("0"));
    QCOMPARE(CrashSentry::activeSwitches(plan), active);
}

void TestCrashSentry::titles()
{
    QCOMPARE(CrashSentry::title(QStringLiteral("api.d3d12")), QStringLiteral("DirectX 12"));
    // An unknown key serves as its own title, so a stored block with a key outside the table still
    // has a text to show.
    QCOMPARE(CrashSentry::title(QStringLiteral("metal5")), QStringLiteral("metal5"));
}

QUILLFERN_TEST_MAIN(TestCrashSentry)
#include "TestCrashSentry.moc"
