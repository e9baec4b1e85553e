/*
 * Checks two things: which findings Doctor::assemble() makes of an examination's raw result, and
 * how a Doctor runs examinations and repairs. The catalogue tests change a few fields of a healthy
 * result and compare full texts or short outlines. The others give a Doctor a World to examine,
 * whose problem list is read by examineWorld() and changed by repair(), so each examination
 * reflects the repairs made before it began. Remedies and the examine function hold plain pointers
 * to that World, so it is declared before the doctor and outlives it. Waiting times are scaled
 * down for every test.
 */
#include "doctor/Doctor.h"

#include "engine/QuillfernError.h"
#include "platform/Timing.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QDir>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

using Result = Probe::Result;
using D3DState = Probe::D3DMetalState;

// Makes the type known to Qt's meta-type system, through which the "result" columns keep their
// values until QFETCH reads them. The macro specialises a template, so it stands at global scope
// and outside the unnamed namespace below.
Q_DECLARE_METATYPE(Probe::Result)

namespace {

QString severityWord(Severity severity)
{
    // Has no default case, so that a compiler can warn when a severity is added without a word for
    // it.
    switch (severity) {
    case Severity::blocker:
        return QStringLiteral("blocker");
    case Severity::problem:
        return QStringLiteral("problem");
    case Severity::hint:
        return QStringLiteral("hint");
    case Severity::fine:
        return QStringLiteral("fine");
    }
    // Reached just by a value outside the enumeration, which then shows as an empty word.
    return {};
}

// Every text of a finding, one per line, in the order the page shows them.
QString render(const Finding& finding)
{
    // The evidence and explanation lines are written even when their text is empty, so a text that
    // goes missing shows up as a bare indentation in the comparison.
    QStringList lines;
    lines << finding.id + QStringLiteral(" [") + severityWord(finding.severity) + QStringLiteral("] ") + finding.title
          << QStringLiteral("  ") + finding.evidence << QStringLiteral("  ") + finding.explanation;
    // The optional parts get a line just when they are set. An expected text without "Bild",
    // "Hilfe" or "Reparatur" therefore also checks that the finding offers none.
    if (finding.illustration)
        lines << QStringLiteral("  Bild: ") + RawValue::toString(*finding.illustration);
    if (finding.guideID)
        lines << QStringLiteral("  Hilfe: ") + *finding.guideID;
    if (finding.remedy) {
        lines << QStringLiteral("  Reparatur ") + finding.remedy->id + QStringLiteral(": ") + finding.remedy->title;
        for (const QString& change : finding.remedy->changes)
            lines << QStringLiteral("    - ") + change;
    }
    return lines.join(QLatin1Char('\n'));
}

// "<id> <severity> <remedy id or ->" per finding.
QStringList outline(const QList<Finding>& findings)
{
    QStringList rows;
    for (const Finding& finding : findings)
        rows << finding.id + u' ' + severityWord(finding.severity) + u' '
                + (finding.remedy ? finding.remedy->id : QStringLiteral("-"));
    return rows;
}

// An examination that finds nothing wrong.
Result inOrder()
{
    // The values keep clear of the limits tested below: 524288 open files where 20000 suffice, 24
    // fonts where 4 do, 120 GB where 12 do. A case that changes one field can then expect the
    // findings of that field alone.
    Result result;
    result.quillfernDir = QDir::homePath() + QStringLiteral("/.local/share/Quillfern");
    result.prefixExists = true;
    result.hasRosetta = true;
    result.engineRuns = true;
    result.openFileLimit = 524288;
    result.openFileLimitMax = 524288;
    result.d3dMetal = {D3DState::Case::complete, {}};
    result.fontCount = 24;
    result.freeGB = 120;
    return result;
}

const QString kPrefix = QStringLiteral("/daten/Bottles/SteamGames");
// Ends in a slash so that a file name can be appended directly. The quarantine text shows just
// that last part of the path.
const QString kBin = QStringLiteral("/daten/WineCX/Wine Crossover 26.1.0.app/Contents/Resources/wine/bin/");

// A stand-in for the environment that the examination reads and the remedies change. Each problem
// is one finding; its remedy does to it what `effect` says: "fixes" (gone), "eases" (one step less
// severe), "stays", "fails" (throws), or "to:<raw severity>" (-1: gone).
struct World {
    // One thing that is wrong in the World. The finding built from it takes over id and severity,
    // while the effect stays hidden from the doctor and shows in the next examination.
    struct Problem {
        QString id;
        QString remedyID; // "-": none
        Severity severity;
        QString effect;
    };
    QList<Problem> problems;
    QStringList runs; // the remedy ids, in the order they ran
    int examinations = 0;
    double examinationSeconds = 0; // how long an examination takes (scaled by Timing)

    // "<finding id> <remedy id or -> <raw severity> <effect>" per problem.
    static World from(const QStringList& rows)
    {
        World world;
        for (const QString& row : rows) {
            // The fields are split at single spaces, so none of them may contain one. In "disk
            // disk-cache 3 eases" the parts are the finding, its remedy, the raw severity and the
            // effect. The number must be a valid raw severity, since the result is dereferenced
            // directly; 1 is a hint, 2 a problem and 3 a blocker.
            const QStringList parts = row.split(u' ');
            world.problems.append({parts[0], parts[1], *Severities::fromRawValue(parts[2].toInt()), parts[3]});
        }
        return world;
    }

    QList<Finding> findings();
};

// Changes the World the way the first problem with this remedy says. The id is passed by value so
// that the coroutine owns its copy; the World is reached by pointer and has to live until the task
// has ended.
QCoro::Task<> repair(World* world, QString remedyID)
{
    // Noted before anything else happens, so that a repair that throws, or one that no problem
    // matches, also appears in the list.
    world->runs << remedyID;
    for (qsizetype i = 0; i < world->problems.size(); ++i) {
        World::Problem& problem = world->problems[i];
        if (problem.remedyID != remedyID)
            continue;
        // Thrown inside a coroutine, the error is kept in the task and reaches whoever awaits it.
        // The problem stays in the list unchanged. The text is what the tests look for in the
        // doctor's message, for example "a ging schief".
        if (problem.effect == QLatin1String("fails"))
            throw QuillfernError(remedyID + QStringLiteral(" ging schief"));
        if (problem.effect == QLatin1String("fixes")) {
            world->problems.removeAt(i);
        } else if (problem.effect == QLatin1String("eases")) {
            // One step down, so a blocker (3) becomes a problem (2).
            problem.severity = *Severities::fromRawValue(Severities::rawValue(problem.severity) - 1);
        } else if (problem.effect.startsWith(QLatin1String("to:"))) {
            // The number after the three characters "to:". With "to:-1" the problem is removed,
            // with "to:2" it becomes a problem whatever it was before.
            const int raw = problem.effect.mid(3).toInt();
            if (raw < 0)
                world->problems.removeAt(i);
            else
                problem.severity = *Severities::fromRawValue(raw);
        }
        // Ends the loop after the first match. This is also needed because removeAt() shifts the
        // list, after which the reference and the index no longer fit the problem just handled.
        break;
    }
    // Nothing in this function waits, so this statement is what makes it a coroutine that returns
    // a task.
    co_return;
}

QList<Finding> World::findings()
{
    QList<Finding> list;
    for (const Problem& problem : std::as_const(problems)) {
        // Evidence, explanation and the optional parts stay empty, since the doctor tests compare
        // ids, severities and remedies.
        Finding finding {problem.id, problem.severity, QStringLiteral("Befund ") + problem.id, {}, {}, {}, {}, {}};
        if (problem.remedyID != QLatin1String("-")) {
            const QString remedyID = problem.remedyID;
            // The remedy's title equals its id, which is why the doctor's messages in these tests
            // read "Erledigt: fdlimit". The lambda keeps the address of this World, so the World
            // must not be moved or destroyed while a finding taken from it may still be repaired.
            finding.remedy
                = Remedy {remedyID, remedyID, {}, false, [this, remedyID] { return repair(this, remedyID); }};
        }
        list.append(finding);
    }
    // Most severe first, as assemble() orders its findings. The sort is stable, so equal
    // severities keep the order of the problem list, and the expected runs of applyAll() rely on
    // that.
    std::stable_sort(
        list.begin(), list.end(), [](const Finding& a, const Finding& b) { return a.severity > b.severity; });
    return list;
}

// What it finds is decided when it begins, as with the real probes; the answer comes later.
QCoro::Task<QList<Finding>> examineWorld(World* world)
{
    // Counted at the start, so an examination that is still waiting is already included.
    ++world->examinations;
    const QList<Finding> found = world->findings();
    // Without a duration there is no pause at all and the answer is ready straight away. With one,
    // the list taken above is returned after the wait, even if a repair has changed the World in
    // the meantime.
    if (world->examinationSeconds > 0) {
        auto pause = Timing::sleep(world->examinationSeconds);
        co_await pause;
    }
    co_return found;
}

} // namespace

class TestDoctor : public QObject
{
    Q_OBJECT

private slots:
    // An examination set to last 5 seconds takes 0.05 seconds in real time. That is long enough to
    // be caught while it runs and short enough for a quick test.
    void init() { Timing::setScale(0.01); }
    // The scale is global, so it is put back even when a test has failed.
    void cleanup() { Timing::setScale(1.0); }

    void catalogueTexts_data();
    void catalogueTexts();
    void catalogueChoosesAndOrders_data();
    void catalogueChoosesAndOrders();

    void worstSeverityAndActionable();
    void runWhileOneRunsReturnsAtOnce();

    void applyVerdicts_data();
    void applyVerdicts();
    void applyThatFailsKeepsTheFindings();
    void applyJudgesOnlyAnExaminationBegunAfterTheRepair();

    void applyAllOrderAndSummary_data();
    void applyAllOrderAndSummary();
    void applyAllRunsAtMost25Remedies();
    void applyAllWhileOneRunsReturnsAtOnce();

private:
    // A doctor of its own per test, examining `world` instead of the machine.
    static std::unique_ptr<Doctor> doctorOf(World* world)
    {
        // A separate instance starts without findings, without a last run and without a result,
        // which several tests check or count on.
        auto doctor = Doctor::createForTesting();
        // The games passed in are ignored, because the World alone decides what is found. That is
        // why the tests can pass an empty list throughout.
        doctor->setExamineForTesting([world](QList<SteamGame>) { return examineWorld(world); });
        return doctor;
    }
};

// Holds the complete German texts of the catalogue, one case per kind of finding, written as
// render() prints them. Passages that several cases share are defined first, and the counts that
// vary are filled in by each case.
void TestDoctor::catalogueTexts_data()
{
    QTest::addColumn<Result>("result");
    QTest::addColumn<QStringList>("expected"); // render() of each finding, in order

    const QString rosetta = QStringLiteral(
        "rosetta [blocker] Rosetta fehlt\n"
        "  Das Übersetzungsverzeichnis von Rosetta ist nicht vorhanden.\n"
        "  Windows-Spiele sind x86-Programme. Ohne Rosetta kann dieser Mac sie nicht ausführen — es gibt keinen "
        "anderen Weg.\n"
        "  Bild: translationPipeline\n"
        "  Hilfe: rosetta\n"
        "  Reparatur rosetta: Rosetta installieren\n"
        "    - macOS lädt Rosetta herunter und installiert es\n"
        "    - Dafür fragt das System nach deinem Passwort — nicht Quillfern");
    // Ends with a line feed after the remedy's title, because the line that follows contains the
    // number of files and is added by each case.
    const QString quarantineExplanation = QStringLiteral(
        "  macOS markiert alles, was aus dem Netz kommt. Für einzelne Programme ist das richtig; für die entpackte "
        "Windows-Umgebung führt es dazu, dass Spiele mit einer Meldung über eine einzelne Datei abbrechen.\n"
        "  Hilfe: engine-fehlt\n"
        "  Reparatur quarantine: Merkmal entfernen\n");
    const QString webhelperExplanation = QStringLiteral(
        "  Der Webhelper ist Steams eingebetteter Browser. Stürzt der Client ab oder wird hart beendet, kann der "
        "Helfer hängen bleiben: Er belegt Speicher, hält Dateien offen und lässt den nächsten Steam-Start langsamer "
        "und unzuverlässiger werden.\n"
        "  Reparatur webhelper-orphan: Überreste beenden\n"
        "    - Beendet die verwaisten Webhelper-Prozesse\n"
        "    - Steam selbst läuft nicht — es kann nichts Ungespeichertes verloren gehen\n"
        "    - Der nächste Steam-Start läuft wieder sauber an");
    // A function and not a constant, because the number of fonts to copy stands in the middle of
    // the passage.
    const auto fontsExplanation = [](const QString& copies) {
        return QStringLiteral(
                   "  Steams Oberfläche und viele Spielmenüs stürzen mit einem Haltepunkt ab, wenn keine Schrift "
                   "gefunden wird — die Meldung nennt dann eine Zeichenkettenlänge und nicht die Schrift.\n"
                   "  Reparatur fonts: Systemschriften hineinlegen\n"
                   "    - ")
            + copies
            + QStringLiteral(" (Arial, Times New Roman, Courier New, Tahoma …)\n"
                             "    - Vorhandene Dateien bleiben unangetastet");
    };
    // Has no line feed at its end. The case without a repair stops there, and the one with a
    // repair starts its addition with a line feed.
    const QString diskExplanation = QStringLiteral(
        "  Der Shader-Zwischenspeicher wächst pro Spiel auf mehrere Hundert Megabyte, und Wine legt beim Start "
        "temporäre Dateien an. Läuft die Platte voll, brechen Spiele mitten im Laden ab.");
    const QString d3dMetalAbsent = QStringLiteral(
        "d3dmetal-absent [hint] Schnellere Grafikübersetzung nicht eingerichtet\n"
        "  Apples D3DMetal liegt nicht im Wine-Baum.\n"
        "  Ohne D3DMetal läuft DirectX über Wines eigene Übersetzung nach OpenGL. Das funktioniert, ist aber deutlich "
        "langsamer — und DirectX 12 fällt ganz weg. Apple erlaubt nicht, es mitzuliefern; es muss einmal selbst "
        "geladen werden.\n"
        "  Bild: translationPipeline\n"
        "  Hilfe: gptk-import");

    // The base case: should a healthy result give a finding, the other cases would carry it as
    // well.
    Result r = inOrder();
    QTest::newRow("everything in order gives no finding") << r << QStringList {};

    r = inOrder();
    // Everything that depends on Rosetta is set to failing too, yet a single finding is expected.
    // The engine cannot run without it, so further findings would describe consequences and not
    // causes.
    r.hasRosetta = false;
    r.engineRuns = false;
    r.prefixExists = false;
    r.fontCount = 0;
    QTest::newRow("without Rosetta neither the engine nor the prefix is reported") << r << QStringList {rosetta};

    r = inOrder();
    // With Rosetta present the engine itself is the cause. The prefix is not mentioned, since it
    // takes a running engine to create one.
    r.engineRuns = false;
    r.prefixExists = false;
    QTest::newRow("an engine that does not start hides the missing prefix")
        << r
        << QStringList {QStringLiteral(
               "engine-broken [blocker] Die Windows-Engine startet nicht\n"
               "  `wine --version` schlägt fehl — die Engine ist unvollständig oder beschädigt.\n"
               "  Meist nach einem abgebrochenen Download oder Entpacken. Dann scheitert jede Installation und jeder "
               "Programmstart, jeweils mit einer anderen Meldung.\n"
               "  Hilfe: umgebung-kaputt\n"
               "  Reparatur engine-reinstall: Engine neu einrichten\n"
               "    - Lädt Wine neu (~600 MB) und richtet es ein\n"
               "    - Windows-Umgebung, Spiele, Spielstände und installierte Programme bleiben unangetastet\n"
               "    - Ein importiertes Game Porting Toolkit wird wieder eingesetzt")};

    r = inOrder();
    // Here the engine runs, so the prefix is reported. Its font folder is empty because the prefix
    // does not exist, and that is covered by the same finding.
    r.prefixExists = false;
    r.fontCount = 0;
    QTest::newRow("a missing prefix, whose empty font folder is no finding of its own")
        << r
        << QStringList {QStringLiteral(
               "prefix-missing [problem] Die Windows-Umgebung ist noch nicht angelegt\n"
               "  Im Prefix fehlt `system.reg`.\n"
               "  Ohne sie lässt sich kein Windows-Programm installieren. Quillfern legt sie beim ersten Bedarf an — "
               "hier geht es sofort.\n"
               "  Hilfe: umgebung-kaputt\n"
               "  Reparatur prefix-create: Jetzt anlegen\n"
               "    - Legt die Windows-Umgebung an (etwa eine Minute)\n"
               "    - Ein halb angelegter Ordner aus einem abgebrochenen Versuch wird ersetzt")};

    r = inOrder();
    // One below the 20000 that suffice, a value the second table tests from the other side. The
    // aim named in the text is the hard limit of this case, 1048576.
    r.openFileLimit = 19999;
    r.openFileLimitMax = 1048576;
    QTest::newRow("an open-file limit of 19999")
        << r
        << QStringList {QStringLiteral(
               "fdlimit [problem] Zu wenige gleichzeitige Dateizugriffe erlaubt\n"
               "  Aktuelle Grenze: 19999 — nötig sind mindestens 20 000, angestrebt 1048576.\n"
               "  Wines Synchronisierung braucht pro Sperre einen Dateizeiger. Reicht das Limit nicht, verwaltet sie "
               "mehr, als sie arbeitet: Programme starten dann sehr langsam oder gar nicht.\n"
               "  Reparatur fdlimit: Grenze jetzt anheben\n"
               "    - Hebt die Grenze für Quillfern und alle von Quillfern gestarteten Programme an\n"
               "    - Gilt nur für diese Sitzung — beim nächsten Start macht Quillfern es von selbst")};

    r = inOrder();
    // Three counts of one in a single result, to check "Datei", "Prozess" and "Schrift" together.
    // The blocker comes first, followed by the two problems in the catalogue's order.
    r.quarantinedPaths = {kBin + QStringLiteral("wineserver")};
    r.orphanedWebhelpers = 1;
    r.fontCount = 1;
    r.fontsToAdd = 1;
    QTest::newRow("counts of one are singular")
        << r
        << QStringList {QStringLiteral("quarantine [blocker] Gatekeeper hält die Windows-Umgebung zurück\n"
                                       "  1 Datei im Wine-Baum trägt das Merkmal „com.apple.quarantine“, darunter "
                                       "wineserver\n")
                   + quarantineExplanation
                   + QStringLiteral("    - Entfernt „com.apple.quarantine“ von 1 Datei unterhalb von "
                                    "~/.local/share/Quillfern\n"
                                    "    - Ändert keinen Dateiinhalt\n"
                                    "    - Betrifft ausschließlich Quillfern' eigenen Ordner"),
               QStringLiteral("webhelper-orphan [problem] Steams Oberfläche läuft ohne Steam weiter\n"
                              "  1 Webhelper-Prozess, aber kein steam.exe.\n")
                   + webhelperExplanation,
               QStringLiteral("fonts [problem] Der Windows-Schriftenordner ist fast leer\n"
                              "  1 Schriftdatei im Prefix.\n")
                   + fontsExplanation(QStringLiteral("Kopiert 1 Schrift des Systems in den Prefix"))};

    r = inOrder();
    // With two files the text names the first path, "wine". The counts 2, 3 and 7 take the plural,
    // and so does the 0 of the font files.
    r.quarantinedPaths = {kBin + QStringLiteral("wine"), kBin + QStringLiteral("wineserver")};
    r.orphanedWebhelpers = 3;
    r.fontCount = 0;
    r.fontsToAdd = 7;
    QTest::newRow("other counts are plural, also none")
        << r
        << QStringList {QStringLiteral("quarantine [blocker] Gatekeeper hält die Windows-Umgebung zurück\n"
                                       "  2 Dateien im Wine-Baum trägt das Merkmal „com.apple.quarantine“, darunter "
                                       "wine\n")
                   + quarantineExplanation
                   + QStringLiteral("    - Entfernt „com.apple.quarantine“ von 2 Dateien unterhalb von "
                                    "~/.local/share/Quillfern\n"
                                    "    - Ändert keinen Dateiinhalt\n"
                                    "    - Betrifft ausschließlich Quillfern' eigenen Ordner"),
               QStringLiteral("webhelper-orphan [problem] Steams Oberfläche läuft ohne Steam weiter\n"
                              "  3 Webhelper-Prozesse, aber kein steam.exe.\n")
                   + webhelperExplanation,
               QStringLiteral("fonts [problem] Der Windows-Schriftenordner ist fast leer\n"
                              "  0 Schriftdateien im Prefix.\n")
                   + fontsExplanation(QStringLiteral("Kopiert 7 Schriften des Systems in den Prefix"))};

    r = inOrder();
    // The expected text has no "Reparatur" line: it points to the help page, because the user has
    // to fetch the toolkit personally.
    r.d3dMetal = {D3DState::Case::absent, {}};
    QTest::newRow("D3DMetal absent only links its help page") << r << QStringList {d3dMetalAbsent};

    r = inOrder();
    // The missing or unfit parts are given as finished texts and joined with commas in the
    // evidence.
    r.d3dMetal = {D3DState::Case::incomplete,
        {QStringLiteral("D3DMetal.framework"), QStringLiteral("d3d12.so (zeigt auf /usr/lib/wine/d3d12.so)")}};
    QTest::newRow("D3DMetal incomplete")
        << r
        << QStringList {QStringLiteral(
               "d3dmetal-incomplete [blocker] Grafikübersetzung ist unvollständig eingebaut\n"
               "  Fehlt oder passt nicht: D3DMetal.framework, d3d12.so (zeigt auf /usr/lib/wine/d3d12.so)\n"
               "  D3DMetal besteht aus der Engine, sechs Windows-Bibliotheken und Verweisen aus dem Unix-Teil von Wine "
               "auf die Engine. Fehlt ein Teil, startet das Spiel — und bleibt schwarz oder bricht beim Erzeugen des "
               "Grafikgeräts ab.\n"
               "  Bild: translationPipeline\n"
               "  Hilfe: gptk-import\n"
               "  Reparatur d3dmetal-transplant: Einbau wiederholen\n"
               "    - Kopiert Engine und Bibliotheken erneut in den Wine-Baum\n"
               "    - Legt die Verweise aus dem Unix-Teil neu an\n"
               "    - Vorhandene Wine-Originale bleiben als „.winecx-orig“ liegen")};

    r = inOrder();
    // Sizes are divided by 1024 and cut off, not rounded: 1023 bytes give 0 KB, and 9217000 bytes,
    // about 9000.98, give 9000 KB.
    r.nvngxStub = Probe::NvngxStub {1023, 9217000};
    QTest::newRow("a bridge of 1023 bytes is 0 KB")
        << r
        << QStringList {QStringLiteral(
               "nvngx-stub [problem] Upscaling-Brücke ist ein Platzhalter\n"
               "  „nvngx.dll“ im Prefix ist 0 KB groß, im Wine-Baum 9000 KB.\n"
               "  Diese Bibliothek ist die Brücke von DLSS zu MetalFX. Liegt dort ein Platzhalter, lädt das Spiel ihn, "
               "bekommt keine Antwort und schaltet sein Upscaling wieder ab — ohne Fehlermeldung. Man merkt es nur "
               "daran, dass die Option im Menü nichts tut.\n"
               "  Bild: metalFXBridge\n"
               "  Reparatur nvngx-stub: Brücke ersetzen\n"
               "    - Ersetzt „nvngx.dll“ und „nvapi64.dll“ im Windows-Systemordner des Prefix\n"
               "    - Die vorhandenen Dateien werden vorher gesichert")};

    r = inOrder();
    // Both conditions are reported side by side. The doubled client is a problem and the leftover
    // server a hint, which fixes their order.
    r.steamProcessCount = 2;
    r.orphanedWineserver = true;
    QTest::newRow("two Steam clients and a leftover Wine server")
        << r
        << QStringList {
               QStringLiteral(
                   "steam-double [problem] Steam läuft doppelt\n"
                   "  2 Prozesse „steam.exe“ gleichzeitig.\n"
                   "  Zwei Clients teilen sich einen Wine-Server und blockieren sich gegenseitig beim Zugriff "
                   "auf dieselben Sperren. Typische Folge: Der Start eines Spiels bleibt bei „Verbindung zu den "
                   "Servern“ stehen.\n"
                   "  Hilfe: steam-haengt\n"
                   "  Reparatur steam-double: Sauber beenden\n"
                   "    - Sendet Steam die reguläre Beendigung (steam.exe -shutdown)\n"
                   "    - Wartet auf das Ende — kein Abschießen, damit keine halb geschriebenen Dateien "
                   "zurückbleiben"),
               QStringLiteral("wineserver-orphan [hint] Ein Wine-Server läuft ohne Programm\n"
                              "  „wineserver“ läuft, aber weder Steam noch ein Spiel.\n"
                              "  Ein übrig gebliebener Server hält Sperren und Speicher fest. Der nächste Start "
                              "übernimmt seinen Zustand — und wenn der Zustand von einem Abbruch stammt, endet der "
                              "nächste Start sofort wieder.\n"
                              "  Reparatur wineserver-orphan: Server beenden\n"
                              "    - Beendet den Wine-Server regulär (wineserver -k)\n"
                              "    - Keine Spieldaten betroffen — der Server hält keine Spielstände")};

    r = inOrder();
    // Both flags are needed. The lock without a pending update gives no finding, as the first case
    // of the next table shows.
    r.webhelperLocked = true;
    r.steamUpdatePending = true;
    QTest::newRow("a locked web helper during an update")
        << r
        << QStringList {QStringLiteral(
               "webhelper-lock [blocker] Ein Steam-Update wird von Quillfern blockiert\n"
               "  „steamwebhelper.exe“ ist schreibgeschützt (uchg) und Steam versucht gerade zu aktualisieren.\n"
               "  Ältere Builds von Quillfern legten eine kleine Hülle vor diese Datei und sperrten sie gegen "
               "Überschreiben. Die Sperre blockiert Client-Updates. Die neue Fassung braucht sie nicht mehr.\n"
               "  Hilfe: steam-haengt\n"
               "  Reparatur webhelper-lock: Update durchlassen\n"
               "    - Nimmt den Schreibschutz von „steamwebhelper.exe“\n"
               "    - Legt den aktuellen Starter ohne Sperre davor\n"
               "    - Weitere Steam-Updates bleiben möglich")};

    r = inOrder();
    // 11 GB is just under the 12 that suffice. Exactly 200 MB of stale caches is not yet enough
    // for the clean-up to be offered, which needs more than 200.
    r.freeGB = 11;
    r.staleCacheMB = 200;
    QTest::newRow("11 GB free with 200 MB of stale caches: a problem without repair")
        << r << QStringList {QStringLiteral("disk [problem] Wenig freier Speicher\n  11 GB frei.\n") + diskExplanation};

    r = inOrder();
    // At 4 GB the same finding becomes a blocker. The 250.5 MB of stale caches are above the limit
    // of 200, so the repair appears, and they are shown as 250.
    r.freeGB = 4;
    r.staleCacheMB = 250.5;
    QTest::newRow("4 GB free with more than 200 MB of stale caches: a blocker with its clean-up")
        << r
        << QStringList {QStringLiteral("disk [blocker] Wenig freier Speicher\n  4 GB frei.\n") + diskExplanation
               + QStringLiteral("\n  Reparatur disk-cache: Alte Shader-Zwischenspeicher entfernen\n"
                                "    - Gibt etwa 250 MB frei\n"
                                "    - Betrifft nur Zwischenspeicher von Spielen, die nicht mehr installiert sind\n"
                                "    - Keine Spieldaten, keine Spielstände")};

    r = inOrder();
    // The 41.6 MB appear as 42 in the evidence and again in the repair's description, so the
    // figure is rounded and not cut off. The finding's id contains the name of the game, which
    // keeps several games apart.
    r.orphanedCaches = {{QStringLiteral("Satisfactory"), QStringLiteral("FactoryGame-Win64-Shipping.exe"),
        QStringLiteral("/cache/d3dm/FactoryGame-Win64-Shipping.exe"), QStringLiteral("FactoryGameSteam.exe"), 41.6}};
    QTest::newRow("a shader cache under an old name")
        << r
        << QStringList {QStringLiteral(
               "cache-orphan-Satisfactory [hint] Satisfactory: Shader-Zwischenspeicher liegt unter altem Namen\n"
               "  42 MB unter „FactoryGame-Win64-Shipping.exe“, statt „FactoryGameSteam.exe“.\n"
               "  Apples Grafikschicht legt übersetzte Pipelines unter dem Namen der Startdatei ab. Nach einem Update, "
               "das die Datei umbenennt, ist die Arbeit unerreichbar — und die erste Spielstunde ruckelt wieder, "
               "obwohl "
               "alles schon übersetzt war.\n"
               "  Bild: shaderWarmup\n"
               "  Reparatur cache-orphan-Satisfactory: Zwischenspeicher übernehmen\n"
               "    - Verschiebt 42 MB auf den neuen Namen\n"
               "    - Verschieben, nicht kopieren — es wird kein Platz doppelt belegt\n"
               "    - Rücknehmbar über das Reparatur-Protokoll")};

    r = inOrder();
    // Two entries for the same game that differ in upper and lower case alone. One finding
    // results, whose evidence and repair quote the first spelling, while the explanation uses the
    // lower-case form.
    r.badArguments = {{QStringLiteral("526870"), QStringLiteral("Satisfactory"), QStringLiteral("-NoTextureStreaming")},
        {QStringLiteral("526870"), QStringLiteral("Satisfactory"), QStringLiteral("-notexturestreaming")}};
    QTest::newRow("a harmful argument stored twice is one finding with the first spelling")
        << r
        << QStringList {QStringLiteral(
               "args-526870 [problem] Satisfactory: schädliches Startargument\n"
               "  Eingetragen: -NoTextureStreaming\n"
               "  „-notexturestreaming“ schaltet das schrittweise Nachladen von Texturen ab. Unreal lädt dann **alle** "
               "Texturen in voller Auflösung in den Speicher — in diesem Projekt gemessen: der Texturspeicher wuchs "
               "auf "
               "die Größe des gesamten Arbeitsspeichers, das Spiel lief mit einem Bild pro Sekunde. Es ist das einzige "
               "Argument, das garantiert schadet.\n"
               "  Reparatur args-526870: Argument entfernen\n"
               "    - Entfernt „-NoTextureStreaming“ aus den Startargumenten von Satisfactory\n"
               "    - Andere eigene Argumente bleiben erhalten")};

    r = inOrder();
    // The number at the end is the count of failed starts that the evidence quotes. The switch is
    // blocked in one game, so its id alone names the finding; the next table has the case with two
    // games.
    r.crashBlocks = {{QStringLiteral("metal4"), QStringLiteral("Metal-4-Backend"), QStringLiteral("10"),
        QStringLiteral("Spiel"), 2}};
    QTest::newRow("a switch the crash guard blocked")
        << r
        << QStringList {QStringLiteral(
               "crashblock-metal4 [hint] Eine experimentelle Beschleunigung wurde abgeschaltet\n"
               "  Metal-4-Backend — nach 2 Fehlstarts in Spiel automatisch gesperrt.\n"
               "  Quillfern hat gemerkt, dass das Spiel mit dieser Einstellung nicht startet, und sie für dieses Spiel "
               "abgeschaltet. Alle anderen Spiele sind nicht betroffen.\n"
               "  Reparatur crashblock-metal4: Sperre aufheben und erneut versuchen\n"
               "    - Gibt „Metal-4-Backend“ für Spiel wieder frei\n"
               "    - Startet das Spiel **nicht** — das machst du selbst\n"
               "    - Stürzt es wieder ab, sperrt Quillfern erneut")};

    r = inOrder();
    // Severity, title, explanation, picture and help page all come from the signature. The
    // catalogue adds "log-" in front of the id and puts the log's name and the matching line into
    // the evidence. No repair is offered.
    r.logSignatures = {{QStringLiteral("overlay"), Severity::problem,
        QStringLiteral("Steams In-Game-Overlay hängt sich in die Grafik ein"),
        QStringLiteral("Erklärung des Overlays."), QStringLiteral("game-10"),
        QStringLiteral("Loaded GameOverlayRenderer64.dll"), Illustration::blackScreen,
        QStringLiteral("spiel-schwarz")}};
    QTest::newRow("a known line in a log")
        << r
        << QStringList {QStringLiteral("log-overlay [problem] Steams In-Game-Overlay hängt sich in die Grafik ein\n"
                                       "  Im Protokoll „game-10“: Loaded GameOverlayRenderer64.dll\n"
                                       "  Erklärung des Overlays.\n"
                                       "  Bild: blackScreen\n"
                                       "  Hilfe: spiel-schwarz")};
}

void TestDoctor::catalogueTexts()
{
    QFETCH(Result, result);
    QFETCH(QStringList, expected);

    // Works on the prepared result alone; the second argument stays empty in both catalogue tests.
    const QList<Finding> findings = Doctor::assemble(result, {}, kPrefix);
    QStringList rendered;
    for (const Finding& finding : findings) {
        rendered << render(finding);
        if (finding.remedy) {
            // Holds for the remedies of all cases in the table. The run function is tested for
            // being set but not called, since these remedies belong to the real catalogue and
            // would act on the machine.
            QVERIFY(!finding.remedy->touchesGameFiles);
            QVERIFY(finding.remedy->run);
        }
    }
    // Texts are compared before the counts, as far as both lists reach. A changed finding then
    // fails with its two texts side by side; comparing the counts first would just say that the
    // numbers differ.
    for (qsizetype i = 0; i < std::min(rendered.size(), expected.size()); ++i)
        QCOMPARE(rendered[i], expected[i]);
    QCOMPARE(rendered.size(), expected.size());
}

// Covers limits, choices and order, for which the short outline is enough. The wording has been
// compared in the table above.
void TestDoctor::catalogueChoosesAndOrders_data()
{
    QTest::addColumn<Result>("result");
    QTest::addColumn<QStringList>("expected"); // outline()

    Result r = inOrder();
    // Each value sits exactly on the side that gives no finding: 20000 open files, 4 fonts, one
    // Steam client, 12 GB free. Stale caches of 5000 MB do not count while there is enough space.
    r.openFileLimit = 20000;
    r.fontCount = 4;
    r.steamProcessCount = 1;
    r.freeGB = 12;
    r.staleCacheMB = 5000;
    r.webhelperLocked = true;
    QTest::newRow("just enough of everything, a lock without an update") << r << QStringList {};

    r = inOrder();
    // An unknown amount of free space is not the same as none, so it must not lead to a finding
    // about a full disk.
    r.freeGB.reset();
    QTest::newRow("no free-space figure") << r << QStringList {};

    r = inOrder();
    // One font fewer than the 4 that suffice. The 200.01 MB lie just above the limit, so unlike
    // the 200 MB case of the first table this one offers the clean-up.
    r.fontCount = 3;
    r.fontsToAdd = 2;
    r.freeGB = 11;
    r.staleCacheMB = 200.01;
    QTest::newRow("three fonts, 11 GB and a little over 200 MB of stale caches")
        << r << QStringList {QStringLiteral("fonts problem fonts"), QStringLiteral("disk problem disk-cache")};

    r = inOrder();
    r.fontCount = 2;
    // The finding remains, but a repair that has nothing to copy is not offered.
    r.fontsToAdd = 0;
    QTest::newRow("few fonts and nothing the copy could add: no repair offered")
        << r << QStringList {QStringLiteral("fonts problem -")};

    r = inOrder();
    r.hasRosetta = false;
    // Compared with the first table, where both Rosetta and the engine fail, this shows that the
    // engine's state decides whether the prefix is reported. The empty font folder stays
    // unmentioned as before.
    r.engineRuns = true; // as reported: a prefix can only be made with a running engine
    r.prefixExists = false;
    r.fontCount = 0;
    QTest::newRow("a running engine reports a missing prefix whatever Rosetta's state")
        << r
        << QStringList {
               QStringLiteral("rosetta blocker rosetta"), QStringLiteral("prefix-missing problem prefix-create")};

    r = inOrder();
    // "spoof" is blocked in games 10 and 20, so both of its findings get the game's id at the end,
    // the first one included. Without it they would share one id. "metal4" is blocked once and
    // keeps the short form.
    r.crashBlocks
        = {{QStringLiteral("spoof"), QStringLiteral("GPU-Tarnung"), QStringLiteral("10"), QStringLiteral("A"), 2},
            {QStringLiteral("metal4"), QStringLiteral("Metal 4"), QStringLiteral("10"), QStringLiteral("A"), 3},
            {QStringLiteral("spoof"), QStringLiteral("GPU-Tarnung"), QStringLiteral("20"), QStringLiteral("B"), 2}};
    QTest::newRow("a switch blocked in two games gives each game a finding of its own")
        << r
        << QStringList {QStringLiteral("crashblock-spoof-10 hint crashblock-spoof-10"),
               QStringLiteral("crashblock-metal4 hint crashblock-metal4"),
               QStringLiteral("crashblock-spoof-20 hint crashblock-spoof-20")};

    // Brings twelve findings of all three reported severities together in one result. The engine
    // does not run either, but Rosetta's absence covers that.
    r = inOrder();
    r.hasRosetta = false;
    r.engineRuns = false;
    r.openFileLimit = 256;
    r.d3dMetal = {D3DState::Case::absent, {}};
    r.nvngxStub = Probe::NvngxStub {0, 9000};
    r.steamProcessCount = 2;
    r.orphanedWineserver = true;
    r.orphanedCaches = {
        {QStringLiteral("A"), QStringLiteral("a-old.exe"), QStringLiteral("/c/a-old.exe"), QStringLiteral("a.exe"), 30},
        {QStringLiteral("B"), QStringLiteral("b-old.exe"), QStringLiteral("/c/b-old.exe"), QStringLiteral("b.exe"),
            30}};
    r.badArguments = {{QStringLiteral("10"), QStringLiteral("A"), QStringLiteral("-notexturestreaming")}};
    r.crashBlocks
        = {{QStringLiteral("spoof"), QStringLiteral("GPU-Tarnung"), QStringLiteral("10"), QStringLiteral("A"), 2}};
    // The blocker is listed second on purpose. It has to move up behind the finding about Rosetta,
    // while "stalled" stays behind the other problems.
    r.logSignatures = {{QStringLiteral("stalled"), Severity::problem, QStringLiteral("t"), QStringLiteral("e"),
                           QStringLiteral("steam"), QStringLiteral("l"), std::nullopt, std::nullopt},
        {QStringLiteral("metalview"), Severity::blocker, QStringLiteral("t"), QStringLiteral("e"),
            QStringLiteral("game-10"), QStringLiteral("l"), std::nullopt, std::nullopt}};
    QTest::newRow("most severe first, the catalogue's order within a severity")
        << r
        << QStringList {QStringLiteral("rosetta blocker rosetta"), QStringLiteral("log-metalview blocker -"),
               QStringLiteral("fdlimit problem fdlimit"), QStringLiteral("nvngx-stub problem nvngx-stub"),
               QStringLiteral("steam-double problem steam-double"), QStringLiteral("args-10 problem args-10"),
               QStringLiteral("log-stalled problem -"), QStringLiteral("d3dmetal-absent hint -"),
               QStringLiteral("wineserver-orphan hint wineserver-orphan"),
               QStringLiteral("cache-orphan-A hint cache-orphan-A"),
               QStringLiteral("cache-orphan-B hint cache-orphan-B"),
               QStringLiteral("crashblock-spoof hint crashblock-spoof")};
}

void TestDoctor::catalogueChoosesAndOrders()
{
    QFETCH(Result, result);
    QFETCH(QStringList, expected);
    QCOMPARE(outline(Doctor::assemble(result, {}, kPrefix)), expected);
}

void TestDoctor::worstSeverityAndActionable()
{
    // A hint without a remedy, a problem and a hint with one, given out of order of severity.
    World world
        = World::from({QStringLiteral("a - 1 stays"), QStringLiteral("b b 2 stays"), QStringLiteral("c c 1 stays")});
    auto doctor = doctorOf(&world);
    // Before the first examination there are no findings, and the worst severity is then "fine".
    QCOMPARE(doctor->worstSeverity(), Severity::fine);
    QVERIFY(doctor->actionable().isEmpty());
    QVERIFY(!doctor->lastRun());

    QSignalSpy findingsChanged(doctor.get(), &Doctor::findingsChanged);
    TestSupport::await(doctor->run({}));
    // The signal is expected once per examination, not once per finding.
    QCOMPARE(findingsChanged.size(), 1);
    QVERIFY(doctor->lastRun());
    QVERIFY(!doctor->isRunning());
    QCOMPARE(doctor->worstSeverity(), Severity::problem);
    // "a" is left out because it has no remedy. The others keep the order of the findings, the
    // more severe one first.
    QCOMPARE(outline(doctor->actionable()), (QStringList {QStringLiteral("b problem b"), QStringLiteral("c hint c")}));
}

void TestDoctor::runWhileOneRunsReturnsAtOnce()
{
    World world = World::from({QStringLiteral("a a 2 fixes")});
    // Keeps the first examination waiting while the second call is made. No event loop runs
    // between the two calls, so the first cannot end early.
    world.examinationSeconds = 5;
    auto doctor = doctorOf(&world);
    // What the page reads each time it is told the examination started or ended.
    QList<bool> announced;
    // Reads the flag inside the handler. The expected values hold just when the doctor changes the
    // flag before it emits the signal.
    connect(doctor.get(), &Doctor::isRunningChanged, this, [&] { announced.append(doctor->isRunning()); });

    // The task begins to run when it is called and returns at its first wait, so the flag is
    // already set two lines below.
    QCoro::Task<> first = doctor->run({});
    QVERIFY(!first.isReady());
    QVERIFY(doctor->isRunning());
    QCoro::Task<> second = doctor->run({});
    QVERIFY(second.isReady()); // did not wait
    QVERIFY(doctor->isRunning());
    // The time of the last run and the findings are set when an examination ends, not when it
    // starts.
    QVERIFY(!doctor->lastRun());
    QVERIFY(doctor->findings().isEmpty());

    TestSupport::await(std::move(first));
    // The second call did not examine anything, nor did it queue an examination for later.
    QCOMPARE(world.examinations, 1);
    QCOMPARE(doctor->findings().size(), 1);
    QVERIFY(!doctor->isRunning());
    QVERIFY(doctor->lastRun());
    // One start and one end. The rejected call must not announce anything, or the page would see
    // the examination flicker.
    QCOMPARE(announced, (QList<bool> {true, false}));
}

// Pairs of severities before and after a repair, with the message expected for each. The title in
// the messages is that of the remedy built in the test.
void TestDoctor::applyVerdicts_data()
{
    QTest::addColumn<int>("before"); // raw severity of the remedy's finding before; -1: none carries it
    QTest::addColumn<int>("after"); // and after the repair
    QTest::addColumn<QString>("verdict");

    const QString gone = QStringLiteral("„Sauber beenden“ hat gewirkt — die Prüfung ist jetzt sauber.");
    const QString better = QStringLiteral("„Sauber beenden“ hat es verbessert, aber nicht ganz behoben.");
    const QString same = QStringLiteral(
        "„Sauber beenden“ hat nichts verändert. Die Änderungen stehen im Protokoll und lassen sich zurücknehmen.");
    QTest::newRow("the finding is gone") << 3 << -1 << gone;
    QTest::newRow("a blocker became a problem") << 3 << 2 << better;
    QTest::newRow("a problem stayed a problem") << 2 << 2 << same;
    // A finding that got worse receives the same message as one that stayed the same, since the
    // message tells just gone, better and not better apart.
    QTest::newRow("a hint became a blocker") << 1 << 3 << same;
    // In these three cases nothing carried the remedy beforehand. The expected messages are those
    // of a finding that had been a blocker: gone if none is there now, better for a problem, since
    // 2 is less than 3, and unchanged for a blocker.
    QTest::newRow("carried by no finding before or after") << -1 << -1 << gone;
    QTest::newRow("carried by no finding before, by a problem after") << -1 << 2 << better;
    QTest::newRow("carried by no finding before, by a blocker after") << -1 << 3 << same;
}

void TestDoctor::applyVerdicts()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(QString, verdict);

    // This finding stays throughout. The message may still say that the check is clean, because it
    // speaks of the repaired finding and not of the whole examination.
    World world = World::from({QStringLiteral("other other 2 stays")});
    // Has a fixed severity to begin with and an effect made of the "after" column: "to:-1" removes
    // it, "to:3" makes it a blocker.
    const World::Problem steam {QStringLiteral("steam-double"), QStringLiteral("steam-double"), Severity::problem,
        QStringLiteral("to:") + QString::number(after)};
    if (before >= 0) {
        world.problems.append(steam);
        // Replaces the severity in the World's copy. The template itself is left as it is, since
        // the remedy below may have to add it.
        world.problems.last().severity = *Severities::fromRawValue(before);
    }
    auto doctor = doctorOf(&world);
    TestSupport::await(doctor->run({}));

    World* w = &world;
    const bool carried = before >= 0;
    // Built by hand because in three of the cases no finding carries a remedy that could be taken.
    // Its title differs from its id, which shows that the messages use the title.
    Remedy remedy {QStringLiteral("steam-double"), QStringLiteral("Sauber beenden"), {}, false,
        [w, steam, carried]() -> QCoro::Task<> {
            if (!carried) // appears only now
                w->problems.append(steam);
            // In the cases without a finding before, the problem was added a moment ago. The
            // effect is then applied to it, so with "to:-1" it is gone again before the next
            // examination.
            return repair(w, QStringLiteral("steam-double"));
        }};
    QSignalSpy remedyChanged(doctor.get(), &Doctor::runningRemedyChanged);
    TestSupport::await(doctor->apply(remedy, {}));

    QCOMPARE(doctor->lastFixResult(), std::optional<QString>(verdict));
    QVERIFY(!doctor->lastFixFailed());
    // The one started by the test and the one that apply() makes after the repair to judge it.
    QCOMPARE(world.examinations, 2);
    QCOMPARE(remedyChanged.size(), 2); // set, then cleared
    QVERIFY(!doctor->runningRemedy());
}

void TestDoctor::applyThatFailsKeepsTheFindings()
{
    World world = World::from({QStringLiteral("steam-double steam-double 2 fails")});
    auto doctor = doctorOf(&world);
    TestSupport::await(doctor->run({}));
    // Copied from the finding, because the doctor's list may be replaced during the repair. The
    // lambda in the copy still refers to the same World.
    const Remedy remedy = *doctor->findings().first().remedy;
    // An examination now would find this one as well.
    world.problems.append(
        {QStringLiteral("fonts"), QStringLiteral("fonts"), Severity::problem, QStringLiteral("stays")});

    TestSupport::await(doctor->apply(remedy, {}));
    // Made of the remedy's title and the text of the error that was thrown.
    QCOMPARE(doctor->lastFixResult(),
        std::optional<QString>(QStringLiteral("„steam-double“ ist fehlgeschlagen: steam-double ging schief")));
    QVERIFY(doctor->lastFixFailed());
    // A failed repair is not followed by an examination. The problem added above is the proof: it
    // would otherwise appear among the findings.
    QCOMPARE(world.examinations, 1);
    QCOMPARE(outline(doctor->findings()), QStringList {QStringLiteral("steam-double problem steam-double")});
    QVERIFY(!doctor->runningRemedy());

    // Clearing the message has to take the failure mark with it, or the next message would start
    // out as a failure.
    doctor->clearLastFixResult();
    QVERIFY(!doctor->lastFixResult());
    QVERIFY(!doctor->lastFixFailed());
}

void TestDoctor::applyJudgesOnlyAnExaminationBegunAfterTheRepair()
{
    World world = World::from({QStringLiteral("fonts fonts 2 fixes")});
    auto doctor = doctorOf(&world);
    TestSupport::await(doctor->run({}));
    const Remedy remedy = *doctor->findings().first().remedy;

    // The page's check button started an examination just before the repair: it still sees the
    // problem when it ends, after the repair has removed it.
    world.examinationSeconds = 5;
    // Takes its snapshot now, with the problem still in it. The pause was switched on after the
    // first examination, so that one had no delay.
    QCoro::Task<> check = doctor->run({});
    QVERIFY(doctor->isRunning());
    TestSupport::await(doctor->apply(remedy, {}));

    QCOMPARE(world.runs, QStringList {QStringLiteral("fonts")});
    // The check that was already running does not count as the examination after the repair. If it
    // did, its old snapshot would make a successful repair look like one without effect.
    QCOMPARE(world.examinations, 3); // the first, the check, and one after the repair
    QCOMPARE(doctor->lastFixResult(),
        std::optional<QString>(QStringLiteral("„fonts“ hat gewirkt — die Prüfung ist jetzt sauber.")));
    QVERIFY(doctor->findings().isEmpty());
    // Waits for the check to end and looks at the findings once more, because its outdated answer
    // must not bring the repaired problem back.
    TestSupport::await(std::move(check));
    QVERIFY(doctor->findings().isEmpty());
}

void TestDoctor::applyAllOrderAndSummary_data()
{
    QTest::addColumn<QStringList>("world"); // World::from rows
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<QString>("summary");

    QTest::newRow("no findings") << QStringList {} << QStringList {} << QStringLiteral("Es gab nichts zu reparieren.");
    QTest::newRow("findings without a remedy")
        << QStringList {QStringLiteral("d3dmetal-absent - 1 stays"), QStringLiteral("log-metalview - 3 stays")}
        << QStringList {} << QStringLiteral("Es gab nichts zu reparieren.");
    // Four repairs come first in a fixed order, because others depend on them; prefix-create is
    // among them although its finding is just a problem. The rest follow by severity: disk-cache
    // and webhelper-lock as blockers in the World's order, then fdlimit, then the hint.
    QTest::newRow("Rosetta, engine, quarantine and prefix first, then by severity")
        << QStringList {QStringLiteral("disk disk-cache 3 fixes"), QStringLiteral("fdlimit fdlimit 2 fixes"),
               QStringLiteral("prefix-missing prefix-create 2 fixes"), QStringLiteral("quarantine quarantine 3 fixes"),
               QStringLiteral("cache-orphan-A cache-orphan-A 1 fixes"),
               QStringLiteral("engine-broken engine-reinstall 3 fixes"), QStringLiteral("rosetta rosetta 3 fixes"),
               QStringLiteral("webhelper-lock webhelper-lock 3 fixes")}
        << QStringList {QStringLiteral("rosetta"), QStringLiteral("engine-reinstall"), QStringLiteral("quarantine"),
               QStringLiteral("prefix-create"), QStringLiteral("disk-cache"), QStringLiteral("webhelper-lock"),
               QStringLiteral("fdlimit"), QStringLiteral("cache-orphan-A")}
        << QStringLiteral("Erledigt: rosetta, engine-reinstall, quarantine, prefix-create, disk-cache, webhelper-lock, "
                          "fdlimit, cache-orphan-A.");
    // The finding is still there with its remedy after the repair. It must not be chosen again, or
    // the loop would keep repeating it, and it is counted among those that remain.
    QTest::newRow("a repair that changes nothing runs once; its finding remains")
        << QStringList {QStringLiteral("fdlimit fdlimit 2 stays"), QStringLiteral("fonts fonts 2 fixes")}
        << QStringList {QStringLiteral("fdlimit"), QStringLiteral("fonts")}
        << QStringLiteral("Erledigt: fdlimit, fonts. 1 Befund ohne automatische Reparatur bleibt — siehe unten.");
    // The blocker has become a problem, which still counts as remaining, but its repair is not
    // tried a second time.
    QTest::newRow("a repair that only eases its finding runs once")
        << QStringList {QStringLiteral("disk disk-cache 3 eases")} << QStringList {QStringLiteral("disk-cache")}
        << QStringLiteral("Erledigt: disk-cache. 1 Befund ohne automatische Reparatur bleibt — siehe unten.");
    // "nvngx" and "y" make the 2 that the summary mentions. The hint "h" remains as well and is
    // left out.
    QTest::newRow("blockers and problems left are counted, hints not")
        << QStringList {QStringLiteral("x x 2 fixes"), QStringLiteral("nvngx - 3 stays"), QStringLiteral("y - 2 stays"),
               QStringLiteral("h - 1 stays")}
        << QStringList {QStringLiteral("x")}
        << QStringLiteral("Erledigt: x. 2 Befunde ohne automatische Reparatur bleiben — siehe unten.");
    // The first failure does not stop the second repair. Title and error of each are listed,
    // separated by a semicolon.
    QTest::newRow("only failures") << QStringList {QStringLiteral("a a 3 fails"), QStringLiteral("b b 2 fails")}
                                   << QStringList {QStringLiteral("a"), QStringLiteral("b")}
                                   << QStringLiteral("Nicht gelungen: „a“: a ging schief; „b“: b ging schief");
    // The problem "c" remains, but the summary does not mention it once something has failed.
    QTest::newRow("done and failed: no count of what remains")
        << QStringList {QStringLiteral("a a 3 fixes"), QStringLiteral("b b 2 fails"), QStringLiteral("c - 2 stays")}
        << QStringList {QStringLiteral("a"), QStringLiteral("b")}
        << QStringLiteral("Erledigt: a. Nicht gelungen: „b“: b ging schief");
}

void TestDoctor::applyAllOrderAndSummary()
{
    QFETCH(QStringList, world);
    QFETCH(QStringList, runs);
    QFETCH(QString, summary);

    // Called state because the data column is already named world.
    World state = World::from(world);
    auto doctor = doctorOf(&state);
    QSignalSpy fixingAll(doctor.get(), &Doctor::isFixingAllChanged);
    TestSupport::await(doctor->applyAll({}));

    QCOMPARE(state.runs, runs);
    QCOMPARE(doctor->lastFixResult(), std::optional<QString>(summary));
    // Any repair that threw makes the whole outcome a failure, also beside repairs that worked.
    QCOMPARE(doctor->lastFixFailed(), summary.contains(QStringLiteral("Nicht gelungen")));
    // Repairs that throw are included, since the two failing ones of a case also expect three
    // examinations. In this respect applyAll() differs from apply(), which does not examine again
    // after a failure.
    QCOMPARE(state.examinations, int(runs.size()) + 1); // the first, since none had run, and one per repair
    QVERIFY(doctor->lastRun());
    // Once when the repairs begin and once when they end, also in the cases where there was
    // nothing to repair.
    QCOMPARE(fixingAll.size(), 2);
    QVERIFY(!doctor->isFixingAll());
    QVERIFY(!doctor->runningRemedy());
}

void TestDoctor::applyAllRunsAtMost25Remedies()
{
    QStringList rows;
    QStringList first25;
    for (int i = 1; i <= 30; ++i) {
        // Filled up to two digits, from "r01" to "r30". All rows have the same severity, so they
        // are expected to run in the order in which they are listed.
        const QString id = QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0'));
        rows << id + u' ' + id + QStringLiteral(" 2 stays");
        if (i <= 25)
            first25 << id;
    }
    World world = World::from(rows);
    auto doctor = doctorOf(&world);
    TestSupport::await(doctor->run({}));
    TestSupport::await(doctor->applyAll({}));

    QCOMPARE(world.runs, first25);
    // None of the repairs changes anything, so the 25 findings that were tried and the 5 that were
    // not reached all remain, which makes 30.
    QCOMPARE(doctor->lastFixResult(),
        std::optional<QString>(QStringLiteral("Erledigt: ") + first25.join(QStringLiteral(", "))
            + QStringLiteral(". 30 Befunde ohne automatische Reparatur bleiben — siehe unten.")));
    // One from the explicit run and one after each of the 25 repairs.
    QCOMPARE(world.examinations, 26); // no first examination: one had run
}

void TestDoctor::applyAllWhileOneRunsReturnsAtOnce()
{
    World world = World::from({QStringLiteral("a a 2 fixes")});
    world.examinationSeconds = 5;
    auto doctor = doctorOf(&world);

    // No examination has run yet, so applyAll() begins with one and is waiting in it when the next
    // line is reached. No repair has started at that point.
    QCoro::Task<> repairing = doctor->applyAll({});
    QVERIFY(doctor->isFixingAll());
    QCoro::Task<> again = doctor->applyAll({});
    // The second call ends at once instead of waiting for the first. The repair therefore runs a
    // single time, and the summary is that of the first call.
    QVERIFY(again.isReady());
    TestSupport::await(std::move(repairing));
    QCOMPARE(world.runs, QStringList {QStringLiteral("a")});
    QCOMPARE(doctor->lastFixResult(), std::optional<QString>(QStringLiteral("Erledigt: a.")));
}

QUILLFERN_TEST_MAIN(TestDoctor)
#include "TestDoctor.moc"
