// The findings catalogue of the diagnosis engine: which findings one examination result gives, how
// severe each is, its German texts, drawing, help page and remedy. It only reads the result; the
// remedies' actions (Repairs) get the part of it they need.

#include "doctor/Doctor.h"
#include "doctor/Repairs.h"

#include "platform/Format.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace {

// Below this many open files Wine's synchronisation runs short.
constexpr qint64 kOpenFileLimitNeeded = 20000;
// A prefix with no more Windows fonts than this has none worth the name.
constexpr int kFewFonts = 3;
// Free space in GiB at or below which it is reported, and at or below which it blocks.
constexpr qint64 kLowDiskGB = 11;
// This is looked at only after the kLowDiskGB check has let the finding through, so it grades a
// finding and never creates one. It has to stay at or below kLowDiskGB: raised above it, every
// reported disk would block and the milder grade would vanish.
constexpr qint64 kCriticalDiskGB = 4;
// Stale shader caches of more than this many MiB are worth offering to delete.
constexpr double kStaleCacheWorthMB = 200.0;

// Wraps the text in German quotation marks, low at the front and high at the end, so that -dx11
// becomes „-dx11“. It is for values that come from the examination; literals in the catalogue
// carry their marks themselves.
QString quote(const QString& text)
{
    return QStringLiteral("„") + text + QStringLiteral("“");
}

// The data root as the user knows it: below the home folder as "~/…".
QString shownFolder(const QString& folder)
{
    const QString home = QDir::homePath();
    // The slash belongs to the comparison: with the home folder /Users/a, the folder /Users/ab/x
    // must not be shortened, while /Users/a/x becomes ~/x. The cut is made at the length of the
    // home path without the slash, so the slash stays in the result. The home folder itself has no
    // slash after it and comes back unchanged.
    if (!home.isEmpty() && folder.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

// Builds a remedy without starting it: `run` is only stored and is called when the user or the
// complete repair picks the remedy, long after assemble has returned. The lambdas handed in must
// therefore capture by value; a reference to the examination result or to a loop element would
// dangle by then.
Remedy remedy(const QString& id, const QString& title, const QStringList& changes, std::function<QCoro::Task<>()> run)
{
    // The members are filled by position, so a change to their order in Remedy has to be followed
    // here. The fourth is false for each remedy of this catalogue.
    return Remedy {id, title, changes, false, std::move(run)};
}

} // namespace

// Goes through the result check by check; a check that does not apply appends nothing. Some checks
// hold back others, so that one cause does not show up as several findings: without Rosetta
// neither the engine nor, as long as the engine does not run, the prefix is reported. The ids
// matter beyond display: a repair's outcome is judged by looking for its remedy id in the next
// examination, so an id must stay the same from one examination to the next while its cause
// persists.
QList<Finding> Doctor::assemble(const Probe::Result& result, const QList<SteamGame>& games, const QString& prefix)
{
    QList<Finding> findings;

    if (!result.hasRosetta) {
        // A copy of the one string the repair needs, so that the lambda neither refers to `result`
        // nor holds all of it.
        const QString quillfernDir = result.quillfernDir;
        findings.append({QStringLiteral("rosetta"), Severity::blocker, QStringLiteral("Rosetta fehlt"),
            QStringLiteral("Das Übersetzungsverzeichnis von Rosetta ist nicht vorhanden."),
            QStringLiteral("Windows-Spiele sind x86-Programme. Ohne Rosetta kann dieser Mac sie nicht ausführen — es "
                           "gibt keinen anderen Weg."),
            remedy(QStringLiteral("rosetta"), QStringLiteral("Rosetta installieren"),
                {QStringLiteral("macOS lädt Rosetta herunter und installiert es"),
                    QStringLiteral("Dafür fragt das System nach deinem Passwort — nicht Quillfern")},
                [quillfernDir] { return Repairs::installRosetta(quillfernDir); }),
            Illustration::translationPipeline, QStringLiteral("rosetta")});
    }

    // Asked only with Rosetta present: the engine is x86 code and cannot start without it, so a
    // failed start would say nothing about the engine, and downloading it again would not help.
    // Once Rosetta is installed, the examination after the repair brings this finding up if the
    // engine still fails.
    if (result.hasRosetta && !result.engineRuns) {
        // The finding and its remedy have different ids here, engine-broken and engine-reinstall.
        // Whatever follows a repair's outcome has to use the remedy's id.
        findings.append({QStringLiteral("engine-broken"), Severity::blocker,
            QStringLiteral("Die Windows-Engine startet nicht"),
            QStringLiteral("`wine --version` schlägt fehl — die Engine ist unvollständig oder beschädigt."),
            QStringLiteral("Meist nach einem abgebrochenen Download oder Entpacken. Dann scheitert jede Installation "
                           "und jeder Programmstart, jeweils mit einer anderen Meldung."),
            remedy(QStringLiteral("engine-reinstall"), QStringLiteral("Engine neu einrichten"),
                {QStringLiteral("Lädt Wine neu (~600 MB) und richtet es ein"),
                    QStringLiteral(
                        "Windows-Umgebung, Spiele, Spielstände und installierte Programme bleiben unangetastet"),
                    QStringLiteral("Ein importiertes Game Porting Toolkit wird wieder eingesetzt")},
                [] { return Repairs::reinstallEngine(); }),
            std::nullopt, QStringLiteral("umgebung-kaputt")});
    }

    // Waits for a running engine, so a broken engine gives one finding and not two. In the
    // complete repair the missing prefix then appears in the examination that follows the engine's
    // repair, and gets its turn there.
    if (result.engineRuns && !result.prefixExists) {
        findings.append({QStringLiteral("prefix-missing"), Severity::problem,
            QStringLiteral("Die Windows-Umgebung ist noch nicht angelegt"),
            QStringLiteral("Im Prefix fehlt `system.reg`."),
            QStringLiteral("Ohne sie lässt sich kein Windows-Programm installieren. Quillfern legt sie beim ersten "
                           "Bedarf an — hier geht es sofort."),
            remedy(QStringLiteral("prefix-create"), QStringLiteral("Jetzt anlegen"),
                {QStringLiteral("Legt die Windows-Umgebung an (etwa eine Minute)"),
                    QStringLiteral("Ein halb angelegter Ordner aus einem abgebrochenen Versuch wird ersetzt")},
                [] { return Repairs::createPrefix(); }),
            std::nullopt, QStringLiteral("umgebung-kaputt")});
    }

    // The limit itself is enough: 20000 gives no finding, 19999 does.
    if (result.openFileLimit < kOpenFileLimitNeeded) {
        // The figure 20 000 in the detail text is written out by hand and does not follow
        // kOpenFileLimitNeeded; change both together. The two calls of arg fill in the order of
        // the placeholder numbers, first the current limit, then the one aimed for.
        findings.append({QStringLiteral("fdlimit"), Severity::problem,
            QStringLiteral("Zu wenige gleichzeitige Dateizugriffe erlaubt"),
            QStringLiteral("Aktuelle Grenze: %1 — nötig sind mindestens 20 000, angestrebt %2.")
                .arg(result.openFileLimit)
                .arg(result.openFileLimitMax),
            QStringLiteral("Wines Synchronisierung braucht pro Sperre einen Dateizeiger. Reicht das Limit nicht, "
                           "verwaltet sie mehr, als sie arbeitet: Programme starten dann sehr langsam oder gar nicht."),
            remedy(QStringLiteral("fdlimit"), QStringLiteral("Grenze jetzt anheben"),
                {QStringLiteral("Hebt die Grenze für Quillfern und alle von Quillfern gestarteten Programme an"),
                    QStringLiteral("Gilt nur für diese Sitzung — beim nächsten Start macht Quillfern es von selbst")},
                [] { return Repairs::raiseOpenFileLimit(); }),
            std::nullopt, std::nullopt});
    }

    // The check for an empty list also protects entries.first() below, which needs at least one
    // element.
    if (!result.quarantinedPaths.isEmpty()) {
        const qsizetype count = result.quarantinedPaths.size();
        // Chosen once and used in both the detail and the list of changes, so the two agree: one
        // path gives "1 Datei", twelve give "12 Dateien".
        const QString files = count == 1 ? QStringLiteral("Datei") : QStringLiteral("Dateien");
        const QStringList entries = result.quarantinedPaths;
        // The repair clears the whole engines, the set the check looked through.
        const QStringList engines = Probe::engineFolders(result.quillfernDir);
        // Only the file name of the first path is shown, which keeps the text short however many
        // files are marked. The number goes in first, then both strings in a single arg call: that
        // call replaces in one pass, so a percent sign with a digit in a file or folder name is
        // not taken for a placeholder.
        findings.append({QStringLiteral("quarantine"), Severity::blocker,
            QStringLiteral("Gatekeeper hält die Windows-Umgebung zurück"),
            QStringLiteral("%1 %2 im Wine-Baum trägt das Merkmal „com.apple.quarantine“, darunter %3")
                .arg(count)
                .arg(files, QFileInfo(entries.first()).fileName()),
            QStringLiteral("macOS markiert alles, was aus dem Netz kommt. Für einzelne Programme ist das richtig; für "
                           "die entpackte Windows-Umgebung führt es dazu, dass Spiele mit einer Meldung über eine "
                           "einzelne Datei abbrechen."),
            remedy(QStringLiteral("quarantine"), QStringLiteral("Merkmal entfernen"),
                {QStringLiteral("Entfernt „com.apple.quarantine“ von %1 %2 unterhalb von %3")
                        .arg(count)
                        .arg(files, shownFolder(result.quillfernDir)),
                    QStringLiteral("Ändert keinen Dateiinhalt"),
                    QStringLiteral("Betrifft ausschließlich Quillfern' eigenen Ordner")},
                [engines] { return Repairs::removeQuarantine(engines); }),
            std::nullopt, QStringLiteral("engine-fehlt")});
    }

    // The two states tested here exclude each other, and any other state gives no finding.
    if (result.d3dMetal.state == Probe::D3DMetalState::Case::absent) {
        // Carries no remedy, because the user has to fetch D3DMetal personally; the help page
        // takes its place. Without a remedy the finding is not among the actionable ones, and the
        // complete repair passes over it. It is only a hint, since games can still run through the
        // slower translation.
        findings.append({QStringLiteral("d3dmetal-absent"), Severity::hint,
            QStringLiteral("Schnellere Grafikübersetzung nicht eingerichtet"),
            QStringLiteral("Apples D3DMetal liegt nicht im Wine-Baum."),
            QStringLiteral("Ohne D3DMetal läuft DirectX über Wines eigene Übersetzung nach OpenGL. Das funktioniert, "
                           "ist aber deutlich langsamer — und DirectX 12 fällt ganz weg. Apple erlaubt nicht, es "
                           "mitzuliefern; es muss einmal selbst geladen werden."),
            std::nullopt, Illustration::translationPipeline, QStringLiteral("gptk-import")});
    } else if (result.d3dMetal.state == Probe::D3DMetalState::Case::incomplete) {
        // Graded far above a missing D3DMetal: with none at all Wine falls back to its own
        // translation, but with a partial one the game starts and then stays black or aborts. The
        // missing parts are joined with commas and appended instead of going through arg, so their
        // names are shown exactly as they are.
        findings.append({QStringLiteral("d3dmetal-incomplete"), Severity::blocker,
            QStringLiteral("Grafikübersetzung ist unvollständig eingebaut"),
            QStringLiteral("Fehlt oder passt nicht: ") + result.d3dMetal.missing.join(QStringLiteral(", ")),
            QStringLiteral("D3DMetal besteht aus der Engine, sechs Windows-Bibliotheken und Verweisen aus dem "
                           "Unix-Teil von Wine auf die Engine. Fehlt ein Teil, startet das Spiel — und bleibt schwarz "
                           "oder bricht beim Erzeugen des Grafikgeräts ab."),
            remedy(QStringLiteral("d3dmetal-transplant"), QStringLiteral("Einbau wiederholen"),
                {QStringLiteral("Kopiert Engine und Bibliotheken erneut in den Wine-Baum"),
                    QStringLiteral("Legt die Verweise aus dem Unix-Teil neu an"),
                    QStringLiteral("Vorhandene Wine-Originale bleiben als „.winecx-orig“ liegen")},
                [] { return Repairs::transplantD3DMetal(); }),
            Illustration::translationPipeline, QStringLiteral("gptk-import")});
    }

    // The value is present only when the probe found a placeholder, and it brings both sizes
    // along, so its presence is the whole condition.
    if (result.nvngxStub) {
        // Both sizes are divided by 1024 for display, so 2048 reads as 2 KB. The comparison of the
        // sizes is not made here but has already been made when the value is set.
        findings.append({QStringLiteral("nvngx-stub"), Severity::problem,
            QStringLiteral("Upscaling-Brücke ist ein Platzhalter"),
            QStringLiteral("„nvngx.dll“ im Prefix ist %1 KB groß, im Wine-Baum %2 KB.")
                .arg(result.nvngxStub->actual / 1024)
                .arg(result.nvngxStub->expected / 1024),
            QStringLiteral("Diese Bibliothek ist die Brücke von DLSS zu MetalFX. Liegt dort ein Platzhalter, lädt das "
                           "Spiel ihn, bekommt keine Antwort und schaltet sein Upscaling wieder ab — ohne "
                           "Fehlermeldung. Man merkt es nur daran, dass die Option im Menü nichts tut."),
            remedy(QStringLiteral("nvngx-stub"), QStringLiteral("Brücke ersetzen"),
                {QStringLiteral("Ersetzt „nvngx.dll“ und „nvapi64.dll“ im Windows-Systemordner des Prefix"),
                    QStringLiteral("Die vorhandenen Dateien werden vorher gesichert")},
                [] { return Repairs::replaceBridge(); }),
            Illustration::metalFXBridge, std::nullopt});
    }

    // One process is the normal case of a running client and zero means Steam is not running; only
    // from two on is there a conflict.
    if (result.steamProcessCount > 1) {
        findings.append({QStringLiteral("steam-double"), Severity::problem, QStringLiteral("Steam läuft doppelt"),
            QStringLiteral("%1 Prozesse „steam.exe“ gleichzeitig.").arg(result.steamProcessCount),
            QStringLiteral(
                "Zwei Clients teilen sich einen Wine-Server und blockieren sich gegenseitig beim Zugriff auf "
                "dieselben Sperren. Typische Folge: Der Start eines Spiels bleibt bei „Verbindung zu den "
                "Servern“ stehen."),
            remedy(QStringLiteral("steam-double"), QStringLiteral("Sauber beenden"),
                {QStringLiteral("Sendet Steam die reguläre Beendigung (steam.exe -shutdown)"),
                    QStringLiteral(
                        "Wartet auf das Ende — kein Abschießen, damit keine halb geschriebenen Dateien zurückbleiben")},
                [] { return Repairs::shutDownSteam(); }),
            std::nullopt, QStringLiteral("steam-haengt")});
    }

    if (result.orphanedWebhelpers >= 1) {
        const int count = result.orphanedWebhelpers;
        // Singular and plural are separate whole sentences, both with a placeholder, and the
        // number is inserted after the choice. The remedy captures its own copy of `prefix`,
        // because the parameter is a reference that need not outlive this call.
        findings.append({QStringLiteral("webhelper-orphan"), Severity::problem,
            QStringLiteral("Steams Oberfläche läuft ohne Steam weiter"),
            (count == 1 ? QStringLiteral("%1 Webhelper-Prozess, aber kein steam.exe.")
                        : QStringLiteral("%1 Webhelper-Prozesse, aber kein steam.exe."))
                .arg(count),
            QStringLiteral(
                "Der Webhelper ist Steams eingebetteter Browser. Stürzt der Client ab oder wird hart beendet, "
                "kann der Helfer hängen bleiben: Er belegt Speicher, hält Dateien offen und lässt den "
                "nächsten Steam-Start langsamer und unzuverlässiger werden."),
            remedy(QStringLiteral("webhelper-orphan"), QStringLiteral("Überreste beenden"),
                {QStringLiteral("Beendet die verwaisten Webhelper-Prozesse"),
                    QStringLiteral("Steam selbst läuft nicht — es kann nichts Ungespeichertes verloren gehen"),
                    QStringLiteral("Der nächste Steam-Start läuft wieder sauber an")},
                [prefix] { return Repairs::endOrphanedWebhelpers(prefix); }),
            std::nullopt, std::nullopt});
    }

    // Only a hint, unlike the leftover web helpers above: the next start may take over the
    // server's state, but nothing is failing at this moment.
    if (result.orphanedWineserver) {
        findings.append({QStringLiteral("wineserver-orphan"), Severity::hint,
            QStringLiteral("Ein Wine-Server läuft ohne Programm"),
            QStringLiteral("„wineserver“ läuft, aber weder Steam noch ein Spiel."),
            QStringLiteral("Ein übrig gebliebener Server hält Sperren und Speicher fest. Der nächste Start übernimmt "
                           "seinen Zustand — und wenn der Zustand von einem Abbruch stammt, endet der nächste Start "
                           "sofort wieder."),
            remedy(QStringLiteral("wineserver-orphan"), QStringLiteral("Server beenden"),
                {QStringLiteral("Beendet den Wine-Server regulär (wineserver -k)"),
                    QStringLiteral("Keine Spieldaten betroffen — der Server hält keine Spielstände")},
                [prefix] { return Repairs::stopWineServer(prefix); }),
            std::nullopt, std::nullopt});
    }

    // Both conditions are needed. A locked file alone does no harm as long as Steam does not want
    // to replace it, so it is not reported; together with a pending update it stops the client,
    // hence the highest grade.
    if (result.webhelperLocked && result.steamUpdatePending) {
        findings.append({QStringLiteral("webhelper-lock"), Severity::blocker,
            QStringLiteral("Ein Steam-Update wird von Quillfern blockiert"),
            QStringLiteral(
                "„steamwebhelper.exe“ ist schreibgeschützt (uchg) und Steam versucht gerade zu aktualisieren."),
            QStringLiteral("Ältere Builds von Quillfern legten eine kleine Hülle vor diese Datei und sperrten sie "
                           "gegen Überschreiben. Die Sperre blockiert Client-Updates. Die neue Fassung braucht sie "
                           "nicht mehr."),
            remedy(QStringLiteral("webhelper-lock"), QStringLiteral("Update durchlassen"),
                {QStringLiteral("Nimmt den Schreibschutz von „steamwebhelper.exe“"),
                    QStringLiteral("Legt den aktuellen Starter ohne Sperre davor"),
                    QStringLiteral("Weitere Steam-Updates bleiben möglich")},
                [] { return Repairs::unlockWebhelper(); }),
            std::nullopt, QStringLiteral("steam-haengt")});
    }

    // The font count means something only where a prefix exists; a missing one has its own finding
    // above. The bound belongs to the reported range: three fonts are reported, four are not.
    if (result.prefixExists && result.fontCount <= kFewFonts) {
        // With nothing to add the finding stays but has no remedy, so the user still learns of the
        // cause while the complete repair leaves it alone. Both branches of the choice are spelled
        // out as std::optional<Remedy> because the conditional operator needs one common type. For
        // one font the sentence has its number fixed in the text, and the list of example fonts is
        // appended to either form.
        findings.append({QStringLiteral("fonts"), Severity::problem,
            QStringLiteral("Der Windows-Schriftenordner ist fast leer"),
            (result.fontCount == 1 ? QStringLiteral("%1 Schriftdatei im Prefix.")
                                   : QStringLiteral("%1 Schriftdateien im Prefix."))
                .arg(result.fontCount),
            QStringLiteral("Steams Oberfläche und viele Spielmenüs stürzen mit einem Haltepunkt ab, wenn keine Schrift "
                           "gefunden wird — die Meldung nennt dann eine Zeichenkettenlänge und nicht die Schrift."),
            // Offered only while the copy can add a file: a repair that would change nothing is
            // not offered, so it is never reported as done.
            result.fontsToAdd > 0
                ? std::optional<Remedy>(remedy(QStringLiteral("fonts"), QStringLiteral("Systemschriften hineinlegen"),
                      {(result.fontsToAdd == 1 ? QStringLiteral("Kopiert 1 Schrift des Systems in den Prefix")
                                               : QStringLiteral("Kopiert %1 Schriften des Systems in den Prefix")
                                                     .arg(result.fontsToAdd))
                              + QStringLiteral(" (Arial, Times New Roman, Courier New, Tahoma …)"),
                          QStringLiteral("Vorhandene Dateien bleiben unangetastet")},
                      [prefix] { return Repairs::installFonts(prefix); }))
                : std::optional<Remedy>(),
            std::nullopt, std::nullopt});
    }

    // An unknown amount of free space gives no finding; it must not be read as zero, which would
    // block. The presence test has to come first, as the value is read right after it.
    if (result.freeGB && *result.freeGB <= kLowDiskGB) {
        // Stays empty when there is little to gain, and the finding then appears without a repair
        // button.
        std::optional<Remedy> cleanUp;
        // Exactly 200 MB is not enough, 201 MB is. A small gain would leave the disk about as full
        // as before while the repair claimed success.
        if (result.staleCacheMB > kStaleCacheWorthMB) {
            // The lambda takes its own copy of the game list, since the repair has to tell caches
            // of installed games from the others. It is the list this examination was given, not
            // one read anew when the repair runs.
            cleanUp = remedy(QStringLiteral("disk-cache"), QStringLiteral("Alte Shader-Zwischenspeicher entfernen"),
                {QStringLiteral("Gibt etwa %1 MB frei").arg(Format::fixed(result.staleCacheMB, 0)),
                    QStringLiteral("Betrifft nur Zwischenspeicher von Spielen, die nicht mehr installiert sind"),
                    QStringLiteral("Keine Spieldaten, keine Spielstände")},
                [games] { return Repairs::removeStaleCaches(games); });
        }
        // With 11 GB free this is a problem, with 5 still a problem, with 4 a blocker; 12 does not
        // get here. Since the id is the same for both grades, a clean-up that lifts the space from
        // 4 to 5 GB counts as less severe and not as gone.
        findings.append(
            {QStringLiteral("disk"), *result.freeGB <= kCriticalDiskGB ? Severity::blocker : Severity::problem,
                QStringLiteral("Wenig freier Speicher"), QStringLiteral("%1 GB frei.").arg(*result.freeGB),
                QStringLiteral(
                    "Der Shader-Zwischenspeicher wächst pro Spiel auf mehrere Hundert Megabyte, und Wine legt "
                    "beim Start temporäre Dateien an. Läuft die Platte voll, brechen Spiele mitten im Laden ab."),
                cleanUp, std::nullopt, std::nullopt});
    }

    for (const Probe::OrphanedCache& cache : result.orphanedCaches) {
        // The game's name is part of the id, so caches of different games are separate findings
        // and moving one leaves the others on the list. Finding and remedy share the id.
        const QString id = QStringLiteral("cache-orphan-") + cache.game;
        // Rounded to whole megabytes once, so the detail and the list of changes cannot show
        // different figures.
        const QString size = Format::fixed(cache.megabytes, 0);
        // All three values go in with one arg call, which keeps percent signs in the cache names
        // from being replaced. The lambda copies `cache`, as the loop variable only refers to an
        // element of the result.
        findings.append(
            {id, Severity::hint, cache.game + QStringLiteral(": Shader-Zwischenspeicher liegt unter altem Namen"),
                QStringLiteral("%1 MB unter „%2“, statt „%3“.").arg(size, cache.oldName, cache.newName),
                QStringLiteral("Apples Grafikschicht legt übersetzte Pipelines unter dem Namen der Startdatei ab. Nach "
                               "einem Update, das die Datei umbenennt, ist die Arbeit unerreichbar — und die erste "
                               "Spielstunde ruckelt wieder, obwohl alles schon übersetzt war."),
                remedy(id, QStringLiteral("Zwischenspeicher übernehmen"),
                    {QStringLiteral("Verschiebt %1 MB auf den neuen Namen").arg(size),
                        QStringLiteral("Verschieben, nicht kopieren — es wird kein Platz doppelt belegt"),
                        QStringLiteral("Rücknehmbar über das Reparatur-Protokoll")},
                    [cache] { return Repairs::adoptCache(cache); }),
                Illustration::shaderWarmup, std::nullopt});
    }

    // A game's harmful argument stored more than once is one finding: findings are told apart by
    // their id, and the one remedy removes every occurrence.
    QSet<QString> gamesWithBadArgument;
    for (const Probe::BadArgument& argument : result.badArguments) {
        const QString id = QStringLiteral("args-") + argument.appID;
        // The first entry of a game wins: its argument is the one quoted in the texts and handed
        // to the repair. Entries for the games 10, 10 and 20 give the two findings args-10 and
        // args-20.
        if (gamesWithBadArgument.contains(argument.appID))
            continue;
        gamesWithBadArgument.insert(argument.appID);
        findings.append({id, Severity::problem, argument.name + QStringLiteral(": schädliches Startargument"),
            QStringLiteral("Eingetragen: ") + argument.argument,
            QStringLiteral("„-notexturestreaming“ schaltet das schrittweise Nachladen von Texturen ab. Unreal lädt "
                           "dann **alle** Texturen in voller Auflösung in den Speicher — in diesem Projekt gemessen: "
                           "der Texturspeicher wuchs auf die Größe des gesamten Arbeitsspeichers, das Spiel lief mit "
                           "einem Bild pro Sekunde. Es ist das einzige Argument, das garantiert schadet."),
            remedy(id, QStringLiteral("Argument entfernen"),
                {QStringLiteral("Entfernt %1 aus den Startargumenten von %2")
                        .arg(quote(argument.argument), argument.name),
                    QStringLiteral("Andere eigene Argumente bleiben erhalten")},
                [argument] { return Repairs::removeArgument(argument); }),
            std::nullopt, std::nullopt});
    }

    // A switch blocked in several games gives one finding per game; each then names its game in its
    // id, so that lifting one block neither reads as a failure nor hides the other games' blocks.
    QMap<QString, int> blocksOfSwitch;
    // A pass of its own before the findings are built: the first block of a switch must already
    // know whether another game follows with the same one, because that decides its id.
    for (const Probe::CrashBlock& block : result.crashBlocks)
        ++blocksOfSwitch[block.key];
    for (const Probe::CrashBlock& block : result.crashBlocks) {
        QString id = QStringLiteral("crashblock-") + block.key;
        // A switch K blocked only in game 10 gives crashblock-K; blocked in the games 10 and 20 it
        // gives crashblock-K-10 and crashblock-K-20. After the first of these is lifted, its id is
        // missing from the next examination and the repair reads as successful, while game 20, now
        // alone, appears as crashblock-K.
        if (blocksOfSwitch.value(block.key) > 1)
            id += QLatin1Char('-') + block.appID;
        // The number of failed starts is turned into a string first so that it can go into one arg
        // call together with the title and the game's name, both of which are free text.
        findings.append({id, Severity::hint, QStringLiteral("Eine experimentelle Beschleunigung wurde abgeschaltet"),
            QStringLiteral("%1 — nach %2 Fehlstarts in %3 automatisch gesperrt.")
                .arg(block.title, QString::number(block.failures), block.gameName),
            QStringLiteral("Quillfern hat gemerkt, dass das Spiel mit dieser Einstellung nicht startet, und sie für "
                           "dieses Spiel abgeschaltet. Alle anderen Spiele sind nicht betroffen."),
            remedy(id, QStringLiteral("Sperre aufheben und erneut versuchen"),
                {QStringLiteral("Gibt %1 für %2 wieder frei").arg(quote(block.title), block.gameName),
                    QStringLiteral("Startet das Spiel **nicht** — das machst du selbst"),
                    QStringLiteral("Stürzt es wieder ab, sperrt Quillfern erneut")},
                [block] { return Repairs::liftCrashBlock(block); }),
            std::nullopt, std::nullopt});
    }

    // Severity, texts, drawing and help page come ready from the signature; only the id prefix and
    // the line with the log's name are added here. The prefix keeps these ids apart from those of
    // the checks above. None has a remedy: they explain and are never part of the complete repair.
    for (const Probe::LogSignature& signature : result.logSignatures) {
        // The log line is arbitrary text and may itself contain something like %1. As it is
        // inserted in the same call as the log's name, it stays literal.
        findings.append({QStringLiteral("log-") + signature.id, signature.severity, signature.title,
            QStringLiteral("Im Protokoll %1: %2").arg(quote(signature.logName), signature.line), signature.explanation,
            std::nullopt, signature.illustration, signature.guideID});
    }

    // Relies on the values of Severity rising with gravity. The comparison must be strictly
    // greater, since an ordering that is also true for equal elements is invalid for the sort. A
    // hint, a problem and a blocker appended in this order come out reversed, while two problems
    // keep the order of their checks above, so moving a check changes what the page shows first
    // among equals.
    std::stable_sort(
        findings.begin(), findings.end(), [](const Finding& a, const Finding& b) { return a.severity > b.severity; });
    // Empty when no check applied, which worstSeverity reports as `fine`.
    return findings;
}
