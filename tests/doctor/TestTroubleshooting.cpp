/*
 * Checks the built-in table of troubleshooting guides and the ways into it: by exact id, by the
 * words or the named guide of a QuillfernError, and through the address of a guide's help page.
 * The tests read the table through Troubleshooting::all() and the two guide() lookups, and the
 * expected ids, texts and step counts are written out here, so a change to the table has to be
 * repeated in this code. The server root is the one piece of shared state the tests replace, and
 * cleanup() clears it again.
 */
#include "doctor/Troubleshooting.h"

#include "engine/QuillfernError.h"
#include "remote/AppInfo.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QSet>

using Troubleshooting::Action;
using Troubleshooting::Guide;
using Kind = Troubleshooting::Action::Kind;

class TestTroubleshooting : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void tableListsTheFifteenGuidesInOrder();
    void stepsCarryTheirActions();
    // Qt Test ties the two slots together by name alone: it runs the _data slot first, then calls
    // the test once per row. Renaming one without the other leaves the test without its rows.
    void guideByIdComparesExactly_data();
    void guideByIdComparesExactly();
    void guideForAnError_data();
    void guideForAnError();
    void helpPageLiesUnderHilfeOnTheServer();
    void actionsAndGuidesCompareAsValues();
};

void TestTroubleshooting::cleanup()
{
    // Runs after each test function and each data row, even when a failed QCOMPARE has returned
    // early, so a root set by one test can't leak into the next.
    AppInfo::setServerRootForTesting(std::nullopt);
}

void TestTroubleshooting::tableListsTheFifteenGuidesInOrder()
{
    QStringList ids;
    QStringList unsolvable;
    // A set drops duplicates, so its size equals the number of steps only if no step id occurs
    // twice, within a guide or across guides.
    QSet<QUuid> stepIDs;
    int steps = 0;
    for (const Guide& guide : Troubleshooting::all()) {
        ids << guide.id;
        if (!guide.isSolvable)
            unsolvable << guide.id;
        QVERIFY2(!guide.symptom.isEmpty() && !guide.cause.isEmpty() && !guide.tags.isEmpty(), qPrintable(guide.id));
        // The id also becomes the file name of the help page, so it is held to lower-case letters
        // and hyphens.
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-z-]+$")).match(guide.id).hasMatch(), qPrintable(guide.id));
        for (const auto& step : guide.steps) {
            QVERIFY(!step.id.isNull());
            QVERIFY(!step.text.isEmpty());
            stepIDs.insert(step.id);
            ++steps;
        }
    }
    // This is the order of the table, not the order in which error words are tried:
    // engine-download stands before steam-black here, yet an error with both "Download" and
    // "Steam" leads to steam-black.
    QCOMPARE(ids,
        QStringList({"engine-download", "steam-black", "steam-login", "anticheat", "game-black", "performance",
            "gptk-import", "slow-start", "intel-mac", "disk-space", "windows-dotnet", "installer-fehler",
            "windows-treiber", "rosetta", "umgebung-kaputt"}));
    QCOMPARE(unsolvable, QStringList({"anticheat", "intel-mac", "windows-treiber"}));
    QCOMPARE(steps, 48);
    QCOMPARE(stepIDs.size(), steps);
    // Built once: a second read gives the same steps, ids included.
    QCOMPARE(Troubleshooting::all().first().steps, Troubleshooting::all().first().steps);
    QCOMPARE(Troubleshooting::guide(QStringLiteral("steam-login"))->tags, QStringList({"Steam", "Anmeldung"}));
}

void TestTroubleshooting::stepsCarryTheirActions()
{
    // Per guide: the action of each step ("-" for none), so a step moved, lost or given the wrong
    // action shows up.
    const auto actions = [](const QString& id) {
        // Gets one entry per step, so comparing the lists checks the number of steps as well as
        // their actions. The id must be in the table, because the lookup is dereferenced without a
        // test.
        QStringList result;
        for (const auto& step : Troubleshooting::guide(id)->steps) {
            // The action is optional; the placeholder keeps later entries at their position, and
            // continue keeps the switch from reading an absent action.
            if (!step.action) {
                result << QStringLiteral("-");
                continue;
            }
            // There is no default: a kind without a case adds no entry, which makes the list too
            // short and fails the comparison.
            switch (step.action->kind) {
            case Kind::openURL:
                // Only the host is kept, so a changed path on the same host still passes.
                result << QStringLiteral("openURL ") + step.action->url.host();
                break;
            case Kind::copyText:
                // The whole command is compared, since the user pastes it as it stands.
                result << QStringLiteral("copyText ") + step.action->text;
                break;
            case Kind::openLogs:
                result << QStringLiteral("openLogs");
                break;
            case Kind::openSettings:
                result << QStringLiteral("openSettings");
                break;
            case Kind::resetSteam:
                result << QStringLiteral("resetSteam");
                break;
            case Kind::repairEngine:
                result << QStringLiteral("repairEngine");
                break;
            case Kind::importGPTK:
                result << QStringLiteral("importGPTK");
                break;
            case Kind::installRosetta:
                result << QStringLiteral("installRosetta");
                break;
            case Kind::repairAll:
                result << QStringLiteral("repairAll");
                break;
            }
        }
        return result;
    };
    QCOMPARE(actions("engine-download"), QStringList({"-", "-", "-", "openLogs"}));
    QCOMPARE(actions("steam-black"), QStringList({"resetSteam", "-", "openLogs"}));
    QCOMPARE(actions("anticheat"), QStringList({"-", "-", "openURL moonlight-stream.org", "openURL www.protondb.com"}));
    QCOMPARE(actions("performance"), QStringList({"openSettings", "importGPTK", "-", "openSettings"}));
    QCOMPARE(actions("gptk-import"), QStringList({"-", "openURL developer.apple.com", "-"}));
    QCOMPARE(actions("slow-start"), QStringList({"-", "copyText pkill -f wineserver", "-"}));
    QCOMPARE(actions("intel-mac"), QStringList({"-", "-"}));
    QCOMPARE(actions("rosetta"),
        QStringList({"installRosetta", "-", "copyText softwareupdate --install-rosetta --agree-to-license"}));
    QCOMPARE(actions("umgebung-kaputt"), QStringList({"-", "repairEngine", "openLogs"}));

    const auto disk = Troubleshooting::guide(QStringLiteral("disk-space"));
    QCOMPARE(disk->symptom, QStringLiteral("Ein Download bricht ab oder ein Spiel startet nicht mehr."));
    QCOMPARE(disk->steps.first().text, QStringLiteral("Schau in „Über diesen Mac → Speicher“, wie viel frei ist."));
}

void TestTroubleshooting::guideByIdComparesExactly_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("found");

    QTest::newRow("the lower-case id finds its guide") << "rosetta" << true;
    QTest::newRow("a capital letter finds nothing") << "Rosetta" << false;
    QTest::newRow("a surrounding space finds nothing") << " rosetta" << false;
    QTest::newRow("the help page's file name is not an id") << "rosetta.html" << false;
    QTest::newRow("an empty id finds nothing") << "" << false;
    QTest::newRow("the last guide is found too") << "umgebung-kaputt" << true;
}

void TestTroubleshooting::guideByIdComparesExactly()
{
    QFETCH(QString, id);
    QFETCH(bool, found);

    const auto guide = Troubleshooting::guide(id);
    QCOMPARE(guide.has_value(), found);
    // Without a match there is nothing to dereference, so the id is compared only for rows that
    // expect a guide.
    if (found)
        QCOMPARE(guide->id, id);
}

// The rows fix the order of the lookup: a named id that exists wins, otherwise the lower-cased
// message and details are searched for keywords.
void TestTroubleshooting::guideForAnError_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details"); // "<none>" for absent
    QTest::addColumn<QString>("guideID"); // "<none>" for absent
    QTest::addColumn<QString>("expected"); // "<none>" for no guide

    const QString none = QStringLiteral("<none>");
    // The words alone would point to a Steam or download guide, so only the named id can explain
    // this result.
    QTest::newRow("a named guide wins whatever the message says") << "Steam-Download abgebrochen" << none << "anticheat"
                                                                  << "anticheat";
    QTest::newRow("a named id without guide falls back to the words")
        << "Der Download ist abgebrochen." << none << "dotnet-missing"
        << "engine-download";
    // Ids are compared exactly, so "Rosetta" does not reach the rosetta guide and the message
    // decides.
    QTest::newRow("a named id in capitals has no guide and falls back") << "Zeitüberschreitung" << none << "Rosetta"
                                                                        << "slow-start";
    QTest::newRow("Zeitüberschreitung with a capital Z is lower-cased with its umlaut")
        << "Zeitüberschreitung beim Warten auf Wine" << none << none << "slow-start";
    QTest::newRow("a DMG in capitals") << "Das DMG ließ sich nicht öffnen." << none << none << "gptk-import";
    QTest::newRow("the keyword in the details alone")
        << "Das Archiv ließ sich nicht entpacken."
        << "tar: write error: No space left on device" << none << "disk-space";
    QTest::newRow("Steam comes before download in the table")
        << "Der Download von Steam ist fehlgeschlagen." << none << none << "steam-black";
    QTest::newRow("anti-cheat words come before Steam")
        << "Steam meldet: EasyAntiCheat nicht installiert" << none << none << "anticheat";
    // The joined text reads "Meldung: no space left"; without the space it would be "nospace left"
    // and the phrase would be broken.
    QTest::newRow("message and details are joined by one space") << "Meldung: no"
                                                                 << "space left" << none << "disk-space";
    // Counterpart to the row above: the same message finds nothing alone, so the match there needs
    // the details.
    QTest::newRow("without details only a trailing space follows the message") << "Meldung: no" << none << none << none;
    QTest::newRow("an English time-out") << "Operation timeout after 30 s" << none << none << "slow-start";
    QTest::newRow("no keyword gives no guide") << "Etwas ist schiefgelaufen."
                                               << "Exit-Code 3" << none << none;
}

void TestTroubleshooting::guideForAnError()
{
    QFETCH(QString, message);
    QFETCH(QString, details);
    QFETCH(QString, guideID);
    QFETCH(QString, expected);

    // Turns the marker into a real nullopt, so an absent value is not passed on as text.
    const auto optional = [](const QString& text) {
        return text == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(text);
    };
    const QuillfernError error(message, optional(details), std::nullopt, optional(guideID));
    const auto guide = Troubleshooting::guide(error);
    // Mapping "no guide" to the marker avoids dereferencing an empty result and lets a failure
    // print both ids.
    QCOMPARE(guide ? guide->id : QStringLiteral("<none>"), expected);
}

void TestTroubleshooting::helpPageLiesUnderHilfeOnTheServer()
{
    // The root has a subdirectory and a trailing slash: "projekt/" must survive in the page
    // address, with no doubled slash before "hilfe".
    AppInfo::setServerRootForTesting(QStringLiteral("https://quillfern.example/projekt/"));
    QCOMPARE(Troubleshooting::guide(QStringLiteral("disk-space"))->helpURL(),
        QUrl(QStringLiteral("https://quillfern.example/projekt/hilfe/disk-space.html")));
    for (const Guide& guide : Troubleshooting::all()) {
        const QUrl page = guide.helpURL();
        QVERIFY2(page.isValid(), qPrintable(guide.id));
        QCOMPARE(page.toString(), QStringLiteral("https://quillfern.example/projekt/hilfe/") + guide.id + ".html");
    }
}

void TestTroubleshooting::actionsAndGuidesCompareAsValues()
{
    const QUrl moonlight(QStringLiteral("https://moonlight-stream.org/"));
    QCOMPARE(Action::openURL(moonlight), Action::openURL(moonlight));
    // Same kind, different address: equality has to look at the url too, just as the next checks
    // cover the text and the kind.
    QVERIFY(Action::openURL(moonlight) != Action::openURL(QUrl(QStringLiteral("https://www.protondb.com/"))));
    QCOMPARE(Action::copyText(QStringLiteral("a")), Action::copyText(QStringLiteral("a")));
    QVERIFY(Action::copyText(QStringLiteral("a")) != Action::copyText(QStringLiteral("b")));
    QVERIFY(Action::of(Kind::openLogs) != Action::of(Kind::openSettings));
    QCOMPARE(Action::of(Kind::repairAll), Action::of(Kind::repairAll));

    // Guides are the same guide when their ids are, whatever else they hold.
    Guide changed = *Troubleshooting::guide(QStringLiteral("performance"));
    // This works on a copy, so the table that other tests read keeps its steps.
    changed.steps.clear();
    changed.symptom = QStringLiteral("anders");
    // Because equality looks at the id alone, comparing whole guides never reveals changed
    // content; tests of content must compare the fields.
    QCOMPARE(changed, *Troubleshooting::guide(QStringLiteral("performance")));
    QVERIFY(changed != *Troubleshooting::guide(QStringLiteral("game-black")));
}

QUILLFERN_TEST_MAIN(TestTroubleshooting)
#include "TestTroubleshooting.moc"
