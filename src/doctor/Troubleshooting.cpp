/*
 * Holds a fixed catalogue of German help guides and picks the one that fits a failure. The guides
 * are built once, on first use, and then shared for the rest of the run; lookups hand out copies
 * of single entries. An error reaches its guide either by the id it carries or, when that leads
 * nowhere, by the first keyword found in its text, and both ways end in the same search by id. The
 * id is therefore the link between the table, the keyword list, the errors and the address of each
 * guide's web page, so renaming one means changing all of these together.
 */
#include "doctor/Troubleshooting.h"

#include "engine/QuillfernError.h"
#include "remote/AppInfo.h"

#include <array>
#include <utility>

namespace {

using Troubleshooting::Action;
using Troubleshooting::Guide;
using Troubleshooting::Step;

// The pages some steps open. Not settings: they are other projects' home pages, and the toolkit's
// download search at its maker.
constexpr const char* kMoonlight = "https://moonlight-stream.org/";
// Opened by the last step of the anti-cheat guide. Like its neighbours it is a plain character
// constant, so nothing is constructed at program start; the URL object is made only while the
// table is built.
constexpr const char* kProtonDB = "https://www.protondb.com/";
// Opened from the toolkit import guide, at the step that advises a fresh download. The spaces in
// the search term are already percent-encoded and the text is pure ASCII, which is what the
// Latin-1 conversion at the place of use relies on.
constexpr const char* kToolkitDownload = "https://developer.apple.com/download/all/?q=Game%20Porting%20Toolkit";

// Words in a failed action's message or details that point to a guide, first match wins: an error
// about both Steam and a download is taken for a Steam problem. Lower case, as the searched text.
constexpr std::array<std::pair<const char*, const char*>, 12> kKeywords {{
    {"anti-cheat", "anticheat"},
    {"easyanticheat", "anticheat"},
    {"battleye", "anticheat"},
    {"steam", "steam-black"},
    {"herunterladen", "engine-download"},
    {"download", "engine-download"},
    {"speicherplatz", "disk-space"},
    {"no space", "disk-space"},
    {"toolkit", "gptk-import"},
    {"dmg", "gptk-import"},
    {"zeitüberschreitung", "slow-start"},
    {"timeout", "slow-start"},
}};

// Builds one instruction of a guide. Without a second argument the step is text only; with one it
// also carries something the user can trigger, such as opening the logs, opening a page or copying
// a command. The action is taken by value and moved on, so a temporary made in the table is not
// copied again.
Step step(const QString& text, std::optional<Action> action = std::nullopt)
{
    // The id is random, so it differs from one program run to the next and must not be stored or
    // compared across runs. Within a run it stays the same only because the table is built a
    // single time; calling this again for the same text yields a different id.
    return Step {QUuid::createUuid(), text, std::move(action)};
}

// Puts one catalogue entry together and checks nothing: a unique id and a sensible text are up to
// the table. It takes six arguments and is visible in the unnamed namespace only; inside the
// Troubleshooting namespace the same name means the lookups, which hide this helper.
Guide guide(const QString& id, const QString& symptom, const QString& cause, const QList<Step>& steps, bool isSolvable,
    const QStringList& tags)
{
    // The values are matched by position. The id, symptom and cause are all strings, so two of
    // them swapped here or in a table row would still compile and would only show as wrong text or
    // as a guide that cannot be found.
    return Guide {id, symptom, cause, steps, isSolvable, tags};
}

// Builds the whole catalogue afresh on every call, with new random step ids each time, so it is
// meant to be called from all() alone; everyone else reads the kept list. The ids in it are
// unique, which lets a lookup stop at its first hit. To add a guide, add a row with a new id, and
// a keyword as well if errors without an id of their own should lead to it.
QList<Guide> table()
{
    // Every id on the right-hand side of the keyword list must have a row here, or a matching
    // error would end without a guide; at present these are anticheat, steam-black,
    // engine-download, disk-space, gptk-import and slow-start. The other rows, such as rosetta or
    // intel-mac, are reached by id or by reading the whole list. The flag after the steps is false
    // for anticheat, intel-mac and windows-treiber: their steps explain the limit and name
    // alternatives instead of a cure. Where a step's text ends in a colon, the command itself sits
    // only in its copy action.
    return {
        guide(QStringLiteral("engine-download"),
            QStringLiteral("Die Ersteinrichtung bricht beim Laden der Windows-Engine ab."),
            QStringLiteral("Der Download kommt von GitHub. Bricht er ab, liegt das fast immer an der Verbindung, an zu "
                           "wenig Speicherplatz oder an einem Firmen- bzw. Schulnetz, das GitHub sperrt."),
            {
                step(QStringLiteral(
                    "Prüfe, ob mindestens 5 GB frei sind — der entpackte Baum braucht mehr Platz als das Archiv.")),
                step(QStringLiteral("Wechsle das Netzwerk, wenn du in einem Firmen- oder Schulnetz bist. VPNs und "
                                    "Inhaltsfilter blockieren die GitHub-Auslieferung häufig.")),
                step(QStringLiteral(
                    "Starte die Einrichtung erneut. Sie ist wiederholbar und überspringt, was schon fertig ist.")),
                step(
                    QStringLiteral("Bleibt es dabei, hilft das Protokoll weiter."), Action::of(Action::Kind::openLogs)),
            },
            true, {QStringLiteral("Einrichtung"), QStringLiteral("Netzwerk")}),
        guide(QStringLiteral("steam-black"), QStringLiteral("Steam startet, aber das Fenster bleibt schwarz."),
            QStringLiteral("Steams Oberfläche verwendet Chromium (CEF). Unter Wine braucht sie eine fest eingetragene "
                           "Systemschrift und einen Webhelper, der in sein eigenes Fenster zeichnet — beides richtet "
                           "Quillfern vor jedem Start ein. Bleibt das Fenster trotzdem schwarz, liegt es meist an "
                           "einem veralteten Cache oder einem halb eingespielten Steam-Update."),
            {
                step(QStringLiteral("Drücke „Steam neu aufsetzen“. Quillfern sichert die Oberflächencaches und startet "
                                    "den Client erneut. Installierte Spiele bleiben erhalten."),
                    Action::of(Action::Kind::resetSteam)),
                step(QStringLiteral("Warte den ersten Start ab: Steam lädt gegebenenfalls ein Client-Update nach.")),
                step(QStringLiteral("Hilft das nicht, öffne die Protokolle für die Diagnose."),
                    Action::of(Action::Kind::openLogs)),
            },
            true, {QStringLiteral("Steam"), QStringLiteral("Anzeige")}),
        guide(QStringLiteral("steam-login"),
            QStringLiteral("Steam meldet „Verbindung zu den Servern wird hergestellt“ und kommt nicht weiter."),
            QStringLiteral("Das Spiel wartet auf einen angemeldeten Steam-Client. Läuft der nicht oder ist die "
                           "Anmeldung abgelaufen, hängt jedes Spiel mit Online-Anbindung an dieser Stelle."),
            {
                step(QStringLiteral("Öffne Steam aus Quillfern heraus und melde dich an. Quillfern wartet beim "
                                    "nächsten Spielstart selbst auf die Anmeldung.")),
                step(QStringLiteral(
                    "Steht dort ein Bestätigungscode aus, bestätige ihn in der Steam-App auf dem Handy.")),
                step(QStringLiteral("Bleibt die Anmeldung hängen, setze den Client neu auf."),
                    Action::of(Action::Kind::resetSteam)),
            },
            true, {QStringLiteral("Steam"), QStringLiteral("Anmeldung")}),
        guide(QStringLiteral("anticheat"),
            QStringLiteral("Ein Online-Spiel startet und schließt sich sofort wieder, oft mit einer "
                           "Anti-Cheat-Meldung. Oder es startet gar nicht erst."),
            QStringLiteral("Easy Anti-Cheat, BattlEye und Riot Vanguard laden im Kernelmodus einen Windows-Treiber. "
                           "Unter Wine gibt es keinen Windows-Kernel, in den sich so ein Treiber laden ließe. Vanguard "
                           "verlangt darüber hinaus eine TPM-2.0-Attestierung mit Secure Boot — eine hardwaregestützte "
                           "Signatur über die Bootkette, die kein Nachbau erzeugen kann."),
            {
                step(
                    QStringLiteral("Das lässt sich nicht umgehen — auch nicht mit anderen Einstellungen, einer anderen "
                                   "Engine oder einer neueren macOS-Version. Quillfern erkennt diese Titel deshalb und "
                                   "hält den Start an, statt eine Umgebung aufzubauen, die nie funktionieren kann.")),
                step(QStringLiteral("Bei Easy Anti-Cheat und BattlEye betrifft das nur den Mehrspielermodus. Kampagne "
                                    "und Übungsmodus laufen — Quillfern startet solche Spiele weiterhin.")),
                step(QStringLiteral(
                         "Bei Vanguard (Valorant) führt nur ein Weg zu einer Partie: das Spiel auf echter "
                         "Windows-Hardware laufen lassen und das Bild auf den Mac streamen. Mit Sunshine auf dem PC "
                         "und Moonlight auf dem Mac sind im selben Netzwerk Verzögerungen unter 10 ms erreichbar."),
                    Action::openURL(QUrl(QString::fromLatin1(kMoonlight)))),
                step(QStringLiteral("Prüfe auf ProtonDB, ob der Titel überhaupt außerhalb von Windows läuft. Die "
                                    "Bewertungen für Linux gelten sinngemäß."),
                    Action::openURL(QUrl(QString::fromLatin1(kProtonDB)))),
            },
            false, {QStringLiteral("Spiele"), QStringLiteral("Anti-Cheat")}),
        guide(QStringLiteral("game-black"), QStringLiteral("Ein Spiel startet, zeigt aber nur ein schwarzes Fenster."),
            QStringLiteral("Meist hängt sich eine Überlagerung in die Grafikausgabe und blockiert das erste Bild. "
                           "Quillfern schaltet Steams eigene Überlagerung deshalb ab — fremde Werkzeuge (Discord, OBS, "
                           "MSI Afterburner) tun dasselbe und sind unter Wine nicht abgesichert."),
            {
                step(QStringLiteral("Schließe Aufnahme- und Überlagerungswerkzeuge und starte das Spiel erneut.")),
                step(QStringLiteral("Stelle unter „Leistung“ versuchsweise auf die andere Grafikübersetzung um."),
                    Action::of(Action::Kind::openSettings)),
                step(QStringLiteral(
                    "Läuft das Spiel im Vollbild, wechsle im Spiel selbst auf „Fenster“ oder „Randloses Fenster“.")),
                step(QStringLiteral("Das Protokoll zeigt, wie weit das Spiel gekommen ist."),
                    Action::of(Action::Kind::openLogs)),
            },
            true, {QStringLiteral("Spiele"), QStringLiteral("Anzeige")}),
        guide(QStringLiteral("performance"), QStringLiteral("Die Bildrate ist deutlich niedriger als unter Windows."),
            QStringLiteral("Der Spielcode ist für x86-Prozessoren übersetzt und läuft über Rosetta auf dem ARM-Chip. "
                           "Je nach Titel liegt der Flaschenhals dort und nicht bei der Grafik."),
            {
                step(QStringLiteral("Drücke unter „Leistung“ auf „Optimieren“ — Quillfern stellt Energiemodus, "
                                    "Bildratengrenze und Upscaling auf diesen Mac ein."),
                    Action::of(Action::Kind::openSettings)),
                step(QStringLiteral("Importiere Apples Game Porting Toolkit. Es ist deutlich schneller als die "
                                    "eingebaute Übersetzung, darf aber nicht mitgeliefert werden."),
                    Action::of(Action::Kind::importGPTK)),
                step(QStringLiteral("Schau während des Spielens auf die Leistungsanzeige: Bei GPU-Grenze hilft weniger "
                                    "Auflösung, bei CPU-Grenze weniger Sichtweite, Schatten und Physik.")),
                step(QStringLiteral("Am Netzteil läuft der Mac schneller als im Akkubetrieb — das ist Absicht und im "
                                    "Energiemodus einstellbar."),
                    Action::of(Action::Kind::openSettings)),
            },
            true, {QStringLiteral("Leistung")}),
        guide(QStringLiteral("gptk-import"), QStringLiteral("Der Import des Game Porting Toolkit schlägt fehl."),
            QStringLiteral("Apple liefert ein DMG, in dem ein zweites DMG steckt. Quillfern muss beide einhängen. Ein "
                           "unvollständiger Download oder eine bereits geöffnete Kopie bringt das aus dem Tritt."),
            {
                step(QStringLiteral("Wirf alle eingehängten Apple-Images im Finder aus und versuche es erneut.")),
                step(QStringLiteral(
                         "Lade das DMG neu bei Apple — ein abgebrochener Download sieht bis zum Öffnen normal aus."),
                    Action::openURL(QUrl(QString::fromLatin1(kToolkitDownload)))),
                step(QStringLiteral("Achte auf die Fassung „Evaluation environment for Windows games“. Andere Pakete "
                                    "aus demselben Bereich enthalten die benötigten Teile nicht.")),
            },
            true, {QStringLiteral("Grafik"), QStringLiteral("Einrichtung")}),
        guide(QStringLiteral("slow-start"), QStringLiteral("Programme brauchen ewig zum Starten oder bleiben hängen."),
            QStringLiteral("Wine legt pro Synchronisationsobjekt einen Dateizeiger an; Steam und Spiele erzeugen davon "
                           "Tausende. Quillfern hebt die Obergrenze beim Start selbst an — greift das nicht, hängt "
                           "meist noch ein alter Wine-Prozess im Speicher."),
            {
                step(QStringLiteral("Beende Quillfern vollständig und starte es neu.")),
                step(QStringLiteral("Hilft das nicht, beende hängengebliebene Wine-Prozesse im Terminal:"),
                    Action::copyText(QStringLiteral("pkill -f wineserver"))),
                step(QStringLiteral("Danach Quillfern neu starten und den Vorgang wiederholen.")),
            },
            true, {QStringLiteral("Leistung"), QStringLiteral("Einrichtung")}),
        guide(QStringLiteral("intel-mac"), QStringLiteral("Quillfern meldet, dieser Mac werde nicht unterstützt."),
            QStringLiteral("Quillfern setzt Apple Silicon voraus. Der gesamte Übersetzungspfad — Rosetta für x86-Code "
                           "und die Grafikanbindung auf Metal 3 — existiert auf Intel-Macs nicht."),
            {
                step(QStringLiteral("Auf Intel-Macs gibt es keine Lösung und keine Einstellung, die das ändert.")),
                step(QStringLiteral(
                    "Für Intel-Macs bleiben Boot Camp oder eine virtuelle Maschine mit echtem Windows.")),
            },
            false, {QStringLiteral("System")}),
        guide(QStringLiteral("disk-space"), QStringLiteral("Ein Download bricht ab oder ein Spiel startet nicht mehr."),
            QStringLiteral("Die Windows-Umgebung, der Shader-Zwischenspeicher und die Spiele selbst wachsen. Unter "
                           "etwa 10 GB freiem Platz wird macOS unzuverlässig."),
            {
                step(QStringLiteral("Schau in „Über diesen Mac → Speicher“, wie viel frei ist.")),
                step(QStringLiteral("Der Shader-Zwischenspeicher darf gelöscht werden — er baut sich beim Spielen neu "
                                    "auf, die ersten Minuten ruckeln dann.")),
                step(QStringLiteral(
                    "Spiele deinstallierst du am besten in Steam selbst, damit die Bibliothek stimmig bleibt.")),
            },
            true, {QStringLiteral("Speicher")}),
        guide(QStringLiteral("windows-dotnet"),
            QStringLiteral("Ein Installationsprogramm bricht mit einer Zahl ab, oder ein Programm meldet „.NET "
                           "Framework erforderlich“."),
            QStringLiteral("Viele Windows-Programme — Citavi, Buchhaltungs- und Laborsoftware, Mod-Werkzeuge — sind in "
                           ".NET geschrieben und brauchen Microsofts .NET Framework. Unter Wine fehlt es, und die "
                           "Setups, die es selbst mitbringen, halten es unter „Windows 10“ für schon vorhanden: Sie "
                           "melden Erfolg und installieren nichts."),
            {
                step(QStringLiteral(
                    "Nichts tun: Quillfern erkennt das an der Setup-Datei, lädt .NET Framework 4.8 direkt von "
                    "Microsoft (rund 120 MB, Prüfsumme festgeschrieben) und richtet es einmal ein. Das dauert etwa "
                    "fünf Minuten; danach läuft das Setup von selbst noch einmal.")),
                step(QStringLiteral("Braucht ein Programm 4.8.1, meldet die Windows-Umgebung 4.8.1. Unter Windows 10 "
                                    "ist 4.8.1 ein Windows-Update-Paket, das sich unter Wine nicht einspielen lässt; "
                                    "es ist ein Update derselben Laufzeit, Programme laufen mit 4.8 dahinter.")),
                step(QStringLiteral("Scheitert die Einrichtung, zeigt das Protokoll dotnet.log, an welchem Schritt."),
                    Action::of(Action::Kind::openLogs)),
            },
            true, {QStringLiteral("Programme"), QStringLiteral("Installation")}),
        guide(QStringLiteral("installer-fehler"),
            QStringLiteral("Ein Installationsprogramm bricht ab, oder ein Programm startet nicht."),
            QStringLiteral("Quillfern liest nach jedem Fehlschlag Wines Fehlerkanal, das Protokoll des Windows "
                           "Installers und die Protokolle, die Setups selbst anlegen. Die Meldung nennt, was davon "
                           "zutrifft: eine fehlende Windows-Bibliothek, einen gescheiterten Installationsschritt, "
                           "einen Absturz. Behebbares — etwa fehlendes .NET oder eine noch laufende Installation — "
                           "behebt Quillfern selbst und versucht es einmal neu."),
            {
                step(QStringLiteral("Unter „Details“ in der Fehlermeldung stehen die Zeilen, aus denen die Ursache "
                                    "folgt. Der Setup-Typ (InstallShield, MSI, Inno Setup …) steht darunter.")),
                step(QStringLiteral("Fehlt eine Windows-Bibliothek, bringt das Programm meist ein eigenes Paket mit "
                                    "(Ordner „Redist“, „Prerequisites“ oder „_CommonRedist“). Führe es über "
                                    "„Installationsprogramm ausführen“ aus und danach das eigentliche Setup.")),
                step(QStringLiteral(
                    "Code 1619 heißt fast immer: Der Download ist unvollständig. Lade das Setup neu herunter.")),
                step(QStringLiteral("Bleibt es dabei, schick das Protokoll über „Problem melden“ — installer.log "
                                    "enthält jetzt die Fehlerzeilen, nicht mehr nur die Geräteliste."),
                    Action::of(Action::Kind::openLogs)),
            },
            true, {QStringLiteral("Programme"), QStringLiteral("Installation")}),
        guide(QStringLiteral("windows-treiber"),
            QStringLiteral("Ein Setup will einen Treiber installieren und bricht ab — typisch für Hardware-Werkzeuge, "
                           "Kopierschutz-Dongles, VPN-Clients und Anti-Cheat."),
            QStringLiteral(
                "Treiber laufen im Windows-Kernel. Wine übersetzt Programme, nicht den Kernel; auf dem Mac gibt es "
                "keinen Ort, an dem ein Windows-Treiber laufen könnte. Das ist keine Einstellungssache."),
            {
                step(QStringLiteral("Frag beim Hersteller nach einer Mac-Fassung oder einer Fassung ohne Treiber (bei "
                                    "Dongles oft als „Netzwerklizenz“ oder „Softlizenz“).")),
                step(QStringLiteral("Für Programme, die zwingend einen Treiber brauchen, bleibt eine virtuelle "
                                    "Maschine mit Windows für ARM (Parallels, VMware Fusion, UTM).")),
            },
            false, {QStringLiteral("Programme"), QStringLiteral("Installation")}),
        guide(QStringLiteral("rosetta"),
            QStringLiteral("Nichts startet — weder die Einrichtung noch Steam noch ein Windows-Programm."),
            QStringLiteral("Auf diesem Mac fehlt Rosetta. Alle Windows-Programme sind Intel-Code, und macOS "
                           "installiert Rosetta erst, wenn ein Programm danach fragt. Ohne Rosetta scheitert jeder "
                           "Schritt — jeweils mit einer anderen, irreführenden Meldung."),
            {
                step(QStringLiteral("Rosetta installieren. macOS fragt dabei eventuell nach deinem Passwort — das "
                                    "sieht nur macOS, nicht Quillfern."),
                    Action::of(Action::Kind::installRosetta)),
                step(QStringLiteral("Danach die Einrichtung bzw. den Start einfach wiederholen. Quillfern macht dort "
                                    "weiter, wo es aufgehört hat.")),
                step(QStringLiteral("Klappt es nicht, im Terminal ausführen und danach den Mac neu starten:"),
                    Action::copyText(QStringLiteral("softwareupdate --install-rosetta --agree-to-license"))),
            },
            true, {QStringLiteral("Einrichtung")}),
        guide(QStringLiteral("umgebung-kaputt"),
            QStringLiteral("Programme starten nicht mehr, Installationen brechen sofort ab oder die Windows-Umgebung "
                           "wirkt durcheinander."),
            QStringLiteral(
                "Die Windows-Umgebung (der Prefix) oder die Engine ist unvollständig — meist nach einer abgebrochenen "
                "Einrichtung, einem Download-Fehler oder einem Start, bei dem Rosetta noch fehlte."),
            {
                step(QStringLiteral(
                    "Im Bereich „Diagnose“ auf „Alles reparieren“ drücken. Quillfern prüft Rosetta, Engine und "
                    "Windows-Umgebung und behebt jeden Befund, für den es eine Reparatur gibt.")),
                step(QStringLiteral("Hilft das nicht, die Engine neu einrichten. Spiele, Spielstände und installierte "
                                    "Programme bleiben erhalten."),
                    Action::of(Action::Kind::repairEngine)),
                step(
                    QStringLiteral("Bleibt es dabei, hilft das Protokoll weiter."), Action::of(Action::Kind::openLogs)),
            },
            true, {QStringLiteral("Einrichtung"), QStringLiteral("Programme")}),
    };
}

} // namespace

namespace Troubleshooting {

// Forms the address of the guide's page by resolving a relative path against the server root, so
// the guide "rosetta" gets "hilfe/rosetta.html" below it. Resolution follows the usual URL rules:
// a root path ending in a slash is kept whole, while without that slash its last segment is
// replaced, so "/a/b/" leads to "/a/b/hilfe/…" but "/a/b" to "/a/hilfe/…". Nothing is fetched and
// the page's existence is not checked. A changed id changes the address too.
QUrl Guide::helpURL() const
{
    // The ids are plain lower-case ASCII, so the page address is always well formed.
    return AppInfo::serverRoot().resolved(QUrl(QStringLiteral("hilfe/") + id + QStringLiteral(".html")));
}

// Gives access to the one shared catalogue, in the order of the table. The reference stays valid
// for the rest of the run and the list cannot be changed through it, so callers may keep it
// without copying.
const QList<Guide>& all()
{
    // Being a local static, the list is built at the first call, and the language guarantees that
    // this happens once even if several threads arrive together. Returning table() directly would
    // give every step a new id on each call, so an id remembered from one call would not be found
    // again in the next.
    static const QList<Guide> guides = table();
    return guides;
}

// Finds a guide by its id with a plain walk through the list, which is ample for a table this
// short. The result is a copy that carries the same step ids as the shared entry. An unknown or
// empty id gives an empty result, not an error.
std::optional<Guide> guide(const QString& id)
{
    // Going through all() and not table() keeps the step ids of the returned guide equal to those
    // in the full list.
    for (const Guide& candidate : all()) {
        // The comparison is exact and respects letter case: "rosetta" is found, "Rosetta" is not.
        // Ids written into errors must therefore be spelled just as in the table.
        if (candidate.id == id)
            return candidate;
    }
    // An ordinary outcome, not a failure: the lookup by error relies on it to notice an id without
    // a guide and go on to the keywords.
    return std::nullopt;
}

// Chooses a guide for a failed action in two stages: first the id the error names, then the words
// of its message and details. For example, an error without an id and with the message "Download
// abgebrochen: Timeout" is lowered to "download abgebrochen: timeout"; the entry "download" stands
// before "timeout" in the list, so the result is engine-download and not slow-start.
std::optional<Guide> guide(const QuillfernError& error)
{
    // Some errors name an id that has no guide; those fall back to their words.
    if (error.guideID) {
        // A known id wins over anything the text says: an error naming "rosetta" leads to that
        // guide even if its message mentions Steam. The result is tested before returning, because
        // returning it unseen would hand back nothing for an unknown id and skip the keywords.
        if (auto named = guide(*error.guideID))
            return named;
    }
    // Message and details are searched as one text, with missing details counting as empty. The
    // space between them keeps the end of one and the start of the other from running together
    // into a keyword such as "dmg". Lowering the whole text once is what lets the lower-case
    // keywords match any spelling, "BattlEye" as well as "BATTLEYE".
    const QString text = (error.message + QLatin1Char(' ') + error.details.value_or(QString())).toLower();
    // The order of the list decides, not the position of the words in the text: "Download von
    // Steam" gives steam-black although "download" comes first in the sentence. A new keyword
    // therefore has to be placed with care, the more specific ones ahead of the general ones.
    for (const auto& [keyword, id] : kKeywords) {
        // The keyword is decoded as UTF-8 because "zeitüberschreitung" contains an umlaut, which
        // takes two bytes there; read as Latin-1 it would become two wrong characters and never
        // match. The ids are plain ASCII, so Latin-1 is enough for them. A keyword also counts
        // inside a longer word, so "steamapps" in a path leads to the Steam guide. The first match
        // ends the search.
        if (text.contains(QString::fromUtf8(keyword)))
            return guide(QString::fromLatin1(id));
    }
    // Neither the id nor the words led anywhere. No general guide is put in its place, so callers
    // must be ready for an error that has no help to offer.
    return std::nullopt;
}

} // namespace Troubleshooting
